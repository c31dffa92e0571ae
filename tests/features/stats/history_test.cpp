// Which rows of the account's devices count, how a day's rows fold, the reading streaks, and the watched history.

#include "stats_fixture.h"

#include "core/config/preference_store.h"
#include "core/database/daily_stats_ops.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/data/stats_queries.h"
#include "features/stats/domain/stats_history.h"
#include "support/wait_until.h"

#include <QSignalSpy>

namespace {
StatRow row(const QString &device, qint64 c, qint64 s, qint64 w, qint64 l, qint64 day = 20260307, const QString &novel = "n")
{
    return StatRow{device, day, novel, c, s, w, l};
}
} // namespace

TEST(CombineDailyRows, CombinedAddsDistinctCountersOtherwiseTakesEachMaximum)
{
    struct Case {
        QList<StatRow> rows;
        StatTotals combined;
        StatTotals notCombined;
    };
    const QList<Case> cases{
        {{row("", 2, 900, 5000, 0), row("d2", 1, 1200, 2000, 300)}, {3, 2100, 7000, 300}, {2, 1200, 5000, 300}},
        {{row("", 1, 600, 3000, 0), row("d2", 1, 600, 3000, 0)}, {1, 600, 3000, 0}, {1, 600, 3000, 0}},
        {{row("d2", 1, 600, 3000, 0), row("d3", 1, 600, 3000, 0), row("", 1, 600, 3000, 0)}, {1, 600, 3000, 0}, {1, 600, 3000, 0}},
        {{row("", 1, 600, 3000, 0)}, {1, 600, 3000, 0}, {1, 600, 3000, 0}},
    };
    const DayNovel key{20260307, "n"};
    for (const Case &c : cases) {
        EXPECT_EQ(combineDailyRows(c.rows, true, {}).value(key), c.combined);
        EXPECT_EQ(combineDailyRows(c.rows, false, {}).value(key), c.notCombined);
    }
}

TEST(CombineDailyRows, AnExcludedDeviceCountsForNothingEvenAlone)
{
    const QSet<QString> excluded = parseExcludedDevices(" d2 ,, d3");
    EXPECT_EQ(excluded, (QSet<QString>{"d2", "d3"}));
    const DailyTotals totals = combineDailyRows(
        {row("d2", 5, 5000, 0, 0, 20260301), row("", 1, 60, 0, 0, 20260302), row("d2", 9, 9, 9, 9, 20260302)}, true, excluded);
    EXPECT_FALSE(totals.contains(DayNovel{20260301, "n"}));
    EXPECT_EQ(totals.value(DayNovel{20260302, "n"}), (StatTotals{1, 60, 0, 0}));
}

TEST(Streaks, ReadingDaysRunsAndTheirEnds)
{
    const QDate today(2026, 3, 7);
    // Two month-end days and three days after form one run; today has nothing yet, so the streak ends yesterday.
    StreakSummary s = StreakSummary::of({20260227, 20260228, 20260301, 20260302, 20260303, 20260306}, today);
    EXPECT_EQ(s.best, 5);
    EXPECT_EQ(s.bestStart, QDate(2026, 2, 27));
    EXPECT_EQ(s.bestEnd, QDate(2026, 3, 3));
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(StreakSummary::of({20260305}, today).current, 0);
    EXPECT_EQ(StreakSummary::of({20261231, 20270101}, QDate(2027, 1, 1)).current, 2);
    // Equal best runs report the earlier.
    s = StreakSummary::of({20260101, 20260102, 20260201, 20260202}, today);
    EXPECT_EQ(s.best, 2);
    EXPECT_EQ(s.bestStart, QDate(2026, 1, 1));
    s = StreakSummary::of({}, today);
    EXPECT_EQ(s.best, 0);
    EXPECT_FALSE(s.bestStart);
    EXPECT_EQ(StreakSummary::of({20260101}, today).best, 1);
}

TEST(StatsHistoryTest, ReadingDaysSlicesAndTotals)
{
    DailyTotals totals;
    totals.insert({20260301, "a"}, {0, 59, 0, 0});   // not a reading day
    totals.insert({20260302, "a"}, {0, 60, 0, 0});   // a reading day
    totals.insert({20260303, "b"}, {1, 0, 0, 0});    // a reading day
    totals.insert({20260331, "b"}, {2, 100, 0, 0});
    totals.insert({20260401, "a"}, {1, 100, 0, 0});
    const StatsHistory history(totals, QDate(2026, 4, 1));
    EXPECT_EQ(history.streaks().best, 2);
    EXPECT_EQ(history.streaks().bestStart, QDate(2026, 3, 2));
    EXPECT_EQ(history.streaks().current, 2);
    EXPECT_EQ(history.slice(20260301, 20260331).size(), 4);
    EXPECT_EQ(history.total(20260301, 20260331, QString("b")), (StatTotals{3, 100, 0, 0}));
    EXPECT_TRUE(history.slice(0, 99999999, QString("none")).isEmpty());
    EXPECT_EQ(history.total(0, 99999999, QString("none")), StatTotals{});
    EXPECT_EQ(history.byDay().value(20260401).chapters, 1);
}

namespace {
class HistorySource : public StatsDbTest
{
protected:
    HistorySource() : source([this]() -> AppDatabase & { return *db; }, *clock, scope.scope().prefs()) {}
    const StatsHistory &next()
    {
        QSignalSpy spy(&source, &StatsHistorySource::historyChanged);
        EXPECT_TRUE(spy.wait(kPatienceMs));
        static const StatsHistory none;
        return source.history() ? *source.history() : none;
    }
    StatsHistorySource source;
};
} // namespace

TEST_F(HistorySource, FollowsCommitsTheViewAndTheScope)
{
    addStat("", 20260307, "n", 1, 600, 100);
    addStat("d2", 20260307, "n", 1, 600, 100);
    auto lease = source.lease();
    EXPECT_EQ(next().total(0, 99999999).chapters, 1); // not combined: the maximum

    exec("INSERT OR REPLACE INTO cultivation_state (id, combined_through, excluded_devices) VALUES (1, 20260301, '')");
    source.reload();
    EXPECT_EQ(next().total(0, 99999999).chapters, 1); // combined, same counters once
    exec("UPDATE daily_stats SET seconds_read = 900 WHERE device_id = 'd2'");
    EXPECT_EQ(next().total(0, 99999999).seconds, 1500);

    source.setThisDeviceOnly(true);
    EXPECT_EQ(next().total(0, 99999999).seconds, 600);
    EXPECT_EQ(scope.scope().prefs().getBool("stats_this_device_only"), true);

    auto bump = bumpDailySeconds(*db, "n", 60, 0, clock->now());
    runTask(bump);
    EXPECT_EQ(next().total(0, 99999999).seconds, 660);

    lease.reset();
    EXPECT_FALSE(source.watching());
}

TEST_F(HistorySource, TheLoadersAnswerTheSameWithoutAWatch)
{
    addStat("", 20260307, "n", 2, 900, 5000);
    addStat("d2", 20260307, "n", 1, 1200, 2000, 300);
    exec("INSERT OR REPLACE INTO cultivation_state (id, combined_through, excluded_devices) VALUES (1, 1, ' d9 ')");
    auto viewTask = StatsView::load(*db, false);
    const StatsView view = runTask(viewTask);
    EXPECT_TRUE(view.combined);
    EXPECT_EQ(view.excludedDevices, QSet<QString>{"d9"});
    auto totalsTask = loadDailyTotals(*db, view);
    EXPECT_EQ(runTask(totalsTask).value(DayNovel{20260307, "n"}), (StatTotals{3, 2100, 7000, 300}));
}
