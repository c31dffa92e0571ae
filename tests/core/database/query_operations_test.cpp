/*
 * Runs the query operations of AppDatabase against a database file in a temporary directory, with
 * time taken from a fake clock. Each test starts with a fresh fixture, which puts the clock in the
 * application scope before it opens the database. Writes go through runTask, which hands back the
 * result of the operation. Their effect is then checked either by a direct SQL count or through a
 * watcher, where firstValue gets the initial result and nextValue waits for a later update.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class QueryOperationsTest : public ::testing::Test
{
protected:
    QueryOperationsTest()
    {
        // The raw pointer is taken before the move because the scope then owns the clock, and
        // tests still need to advance it.
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
    }
    // Closes the database while the clock, the scope and the temporary directory still exist.
    ~QueryOperationsTest() override { m_db.reset(); }

    AppDatabase &db() { return *m_db; }
    NotificationsCompanion notice(const QString &title, std::optional<QString> dedupe = std::nullopt)
    {
        NotificationsCompanion companion = NotificationsCompanion::insert(
            QStringLiteral("newChapter"), title, QStringLiteral("body"), m_clock->now());
        companion.dedupeKey = dedupe;
        return companion;
    }
    // Reads one integer, which may also be a stored time in epoch seconds. std::get throws if the
    // query yields another type, such as NULL.
    qint64 count(const QString &sql)
    {
        return std::get<qint64>(runTask(db().run([sql](SqlConnection &c) { return c.selectValue(sql); })));
    }
    template <class T>
    const T &firstValue(QueryWatcher<T> &watcher)
    {
        // The spy exists before hasValue is checked, so an update that arrives while waiting is
        // seen.
        QSignalSpy spy(&watcher, &QueryWatcherBase::updated);
        if (!watcher.hasValue()) {
            EXPECT_TRUE(spy.wait(kPatienceMs));
        }
        return watcher.value();
    }
    // Waits for an update emitted after this call, so call it right after the write; an earlier
    // emission does not count.
    template <class T>
    const T &nextValue(QueryWatcher<T> &watcher)
    {
        QSignalSpy spy(&watcher, &QueryWatcherBase::updated);
        EXPECT_TRUE(spy.wait(kPatienceMs));
        return watcher.value();
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace

TEST_F(QueryOperationsTest, InsertNotificationDeduplicatesOnlyRowsWithAKey)
{
    EXPECT_EQ(runTask(db().insertNotification(notice("a", QStringLiteral("novel:x:total:3")))), 1);
    EXPECT_EQ(runTask(db().insertNotification(notice("b"))), 2);
    // A repeated key gives 0 instead of a row id. The next insert is only required to exceed 2,
    // which leaves open whether the ignored row used up an id.
    EXPECT_EQ(runTask(db().insertNotification(notice("again", QStringLiteral("novel:x:total:3")))), 0);
    EXPECT_GT(runTask(db().insertNotification(notice("c"))), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE title = 'again'"), 0);

    // A bad companion is refused before any SQL, naming the member.
    NotificationsCompanion bad = notice("x");
    bad.title = std::nullopt;
    try {
        runTask(db().insertNotification(bad));
        ADD_FAILURE() << "null title accepted";
    } catch (const InvalidDataError &error) {
        EXPECT_EQ(error.failingMembers(), QStringList{"title"});
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 3);
}

TEST_F(QueryOperationsTest, ReadMarksKeepEarlierTimesAndTheCountCoversEveryUnreadRow)
{
    // One second between inserts gives every row its own time. The list holds the newest 200 of
    // 250, so titles run from 249 down to 50, while the unread count still covers all 250.
    for (int i = 0; i < 250; ++i) {
        m_clock->advance(std::chrono::seconds(1));
        runTask(db().insertNotification(notice(QString::number(i))));
    }
    auto list = db().watchNotifications();
    auto unread = db().watchUnreadNotificationCount();
    const QList<NotificationLocal> &rows = firstValue(*list);
    ASSERT_EQ(rows.size(), 200);
    EXPECT_EQ(rows.first().title, QStringLiteral("249"));
    EXPECT_EQ(rows.last().title, QStringLiteral("50"));
    EXPECT_EQ(firstValue(*unread), 250);

    // Row 1 is read an hour before the rest. Marking all then changes 249 rows, and row 1 must
    // keep its first time.
    const QDateTime firstRead = m_clock->now();
    EXPECT_EQ(runTask(db().markNotificationRead(1)), 1);
    EXPECT_EQ(nextValue(*unread), 249);
    m_clock->advance(std::chrono::hours(1));
    EXPECT_EQ(runTask(db().markAllNotificationsRead()), 249);
    EXPECT_EQ(nextValue(*unread), 0);
    EXPECT_EQ(count("SELECT read_at FROM notifications WHERE id = 1"), firstRead.toSecsSinceEpoch());
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE read_at = " +
                    QString::number(m_clock->now().toSecsSinceEpoch())),
              249);

    runTask(db().insertNotification(notice("new")));
    EXPECT_EQ(nextValue(*unread), 1);
    // Only the 250 read rows go; the unread "new" row stays. Deleting an unknown id reports 0
    // rows.
    EXPECT_EQ(runTask(db().clearReadNotifications()), 250);
    EXPECT_EQ(runTask(db().deleteNotification(9999)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE read_at IS NULL"), 1);
}

TEST_F(QueryOperationsTest, SingleRowWatchesFollowTheirRow)
{
    auto prefs = db().watchNotificationPrefs();
    const auto &seeded = firstValue(*prefs);
    ASSERT_TRUE(seeded.has_value());
    EXPECT_EQ(seeded->readingReminderHour, 20);
    // A missing preferences row is a valid, empty result, whereas a missing onboarding row below
    // makes the watch emit failed.
    runTask(db().execute("DELETE FROM notification_prefs"));
    EXPECT_FALSE(nextValue(*prefs).has_value());

    auto onboarding = db().watchOnboarding();
    EXPECT_FALSE(firstValue(*onboarding).completed);
    QSignalSpy failed(onboarding.get(), &QueryWatcherBase::failed);
    runTask(db().execute("DELETE FROM onboarding_state"));
    EXPECT_TRUE(failed.wait(kPatienceMs));
}

TEST_F(QueryOperationsTest, FavouritesAppendAfterTheLargestPositionAndKeepGaps)
{
    auto favourites = db().watchSourceFavorites();
    EXPECT_TRUE(firstValue(*favourites).isEmpty());
    for (const char *host : {"a.example", "b.example", "c.example"})
        runTask(db().addSourceFavorite(host));
    // The clock has not moved since the adds, so this is also the time stored for a.example.
    // Adding it again five minutes later must not change that.
    const QDateTime addedA = m_clock->now();
    m_clock->advance(std::chrono::minutes(5));
    runTask(db().addSourceFavorite("a.example")); // already there: unchanged
    EXPECT_EQ(runTask(db().removeSourceFavorite("b.example")), 1);
    EXPECT_EQ(runTask(db().removeSourceFavorite("b.example")), 0);
    // Positions were 0, 1 and 2, and removing b leaves a gap at 1. The new one is the largest plus
    // one, 3; using the row count would give 2 and collide with c.
    runTask(db().addSourceFavorite("d.example"));

    QList<SourceFavoriteLocal> rows;
    // The writes above may reach the watcher as several updates. Size alone is not enough, since
    // a, b and c are also three rows, so the loop waits until d is last.
    while ((rows = favourites->value()).size() != 3 || rows.last().sourceHost != QLatin1String("d.example"))
        rows = nextValue(*favourites);
    QList<qint64> positions;
    for (const SourceFavoriteLocal &row : rows)
        positions << row.position;
    EXPECT_EQ(positions, (QList<qint64>{0, 2, 3}));
    EXPECT_EQ(rows.first().addedAt, addedA);
}

TEST_F(QueryOperationsTest, LastBrowserUrlIsNothingWhenEmptyOrMissing)
{
    EXPECT_EQ(runTask(db().lastBrowserUrl()), std::nullopt); // seeded row, empty address
    runTask(db().saveLastBrowserUrl("https://novels.example/a"));
    EXPECT_EQ(runTask(db().lastBrowserUrl()), std::optional<QString>("https://novels.example/a"));
    EXPECT_EQ(count("SELECT updated_at FROM browser_session WHERE id = 1"), m_clock->now().toSecsSinceEpoch());
    // Saving a null string reads back as no address, just like the seeded empty one.
    runTask(db().saveLastBrowserUrl(QString()));
    EXPECT_EQ(runTask(db().lastBrowserUrl()), std::nullopt);
    runTask(db().execute("DELETE FROM browser_session"));
    EXPECT_EQ(runTask(db().lastBrowserUrl()), std::nullopt);
    // With the row deleted, saving has to create it again rather than update nothing.
    runTask(db().saveLastBrowserUrl("https://x.example"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM browser_session"), 1);
}

TEST_F(QueryOperationsTest, NovelByKeyReadsOnceOrWatchesTheRow)
{
    EXPECT_EQ(runTask(db().novelByKey("src:a")), std::nullopt);
    auto watched = db().watchNovelByKey("src:a");
    EXPECT_FALSE(firstValue(*watched).has_value());
    const QDateTime at = m_clock->now();
    const SqlStatement insert = db().novels().insert(NovelsCompanion::insert("src:a", "Title", "Author", at, at));
    // The statement is captured by value and inserted through run, so the watch must also notice
    // writes made outside the named operations.
    runTask(db().run([insert](SqlConnection &c) { return c.insert(insert); }));
    const auto &row = nextValue(*watched);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->title, QStringLiteral("Title"));
    EXPECT_EQ(runTask(db().novelByKey("src:a"))->author, QStringLiteral("Author"));
}
