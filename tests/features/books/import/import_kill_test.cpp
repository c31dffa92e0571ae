#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/storage/book_storage.h"
#include "features/books/data/import_leftovers.h"
#include "features/books/data/local_book_importer.h"
#include "support/books/book_fixtures.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

// A killed import, for real: this test program runs itself as a child that imports a large generated book
// and is killed (SIGKILL, no clean-up of any kind) at one point of the import; the parent then checks the
// database and the book root as the next start finds them.

namespace {

const char *kChildSource = "VELMORA_IMPORT_KILL_SOURCE";
const char *kChildPoint = "VELMORA_IMPORT_KILL_POINT";
const char *kChildData = "VELMORA_IMPORT_KILL_DATA";

// Kills the process inside the import's transaction, after the user_books row was written.
class KillInTransaction : public ImportShelfSync
{
public:
    void adoptRemoteShelfFacts(SqlConnection &, const QString &) override { std::raise(SIGKILL); }
};

QByteArray largeText()
{
    QByteArray out = "A Long Book\n\n";
    const QByteArray paragraph = "The quick brown fox jumps over the lazy dog and runs on into the woods again.\n\n";
    while (out.size() < 8 * 1024 * 1024)
        out += paragraph;
    return out;
}

} // namespace

// The child's side: does nothing unless started by the test below.
TEST(ImportKillChild, Run)
{
    const QString source = qEnvironmentVariable(kChildSource);
    if (source.isEmpty())
        GTEST_SKIP() << "only runs as the child of ImportKill";
    const QString data = qEnvironmentVariable(kChildData);
    const QString point = qEnvironmentVariable(kChildPoint);
    BookStorage::setRootForTests(data + "/books");
    AppDatabase db(data + "/" + AppDatabase::fileName());
    KillInTransaction killer;
    if (point == "commit")
        ImportShelfSync::setInstance(&killer);
    const double at = point == "commit" || point == "outside" ? 2.0 : point.toDouble();
    LocalBookImporter importer(db);
    ImportOnProgress onProgress = [at](double p) {
        if (p >= at - 1e-9)
            std::raise(SIGKILL);
    };
    runTask(importer.import(ImportFile::fromPath(source), {}, onProgress));
    FAIL() << "the import ended without being killed";
}

TEST(ImportKill, AKilledImportLeavesAnIntactDatabaseAndNothingAfterTheNextStart)
{
    TempDataDir data;
    QDir(data.path()).mkpath("picked");
    const QString source = data.filePath("picked/long_book.txt");
    writeFile(source, largeText());
    const QString key = bookKeyOfFile(source);
    const QString bookDir = data.filePath("books/" + key);

    // From outside as soon as the temporary copy appears; then from inside after the copy, after parsing, amid
    // the section files, after meta.json, and inside the transaction after the first row.
    const QStringList points = {"outside", "0.05", "0.3", "0.6", "0.9", "commit"};
    for (const QString &point : points) {
        SCOPED_TRACE(point.toStdString());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildSource, source);
        env.insert(kChildPoint, point);
        env.insert(kChildData, data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ImportKillChild.Run"});
        if (point == "outside") {
            QDir books(data.filePath("books"));
            QElapsedTimer waited;
            waited.start();
            while (books.entryList({LocalBookImporter::tempFilePrefix() + "*"}, QDir::Files | QDir::Hidden).isEmpty()
                   && waited.elapsed() < 60000 && !child.waitForFinished(1)) {
            }
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(180000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        const QStringList leftBehind = QDir(data.filePath("books")).entryList(QDir::AllEntries | QDir::Hidden
                                                                              | QDir::NoDotAndDotDot);
        EXPECT_FALSE(leftBehind.isEmpty()) << "the kill left nothing to clean up";
        if (point.toDouble() >= 0.6 || point == "commit") {
            EXPECT_TRUE(QDir(bookDir).exists());
        }

        BookStorage::setRootForTests(data.filePath("books"));
        {
            AppDatabase db(data.filePath(AppDatabase::fileName()));
            const QList<SqlRow> check = runTask(db.select("PRAGMA integrity_check"));
            ASSERT_EQ(check.size(), 1);
            EXPECT_EQ(std::get<QString>(check[0].values().first()), "ok");
            const QList<SqlValue> args{SqlValue{key}};
            const QList<SqlRow> books = runTask(db.select("SELECT count(*) FROM user_books WHERE book_key = ?", args));
            const QList<SqlRow> sections =
                runTask(db.select("SELECT count(*) FROM book_sections WHERE book_key = ?", args));
            EXPECT_EQ(std::get<qint64>(books[0].values().first()), 0);
            EXPECT_EQ(std::get<qint64>(sections[0].values().first()), 0);

            // The next start: everything from before it is stale.
            runTask(sweepImportLeftovers(db, data.filePath("books"), QDateTime::currentDateTimeUtc().addSecs(1)));
            runTask(db.close());
        }
        EXPECT_FALSE(QDir(bookDir).exists());
        const QStringList remaining = QDir(data.filePath("books")).entryList(QDir::AllEntries | QDir::Hidden
                                                                             | QDir::NoDotAndDotDot);
        EXPECT_TRUE(remaining.isEmpty()) << remaining.join(", ").toStdString();
        BookStorage::setRootForTests(QString());
    }
}
