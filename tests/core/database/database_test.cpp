/*
 * Exercises the database against real files in temporary directories: creating, upgrading and
 * refusing files, then statements, transactions, batches, watchers and chapter eviction. A test
 * goes in through DatabaseService in an app scope, through an AppDatabase of its own, or through
 * openAppDatabaseFile on a bare SqlConnection when it needs the opening outcome. AppDatabase
 * answers with coroutine tasks, which runTask drives to their result or exception. A separate
 * SQLite connection prepares files beforehand and checks afterwards what really reached them.
 * AppPaths is state shared by the whole process, so the fixture resets it before and after each
 * test.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/database/chapter_cache_eviction.h"
#include "core/database/database_opening.h"
#include "core/database/database_service.h"
#include "core/database/novel_in_library.h"
#include "core/database/schema.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "support/temp_data_dir.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// A second, independent connection for looking at the file from outside.
class RawDb
{
public:
    // sqlite3_open makes a missing file on the first write, which is how tests prepare a database
    // before the code under test sees it.
    explicit RawDb(const QString &path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    // Gives the first column of the first row: an integer as qint64, other types as text. NULL, an
    // empty result and a statement that does not prepare all give a null QVariant, which
    // toLongLong() turns into 0.
    QVariant value(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        QVariant result;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW) {
            const int type = sqlite3_column_type(stmt, 0);
            if (type == SQLITE_INTEGER)
                result = qint64(sqlite3_column_int64(stmt, 0));
            else if (type != SQLITE_NULL)
                result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        // Runs on every path, as an unfinalized statement would keep sqlite3_close from closing
        // the file. Finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
        return result;
    }
    // Accepts several statements separated by semicolons. A failed ASSERT leaves only this
    // function, so the calling test is marked as failed but goes on.
    void exec(const QString &sql) { ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString(); }

private:
    sqlite3 *m_db = nullptr;
};

// The whole content, to compare a file before and after an opening that must not change it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Turns the failure of init() into a value to inspect. If init() succeeds, the answer is of kind
// Sql, so a caller has to expect some other kind for an unexpected success to be noticed.
DatabaseError initError()
{
    try {
        runTask(DatabaseService::instance().init());
    } catch (const DatabaseError &error) {
        return error;
    }
    return DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("init did not fail"));
}

// Members are destroyed in reverse order, so the scope, with the database service in it, ends
// before the directory that holds its file.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { AppPaths::resetForTests(); }
    void TearDown() override { AppPaths::resetForTests(); }
    QString dbPath() const { return m_data.filePath(AppDatabase::fileName()); }

    TempDataDir m_data;
    ScopedAppScope m_scope;
};

} // namespace

TEST_F(DatabaseTest, FirstStartCreatesTheFileWithEveryTableSeedsAndVersion)
{
    LogCapture log;
    runTask(DatabaseService::instance().init());
    EXPECT_TRUE(DatabaseService::instance().isOpen());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    AppDatabase &db = DatabaseService::instance().db();
    // The service gives its database no explicit path, so this stays empty. The connection on the
    // worker knows the resolved path, which is why the next check asks there.
    EXPECT_EQ(db.filePath(), QString());
    EXPECT_EQ(runTask(db.run([](SqlConnection &c) { return c.filePath(); })), dbPath());
    EXPECT_EQ(runTask(db.run([](SqlConnection &c) { return c.selectValue("PRAGMA busy_timeout"); })),
              sqlInt(5000));

    // The service still has the file open here; write-ahead logging lets this second connection
    // read beside it.
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value("PRAGMA user_version").toLongLong(), 139);
    EXPECT_EQ(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    for (const SchemaTable &table : schemaTables()) {
        // SQLite keeps the statement as written, less "IF NOT EXISTS" and the closing ";".
        QString expected = table.createSql;
        expected.replace(QStringLiteral("CREATE TABLE IF NOT EXISTS "), QStringLiteral("CREATE TABLE "));
        expected.chop(1);
        EXPECT_EQ(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table.name)).toString(),
                  expected);
    }
    // Fixes the size of the schema. A new table changes this number, the count in the file below,
    // and the created-table counts in the tests that follow.
    EXPECT_EQ(schemaTables().size(), 52);
    // Names beginning with sqlite_ are reserved for SQLite's internal tables and must not be
    // counted.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'").toLongLong(), 52);
    for (const char *single : {"coin_wallet", "onboarding_state", "notification_prefs", "library_sync_meta",
                               "browser_session", "reader_prefs"})
        EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = 1").arg(single)).toLongLong(), 1) << single;
    EXPECT_EQ(raw.value("SELECT balance FROM coin_wallet").toLongLong(), 0);
    // One sum covers both flags: either of them seeded as 1 would lift it above 0.
    EXPECT_EQ(raw.value("SELECT completed + did_request_notif_perm FROM onboarding_state").toLongLong(), 0);
    EXPECT_EQ(raw.value("SELECT reading_reminder_hour FROM notification_prefs").toLongLong(), 20);
    // A missing row would also read as null here, but the loop above has already shown that the
    // row with id 1 exists.
    EXPECT_TRUE(raw.value("SELECT cursor FROM library_sync_meta").isNull());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM cultivation_state").toLongLong(), 0); // not a seeded table

    // The settings row is the column defaults but for the theme and the font family.
    const auto seeded = runTask(db.run([](SqlConnection &c) {
        return c.selectRows(ReaderPrefsTable(), QStringLiteral("SELECT * FROM reader_prefs"));
    }));
    ASSERT_EQ(seeded.size(), 1);
    EXPECT_EQ(seeded.first().theme, QStringLiteral("sepia"));
    EXPECT_EQ(seeded.first().fontFamily, QStringLiteral("newsreader"));
    EXPECT_EQ(seeded.first().ttsFilterRulesJson,
              QStringLiteral(R"([{"pattern":"---","replacement":" ","enabled":true},{"pattern":"***","replacement":" ","enabled":true},{"pattern":"...","replacement":", ","enabled":true}])"));
    // A second row given nothing but its id shows what the column defaults are. With id, theme and
    // font family replaced it must equal the seeded row, so a seed that departs from a default in
    // any other column fails here. The insert has to follow the read above, which expects exactly
    // one row.
    ReaderPrefsLocal defaults = runTask(db.run([](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT INTO reader_prefs (id) VALUES (2)"));
        return c.selectRows(ReaderPrefsTable(), QStringLiteral("SELECT * FROM reader_prefs WHERE id = 2")).first();
    }));
    defaults.id = 1;
    defaults.theme = QStringLiteral("sepia");
    defaults.fontFamily = QStringLiteral("newsreader");
    EXPECT_EQ(seeded.first(), defaults) << qPrintable(seeded.first().toString());
}

TEST_F(DatabaseTest, SingleRowsAreSeededInOrderAndAFailedSeedSkipsTheRest)
{
    {
        SqlConnection conn;
        // Opening on a bare connection, without AppDatabase and its worker, gives direct access to
        // what the opening did.
        const OpeningOutcome outcome = openAppDatabaseFile(conn, dbPath());
        EXPECT_TRUE(outcome.created);
        EXPECT_EQ(outcome.versionBefore, 0);
        EXPECT_EQ(outcome.createdTables.size(), 52);
        // The order matters as well as the names: the second half of this test depends on which
        // seeds come before notification_prefs and which after.
        EXPECT_EQ(outcome.seeded, (QStringList{"coin_wallet", "onboarding_state", "notification_prefs",
                                               "library_sync_meta", "browser_session", "reader_prefs"}));
    }

    // A file still at version 0 where a view holds the name notification_prefs: its seed fails, the seeds
    // after it are skipped and opening goes on.
    TempDataDir other;
    // Another directory is needed because the first file is already at version 139 and would no
    // longer be treated as new.
    const QString path = other.filePath(AppDatabase::fileName());
    // SQLite refuses an INSERT into a plain view, which is what makes this seed fail. The
    // temporary connection closes at the end of the statement, before the file is opened below.
    RawDb(path).exec("CREATE VIEW notification_prefs AS SELECT 1 AS id");
    LogCapture log;
    SqlConnection conn;
    const OpeningOutcome outcome = openAppDatabaseFile(conn, path);
    EXPECT_EQ(outcome.seeded, (QStringList{"coin_wallet", "onboarding_state"}));
    // Only the seed that failed is logged; the three skipped after it leave no line of their own.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("[beforeOpen] seed failed (continuing): ")) << log.lines().first().toStdString();
    EXPECT_GE(log.lines().first().count(QLatin1Char('\n')), 1) << "the error, a line break and where it was thrown";
    // A count of 0 instead of an exception shows that the table was created and only its row is
    // missing.
    EXPECT_EQ(conn.selectValue("SELECT COUNT(*) FROM browser_session"), sqlInt(0));
    EXPECT_EQ(conn.selectValue("SELECT COUNT(*) FROM reader_prefs"), sqlInt(0));
    // A failed seed does not hold the version back, so the next start will not take this file for
    // a new one.
    EXPECT_EQ(conn.selectValue("PRAGMA user_version"), sqlInt(139));
}

// A file made by an earlier build of ours: stamped 139 while only the first sixteen tables existed.
TEST_F(DatabaseTest, AFileStampedCurrentWithOnlyTheEarlyTablesGainsTheRestWithTheirSingleRowsAndKeepsItsRows)
{
    // Sixteen of the 52 tables, including four of the six single-row ones. Only coin_wallet and
    // reader_prefs are left for the opening to create and seed.
    const QStringList early = {"novels", "chapters", "reading_progress", "download_jobs", "onboarding_state",
                               "notification_prefs", "notifications", "import_jobs", "source_favorites",
                               "library_sync_meta", "pending_library_removals", "library_categories",
                               "novel_categories", "novel_download_prefs", "chapter_reads", "browser_session"};
    {
        RawDb raw(dbPath());
        for (const SchemaTable &table : schemaTables()) {
            if (early.contains(table.name))
                raw.exec(table.createSql);
        }
        // The values here and below differ from the seeded ones (completed 1 instead of 0, hour 7
        // instead of 20, cursor 42 instead of NULL), so a seed written over them would show.
        raw.exec("INSERT INTO onboarding_state (id, completed, coach_marks_shown) VALUES (1, 1, '[\"library\"]')");
        raw.exec("INSERT INTO notification_prefs (id, reading_reminder_hour) VALUES (1, 7)");
        raw.exec("INSERT INTO library_sync_meta (id, cursor) VALUES (1, 42)");
        raw.exec("INSERT INTO browser_session (id, last_url) VALUES (1, 'https://example.org/x')");
        raw.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('k1', 'Kept', 'a', 5, 5)");
        // Without this stamp the file would be at version 0 and would be opened as a new one.
        raw.exec("PRAGMA user_version = 139");
    }

    SqlConnection conn;
    const OpeningOutcome first = openAppDatabaseFile(conn, dbPath());
    EXPECT_FALSE(first.created);
    // 52 tables in the schema less the 16 already there leaves 36.
    EXPECT_EQ(first.createdTables.size(), 36);
    EXPECT_FALSE(first.createdTables.contains("novels"));
    // A single row is seeded only when its table was created during this same opening.
    EXPECT_EQ(first.seeded, (QStringList{"coin_wallet", "reader_prefs"}));
    EXPECT_EQ(conn.selectValue("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
              sqlInt(52));
    EXPECT_EQ(conn.selectValue("SELECT balance FROM coin_wallet WHERE id = 1"), sqlInt(0));
    EXPECT_EQ(conn.selectValue("SELECT theme || '/' || font_family FROM reader_prefs WHERE id = 1"),
              sqlText("sepia/newsreader"));
    // The rows of the earlier tables stay as they were; their single rows are not written again.
    EXPECT_EQ(conn.selectValue("SELECT completed || coach_marks_shown FROM onboarding_state"), sqlText("1[\"library\"]"));
    EXPECT_EQ(conn.selectValue("SELECT reading_reminder_hour FROM notification_prefs"), sqlInt(7));
    EXPECT_EQ(conn.selectValue("SELECT cursor FROM library_sync_meta"), sqlInt(42));
    EXPECT_EQ(conn.selectValue("SELECT last_url FROM browser_session"), sqlText("https://example.org/x"));
    EXPECT_EQ(conn.selectValue("SELECT title FROM novels WHERE novel_key = 'k1'"), sqlText("Kept"));
    EXPECT_EQ(conn.selectValue("PRAGMA user_version"), sqlInt(139));

    // A second open finds every table and writes nothing, even though a single row went missing meanwhile.
    conn.execute(QStringLiteral("UPDATE reader_prefs SET theme = 'dark'"));
    // The table stays and only its row goes. Since the next opening creates no table, it seeds
    // nothing, and the count at the end is still 0.
    conn.execute(QStringLiteral("DELETE FROM coin_wallet"));
    conn.close();
    SqlConnection again;
    const OpeningOutcome second = openAppDatabaseFile(again, dbPath());
    EXPECT_TRUE(second.createdTables.isEmpty());
    EXPECT_TRUE(second.seeded.isEmpty());
    EXPECT_EQ(again.selectValue("SELECT theme FROM reader_prefs"), sqlText("dark"));
    EXPECT_EQ(again.selectValue("SELECT COUNT(*) FROM coin_wallet"), sqlInt(0));
}

TEST_F(DatabaseTest, ReopeningAtTheCurrentVersionSeedsNothing)
{
    {
        AppDatabase db(dbPath());
        // The answer to a statement proves that the worker has opened and created the file before
        // the block destroys the database.
        runTask(db.select("SELECT 1"));
    }
    // If the opening seeded whenever a row was missing, this row would come back; the count of 0
    // below shows that it does not.
    RawDb(dbPath()).exec("DELETE FROM browser_session");
    AppDatabase db(dbPath());
    runTask(db.select("SELECT 1"));
    EXPECT_EQ(runTask(db.run([](SqlConnection &c) { return c.selectValue("SELECT COUNT(*) FROM browser_session"); })),
              sqlInt(0));
    EXPECT_EQ(runTask(db.run([](SqlConnection &c) { return c.selectValue("PRAGMA user_version"); })), sqlInt(139));
}

TEST_F(DatabaseTest, AnOlderFileIsUpgradedAndGetsItsMissingTables)
{
    {
        RawDb raw(dbPath());
        // Version 36 sends the file through the upgrade steps, although it holds none of the
        // tables those steps expect. The legacy table stands for data that must come through
        // unchanged.
        raw.exec("CREATE TABLE legacy (x INTEGER); INSERT INTO legacy VALUES (7); PRAGMA user_version = 36");
    }
    LogCapture log; // the steps whose tables this file lacks fail and are logged
    AppDatabase db(dbPath());
    runTask(db.select("SELECT 1"));
    runTask(db.close());
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value("PRAGMA user_version").toLongLong(), 139);
    EXPECT_EQ(raw.value("SELECT x FROM legacy").toLongLong(), 7);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'chapters'").toLongLong(), 1);
    // Created by the upgrade step of its version, with its row.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM browser_session").toLongLong(), 1);
}

TEST_F(DatabaseTest, AFileOfANewerVersionOpensWithItsRowsRunsNoStepAndIsMarkedCurrent)
{
    {
        AppDatabase db(dbPath());
        runTask(db.select("SELECT 1"));
        runTask(db.close());
    }
    // Stamped 150, above the current 139, with an unknown table and a changed setting, so that a
    // lost row or a fresh seed would be visible.
    RawDb(dbPath()).exec("CREATE TABLE future (x INTEGER); INSERT INTO future VALUES (1); "
                         "UPDATE reader_prefs SET theme = 'dark'; PRAGMA user_version = 150");
    SqlConnection conn;
    const OpeningOutcome outcome = openAppDatabaseFile(conn, dbPath());
    EXPECT_EQ(outcome.versionBefore, 150);
    EXPECT_TRUE(outcome.upgrade.ran.isEmpty());
    EXPECT_TRUE(outcome.createdTables.isEmpty());
    // The version is lowered from 150 to 139, while the outcome still reports the 150 found on
    // opening.
    EXPECT_EQ(conn.selectValue("PRAGMA user_version"), sqlInt(139));
    EXPECT_EQ(conn.selectValue("SELECT x FROM future"), sqlInt(1));
    EXPECT_EQ(conn.selectValue("SELECT theme FROM reader_prefs"), sqlText("dark"));
}

TEST_F(DatabaseTest, UnusableFilesFailInitWithATypedErrorAndAreLeftUntouched)
{
    // One kind of unusable file: how to write it at a given path and which error kind init() must
    // report. Another kind of bad file needs only another entry in the list.
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
        DatabaseErrorKind kind;
    };
    const QList<Case> cases = {
        {"not sqlite",
         [](const QString &path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             // 39 bytes repeated 40 times make 1560, well past the 100-byte header of a database.
             // An empty file would not do, as SQLite accepts that as a new database.
             file.write(QByteArray("PK\x03\x04 this is a zip file, not a database").repeated(40));
         },
         DatabaseErrorKind::NotADatabase},
    };
    for (const Case &c : cases) {
        TempDataDir data;
        // Each case gets its own directory, fresh paths and a new scope, so that init() does not
        // meet the failed and closed service of an earlier case.
        AppPaths::resetForTests();
        ScopedAppScope scope;
        const QString path = data.filePath(AppDatabase::fileName());
        c.make(path);
        const QByteArray before = fileBytes(path);
        LogCapture log;
        const DatabaseError error = initError();
        EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("left untouched"))) << error.what();
        EXPECT_TRUE(log.lines().isEmpty()) << c.name; // start-up writes the one line
        EXPECT_FALSE(DatabaseService::instance().isOpen());
        // Later statements fail the same way; closing still completes.
        EXPECT_THROW(runTask(DatabaseService::instance().db().select("SELECT 1")), DatabaseError);
        runTask(DatabaseService::instance().closeForExit());
        EXPECT_EQ(fileBytes(path), before) << c.name;
        // Write-ahead logging puts a -wal file beside the database, so its absence shows that
        // nothing was left next to the refused file either.
        EXPECT_FALSE(QFileInfo::exists(path + "-wal")) << c.name;
        AppPaths::resetForTests();
    }
}

// Permissions do not bind the superuser, and build machines often run as root: there a case about them runs as
// the unprivileged "nobody", owning its data folder as a user owns theirs. The real and effective ids both
// change (access(2), which the read-only check asks, answers for the real one); the saved id stays root, so the
// end of the case takes root back. Every thread of the process changes with the call.
class AsUnprivilegedUser
{
public:
    // Does nothing for an ordinary user. For root the order is fixed: the folder is handed over
    // while chown is still allowed, then the group changes, then the user, because a process that
    // has given up root can no longer change its group freely. Files made in the folder after this
    // call are not handed over.
    explicit AsUnprivilegedUser(const QString &folder) : m_folder(folder)
    {
        if (::geteuid() != 0)
            return;
        own(kNobody);
        if (::setresgid(kNobody, kNobody, 0) == 0)
            [[maybe_unused]] const int uid = ::setresuid(kNobody, kNobody, 0);
    }
    // Undoes the constructor in reverse: the user id comes back first through the saved id 0,
    // which restores the right to change the group and then the ownership of the files.
    ~AsUnprivilegedUser()
    {
        if (::getuid() == kNobody || ::geteuid() == kNobody) {
            [[maybe_unused]] const int uid = ::setresuid(0, 0, 0);
            [[maybe_unused]] const int gid = ::setresgid(0, 0, 0);
            own(0);
        }
    }
    // False only when root could not give its privileges up.
    bool ok() const { return ::geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    // Changes the folder and everything below it, hidden entries included. lchown changes a
    // symbolic link itself, so a file outside the folder that a link points to keeps its owner.
    void own(uid_t id) const
    {
        [[maybe_unused]] int done = ::chown(QFile::encodeName(m_folder).constData(), id, id);
        QDirIterator it(m_folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            done = ::lchown(QFile::encodeName(it.next()).constData(), id, id);
    }
    QString m_folder;
};

TEST_F(DatabaseTest, ReadOnlyFileOrDirectoryFailsInitWithoutTouchingTheFile)
{
    {
        AppDatabase db(dbPath());
        runTask(db.select("SELECT 1"));
    }
    // Read once the database above is destroyed and its file closed, so later differences can only
    // come from the refused openings.
    const QByteArray before = fileBytes(dbPath());
    // Has to come after the file is created, since the constructor passes ownership only of what
    // already exists. Without ownership the permission changes below would fail.
    AsUnprivilegedUser user(m_data.path());
    ASSERT_TRUE(user.ok()) << "root could not run the case as an unprivileged user";
    QFile::setPermissions(dbPath(), QFileDevice::ReadOwner);
    EXPECT_EQ(initError().kind(), DatabaseErrorKind::ReadOnly);
    QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The file is writable again, but SQLite must create its journal or -wal file in the same
    // directory, so a directory without write permission makes the database read-only too.
    QFile::setPermissions(m_data.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        ScopedAppScope scope;
        EXPECT_EQ(initError().kind(), DatabaseErrorKind::ReadOnly);
    }
    // Files in a directory without write permission cannot be deleted, so it is given back before
    // the test ends.
    QFile::setPermissions(m_data.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(fileBytes(dbPath()), before);
}

TEST_F(DatabaseTest, ServiceBeforeInitAndRepeatedCloseForExit)
{
    try {
        DatabaseService::instance().db();
        ADD_FAILURE() << "db() before init";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.kind(), DatabaseErrorKind::NotInitialized);
    }
    {
        LogCapture log;
        // Closing before init() completes normally and leaves one log line; it does not throw as
        // db() does.
        runTask(DatabaseService::instance().closeForExit());
        EXPECT_EQ(log.lines(), QStringList{"[DatabaseService] closeForExit: the database is not initialised"});
    }

    runTask(DatabaseService::instance().init());
    // This reference is used again after the close: the object remains and refuses statements with
    // the kind Closed.
    AppDatabase &db = DatabaseService::instance().db();
    // A statement queued before the close still runs; both close requests complete together.
    auto pending = db.execute("INSERT INTO source_favorites VALUES ('a.example', 0, 0)");
    auto first = DatabaseService::instance().closeForExit();
    // Asked for before the first close has been awaited, so two requests are under way together.
    auto second = DatabaseService::instance().closeForExit();
    runTask(first);
    runTask(second);
    // The result is collected only after both closes have finished: the one inserted row is still
    // reported.
    EXPECT_EQ(runTask(pending), 1);
    try {
        runTask(db.select("SELECT 1"));
        ADD_FAILURE() << "statement after close";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.kind(), DatabaseErrorKind::Closed);
    }
    EXPECT_EQ(RawDb(dbPath()).value("SELECT COUNT(*) FROM source_favorites").toLongLong(), 1);
}

TEST_F(DatabaseTest, StatementsRunInArrivalOrderAndTransactionsAreAllOrNothing)
{
    AppDatabase db(dbPath());
    // All fifty inserts are queued before the first is awaited, so the order comes from the calls
    // and not from the waiting.
    std::vector<QCoro::Task<qint64>> inserts;
    for (int i = 0; i < 50; ++i)
        inserts.push_back(db.insert("INSERT INTO source_favorites VALUES (?, ?, 0)", {sqlText(QString::number(i)), sqlInt(i)}));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(runTask(inserts[i]), i + 1); // row ids follow the order of the calls

    // The delete and the nested insert both succeed before the missing table throws, and all of it
    // has to be undone. If the inner transaction committed for itself, only the row 'x' would
    // remain and the count would be 1 instead of 50.
    EXPECT_THROW(runTask(db.runInTransaction([](SqlConnection &c) {
                     c.execute("DELETE FROM source_favorites");
                     c.transaction([&] { c.execute("INSERT INTO source_favorites VALUES ('x', 0, 0)"); });
                     c.execute("INSERT INTO no_such_table VALUES (1)");
                 })),
                 DatabaseError);
    EXPECT_EQ(runTask(db.run([](SqlConnection &c) { return c.selectValue("SELECT COUNT(*) FROM source_favorites"); })),
              sqlInt(50));
    try {
        runTask(db.execute("INSERT INTO source_favorites VALUES ('0', 1, 1)"));
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.kind(), DatabaseErrorKind::Sql);
        // The primary result code is reported, not the extended one that names the kind of
        // constraint.
        EXPECT_EQ(error.sqliteCode(), SQLITE_CONSTRAINT);
    }
}

TEST_F(DatabaseTest, BatchWritesAreAllOrNothing)
{
    AppDatabase db(dbPath());
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
    QList<ChaptersCompanion> list;
    for (int i = 0; i < 600; ++i)
        list << ChaptersCompanion::insert("src:n", i, QStringLiteral("Chapter %1").arg(i + 1), at);
    const ChaptersTable &table = db.chapters();
    // Builds the statement for one row; writeBatch calls it for the rows of the list. With the
    // conflict target, a chapter that already exists is updated instead of failing.
    auto upsert = [&table](const ChaptersCompanion &c) { return table.upsert(c, ChaptersTable::writerConflictTarget()); };
    EXPECT_EQ(runTask(db.writeBatch(list, upsert)), 600);

    // A row that fails its check (a NOT NULL title given null) late in the list: nothing of the batch stays.
    QList<ChaptersCompanion> bad = list;
    // Every row is renamed, so even one row kept from the failed batch would show up in the count
    // of renamed titles at the end.
    for (ChaptersCompanion &c : bad)
        c.title = QStringLiteral("renamed");
    // The 450 rows before this one are valid, so a batch committed in smaller parts would leave
    // some of them renamed.
    bad[450].title = std::nullopt;
    try {
        runTask(db.writeBatch(bad, upsert));
        ADD_FAILURE() << "bad row accepted";
    } catch (const InvalidDataError &error) {
        EXPECT_EQ(error.failingMembers(), QStringList{"title"});
    }
    // A statement that fails in SQLite (a second row for an existing chapter without the upsert) likewise.
    QList<ChaptersCompanion> clash{ChaptersCompanion::insert("src:m", 0, "new", at), list[10]};
    EXPECT_THROW(runTask(db.writeBatch(clash, [&table](const ChaptersCompanion &c) { return table.insert(c); })),
                 DatabaseError);
    // A comparison is 1 or 0 in SQLite, so each SUM counts the matching rows. The table must hold
    // the original 600, with none renamed and none of src:m.
    const auto counts = runTask(db.select(
        "SELECT COUNT(*) AS n, SUM(title = 'renamed') AS r, SUM(novel_key = 'src:m') AS m FROM chapters"));
    EXPECT_EQ(counts[0].value(u"n"), sqlInt(600));
    EXPECT_EQ(counts[0].value(u"r"), sqlInt(0));
    EXPECT_EQ(counts[0].value(u"m"), sqlInt(0));
}

TEST_F(DatabaseTest, WatchersEmitAtOnceAndOncePerCommittedBurstOfTheirTables)
{
    AppDatabase db(dbPath());
    // The listed table names decide which commits rerun the query; they are not taken from the SQL
    // text.
    auto watcher = db.watch<qint64>({"source_favorites"}, [](SqlConnection &c) {
        return std::get<qint64>(c.selectValue("SELECT COUNT(*) FROM source_favorites"));
    });
    QSignalSpy updates(watcher.get(), &QueryWatcherBase::updated);
    ASSERT_TRUE(updates.wait(kPatienceMs));
    EXPECT_EQ(watcher->value(), 0);

    // A burst of 20 writes costs at most a couple of reruns and ends with the final count.
    std::vector<QCoro::Task<int>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(db.execute("INSERT INTO source_favorites VALUES (?, ?, 0)", {sqlText(QString::number(i)), sqlInt(i)}));
    for (auto &write : writes)
        runTask(write);
    // A rerun may fall in the middle of the burst and report a count between 0 and 20, so one
    // signal is not enough to wait for.
    while (watcher->value() != 20)
        ASSERT_TRUE(updates.wait(kPatienceMs));
    // Keeps waiting until 200 ms pass without an update, so that a late rerun is included in the
    // number of runs checked below.
    while (updates.wait(200)) {
    }
    EXPECT_EQ(watcher->value(), 20);
    // Leaves room for a few reruns during the burst but fails if each of the 20 writes caused its
    // own.
    EXPECT_LE(watcher->runs(), 4);

    // Other tables, rolled-back transactions and writes that change nothing do not rerun it.
    const int runs = watcher->runs();
    runTask(db.execute("UPDATE browser_session SET last_url = 'x'"));
    // The table is a watched one, but no row matches, so nothing changed and no rerun is due.
    runTask(db.execute("DELETE FROM source_favorites WHERE source_host = 'absent'"));
    EXPECT_THROW(runTask(db.runInTransaction([](SqlConnection &c) {
                     c.execute("DELETE FROM source_favorites");
                     throw DatabaseError(DatabaseErrorKind::Sql, "abort");
                 })),
                 DatabaseError);
    // This select is answered after the writes queued before it, and the events processed next
    // deliver whatever those writes posted. Without both, a wrong rerun could arrive after the
    // check.
    runTask(db.select("SELECT 1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher->runs(), runs);

    // A failing query reports failed() instead of a value.
    auto broken = db.watch<qint64>({"x"}, [](SqlConnection &c) {
        return std::get<qint64>(c.selectValue("SELECT COUNT(*) FROM no_such_table"));
    });
    QSignalSpy failures(broken.get(), &QueryWatcherBase::failed);
    ASSERT_TRUE(failures.wait(kPatienceMs));
    EXPECT_FALSE(broken->hasValue());
}

// Whether a novel is in the library follows the table: a removal and an add elsewhere show at once.
TEST_F(DatabaseTest, NovelInLibraryFollowsTheNovelsTable)
{
    AppDatabase db(dbPath());
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('k1', 'T', 'a', 5, 5)"));
    // Both objects use the database and are declared after it, so they are destroyed first.
    NovelInLibrary one(&db, nullptr);
    NovelInLibrary several(&db, nullptr);
    QSignalSpy changed(&one, &NovelInLibrary::changed);
    one.setNovelKey("k1");
    several.watch({"k1", "k2"});
    // The first answer needs a turn of the event loop, so nothing is known directly after the key
    // is set.
    EXPECT_FALSE(one.known());
    EXPECT_FALSE(one.inLibrary()) << "not known is not in the library";
    ASSERT_TRUE(waitUntil([&] { return one.known() && several.known(); }));
    EXPECT_TRUE(one.inLibrary());
    // Holds only those watched keys that have a row: k2 is watched but not yet in the table.
    EXPECT_EQ(several.present(), QSet<QString>{"k1"});
    EXPECT_FALSE(several.inLibrary()) << "several keys answer through contains";

    runTask(db.execute("DELETE FROM novels WHERE novel_key = 'k1'"));
    ASSERT_TRUE(waitUntil([&] { return !one.inLibrary(); }));
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('k1', 'T', 'a', 5, 5)"));
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('k2', 'U', 'a', 5, 5)"));
    // The two objects learn of the inserts separately, so the wait covers both. Since k1 was
    // inserted before k2, an answer that contains k2 must contain k1 as well.
    ASSERT_TRUE(waitUntil([&] { return one.inLibrary() && several.contains("k2"); }));
    EXPECT_TRUE(several.contains("k1"));
}

TEST_F(DatabaseTest, EvictionForgetsTheBodiesOfEvictedNovelsBeforeDeletingThem)
{
    AppDatabase db(dbPath());
    ChapterStorage::setRootForTests(m_data.filePath("chapters"));
    const QString root = ChapterStorage::root();
    // Creates a file of the given length without writing its content, then sets its access time,
    // so src_old counts as used a day before src_new.
    auto sized = [](const QString &path, qint64 size, const QDateTime &accessed) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(size));
        ASSERT_TRUE(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    };
    const QDateTime t0(QDate(2025, 1, 1), QTime(9, 0));
    // This file alone equals the limit, and the 10 bytes of src_new take the total over it.
    // Removing src_old leaves just those 10 bytes.
    sized(root + "/src_old/0.txt", ChapterStorage::kEvictionLimitBytes, t0);
    sized(root + "/src_new/0.txt", 10, t0.addDays(1));
    runTask(db.run([](SqlConnection &c) {
        const QString sql = "INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) "
                            "VALUES (?, ?, 't', ?, 1, 0)";
        c.execute(sql, {sqlText("src:old"), sqlInt(0), sqlText("src_old/0.txt")});
        // An absolute path from another device belongs to the same novel and has to be cleared
        // too, although it does not lie under the current root.
        c.execute(sql, {sqlText("src:old"), sqlInt(1), sqlText("/other/device/chapters/src_old/1.txt")});
        c.execute(sql, {sqlText("src:new"), sqlInt(0), sqlText("src_new/0.txt")});
        c.execute(sql, {sqlText("src:older"), sqlInt(0), sqlText("src_older/0.txt")}); // prefix, other novel
    }));

    LogCapture log;
    runTask(evictChapterCache(db));
    EXPECT_FALSE(QFileInfo::exists(root + "/src_old"));
    // Ordering by id gives the rows as they were inserted, which the indexes 0 to 3 below rely on.
    const auto rows = runTask(db.select("SELECT novel_key, idx, content_path, is_downloaded FROM chapters ORDER BY id"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].value(u"content_path"), sqlText(QString()));
    // The downloaded flag goes together with the path, so the row does not claim a body that was
    // deleted.
    EXPECT_EQ(rows[0].value(u"is_downloaded"), sqlInt(0));
    EXPECT_EQ(rows[1].value(u"content_path"), sqlText(QString()));
    EXPECT_EQ(rows[2].value(u"content_path"), sqlText("src_new/0.txt"));
    // src:older shares its first letters with src:old, so a match by bare prefix would have
    // cleared this row as well.
    EXPECT_EQ(rows[3].value(u"is_downloaded"), sqlInt(1));
    // The 10 bytes that remain come to 0 in whole kilobytes.
    EXPECT_TRUE(log.contains("[ChapterStorage] after eviction: 0KB"));
    // The root is shared by the whole process and this fixture's TearDown does not reset it, so it
    // is put back here for the tests that follow.
    ChapterStorage::setRootForTests(QString());
}
