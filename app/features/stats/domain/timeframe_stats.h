#pragma once

#include "features/stats/domain/stats_history.h"

#include <QDateTime>
#include <QVariantMap>
#include <array>
#include <functional>

// A timeframe: day keys `from` to `to`, both included; a `from` of 0 or less has no lower bound and a `to` of
// 99,999,999 or more no upper one. All time is (0, 99,999,999).
struct StatsTimeframe {
    static constexpr qint64 kFirst = 0;
    static constexpr qint64 kLast = 99'999'999;
    qint64 from = kFirst;
    qint64 to = kLast;
    std::optional<QString> novelKey;
    bool operator==(const StatsTimeframe &) const = default;
    bool allTime() const { return from <= kFirst && to >= kLast; }
};

enum class StatsInsightId {
    none, genre1, genre2, genre3, genre4, deep1, deep2, deep3, streak1, streak2, longestStreak, hoursHuge, hours1,
    hours2, wordsHuge1, wordsHuge2, words1, words2, chaptersHuge, chapters1, chapters2, finishedMany, finished1,
    finished2, wordsSaved, quiet1, quiet2, quiet3, dip1, dip2, fallback1, fallback2, fallback3
};

struct StatsInsight {
    StatsInsightId id = StatsInsightId::none;
    // "genre" or "title" (text) or "count" (integer), or nothing.
    QVariantMap args;
};

// The figures a pick is made from; the top title and genre are optional.
struct InsightInputs {
    qint64 chapters = 0;
    int currentStreak = 0;
    std::optional<QString> topTitle;
    qint64 hours = 0;
    int bestStreak = 0;
    int booksFinished = 0;
    std::optional<QString> topGenre;
    qint64 words = 0;
    qint64 savedWords = 0;
};

// Every insight the figures allow, in the order of their rows (each row's candidates carry the same arguments).
QList<StatsInsight> statsInsightCandidates(const InsightInputs &in);
// One of them at random from the process's shared generator; a timeframe without chapters is always quiet.
StatsInsight pickStatsInsight(const InsightInputs &in);

struct DayStat {
    qint64 dayKey = 0;
    StatTotals totals;
};

// One novel or imported book of a timeframe.
struct BookReadItem {
    QString key; // novel key, or "book:" + book key
    QString title;
    QString author;
    QString coverUrl;
    std::optional<QString> cdnCoverUrl;
    bool isBook = false;
    std::optional<QString> coverPath;
    qint64 readCount = 0;
    qint64 totalCount = 0;
    bool finished = false;
    bool caughtUp = false;
    qint64 chapters = 0;
    qint64 seconds = 0;
    QDateTime lastReadAt;
};

struct GenreSeconds {
    QString name;
    qint64 seconds = 0;
    bool operator==(const GenreSeconds &) const = default;
};

// A title of the library as the figures need it: its item (without the timeframe's counters) and, for novels,
// its tags (custom ones when set).
struct LibraryTitle {
    BookReadItem item;
    QStringList tags;
    // An imported book's custom cover as stored, resolved to `item.coverPath` on the UI thread.
    std::optional<QString> customCoverPath;
};

// What a timeframe's figures read of the library, beside the history.
struct StatsLibrary {
    QList<LibraryTitle> titles;
    qint64 savedWords = 0;
    qint64 highlights = 0;
};

struct TimeframeStats {
    qint64 chapters = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    qint64 listenSeconds = 0;
    qint64 words = 0;
    int activeDays = 0;
    int currentStreak = 0;
    int bestStreak = 0;
    std::optional<QDate> bestStreakStart;
    std::optional<QDate> bestStreakEnd;
    int booksFinished = 0;
    qint64 savedWords = 0;
    qint64 highlights = 0;
    StatsInsight insight;
    QList<DayStat> days;
    QList<BookReadItem> books;
    std::optional<StatTotals> previous;
    QList<GenreSeconds> genres;
    std::array<qint64, 7> weekdaySeconds{};
    std::optional<int> wordsPerMinute;
};

// The library bounds of a timeframe: local midnight of `from` (the epoch without a lower bound) and the local
// midnight after `to` (1 January 9999 without an upper bound), the latter excluded.
std::pair<QDateTime, QDateTime> statsDateBounds(const StatsTimeframe &frame);
// The keys of a timeframe's titles with statistics, split into novel keys and book keys (prefix removed).
std::pair<QSet<QString>, QSet<QString>> statsTitleKeys(const DailyTotals &slice);
// The equally long period just before, none for an open-ended timeframe.
std::optional<StatTotals> previousPeriod(const StatsHistory &history, const StatsTimeframe &frame);
// Reading speed: none below ten minutes of reading (listening excluded) or without words.
std::optional<int> wordsPerMinuteOf(qint64 seconds, qint64 listenSeconds, qint64 words);

// The figures of one timeframe from the history and the titles the library selected for it (the caller has
// already kept only titles read in the bounds or with statistics in the timeframe). `pick` chooses the insight.
TimeframeStats buildTimeframeStats(const StatsHistory &history, const StatsTimeframe &frame, const StatsLibrary &library,
                                   const std::function<StatsInsight(const InsightInputs &)> &pick = pickStatsInsight);
