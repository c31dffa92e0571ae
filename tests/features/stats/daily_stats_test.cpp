// The shared daily writes: what one reading piece and one finished chapter add, and to which rows.

#include "stats_fixture.h"

#include "core/database/daily_stats_ops.h"
#include "core/database/day_key.h"
#include "core/database/tables/generated/daily_stats_table.h"
#include "support/wait_until.h"

#include <QSignalSpy>

namespace {
class DailyStats : public StatsDbTest
{
protected:
    // Local time, because day and hour are counted by the reader's clock.
    QDateTime at(int h, int m, int s = 0) const { return QDateTime(QDate(2026, 3, 7), QTime(h, m, s), Qt::LocalTime); }
    void bumpSeconds(const QString &key, qint64 seconds, qint64 listen, const QDateTime &moment)
    {
        auto task = bumpDailySeconds(*db, key, seconds, listen, moment);
        runTask(task);
    }
};
} // namespace

TEST_F(DailyStats, ReadingPiecesAddUpInTheHourAndTheDaysRow)
{
    bumpSeconds("n1", 30, 0, at(10, 5));
    bumpSeconds("n1", 30, 0, at(10, 40));
    // Both pieces fall in the hour from 10, so they share one row: 30 + 30 = 60.
    EXPECT_EQ(value("SELECT seconds FROM daily_hour_stats WHERE day_key = 20260307 AND hour = 10"), 60);
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_hour_stats"), 1);
    // An empty device id marks the rows this device writes itself.
    EXPECT_EQ(value("SELECT seconds_read FROM daily_stats WHERE device_id = '' AND novel_key = 'n1'"), 60);
    EXPECT_EQ(value("SELECT chapters_read FROM daily_stats"), 0);
    EXPECT_EQ(value("SELECT dirty FROM daily_stats"), 1);
    // A piece begun before midnight is counted on that day and hour.
    bumpSeconds("n1", 30, 0, at(23, 59, 50));
    EXPECT_EQ(value("SELECT seconds FROM daily_hour_stats WHERE day_key = 20260307 AND hour = 23"), 30);
}

TEST_F(DailyStats, ListenSecondsAreClampedAndNothingIsWrittenWithoutTime)
{
    struct Case {
        qint64 seconds, listen, stored;
    };
    // Listening is part of the reading time and is held between 0 and that time: 45 of 30 seconds
    // becomes 30, and -5 becomes 0.
    for (const Case c : {Case{30, 45, 30}, Case{30, -5, 0}}) {
        // Writes add to an existing row, so each case needs an empty table.
        exec("DELETE FROM daily_stats");
        bumpSeconds("n1", c.seconds, c.listen, at(9, 0));
        EXPECT_EQ(value("SELECT listen_seconds FROM daily_stats"), c.stored) << c.listen;
    }
    exec("DELETE FROM daily_stats");
    exec("DELETE FROM daily_hour_stats");
    // Without reading seconds no row is created, even though 20 listening seconds are passed.
    bumpSeconds("n1", 0, 20, at(9, 0));
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_stats"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_hour_stats"), 0);
}

TEST_F(DailyStats, AFinishedChapterCountsTodayWithoutTouchingTheHoursOrOtherDevices)
{
    addStat("other", 20260307, "n1", 4, 900, 3000);
    auto first = bumpDailyChapters(*db, "n1", 1200);
    runTask(first);
    // A chapter without words still counts: two chapters, 1200 words.
    auto second = bumpDailyChapters(*db, "n1", 0);
    runTask(second);
    // No moment is passed for chapters, so this check relies on the fixture holding today at 7
    // March 2026.
    EXPECT_EQ(value("SELECT chapters_read FROM daily_stats WHERE device_id = '' AND day_key = 20260307"), 2);
    EXPECT_EQ(value("SELECT words_read FROM daily_stats WHERE device_id = ''"), 1200);
    EXPECT_EQ(value("SELECT chapters_read FROM daily_stats WHERE device_id = 'other'"), 4);
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_hour_stats"), 0);
}

TEST_F(DailyStats, OverlappingWritesLoseNoAddition)
{
    // QCoro tasks start running when they are created, so all 40 are under way before the first is
    // awaited. A sum read in one step and written back in another could lose additions here; the
    // totals must be 20 x 3 seconds and 20 chapters.
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(bumpDailySeconds(*db, "n1", 3, 0, at(11, 0)));
        tasks.push_back(bumpDailyChapters(*db, "n1", 10));
    }
    for (auto &task : tasks)
        runTask(task);
    EXPECT_EQ(value("SELECT seconds_read FROM daily_stats"), 60);
    EXPECT_EQ(value("SELECT chapters_read FROM daily_stats"), 20);
}

TEST_F(DailyStats, TheWatchListsEveryDevicesRowsInTheRange)
{
    addStat("other", 20260305, "n1", 1, 60);
    addStat("", 20260306, "n2", 1, 60);
    addStat("", 20260310, "n2", 1, 60);
    // Both devices' rows are wanted, in the order of their days; 10 March lies past the end of the
    // range.
    auto watcher = watchDailyStats(*db, 20260301, 20260309);
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    // The first signal brings the rows already stored, the next one follows the write below.
    ASSERT_TRUE(spy.wait(kPatienceMs));
    ASSERT_EQ(watcher->value().size(), 2);
    EXPECT_EQ(watcher->value()[0].deviceId, "other");
    EXPECT_EQ(watcher->value()[1].dayKey, 20260306);
    bumpSeconds("n3", 40, 0, at(12, 0));
    ASSERT_TRUE(spy.wait(kPatienceMs));
    EXPECT_EQ(watcher->value().size(), 3);
}

TEST(DayKeys, KeysAndDatesRollOverLikeTheCalendar)
{
    EXPECT_EQ(DayKey::of(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59), Qt::LocalTime)), 20240501);
    // The key uses the moment's own calendar day. Converted to a local zone ahead of UTC, 23:30
    // could fall on 2 May.
    EXPECT_EQ(DayKey::of(QDateTime(QDate(2024, 5, 1), QTime(23, 30), Qt::UTC)), 20240501);
    struct Case {
        qint64 key;
        QDate date;
    };
    // Parts out of range carry over: month 13 is January of the next year, 30 February 2024 is one
    // day past the 29th, and day 0 is the last day of the month before.
    for (const Case c : {Case{20240501, QDate(2024, 5, 1)}, Case{20241301, QDate(2025, 1, 1)},
                         Case{20240230, QDate(2024, 3, 1)}, Case{20230229, QDate(2023, 3, 1)},
                         Case{20240100, QDate(2023, 12, 31)}})
        EXPECT_EQ(DayKey::dateOf(c.key), c.date) << c.key;
}
