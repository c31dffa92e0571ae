#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// Reading totals of one day and title (or any sum of them). `seconds` covers reading and listening,
// `listenSeconds` the part of it spent listening.
struct StatTotals {
    qint64 chapters = 0;
    qint64 seconds = 0;
    qint64 words = 0;
    qint64 listenSeconds = 0;

    StatTotals operator+(const StatTotals &o) const
    {
        return {chapters + o.chapters, seconds + o.seconds, words + o.words, listenSeconds + o.listenSeconds};
    }
    StatTotals &operator+=(const StatTotals &o) { return *this = *this + o; }
    bool operator==(const StatTotals &) const = default;
    // A day with at least one chapter or a minute of time counts as a reading day.
    bool readingDay() const { return chapters >= 1 || seconds >= 60; }
};

// One daily_stats row as the history reads it; an empty device id is this device.
struct StatRow {
    QString deviceId;
    qint64 dayKey = 0;
    QString novelKey;
    qint64 chapters = 0;
    qint64 seconds = 0;
    qint64 words = 0;
    qint64 listenSeconds = 0;
};

// The (day key, title key) of one entry of the history, ordered by day, then title.
struct DayNovel {
    qint64 dayKey = 0;
    QString novelKey;
    bool operator==(const DayNovel &) const = default;
    bool operator<(const DayNovel &o) const { return dayKey != o.dayKey ? dayKey < o.dayKey : novelKey < o.novelKey; }
};
using DailyTotals = QMap<DayNovel, StatTotals>;

// Rows of excluded devices dropped, each (day, title) folded into one total: combined, the sum over the distinct
// counter sets of the group (the same counters from two devices count once); otherwise the largest value of each
// counter on its own.
DailyTotals combineDailyRows(const QList<StatRow> &rows, bool combined, const QSet<QString> &excludedDevices);

// The reading streaks of a set of reading days.
struct StreakSummary {
    int current = 0;
    int best = 0;
    std::optional<QDate> bestStart;
    std::optional<QDate> bestEnd;

    // `current` runs back from today, or from yesterday when today has no reading yet; the best run is the
    // earliest of the longest ones.
    static StreakSummary of(const QSet<qint64> &dayKeys, const QDate &today);
};

// The combined history of one reload: totals per day and title, with the day totals and streaks computed on
// first use. Immutable once built; copies share the caches.
class StatsHistory
{
public:
    StatsHistory() = default;
    StatsHistory(DailyTotals totals, QDate today);

    const DailyTotals &totals() const { return m_totals; }
    // Entries whose day key lies in [from, to], of one title when a key is given.
    DailyTotals slice(qint64 from, qint64 to, const std::optional<QString> &novelKey = std::nullopt) const;
    StatTotals total(qint64 from, qint64 to, const std::optional<QString> &novelKey = std::nullopt) const;
    const QMap<qint64, StatTotals> &byDay() const;
    const StreakSummary &streaks() const;
    QDate today() const { return m_today; }

private:
    struct Cache {
        std::optional<QMap<qint64, StatTotals>> byDay;
        std::optional<StreakSummary> streaks;
    };
    DailyTotals m_totals;
    QDate m_today;
    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
};

// The ids of `excluded_devices`: split at commas, trimmed, empty ones dropped.
QSet<QString> parseExcludedDevices(const QString &text);
