/*
 * Checks how the app takes up the last reading session at launch: how long a stored session
 * counts, which stack of locations its key turns into, how long the lookup may take and what
 * happens on failure. The session lives in the preference store; novels, books and shelves live in
 * a database in a temporary directory. The tests fill these, run the coroutines to their end with
 * runTask and compare the results. Time comes from a fake clock moved by hand, so limits are
 * tested to the millisecond.
 */
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/launch_resume.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

class LaunchResume : public ::testing::Test
{
protected:
    // The scope takes ownership of the clock, so the raw pointer is kept first for the tests to
    // move time with. The data directory and the scope are declared before m_db, so both exist
    // when the database is built.
    LaunchResume()
    {
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
    }
    ~LaunchResume() override { m_db.reset(); }

    void sql(const QString &statement) { runTask(m_db->execute(statement)); }
    void novel(const QString &key)
    {
        sql(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) "
                           "VALUES ('%1', 't', 'a', 0, 0)")
                .arg(key));
    }
    // is_hidden is written as 1 or 0, while a shelf that is not deleted has NULL in deleted_at.
    // category("hd", true, true) thus stores a shelf both hidden and deleted.
    void category(const QString &uuid, bool hidden, bool deleted)
    {
        sql(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, is_hidden, created_at, "
                           "deleted_at) VALUES ('%1', 'n', 'c', 0, %2, 0, %3)")
                .arg(uuid, hidden ? "1" : "0", deleted ? "1" : "NULL"));
    }
    QStringList resolve(const QString &key) { return runTask(StartupResume::resolve(*m_db, key)); }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace

TEST_F(LaunchResume, SessionWindowIsTwentyFourHoursBothEndsIncluded)
{
    PreferenceStore &store = AppScope::instance().prefs();
    runTask(ReaderSessionStore::markOpen(QString()));
    EXPECT_FALSE(store.containsKey("reader_session_family_key")) << "an empty key does nothing";
    runTask(ReaderSessionStore::markOpen("abc"));
    EXPECT_EQ(ReaderSessionStore::read(store), "abc");
    // 24 * 3600 * 1000 = 86,400,000 ms after markOpen: a session of that age is read, one of
    // 86,400,001 ms is not.
    m_clock->setNowUtc(m_clock->nowUtc().addMSecs(24LL * 3600 * 1000));
    EXPECT_EQ(ReaderSessionStore::read(store), "abc") << "exactly 24 hours still resumes";
    m_clock->setNowUtc(m_clock->nowUtc().addMSecs(1));
    EXPECT_EQ(ReaderSessionStore::read(store), std::nullopt);
    store.setInt("reader_session_at", m_clock->nowUtc().toMSecsSinceEpoch() + 1000);
    EXPECT_EQ(ReaderSessionStore::read(store), std::nullopt) << "a time in the future does not resume";
    // The current time minus the smallest qint64 does not fit into a qint64, so an age worked out
    // by plain subtraction would overflow.
    store.setInt("reader_session_at", std::numeric_limits<qint64>::min());
    EXPECT_EQ(ReaderSessionStore::read(store), std::nullopt) << "an absurd time never trips the start";

    runTask(ReaderSessionStore::markOpen("book:b1"));
    runTask(ReaderSessionStore::clearIf("abc"));
    EXPECT_EQ(store.getString("reader_session_family_key"), "book:b1") << "another reader's session stays";
    runTask(ReaderSessionStore::clearIf("book:b1"));
    EXPECT_FALSE(store.containsKey("reader_session_family_key"));
    EXPECT_FALSE(store.containsKey("reader_session_at"));
}

