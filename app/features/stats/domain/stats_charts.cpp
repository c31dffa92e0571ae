/*
 * Computes the numbers and rectangles behind the statistics charts, in free functions that keep no
 * state. Calendar steps use QDate, while totals are matched by day key, an integer in the form
 * yyyymmdd. Totals are first folded into bars, cells or columns, and the height functions then
 * scale a value against a maximum that the caller passes in. The heatmap functions share
 * `heatmapGrid`, so drawing and counting cover the same weeks.
 */
#include "features/stats/domain/stats_charts.h"

#include "core/database/day_key.h"

#include <algorithm>
#include <cmath>

qint64 metricValue(const StatTotals &day, StatsMetric metric)
{
    switch (metric) {
    case StatsMetric::chapters: return day.chapters;
    // Rounded down for each day, so a monthly bar is a sum of whole minutes: two days of 90
    // seconds add 1 + 1.
    case StatsMetric::minutes: return day.seconds / 60;
    case StatsMetric::words: return day.words;
    }
    return 0;
}

QList<ActivityBar> activityBars(const QDate &first, const QDate &last, const QList<DayStat> &days, StatsMetric metric,
                                const QDate &today)
{
    QList<ActivityBar> out;
    const qint64 n = first.daysTo(last) + 1;
    // Both ends count, so a window of one day has n = 1. The validity checks are needed because
    // daysTo gives 0 for an invalid date, which would also pass as one day.
    if (!first.isValid() || !last.isValid() || n <= 0)
        return out;
    QHash<qint64, StatTotals> byKey;
    for (const DayStat &d : days)
        byKey.insert(d.dayKey, d.totals);
    if (n <= 31) {
        // A day without an entry still gets its bar, with value 0, so the bars stay evenly spaced
        // in time.
        for (qint64 i = 0; i < n; ++i) {
            const QDate date = first.addDays(i);
            out.append(ActivityBar{date, false, metricValue(byKey.value(DayKey::of(date)), metric), date == today});
        }
        return out;
    }
    QHash<qint64, qint64> byMonth;
    const qint64 firstKey = DayKey::of(first);
    const qint64 lastKey = DayKey::of(last);
    // Dividing by 100 drops the day from the key. Days outside the window are left out first, so a
    // window that opens on the 15th counts only from that day on in its first bar.
    for (const DayStat &d : days)
        if (d.dayKey >= firstKey && d.dayKey <= lastKey)
            byMonth[d.dayKey / 100] += metricValue(d.totals, metric);
    // Starting on the first of the month keeps addMonths from shortening a day such as the 31st,
    // and makes the last, possibly partial, month pass the comparison.
    for (QDate month(first.year(), first.month(), 1); month <= last; month = month.addMonths(1)) {
        const qint64 key = qint64(month.year()) * 100 + month.month();
        out.append(ActivityBar{month, true, byMonth.value(key),
                               month.year() == today.year() && month.month() == today.month()});
    }
    return out;
}

int activityLabelStride(int bars)
{
    // Adding 6 before the whole division rounds up: 15 bars give 21 / 7 = 3, and 31 bars give 37 /
    // 7 = 5.
    return bars <= 14 ? 1 : (bars + 6) / 7;
}

double activityBarGap(int bars)
{
    return bars <= 20 ? 4.0 : 2.0;
}

double activityBarHeight(qint64 value, qint64 maximum, double available)
{
    if (value <= 0 || maximum <= 0)
        return 3.0;
    // With 100 available, 30 of 120 gives 25, and 1 of 120 is raised from 0.83 to 3. std::clamp
    // needs its bounds in order, so `available` must be at least 3.
    return std::clamp(double(value) / double(maximum) * available, 3.0, available);
}

int activityBarAt(double x, double width, int bars)
{
    if (bars <= 0 || width <= 0 || x < 0 || x >= width)
        return -1;
    const double gap = activityBarGap(bars);
    // The row has one gap fewer than bars, so adding a gap to the width makes equal slots: 7 bars
    // over 136 with gap 4 give slots of 20, and x = 25 hits bar 1. A gap belongs to the bar on its
    // left; the min guards against rounding at the right edge.
    const double slot = (width + gap) / bars;
    return std::min(bars - 1, int(x / slot));
}

namespace {
QDate mondayOf(const QDate &d)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Monday stays put and a Sunday goes
    // back six days.
    return d.addDays(-(d.dayOfWeek() - 1));
}
} // namespace

HeatmapGrid heatmapGrid(const QDate &start, const QDate &end)
{
    const QDate endMonday = mondayOf(end);
    // 364 days are 52 whole weeks, which with the end week makes 53 columns. A later start narrows
    // the grid to its own week.
    QDate gridStart = endMonday.addDays(-364);
    if (mondayOf(start) > gridStart)
        gridStart = mondayOf(start);
    // Both dates are Mondays, so the quotient is whole: 14 days apart give 2 + 1 = 3 columns.
    const int columns = int(std::lround(double(gridStart.daysTo(endMonday)) / 7.0)) + 1;
    return {gridStart, columns};
}

int heatmapLevel(qint64 seconds)
{
    const qint64 minutes = seconds / 60;
    // Tests seconds rather than minutes, so 30 seconds reach level 1 although they make 0 minutes.
    if (seconds <= 0)
        return 0;
    if (minutes < 15)
        return 1;
    if (minutes < 30)
        return 2;
    if (minutes < 60)
        return 3;
    return 4;
}

