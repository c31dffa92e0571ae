// The texts of the figures, the chart geometry, the goal and the windows of the timeframe chips.

#include "features/stats/domain/stats_charts.h"
#include "features/stats/domain/stats_goals.h"
#include "features/stats/presentation/stats_format.h"
#include "features/stats/presentation/stats_screen_model.h"
#include "l10n/localizations.h"

#include <gtest/gtest.h>

namespace {
const StatsFormat &english()
{
    // Built on first use and then shared, so it keeps the language in force at that moment; the
    // first test below checks that this is English.
    static const StatsFormat format = StatsFormat::of();
    return format;
}
// The earlier period carries just its seconds. Leaving it out means there is nothing to compare
// with, which is not the same as an earlier period of 0 seconds.
TimeframeStats timed(qint64 seconds, qint64 listen, std::optional<qint64> previous)
{
    TimeframeStats s;
    s.seconds = seconds;
    s.listenSeconds = listen;
    if (previous)
        s.previous = StatTotals{0, *previous, 0, 0};
    return s;
}
} // namespace

TEST(StatsText, DurationsCountsRangesAndChanges)
{
    const StatsFormat &f = english();
    // The expected texts below are English, so there is no point in going on with another
    // language.
    ASSERT_EQ(f.languageTag(), "en");
    struct Case {
        qint64 seconds;
        const char *text;
    };
    // Seconds are cut off, never rounded up: 3599 s stays at 59m. Full hours drop the minutes, and
    // 3960 s is 3600 + 360, so 1h 6m.
    for (const Case c : {Case{0, "0m"}, Case{59, "0m"}, Case{3599, "59m"}, Case{3600, "1h"}, Case{3960, "1h 6m"}, Case{7200, "2h"}})
        EXPECT_EQ(f.duration(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(f.compact(999), "999");
    EXPECT_EQ(f.compact(1000), "1K");
    EXPECT_EQ(f.compact(3'400'000), "3.4M");
    EXPECT_EQ(StatsFormat::hourRange(9, 11), QString("09:00\u201311:00"));
    // The end of the day is written 24:00, not 00:00.
    EXPECT_EQ(StatsFormat::hourRange(22, 24), QString("22:00\u201324:00"));
    // Empty parts leave no gap behind, and Japanese sentences are joined without a space.
    EXPECT_EQ(f.sentences({"a", "", "b"}), "a b");
    EXPECT_EQ(StatsFormat(f.l10n(), "ja").sentences({"a", "", "b"}), "ab");
    struct Change {
        qint64 current, previous;
        std::optional<QString> text;
    };
    // Percentages are rounded to whole numbers, with halves going away from zero: 199 after 200 is
    // -0.5% and shows as 1% less. A change that rounds to 0, such as 2001 after 2000, gives no
    // text, and neither does an earlier value of 0, which allows no percentage.
    for (const Change c : {Change{150, 100, "+50%"}, Change{50, 100, QString("\u221250%")}, Change{0, 10, QString("\u2212100%")},
                           Change{199, 200, QString("\u22121%")}, Change{2001, 2000, std::nullopt}, Change{5, 0, std::nullopt},
                           Change{12, 10, "+20%"}, Change{2, 3, QString("\u221233%")}, Change{1004, 1000, std::nullopt}})
        EXPECT_EQ(StatsFormat::change(c.current, c.previous), c.text) << c.current << " " << c.previous;
    struct Count {
        qint64 value;
        const char *text;
    };
    // One decimal is shown below 100 of a unit and none from there on. The unit and the decimals
    // are chosen before rounding, which is why 99950 reads 100.0k and 999500 reads 1000k, not
    // 1.0M. Negative values are written out in full.
    for (const Count c : {Count{999, "999"}, Count{1049, "1.0k"}, Count{1050, "1.1k"}, Count{99950, "100.0k"},
                          Count{250000, "250k"}, Count{999500, "1000k"}, Count{1000000, "1.0M"}, Count{3'200'000, "3.2M"},
                          Count{100500, "101k"}, Count{123456789, "123M"}, Count{-1500, "-1500"}})
        EXPECT_EQ(compactCount(c.value), c.text) << c.value;
    EXPECT_EQ(groupedCount(-1234), "-1,234");
    EXPECT_EQ(groupedCount(1234567), "1,234,567");
    EXPECT_EQ(groupedCount(999), "999");
}

TEST(StatsText, LedesInsightsAndDates)
{
    const StatsFormat &f = english();
    // 30 seconds is less than a minute and counts as no reading.
    EXPECT_EQ(f.lede(timed(30, 0, std::nullopt), 7), "No reading in this period yet.");
    // The difference of 30 seconds is under a minute, hence about the same; listening equals the
    // whole time.
    EXPECT_EQ(f.lede(timed(600, 600, 570), 7),
              "You spent 10m with your books. About the same as the 7 days before. All of it was listening.");
    // A window of one day speaks of the day before. 3600 - 1800 s makes the 30m.
    EXPECT_EQ(f.lede(timed(3600, 600, 1800), 1), "You spent 1h with your books. That's 30m more than the day before. "
                                                  "10m of it was listening.");
    // An earlier period of 59 seconds is below a minute, so the comparison is left out.
    EXPECT_EQ(f.lede(timed(600, 0, 59), 7), "You spent 10m with your books.");
    EXPECT_EQ(f.insight({StatsInsightId::finished1, {{"count", 1}}}), "1 novel finished. Closure addict.");
    EXPECT_EQ(f.insight({StatsInsightId::words1, {{"count", 150000}}}), "Read 150K words. Your eyes deserve a union.");
    // A missing argument becomes empty text and leaves two spaces in the sentence.
    EXPECT_EQ(f.insight({StatsInsightId::genre1, {}}), "Certified  menace.");
    EXPECT_EQ(f.insight({}), "");
    EXPECT_EQ(f.monthDay(QDate(2026, 1, 5)), "Jan 5");
    EXPECT_EQ(f.weekday(QDate(2024, 1, 1)), "Monday");
    EXPECT_EQ(f.weekdayNarrow(QDate(2024, 1, 3)), "W");
    EXPECT_EQ(f.monthShort(3), "Mar");

    std::array<qint64, 24> hours{};
    EXPECT_FALSE(peakHours(hours));
    hours[23] = 50;
    hours[0] = 50;
    // The peak is the start of two neighbouring hours and their share of the total. The pair may
    // cross midnight: 23 and 0 hold all the time here, so the share is 1.0.
    EXPECT_EQ(peakHours(hours), (std::pair<int, double>{23, 1.0}));
    hours = {};
    hours[3] = 10;
    hours[4] = 10;
    hours[10] = 10;
    hours[11] = 10;
    // The pairs at 3 and 10 are equal; the earlier one wins.
    EXPECT_EQ(peakHours(hours)->first, 3);
}

TEST(StatsCharts, ActivityBarsLabelsAndHeights)
{
    const QDate today(2026, 3, 30);
    QList<ActivityBar> bars = activityBars(QDate(2026, 3, 1), today, {}, StatsMetric::minutes, today);
    ASSERT_EQ(bars.size(), 30);
    EXPECT_TRUE(bars.last().current);
    EXPECT_EQ(activityLabelStride(30), 5); // labels under bars 1, 6, 11, 16, 21, 26
    // From 15 bars on not each one is labelled, and the gaps narrow as the bars grow in number.
    EXPECT_EQ(activityBarGap(30), 2);
    EXPECT_EQ(activityBarGap(20), 4);
    EXPECT_EQ(activityLabelStride(14), 1);
    EXPECT_EQ(activityLabelStride(15), 3);
    EXPECT_EQ(activityLabelStride(31), 5);

    const QList<DayStat> days{{20260310, {1, 59, 100, 0}}, {20260320, {1, 59, 100, 0}}, {20260405, {2, 600, 0, 0}},
                              {20260420, {9, 900, 0, 0}}};
    // 32 days, one more than the longest range drawn by the day, so there is one bar for each
    // month. April's value is 600 s, 10 minutes: 20 April lies after the end of the range.
    bars = activityBars(QDate(2026, 3, 15), QDate(2026, 4, 15), days, StatsMetric::minutes, today);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_TRUE(bars[0].monthly);
    EXPECT_EQ(bars[0].value, 0); // two days of 59 s are 0 minutes
    EXPECT_EQ(bars[1].value, 10);
    // The current bar is the month of today, 30 March, although the range runs on into April.
    EXPECT_TRUE(bars[0].current);
    EXPECT_EQ(activityBars(QDate(2026, 3, 1), QDate(2026, 3, 31), days, StatsMetric::chapters, today).size(), 31);
    // A range that ends before it starts has no bars.
    EXPECT_TRUE(activityBars(QDate(2026, 3, 2), QDate(2026, 3, 1), days, StatsMetric::chapters, today).isEmpty());

    // Heights have a floor of 3: 1 of 100 would be 0.96 of 96. A highest value of 0 gives the
    // floor too, with no division by zero.
    EXPECT_EQ(activityBarHeight(1, 100, 96), 3);
    EXPECT_EQ(activityBarHeight(50, 100, 96), 48);
    EXPECT_EQ(activityBarHeight(0, 0, 96), 3);
    EXPECT_EQ(activityBarHeight(100, 100, 96), 96);
    // Finds the bar under a position: 7 bars share a width of 100, so 99.9 is in the last one,
    // index 6, and 120 is outside.
    EXPECT_EQ(activityBarAt(0, 100, 7), 0);
    EXPECT_EQ(activityBarAt(99.9, 100, 7), 6);
    EXPECT_EQ(activityBarAt(120, 100, 7), -1);
}

TEST(StatsCharts, HeatmapGridLevelsAndCounts)
{
    // The last 12 months: always 53 columns; ending on a Sunday the first column holds one cell.
    for (const QDate end : {QDate(2026, 3, 7), QDate(2026, 3, 8), QDate(2026, 3, 9)})
        EXPECT_EQ(heatmapGrid(end.addDays(-364), end).columns, 53) << end.toString().toStdString();
    const QDate sunday(2026, 3, 8);
    const QList<HeatmapCell> cells = heatmapCells(sunday.addDays(-364), sunday, {}, 800);
    EXPECT_EQ(cells.size(), 365);
    // 364 days before a Sunday is a Sunday as well. Rows start on Monday, so the first cell sits
    // in the seventh row, six cells and gaps of 1.5 down.
    EXPECT_EQ(cells.first().rect.top(), 6 * (cells.first().rect.height() + 1.5));
    // Three weeks before the end's week: 4 columns at the largest size.
    const HeatmapGrid short4 = heatmapGrid(QDate(2026, 2, 11), QDate(2026, 3, 7));
    EXPECT_EQ(short4.columns, 4);
    // The grid starts on the Monday on or before the first day: 11 February 2026 is a Wednesday,
    // so 9 February.
    EXPECT_EQ(short4.gridStart, QDate(2026, 2, 9));
    // Four columns would have room for far larger cells in a width of 800; the size stops at 14.
    EXPECT_EQ(heatmapCellSize(800, 4), 14);

    struct Level {
        qint64 seconds;
        int level;
    };
    // Levels begin at 15, 30 and 60 minutes, each limit belonging to the higher level, and 10
    // seconds already reach level 1.
    for (const Level l : {Level{0, 0}, Level{10, 1}, Level{899, 1}, Level{900, 2}, Level{1799, 2}, Level{1800, 3},
                          Level{3599, 3}, Level{3600, 4}})
        EXPECT_EQ(heatmapLevel(l.seconds), l.level) << l.seconds;

    // Wednesday to the Tuesday after: 7 cells over 2 columns, 3 of 7 days.
    const QHash<qint64, qint64> read{{20260304, 60}, {20260306, 10}, {20260310, 5}};
    EXPECT_EQ(heatmapCells(QDate(2026, 3, 4), QDate(2026, 3, 10), read, 300).size(), 7);
    const HeatmapCounts counts = heatmapCounts(QDate(2026, 3, 4), QDate(2026, 3, 10), read);
    EXPECT_EQ(counts.active, 3);
    EXPECT_EQ(counts.counted, 7);
    EXPECT_EQ(counts.busiestMonth, 3);
    // Month 0 says that nothing was read.
    EXPECT_EQ(heatmapCounts(QDate(2026, 3, 4), QDate(2026, 3, 10), {}).busiestMonth, 0);
    // Every other month is named, from March to January. The last column is the week of 2 March
    // 2026, and it gets no second March label.
    EXPECT_EQ(heatmapMonthNames({QDate(2025, 3, 3), 53}), (QList<int>{3, 5, 7, 9, 11, 1}));
}

TEST(StatsCharts, MonthsRhythmAndGenres)
{
    // Twelve months ending in March 2026 begin with April 2025, so the day in March 2025 is left
    // out.
    const QList<DayStat> days{{20250315, {0, 100, 0, 0}}, {20250401, {0, 300, 0, 100}}, {20260301, {0, 60, 0, 60}}};
    const QList<MonthColumn> months = monthColumns(QDate(2026, 3, 7), days);
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.first().month, 4);
    // Listening is contained in the seconds: 300 less 100 leaves 200 for reading.
    EXPECT_EQ(months.first().readSeconds, 200);
    EXPECT_EQ(months.first().listenSeconds, 100);
    EXPECT_EQ(months.last().readSeconds, 0); // listening only
    const MonthSegments onlyListening = monthSegments(months.last(), 300, 110);
    EXPECT_EQ(onlyListening.readHeight, 0);
    EXPECT_GE(onlyListening.listenHeight, 2);
    // Index 5 is September 2025, a month without any time; it is drawn as a stub.
    EXPECT_TRUE(monthSegments(months[5], 300, 110).stub);

    EXPECT_EQ(rhythmBarHeight(0, 100), 2);
    EXPECT_EQ(rhythmBarHeight(100, 100), 46);
    // Monday and Friday are equal; the first of them wins. A week without time has no busiest day.
    EXPECT_EQ(busiestWeekday({5, 0, 0, 0, 5, 0, 0}), 0);
    EXPECT_FALSE(busiestWeekday({}));
    const QList<GenreSeconds> genres{{"Fantasy", 3600}, {"Romance", 1800}};
    // The share is taken of the largest genre, 1800 of 3600, not of the sum. When all are 0 the
    // result is 1.0, with no division by zero.
    EXPECT_EQ(genreFraction(genres, 1), 0.5);
    EXPECT_EQ(genreFraction({{"A", 0}, {"B", 0}}, 1), 1.0);
}

TEST(StatsGoals, ProgressOfTheDayOrTheWeek)
{
    DailyTotals totals;
    totals.insert({20260308, "a"}, {4, 0, 0, 0});  // Sunday, the week before
    totals.insert({20260309, "a"}, {2, 760, 0, 0}); // Monday: 12 min 40 s
    const StatsHistory history(totals, QDate(2026, 3, 9));
    const auto daily = statsGoalProgress(true, "dailyMinutes", 20, &history, QDate(2026, 3, 9));
    ASSERT_TRUE(daily);
    // 760 seconds are cut to 12 whole minutes, and the fraction uses those: 12 / 20 = 0.6, not
    // 0.63.
    EXPECT_EQ(daily->done, 12);
    EXPECT_DOUBLE_EQ(daily->fraction(), 0.6);
    EXPECT_FALSE(daily->reached());
    DailyTotals more = totals;
    // 1500 seconds are 25 minutes, past the goal of 20.
    more[{20260309, "a"}].seconds = 1500;
    const StatsHistory later(more, QDate(2026, 3, 9));
    EXPECT_TRUE(statsGoalProgress(true, "dailyMinutes", 20, &later, QDate(2026, 3, 9))->reached());
    // The week starts on Monday, so Sunday's 4 chapters do not count.
    EXPECT_EQ(statsGoalProgress(true, "weeklyChapters", 10, &history, QDate(2026, 3, 9))->done, 2);
    // A false first argument, the goal "off" and a missing history each give no progress at all,
    // not a progress of 0.
    EXPECT_FALSE(statsGoalProgress(false, "dailyMinutes", 20, &history, QDate(2026, 3, 9)));
    EXPECT_FALSE(statsGoalProgress(true, "off", 0, &history, QDate(2026, 3, 9)));
    EXPECT_FALSE(statsGoalProgress(true, "dailyMinutes", 20, nullptr, QDate(2026, 3, 9)));
    EXPECT_EQ(goalDefaultTarget("dailyMinutes"), 20);
    EXPECT_EQ(goalDefaultTarget("off"), 0);
}

TEST(StatsWindows, TheChipsWindows)
{
    const QDate today(2026, 3, 7);
    const StatsFormat &f = english();
    StatsWindow w = resolveStatsWindow(StatsTimeframeChoice::week, today, std::nullopt, f);
    // Today is included: 7 days are today and the 6 before it, and likewise 29 and 364 days back
    // for the month and the year.
    EXPECT_EQ(w.from, 20260301);
    EXPECT_EQ(w.to, 20260307);
    EXPECT_EQ(w.label, "Last 7 days");
    EXPECT_EQ(resolveStatsWindow(StatsTimeframeChoice::month, today, std::nullopt, f).start, today.addDays(-29));
    w = resolveStatsWindow(StatsTimeframeChoice::year, today, std::nullopt, f);
    EXPECT_EQ(w.start, today.addDays(-364));
    EXPECT_TRUE(w.isLong());
    w = resolveStatsWindow(StatsTimeframeChoice::all, today, std::nullopt, f);
    // The bounds enclose all day keys of eight digits, so no day is filtered out. Such a window
    // has no length, and its start falls back to a fixed date.
    EXPECT_EQ(w.from, 0);
    EXPECT_EQ(w.to, 99999999);
    EXPECT_FALSE(w.length);
    EXPECT_EQ(w.start, QDate(2000, 1, 1));
    w = resolveStatsWindow(StatsTimeframeChoice::custom, today, std::pair{QDate(2026, 3, 3), QDate(2026, 3, 3)}, f);
    // Both ends count, so the same day twice is a length of 1.
    EXPECT_EQ(w.length, 1);
    EXPECT_EQ(w.label, QString("Mar 3 \u2013 Mar 3"));
    // 1 January to 2 April 2026 is 31 + 28 + 31 + 2 = 92 days and not yet long; one day more is.
    EXPECT_FALSE(resolveStatsWindow(StatsTimeframeChoice::custom, today, std::pair{QDate(2026, 1, 1), QDate(2026, 4, 2)}, f).isLong());
    EXPECT_TRUE(resolveStatsWindow(StatsTimeframeChoice::custom, today, std::pair{QDate(2026, 1, 1), QDate(2026, 4, 3)}, f).isLong());
    EXPECT_FALSE(statsTwoColumns(959));
    EXPECT_TRUE(statsTwoColumns(960));
}
