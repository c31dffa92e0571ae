/*
 * Kills a real restore process partway and checks what the following start makes of the data
 * folder. The parent test launches its own executable again to run only the disabled child test,
 * and the environment carries the folder, archive and mode. The child prints a word on stdout when
 * it reaches a stage, and the parent waits for that word before it kills the child. Recovery then
 * runs on the same folder, and the number of highlight rows decides whether the files are compared
 * with the old library or the restored one.
 */
#include "backup_fixture.h"

#include "features/backup/data/restore_journal.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>

namespace {

// A library large enough that a restore takes a while in both of its phases.
void fillLarge(BackupInstall &lib, int chapters)
{
    fillLibrary(lib);
    // The count is captured by value, so the job does not depend on this function's parameter when
    // it runs. One transaction covers all the inserts: with 1500 chapters that is 21500 rows,
    // which SQLite would otherwise commit one by one.
    auto job = [chapters](SqlConnection &conn) {
        conn.transaction([&] {
            for (int i = 10; i < chapters + 10; ++i)
                conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) "
                                            "VALUES ('site:two', ?, 't', ?, 1, 1)"),
                             {sqlInt(i), sqlText(QStringLiteral("site_two/%1.txt").arg(i))});
            for (int i = 0; i < 20000; ++i)
                conn.execute(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at, uuid) "
                                            "VALUES ('site:two', ?, 1, 2, 'y', 1, ?)"),
                             {sqlInt(i), sqlText(QStringLiteral("h%1").arg(i))});
        });
    };
    auto task = lib.db->run(std::move(job));
    runTask(task);
    // Each file is filled with a letter taken from its index, so its content can be predicted
    // later: chapter 10 gives 10 % 26 = 10, which is 'k'.
    for (int i = 10; i < chapters + 10; ++i)
        lib.writeFile(QStringLiteral("chapters/site_two/%1.txt").arg(i), QByteArray(3000, char('a' + i % 26)));
}

} // namespace

// The child: restores VELMORA_KILL_ARCHIVE into VELMORA_KILL_DIR and says on stdout where it is.
TEST(BackupKilledRestore, DISABLED_Child)
{
    const QString dir = qEnvironmentVariable("VELMORA_KILL_DIR");
    const QString archive = qEnvironmentVariable("VELMORA_KILL_ARCHIVE");
    // Someone running all disabled tests by hand sets no folder, so the child skips before it
    // opens a database.
    if (dir.isEmpty())
        GTEST_SKIP();
    AppDatabase db(dir + "/quill_nest.sqlite");
    ChapterStorage::setRootForTests(dir + "/chapters");
    BookStorage::setRootForTests(dir + "/books");
    NovelCoverStorage::setRootForTests(dir + "/novel_covers");
    CharacterPortraitStorage::setRootForTests(dir + "/character_portraits");
    ReaderBackgroundStorage::setRootForTests(dir + "/reader_bg");
    ReaderFontStorage::setRootForTests(dir + "/reader_fonts");
    std::shared_ptr<BackupReader> reader(BackupReader::open(archive));
    BackupRestoreRequest request;
    request.options = {qEnvironmentVariable("VELMORA_KILL_MODE") == "replace" ? BackupRestoreMode::replace : BackupRestoreMode::merge, true};
    request.dataDir = dir;
    int reports = 0;
    request.onProgress = [&](const BackupProgress &p) {
        // The counter rises only for file reports, because && skips it in other stages. The word
        // is therefore printed once, at the twentieth report, when copying is under way.
        if (p.stage == BackupStage::copyingFiles && ++reports == 20)
            std::fputs("files\n", stdout);
        if (p.stage == BackupStage::finalizing)
            std::fputs("tables\n", stdout);
        // A pipe is not line buffered, so without the flush the parent would get the word too late
        // to kill the child in that stage.
        std::fflush(stdout);
    };
    runTask(BackupRestoreService::restore(db, reader, request));
    std::fputs("done\n", stdout);
    std::fflush(stdout);
}

