/*
 * Folds daily rows into totals per day and title, and answers range, day and streak queries from
 * them. `combineDailyRows` produces the ordered map that a StatsHistory holds. `slice` and `total`
 * walk that map from the first day asked for, while `streaks` builds on `byDay`. Those two write
 * their result to the shared cache on first call, although they are const.
 */
#include "features/stats/domain/stats_history.h"

#include "core/database/day_key.h"

#include <algorithm>
#include <tuple>

DailyTotals combineDailyRows(const QList<StatRow> &rows, bool combined, const QSet<QString> &excludedDevices)
{
    // Sorted by (day, title, counters), each group is one run, and equal counter sets lie side by side.
    std::vector<const StatRow *> kept;
    // Holds pointers into `rows`, which saves copying the texts while sorting; they are used only
    // within this call.
    kept.reserve(size_t(rows.size()));
    for (const StatRow &row : rows)
        if (row.deviceId.isEmpty() || !excludedDevices.contains(row.deviceId))
            kept.push_back(&row);
    // std::tie compares the counters in this order without copying them, both for sorting and for
    // spotting equal sets.
    const auto counters = [](const StatRow *r) { return std::tie(r->chapters, r->seconds, r->words, r->listenSeconds); };
    std::sort(kept.begin(), kept.end(), [&counters](const StatRow *a, const StatRow *b) {
        if (a->dayKey != b->dayKey)
            return a->dayKey < b->dayKey;
        if (const int c = QString::compare(a->novelKey, b->novelKey); c != 0)
            return c < 0;
        return counters(a) < counters(b);
    });
    DailyTotals out;
    for (size_t i = 0; i < kept.size();) {
        const StatRow *first = kept[i];
        StatTotals totals;
        const StatRow *previous = nullptr;
        for (; i < kept.size() && kept[i]->dayKey == first->dayKey && kept[i]->novelKey == first->novelKey; ++i) {
            const StatRow *r = kept[i];
            if (combined) {
                // Comparing with the previous row is enough because sorting put equal sets
                // together: rows that differ only in chapters 2, 2 and 3 give 5.
                if (!previous || counters(previous) != counters(r))
                    totals += StatTotals{r->chapters, r->seconds, r->words, r->listenSeconds};
            } else {
                // The maxima may come from different rows: 3 chapters in 100 seconds and 2
                // chapters in 400 seconds give 3 chapters and 400 seconds.
                totals.chapters = std::max(totals.chapters, r->chapters);
                totals.seconds = std::max(totals.seconds, r->seconds);
                totals.words = std::max(totals.words, r->words);
                totals.listenSeconds = std::max(totals.listenSeconds, r->listenSeconds);
            }
            previous = r;
        }
        // Groups arrive in the map's own key order, so the hint at the end fits and no search is
        // needed.
        out.insert(out.cend(), DayNovel{first->dayKey, first->novelKey}, totals);
    }
    return out;
}

StreakSummary StreakSummary::of(const QSet<qint64> &dayKeys, const QDate &today)
{
    StreakSummary out;
    if (dayKeys.isEmpty())
        return out;
    // If neither day is in the set, the loop below stops at once and the current streak is 0.
    QDate day = dayKeys.contains(DayKey::of(today)) ? today : today.addDays(-1);
    while (dayKeys.contains(DayKey::of(day))) {
        ++out.current;
        day = day.addDays(-1);
    }
    QList<QDate> dates;
    dates.reserve(dayKeys.size());
    for (qint64 key : dayKeys)
        dates << DayKey::dateOf(key);
    // A QSet has no order, and the run detection below needs neighbouring days side by side.
    std::sort(dates.begin(), dates.end());
    int run = 1;
    QDate runStart = dates.first();
    out.best = 1;
    out.bestStart = out.bestEnd = dates.first();
    for (qsizetype i = 1; i < dates.size(); ++i) {
        // Compares dates rather than keys, since keys jump at the end of a month while the days
        // still follow each other.
        if (dates[i] == dates[i - 1].addDays(1)) {
            ++run;
        } else {
            run = 1;
            runStart = dates[i];
        }
        // Strictly greater keeps the first of equally long runs: days 1, 2, 5 and 6 give a best
        // run of 2 from day 1 to day 2.
        if (run > out.best) {
            out.best = run;
            out.bestStart = runStart;
            out.bestEnd = dates[i];
        }
    }
    return out;
}

StatsHistory::StatsHistory(DailyTotals totals, QDate today) : m_totals(std::move(totals)), m_today(today) {}

DailyTotals StatsHistory::slice(qint64 from, qint64 to, const std::optional<QString> &novelKey) const
{
    DailyTotals out;
    // The empty title sorts before all others, so the search lands on the first entry of day
    // `from`. The walk can stop at the first day past `to`, and a range with `from` after `to`
    // gives nothing.
    for (auto it = m_totals.lowerBound(DayNovel{from, QString()}); it != m_totals.end() && it.key().dayKey <= to; ++it) {
        if (!novelKey || it.key().novelKey == *novelKey)
            out.insert(out.end(), it.key(), it.value());
    }
    return out;
}

// Walks the same range as `slice` but adds up directly, without building a map in between.
StatTotals StatsHistory::total(qint64 from, qint64 to, const std::optional<QString> &novelKey) const
{
    StatTotals sum;
    for (auto it = m_totals.lowerBound(DayNovel{from, QString()}); it != m_totals.end() && it.key().dayKey <= to; ++it) {
        if (!novelKey || it.key().novelKey == *novelKey)
            sum += it.value();
    }
    return sum;
}

// The reference points into the cache, so it stays valid only while this history or a copy of it
// exists.
const QMap<qint64, StatTotals> &StatsHistory::byDay() const
{
    if (!m_cache->byDay) {
        QMap<qint64, StatTotals> days;
        for (auto it = m_totals.begin(); it != m_totals.end(); ++it)
            days[it.key().dayKey] += it.value();
        m_cache->byDay = std::move(days);
    }
    return *m_cache->byDay;
}

const StreakSummary &StatsHistory::streaks() const
{
    if (!m_cache->streaks) {
        QSet<qint64> reading;
        const auto &days = byDay();
        for (auto it = days.begin(); it != days.end(); ++it)
            if (it.value().readingDay())
                reading.insert(it.key());
        // Uses the day given at construction, so after midnight a newly built history is needed
        // for the current streak to move on.
        m_cache->streaks = StreakSummary::of(reading, m_today);
    }
    return *m_cache->streaks;
}

QSet<QString> parseExcludedDevices(const QString &text)
{
    QSet<QString> out;
    // Splitting an empty text yields one empty part, which is dropped below, so the result is an
    // empty set.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (!id.isEmpty())
            out.insert(id);
    }
    return out;
}
