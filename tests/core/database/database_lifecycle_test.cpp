// Opening failures that must not stop the start, the bounded exit (also during the chapter-cache eviction),
// watched queries outliving their watcher, and statements in use while the connection prepares others.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/chapter_cache_eviction.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;

// A second connection that looks at (or locks) the file from outside.
class OutsideConnection
{
public:
    explicit OutsideConnection(const QString &path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~OutsideConnection() { sqlite3_close(m_db); }
    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    QString text(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        QString result;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

QStringList linesStartingWith(const LogCapture &log, const QString &prefix)
{
    QStringList found;
    for (const QString &line : log.lines()) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// Processes events until `done` holds.
template <class Done>
bool processEventsUntil(Done done)
{
    return waitUntil(done);
}

class DatabaseLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override { AppPaths::resetForTests(); }
    void TearDown() override
    {
        ChapterStorage::setRootForTests(QString());
        AppPaths::resetForTests();
    }
    QString dbPath() const { return m_data.filePath(AppDatabase::fileName()); }

    TempDataDir m_data;
};

} // namespace

TEST_F(DatabaseLifecycleTest, AFailedPragmaIsLoggedAndOpeningGoesOn)
{
    {
        AppDatabase db(dbPath());
        runTask(db.select("SELECT 1"));
    }
    // Another connection holds the write lock of a file in rollback-journal mode: switching to write-ahead
    // logging cannot happen now.
    OutsideConnection outside(dbPath());
    outside.exec("PRAGMA journal_mode=DELETE");
    outside.exec("BEGIN IMMEDIATE");

    LogCapture log;
    AppDatabase db(dbPath());
    EXPECT_EQ(runTask(db.select("SELECT COUNT(*) AS n FROM novels")).first().value(u"n"), sqlInt(0));
    const QStringList failed = linesStartingWith(log, "[beforeOpen] PRAGMA setup failed (continuing): ");
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_GE(failed.first().count(QLatin1Char('\n')), 1) << "the error, a line break and where it was thrown";
    outside.exec("ROLLBACK");
    const SqlValue mode = runTask(db.run([](SqlConnection &c) { return c.selectValue("PRAGMA journal_mode"); }));
    EXPECT_EQ(mode, sqlText("delete"));
}

TEST_F(DatabaseLifecycleTest, AFailedCreateLeavesVersionZeroSoTheNextStartCreatesAgain)
{
    {
        // A new file (version 0) where an index already holds the name of the first table.
        OutsideConnection outside(dbPath());
        outside.exec("CREATE TABLE other (x INTEGER); CREATE INDEX novels ON other (x)");
    }
    {
        AppDatabase db(dbPath());
        try {
            runTask(db.select("SELECT 1"));
            ADD_FAILURE() << "opening succeeded";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.kind(), DatabaseErrorKind::CreateFailed) << error.what();
        }
    }
    {
        OutsideConnection outside(dbPath());
        EXPECT_EQ(outside.text("PRAGMA user_version"), "0");
        outside.exec("DROP INDEX novels");
    }
    AppDatabase db(dbPath());
    runTask(db.select("SELECT 1"));
    runTask(db.close());
    OutsideConnection outside(dbPath());
    EXPECT_EQ(outside.text("PRAGMA user_version"), "139");
    EXPECT_EQ(outside.text("SELECT type FROM sqlite_master WHERE name = 'novels'"), "table");
}

TEST_F(DatabaseLifecycleTest, ACloseThatRunsOutOfTimeInterruptsTheRunningStatementAndRefusesTheRest)
{
    auto owned = std::make_unique<AppDatabase>(dbPath());
    AppDatabase &db = *owned;
    runTask(db.select("SELECT 1"));
    // A statement that never ends by itself, and a write queued behind it.
    auto runaway = db.run([](SqlConnection &c) {
        return c.selectValue("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    });
    auto queued = db.execute("INSERT INTO source_favorites VALUES ('late.example', 0, 0)");

    LogCapture log;
    auto first = db.close(25ms);
    auto second = db.close(25ms);
    runTask(first);
    runTask(second);
    EXPECT_EQ(log.lines(), QStringList{"[DatabaseService] closeForExit: the database worker did not end within 50 ms"});
    EXPECT_THROW(runTask(runaway), DatabaseError);
    try {
        runTask(queued);
        ADD_FAILURE() << "the queued write ran after the close gave up";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.kind(), DatabaseErrorKind::Closed);
    }
    EXPECT_THROW(runTask(db.select("SELECT 1")), DatabaseError);
    owned.reset(); // the worker's own end (closing the file) is the destructor's to wait for
    OutsideConnection outside(dbPath());
    EXPECT_EQ(outside.text("SELECT COUNT(*) FROM source_favorites"), "0");
}

// A job asked for after the close is refused through a posted answer; a database that goes before the event
// loop turns again still delivers it, so the coroutine waiting for it ends.
TEST_F(DatabaseLifecycleTest, AnAnswerStillPostedIsDeliveredWhenTheDatabaseGoes)
{
    auto owned = std::make_unique<AppDatabase>(dbPath());
    runTask(owned->select("SELECT 1"));
    runTask(owned->close());
    auto late = owned->select("SELECT 1");
    EXPECT_FALSE(late.isReady()) << "the refusal comes through the event loop";
    owned.reset();
    ASSERT_TRUE(late.isReady());
    try {
        runTask(late);
        ADD_FAILURE() << "a job after the close ran";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.kind(), DatabaseErrorKind::Closed);
    }
}

// A close completes only once every answer the worker posted is delivered, and the refusals of the jobs those
// answers' coroutines asked for next: the caller goes on to destroy what those coroutines use (the services of
// the scope), and an answer left to the database's destructor resumed one whose owner was already gone. A worker
// that ended before the close looked at it (here: ended by an earlier close) still had answers posted.
TEST_F(DatabaseLifecycleTest, ACloseCompletesOnlyAfterEveryAnswerPostedToIt)
{
    AppDatabase db(dbPath());
    runTask(db.select("SELECT 1"));
    struct Seen {
        bool answered = false;
        int refused = 0;
    } seen, atClose;
    // Answered, then refused three times in a row: each refusal comes through a posted answer of its own.
    auto asking = [](AppDatabase &db, Seen &seen) -> QCoro::Task<> {
        auto first = db.select("SELECT 1");
        co_await first;
        seen.answered = true;
        for (int i = 0; i < 3; ++i) {
            try {
                auto again = db.select("SELECT 2");
                co_await again;
            } catch (const DatabaseError &) {
                ++seen.refused;
            }
        }
    }(db, seen);
    auto firstClose = db.close();
    // The worker ends without a turn of the event loop: the answer to the first select stays posted. A job asked
    // for on this thread is run or refused at once, so the refusal tells that the worker has ended.
    for (bool ended = false; !ended;) {
        try {
            db.runBlocking([](SqlConnection &) {});
        } catch (const DatabaseError &error) {
            ASSERT_EQ(error.kind(), DatabaseErrorKind::Closed);
            ended = true;
        }
    }
    ASSERT_FALSE(seen.answered);
    auto closing = [](AppDatabase &db, const Seen &seen, Seen &atClose) -> QCoro::Task<> {
        auto close = db.close();
        co_await close;
        atClose = seen;
    }(db, seen, atClose);
    runTask(closing);
    EXPECT_TRUE(atClose.answered);
    EXPECT_EQ(atClose.refused, 3);
    runTask(firstClose);
    runTask(asking);
}

TEST_F(DatabaseLifecycleTest, QuittingDuringAnEvictionPassEndsItAndKeepsRowsTrue)
{
    // Thousands of cached chapter files, far above the limit (sparse files: their sizes count, not the disk).
    constexpr int kDirs = 40;
    constexpr int kFilesPerDir = 100;
    enum class Quit { DestroyAtOnce, CloseWhileTheWorkerIsHeld };
    for (const Quit quit : {Quit::DestroyAtOnce, Quit::CloseWhileTheWorkerIsHeld}) {
        SCOPED_TRACE(quit == Quit::DestroyAtOnce ? "destroyed at once" : "closed while the worker is held");
        TempDataDir data;
        const QString root = data.filePath("chapters");
        const QString path = data.filePath(AppDatabase::fileName());
        ChapterStorage::setRootForTests(root);
        for (int d = 0; d < kDirs; ++d) {
            const QString dir = root + QStringLiteral("/src_%1").arg(d);
            ASSERT_TRUE(QDir().mkpath(dir));
            for (int f = 0; f < kFilesPerDir; ++f) {
                QFile file(dir + QStringLiteral("/%1.txt").arg(f));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.resize(1 << 20));
            }
        }
        auto db = std::make_unique<AppDatabase>(path);
        runTask(db->run([](SqlConnection &c) {
            for (int d = 0; d < kDirs; ++d)
                c.execute("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) "
                          "VALUES (?, 0, 't', ?, 1, 0)",
                          {sqlText(QStringLiteral("src:%1").arg(d)), sqlText(QStringLiteral("src_%1/0.txt").arg(d))});
        }));
        const auto remaining = [&] { return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };

        auto pass = evictChapterCache(*db);
        if (quit == Quit::DestroyAtOnce) {
            db.reset(); // as the scope's reset does: the pass is cancelled and joined first
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return remaining() < kDirs; }));
            // The close must find the worker inside the held job: a job still queued behind one of the
            // pass's row updates would be refused by the close rather than outlast it.
            std::promise<void> started;
            std::promise<void> release;
            auto running = started.get_future();
            auto held = db->run([&started, gate = release.get_future().share()](SqlConnection &) {
                started.set_value();
                gate.wait();
            });
            running.wait();
            LogCapture log;
            auto closing = db->close(50ms);
            runTask(closing);
            EXPECT_EQ(linesStartingWith(log, "[DatabaseService]"),
                      QStringList{"[DatabaseService] closeForExit: the database worker did not end within 100 ms"});
            release.set_value();
            runTask(held);
            db.reset();
        }
        runTask(pass);

        // Every directory that is gone has its row cleared first; the rows of the kept ones still claim them.
        OutsideConnection outside(path);
        int gone = 0;
        for (int d = 0; d < kDirs; ++d) {
            const QString stored = outside.text(
                QStringLiteral("SELECT content_path FROM chapters WHERE novel_key = 'src:%1'").arg(d).toUtf8().constData());
            const bool exists = QFileInfo::exists(root + QStringLiteral("/src_%1").arg(d));
            if (!exists) {
                ++gone;
                EXPECT_EQ(stored, QString()) << d;
            }
        }
        EXPECT_EQ(gone, kDirs - remaining());
    }
}