// A restore killed while it writes files or while its transaction runs leaves, after the next start, a sound
// database and the library as it was or as fully restored: nothing in between.
TEST(BackupKilledRestore, TheNextStartSettlesIt)
{
    BackupInstall source;
    fillLarge(source, 1500);
    const QString archive = source.exportTo(source.path("big.ondrelbak"));

    for (const char *mode : {"merge", "replace"}) {
        for (const char *when : {"files", "tables"}) {
            SCOPED_TRACE(std::string(mode) + " killed at " + when);
            QString tablesBefore;
            QMap<QString, QByteArray> filesBefore;
            QTemporaryDir dir;
            {
                BackupInstall target;
                target.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('mine:1', 'Mine', 'Me', 1, 1)");
                target.writeFile("chapters/mine_1/0.txt", "mine");
                target.writeFile("chapters/site_two/10.txt", "an older text");
                tablesBefore = target.tablesText();
                filesBefore = target.files();
                // The database is closed before the folder is copied, so the copy is not taken
                // from a file with an open connection.
                closeDatabase(*target.db);
                target.db.reset();
                QProcess::execute("cp", {"-a", target.dir.path() + "/.", dir.path()});
                // Made after the copy, so this second database never appears in the child's
                // folder.
                target.db = std::make_unique<AppDatabase>(target.path("unused.sqlite"));
            }
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("VELMORA_KILL_DIR", dir.path());
            env.insert("VELMORA_KILL_ARCHIVE", archive);
            env.insert("VELMORA_KILL_MODE", mode);
            child.setProcessEnvironment(env);
            // The filter names the child alone. Without it the new process would run this test too
            // and start children of its own.
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_also_run_disabled_tests", "--gtest_filter=BackupKilledRestore.DISABLED_Child"});
            ASSERT_TRUE(child.waitForStarted());
            QByteArray seen;
            // The 30 seconds apply to each wait for output, not to the whole restore. "done" also
            // ends the loop, so a stage that was never reported fails the check below instead of
            // hanging.
            while (!seen.contains(when) && !seen.contains("done") && child.waitForReadyRead(30000))
                seen += child.readAllStandardOutput();
            ASSERT_TRUE(seen.contains(when)) << seen.constData();
            ::kill(pid_t(child.processId()), SIGKILL);
            // SIGKILL cannot be caught, so the child runs no destructors or rollback. Waiting here
            // makes sure it has gone before another connection opens its database.
            child.waitForFinished();

            // The next start: the same folder, a new connection, the recovery first.
            BackupInstall after;
            closeDatabase(*after.db);
            after.db = std::make_unique<AppDatabase>(dir.path() + "/quill_nest.sqlite");
            ChapterStorage::setRootForTests(dir.path() + "/chapters");
            runTask(BackupRestoreService::recoverInterrupted(*after.db, dir.path()));
            EXPECT_EQ(runTask(after.db->select("PRAGMA integrity_check")).first().value(u"integrity_check"), SqlValue(QString("ok")));
            EXPECT_FALSE(QFileInfo::exists(RestoreJournal::journalPath(dir.path())));
            QMap<QString, QByteArray> files;
            // Hidden files are included, so staging left behind in these folders would show up as
            // a difference from the old library.
            for (const char *sub : {"chapters", "books", "novel_covers", "character_portraits", "reader_bg", "reader_fonts"}) {
                QDirIterator it(dir.path() + "/" + sub, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString file = it.next();
                    QFile f(file);
                    f.open(QIODevice::ReadOnly);
                    files.insert(QDir(dir.path()).relativeFilePath(file), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
                }
            }
            // The target had no highlights and the archive has 20001, so this count shows which
            // way the restore was settled. Both are accepted, since the child may get further
            // between its report and the kill.
            const qint64 restoredRows = std::get<qint64>(runTask(after.db->select("SELECT COUNT(*) AS n FROM highlights")).first().value(u"n"));
            if (restoredRows == 0) {
                EXPECT_EQ(files, filesBefore);
            } else {
                EXPECT_EQ(restoredRows, 20001);
                // The target held an older text for this chapter. Both modes must replace it with
                // the archive's 3000 letters.
                EXPECT_EQ(files.value("chapters/site_two/10.txt"), QCryptographicHash::hash(QByteArray(3000, 'k'), QCryptographicHash::Sha256).toHex());
                // The archive does not hold this novel's file: a merge keeps it and a replace
                // removes it.
                EXPECT_EQ(files.contains("chapters/mine_1/0.txt"), std::string(mode) == "merge");
            }
        }
    }
}
