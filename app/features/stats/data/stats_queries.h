#pragma once

#include "features/stats/domain/timeframe_stats.h"

#include <QCoro/QCoroTask>

class AppDatabase;
class SqlConnection;

// Which daily_stats rows count: combined once the account's devices were combined, the devices the user left
// out, and whether only this device's rows are read.
struct StatsView {
    bool combined = false;
    QSet<QString> excludedDevices;
    bool thisDeviceOnly = false;

    static QCoro::Task<StatsView> load(AppDatabase &db, bool thisDeviceOnly);
    // The same on the database worker.
    static StatsView loadOn(SqlConnection &conn, bool thisDeviceOnly);
};

// Every counted row of the history folded per (day, title) under the view's rules.
QCoro::Task<DailyTotals> loadDailyTotals(AppDatabase &db, StatsView view);
DailyTotals loadDailyTotalsOn(SqlConnection &conn, const StatsView &view);

// The library side of a timeframe: novels and imported books last read within the bounds or with statistics
// in the timeframe (of the one title when the frame names one), and the saved words and highlights created
// within the bounds. Books carry their custom cover's stored path; `bookCoverPathOf` resolves it.
StatsLibrary loadStatsLibraryOn(SqlConnection &conn, const StatsTimeframe &frame, const DailyTotals &slice);

// An imported book's cover file: its custom cover when that file exists, else the stored cover; none before the
// books' storage root is set.
std::optional<QString> bookCoverPathOf(const QString &bookKey, const std::optional<QString> &customCoverPath);

// The figures of one timeframe over a history already built.
QCoro::Task<TimeframeStats> readingStats(AppDatabase &db, StatsHistory history, StatsTimeframe frame);
// The same over the application's history: none while it is still loading (its arrival is signalled), its
// failure thrown.
QCoro::Task<std::optional<TimeframeStats>> readingStatsNow(StatsTimeframe frame);

// An entry of the title filter: a novel (its source title and covers) or an imported book (its stored title).
struct StatsNovelOption {
    QString key;
    QString title;
    QString coverUrl;
    std::optional<QString> cdnCoverUrl;
    std::optional<QString> coverPath;
};
// The titles with statistics in the whole history that still exist, most chapters first.
QList<StatsNovelOption> loadStatsNovelOptionsOn(SqlConnection &conn, const DailyTotals &totals);

// Seconds per hour of the day (this device's hourly rows) from `from` to `to`.
std::array<qint64, 24> loadStatsHoursOn(SqlConnection &conn, qint64 from, qint64 to);