TEST_F(LaunchResume, StacksForNovelsAndBooks)
{
    novel("plain");
    novel("with progress");
    sql("INSERT INTO reading_progress (novel_key, chapter_idx, updated_at) VALUES ('with progress', 7, 0)");
    // Chapter -1 is not taken for chapter 0: this novel gives no stack at all, while one without a
    // progress row opens at chapter 0.
    novel("negative");
    sql("INSERT INTO reading_progress (novel_key, chapter_idx, updated_at) VALUES ('negative', -1, 0)");
    novel("hidden");
    category("h", true, false);
    sql("INSERT INTO novel_categories (novel_key, category_uuid, created_at) VALUES ('hidden', 'h', 0)");
    novel("hidden but deleted");
    category("hd", true, true);
    sql("INSERT INTO novel_categories (novel_key, category_uuid, created_at) VALUES ('hidden but deleted', 'hd', 0)");
    // Shelf h is hidden and live, so the deleted_at on the membership row alone keeps this novel
    // resumable.
    novel("membership deleted");
    sql("INSERT INTO novel_categories (novel_key, category_uuid, created_at, deleted_at) "
        "VALUES ('membership deleted', 'h', 0, 5)");
    for (const char *key : {"b1", "b2"})
        sql(QStringLiteral("INSERT INTO user_books (book_key, title, format, created_at) VALUES ('%1', 't', 'epub', 0)")
                .arg(QLatin1String(key)));
    sql("INSERT INTO book_categories (book_key, category_uuid, created_at) VALUES ('b2', 'h', 0)");

    LogCapture log;
    // A novel gives two locations, bottom first, so Back from the reader lands on the novel page;
    // a book gives one.
    EXPECT_EQ(resolve("plain"), (QStringList{"/novel/plain", "/novel/plain/reader/0"}));
    EXPECT_EQ(resolve("with progress"),
              (QStringList{"/novel/with%20progress", "/novel/with%20progress/reader/7"}));
    EXPECT_EQ(resolve("negative"), QStringList{});
    EXPECT_EQ(resolve("hidden"), QStringList{});
    EXPECT_EQ(resolve("hidden but deleted").size(), 2);
    EXPECT_EQ(resolve("membership deleted").size(), 2);
    EXPECT_EQ(resolve("gone"), QStringList{});
    EXPECT_EQ(resolve("book:b1"), QStringList{"/book/b1"});
    EXPECT_EQ(resolve("book:b2"), QStringList{});
    EXPECT_EQ(resolve("book:"), QStringList{});
    EXPECT_EQ(resolve("book:gone"), QStringList{});
    EXPECT_TRUE(log.lines().contains("[StartupResume] hidden is on a hidden shelf — skipping"));
    EXPECT_TRUE(log.lines().contains("[StartupResume] book b2 is on a hidden shelf — skipping"));
}

TEST_F(LaunchResume, LookupBudgetIsFourHundredMilliseconds)
{
    LogCapture log;
    // The clock is a parameter and not a capture because parameters are copied into the coroutine
    // frame, while captures stay in the lambda object.
    const auto slow = [](FakeClock *clock, int ms) -> QCoro::Task<QStringList> {
        auto wait = clock->delay(std::chrono::milliseconds(ms));
        co_await wait;
        co_return QStringList{"/book/late"};
    };
    auto inTime = StartupResume::withinBudget(slow(m_clock, 399));
    m_clock->advance(std::chrono::milliseconds(399));
    EXPECT_EQ(runTask(inTime), QStringList{"/book/late"});
    EXPECT_EQ(m_clock->pendingDelays(), 0) << "the deadline ends with the lookup that won";
    // The clock has moved 399 ms so far, so this lookup is due at 800 and its deadline at 799.
    // Advancing by 400 reaches the deadline alone.
    auto late = StartupResume::withinBudget(slow(m_clock, 401));
    m_clock->advance(std::chrono::milliseconds(400));
    EXPECT_EQ(runTask(late), QStringList{});
    EXPECT_EQ(log.lines(), QStringList{"[StartupResume] lookup exceeded budget — skipping"});
    // The late lookup still has 1 ms to wait; this lets its delay run out before the fixture goes
    // away.
    m_clock->advance(std::chrono::milliseconds(10));
}

TEST_F(LaunchResume, FailuresAndTheSwitchGiveAnEmptyStack)
{
    LogCapture log;
    sql("DROP TABLE user_books");
    EXPECT_EQ(runTask(StartupResume::resolveStack(*m_db, "book:b1")), QStringList{});
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("[StartupResume] resolve failed: "));

    PreferenceStore &store = AppScope::instance().prefs();
    // The last call below needs this session to get as far as the database lookup, which its log
    // line shows.
    runTask(ReaderSessionStore::markOpen("abc"));
    store.setBool("resume_last_read", false);
    EXPECT_EQ(runTask(resolveResumeStack(store, false)), QStringList{});
    store.setBool("resume_last_read", true);
    EXPECT_EQ(runTask(resolveResumeStack(store, true)), QStringList{}) << "skipped";
    log.clear();
    // The database service was never opened here: the lookup fails and the start goes on.
    EXPECT_EQ(runTask(resolveResumeStack(store, false)), QStringList{});
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("[main] resume lookup failed: "));
}