TEST_F(DatabaseLifecycleTest, AWatcherDeletedWhileItsQueryRunsIsLeftAlone)
{
    AppDatabase db(dbPath());
    runTask(db.select("SELECT 1"));
    std::promise<void> started;
    std::promise<void> release;
    auto running = started.get_future();
    auto watcher = db.watch<qint64>({"source_favorites"}, [&started, gate = release.get_future().share()](SqlConnection &c) {
        started.set_value();
        gate.wait();
        return std::get<qint64>(c.selectValue("SELECT COUNT(*) FROM source_favorites"));
    });
    // Before its first result the value is a default one, safe to read.
    EXPECT_FALSE(watcher->hasValue());
    EXPECT_EQ(watcher->value(), 0);

    ASSERT_TRUE(processEventsUntil([&] { return running.wait_for(0s) == std::future_status::ready; }));
    watcher.reset();
    release.set_value();
    // Its answer comes back after the watcher is gone, and so do later commits to its table.
    runTask(db.execute("INSERT INTO source_favorites VALUES ('a.example', 0, 0)"));
    runTask(db.select("SELECT 1"));
    QCoreApplication::processEvents();
    runTask(db.close());
}

TEST_F(DatabaseLifecycleTest, StatementsInUseSurviveNestedUseAndACacheThatOverflows)
{
    SqlConnection conn;
    conn.open(dbPath());
    conn.execute("CREATE TABLE t (x INTEGER)");
    for (int i = 1; i <= 3; ++i)
        conn.execute("INSERT INTO t VALUES (?)", {sqlInt(i)});

    const QString sql = QStringLiteral("SELECT x FROM t ORDER BY x");
    auto outer = conn.prepare(sql);
    outer->bindAll({});
    QList<qint64> seen;
    while (outer->step()) {
        seen << std::get<qint64>(outer->column(0));
        // The same text while the outer use is mid-way, then more texts than the cache keeps.
        EXPECT_EQ(conn.select(sql).size(), 3);
        for (int i = 0; i < 300; ++i)
            conn.selectValue(QStringLiteral("SELECT %1").arg(i));
    }
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(conn.select(sql).size(), 3);
}

TEST_F(DatabaseLifecycleTest, AStatementIsFoundByItsTextWhereverThatTextIsKept)
{
    SqlConnection conn;
    conn.open(dbPath());
    // Texts made at run time and dropped, over more rounds than the cache keeps: the storage of an evicted
    // statement's text is freed and handed to the next texts, often at the same address.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 400; ++i) {
            const qint64 n = 1000 + i * 3 + round;
            ASSERT_EQ(conn.selectValue(QStringLiteral("SELECT %1").arg(n)), sqlInt(n)) << round << " " << i;
        }
    }
    // A copy of a text and the same text made again both find the statement; a text changed after its
    // statement was made is another text.
    QString sql = QStringLiteral("SELECT %1").arg(7);
    const QString copy = sql;
    EXPECT_EQ(conn.selectValue(sql), sqlInt(7));
    EXPECT_EQ(conn.selectValue(copy), sqlInt(7));
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT %1").arg(7)), sqlInt(7));
    sql[7] = QLatin1Char('8');
    EXPECT_EQ(conn.selectValue(sql), sqlInt(8));
    EXPECT_EQ(conn.selectValue(copy), sqlInt(7));
}
