#pragma once

#include "features/stats/domain/timeframe_stats.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <array>
#include <optional>

// The geometry of the statistics charts, apart from their painting.

enum class StatsMetric { chapters, minutes, words };
qint64 metricValue(const StatTotals &day, StatsMetric metric);

// One bar of the activity chart: a day, or a calendar month when the window is longer than 31 days.
struct ActivityBar {
    QDate date;       // the day, or the first of the month
    bool monthly = false;
    qint64 value = 0;
    bool current = false;
};
QList<ActivityBar> activityBars(const QDate &first, const QDate &last, const QList<DayStat> &days, StatsMetric metric,
                                const QDate &today);
// Every bar labelled up to 14 bars, else every ceil(n / 7)th.
int activityLabelStride(int bars);
// 4 between bars up to 20 bars, 2 beyond.
double activityBarGap(int bars);
// A bar's height: value ÷ maximum of the height, at least 3 (also for 0) and at most the height.
double activityBarHeight(qint64 value, qint64 maximum, double available);
// The bar under x in a row of `bars` bars of equal width over `width`; -1 outside.
int activityBarAt(double x, double width, int bars);

// Heatmap: weeks from Monday, at most 53 columns ending with the end date's week.
struct HeatmapGrid {
    QDate gridStart; // a Monday
    int columns = 0;
};
HeatmapGrid heatmapGrid(const QDate &start, const QDate &end);
// 0 without time, 1 up to 14 minutes, 2 to 29, 3 to 59, 4 from an hour.
int heatmapLevel(qint64 seconds);
double heatmapCellSize(double width, int columns);
struct HeatmapCell {
    QRectF rect;
    int level = 0;
};
QList<HeatmapCell> heatmapCells(const QDate &start, const QDate &end, const QHash<qint64, qint64> &secondsByDay,
                                double width);
struct HeatmapCounts {
    int active = 0;
    int counted = 0;
    int busiestMonth = 0; // 1..12, 0 without any time
};
HeatmapCounts heatmapCounts(const QDate &start, const QDate &end, const QHash<qint64, qint64> &secondsByDay);
// The six months named under the grid (1..12).
QList<int> heatmapMonthNames(const HeatmapGrid &grid);

// The last twelve calendar months up to the end date's, with their reading and listening seconds.
struct MonthColumn {
    int year = 0;
    int month = 0;
    qint64 readSeconds = 0;
    qint64 listenSeconds = 0;
};
QList<MonthColumn> monthColumns(const QDate &end, const QList<DayStat> &days);
// The column's segments from the top: listening (may be empty), reading; `stub` when the month has no time.
struct MonthSegments {
    double listenHeight = 0;
    double readHeight = 0;
    bool stub = false;
};
MonthSegments monthSegments(const MonthColumn &column, qint64 maximum, double height);

// Rhythm: an hour's bar (2 to 46 high), the busiest weekday (0 = Monday) and the peak range's end.
double rhythmBarHeight(qint64 seconds, qint64 maximum);
std::optional<int> busiestWeekday(const std::array<qint64, 7> &weekdaySeconds);
// The genre bar's fill: its seconds ÷ the first genre's, or full when ranked by count.
double genreFraction(const QList<GenreSeconds> &genres, int index);