double heatmapCellSize(double width, int columns)
{
    if (columns <= 0)
        return 3.0;
    // 53 columns have 52 gaps of 1.5, so a width of 400 leaves (400 - 78) / 53, about 6.1. At the
    // lower bound of 3 the grid can be wider than `width`.
    return std::clamp((width - (columns - 1) * 1.5) / columns, 3.0, 14.0);
}

QList<HeatmapCell> heatmapCells(const QDate &start, const QDate &end, const QHash<qint64, qint64> &secondsByDay,
                                double width)
{
    QList<HeatmapCell> out;
    const HeatmapGrid grid = heatmapGrid(start, end);
    const double cell = heatmapCellSize(width, grid.columns);
    for (int i = 0; i < grid.columns; ++i) {
        for (int j = 0; j < 7; ++j) {
            const QDate date = grid.gridStart.addDays(7 * i + j);
            // Days of the first and last week outside the range get no cell at all, rather than
            // one of level 0.
            if (date < start || date > end)
                continue;
            out.append(HeatmapCell{QRectF(i * (cell + 1.5), j * (cell + 1.5), cell, cell),
                                   heatmapLevel(secondsByDay.value(DayKey::of(date)))});
        }
    }
    return out;
}

HeatmapCounts heatmapCounts(const QDate &start, const QDate &end, const QHash<qint64, qint64> &secondsByDay)
{
    HeatmapCounts out;
    // Indexed directly by month number, which leaves slot 0 unused.
    std::array<qint64, 13> months{};
    QList<int> order;
    for (QDate d = heatmapGrid(start, end).gridStart; d <= end; d = d.addDays(1)) {
        if (d < start)
            continue;
        ++out.counted;
        const qint64 seconds = secondsByDay.value(DayKey::of(d));
        if (seconds > 0)
            ++out.active;
        months[size_t(d.month())] += seconds;
        if (!order.contains(d.month()))
            order << d.month();
    }
    qint64 best = 0;
    for (int m : order) {
        // The strict comparison over months in order of appearance lets the earlier one win a tie,
        // and leaves 0 when no month has time.
        if (months[size_t(m)] > best) {
            best = months[size_t(m)];
            out.busiestMonth = m;
        }
    }
    return out;
}

QList<int> heatmapMonthNames(const HeatmapGrid &grid)
{
    QList<int> out;
    for (int k = 0; k < 6; ++k) {
        // Spreads six offsets in months over the grid: 53 columns give 0, 2, 4, 6, 8 and 10. In a
        // narrow grid several offsets round to the same month, so names repeat.
        const int after = int(std::lround(double(grid.columns) * k / 6.0 / 4.35));
        out << grid.gridStart.addMonths(after).month();
    }
    return out;
}

QList<MonthColumn> monthColumns(const QDate &end, const QList<DayStat> &days)
{
    QList<MonthColumn> out;
    const QDate last(end.year(), end.month(), 1);
    for (int i = 11; i >= 0; --i) {
        const QDate m = last.addMonths(-i);
        out.append(MonthColumn{m.year(), m.month(), 0, 0});
    }
    for (const DayStat &d : days) {
        const int year = int(d.dayKey / 10000);
        const int month = int(d.dayKey / 100 % 100);
        // A day outside the twelve columns matches none and is dropped.
        for (MonthColumn &c : out) {
            if (c.year == year && c.month == month) {
                // `seconds` already includes listening, so it is subtracted to keep the two parts
                // from counting it twice.
                c.readSeconds += d.totals.seconds - d.totals.listenSeconds;
                c.listenSeconds += d.totals.listenSeconds;
                break;
            }
        }
    }
    return out;
}

MonthSegments monthSegments(const MonthColumn &column, qint64 maximum, double height)
{
    MonthSegments out;
    const double drawable = height - 1.5;
    const qint64 total = column.readSeconds + column.listenSeconds;
    if (total <= 0 || maximum <= 0) {
        out.stub = true;
        return out;
    }
    // Both segments use the same scale: at height 61.5 and maximum 3600, 900 listening seconds
    // give 15 and 2700 reading seconds give 45. A segment with any time is at least 2 high, so
    // `height` must be at least 3.5.
    if (column.listenSeconds > 0)
        out.listenHeight = std::clamp(double(column.listenSeconds) * drawable / double(maximum), 2.0, drawable);
    if (column.readSeconds > 0)
        out.readHeight = std::clamp(double(column.readSeconds) * drawable / double(maximum), 2.0, drawable);
    return out;
}

double rhythmBarHeight(qint64 seconds, qint64 maximum)
{
    if (maximum <= 0)
        return 2.0;
    return std::clamp(double(seconds) * 46.0 / double(maximum), 2.0, 46.0);
}

std::optional<int> busiestWeekday(const std::array<qint64, 7> &weekdaySeconds)
{
    int best = -1;
    qint64 value = 0;
    for (int i = 0; i < 7; ++i) {
        // Strictly greater, so the earlier weekday wins a tie and a week without time yields none.
        if (weekdaySeconds[size_t(i)] > value) {
            value = weekdaySeconds[size_t(i)];
            best = i;
        }
    }
    return best < 0 ? std::nullopt : std::optional<int>(best);
}

double genreFraction(const QList<GenreSeconds> &genres, int index)
{
    // Also catches an empty list before first() is called on it.
    if (index < 0 || index >= genres.size())
        return 0;
    const qint64 reference = genres.first().seconds;
    if (reference <= 0)
        return 1.0;
    return std::clamp(double(genres[index].seconds) / double(reference), 0.0, 1.0);
}
