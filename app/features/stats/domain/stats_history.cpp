#include "features/stats/domain/stats_history.h"

#include "core/database/day_key.h"

#include <algorithm>
#include <tuple>

DailyTotals combineDailyRows(const QList<StatRow> &rows, bool combined, const QSet<QString> &excludedDevices)
{
    using Counters = std::tuple<qint64, qint64, qint64, qint64>;
    QMap<DayNovel, QList<Counters>> groups;
    for (const StatRow &row : rows) {
        if (!row.deviceId.isEmpty() && excludedDevices.contains(row.deviceId))
            continue;
        groups[DayNovel{row.dayKey, row.novelKey}].append({row.chapters, row.seconds, row.words, row.listenSeconds});
    }
    DailyTotals out;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QList<Counters> &group = it.value();
        StatTotals totals;
        if (combined) {
            std::sort(group.begin(), group.end());
            group.erase(std::unique(group.begin(), group.end()), group.end());
            for (const auto &[c, s, w, l] : group)
                totals += StatTotals{c, s, w, l};
        } else {
            for (const auto &[c, s, w, l] : group) {
                totals.chapters = std::max(totals.chapters, c);
                totals.seconds = std::max(totals.seconds, s);
                totals.words = std::max(totals.words, w);
                totals.listenSeconds = std::max(totals.listenSeconds, l);
            }
        }
        out.insert(it.key(), totals);
    }
    return out;
}

StreakSummary StreakSummary::of(const QSet<qint64> &dayKeys, const QDate &today)
{
    StreakSummary out;
    if (dayKeys.isEmpty())
        return out;
    QDate day = dayKeys.contains(DayKey::of(today)) ? today : today.addDays(-1);
    while (dayKeys.contains(DayKey::of(day))) {
        ++out.current;
        day = day.addDays(-1);
    }
    QList<QDate> dates;
    dates.reserve(dayKeys.size());
    for (qint64 key : dayKeys)
        dates << DayKey::dateOf(key);
    std::sort(dates.begin(), dates.end());
    int run = 1;
    QDate runStart = dates.first();
    out.best = 1;
    out.bestStart = out.bestEnd = dates.first();
    for (qsizetype i = 1; i < dates.size(); ++i) {
        if (dates[i] == dates[i - 1].addDays(1)) {
            ++run;
        } else {
            run = 1;
            runStart = dates[i];
        }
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
    for (auto it = m_totals.lowerBound(DayNovel{from, QString()}); it != m_totals.end() && it.key().dayKey <= to; ++it) {
        if (!novelKey || it.key().novelKey == *novelKey)
            out.insert(out.end(), it.key(), it.value());
    }
    return out;
}

StatTotals StatsHistory::total(qint64 from, qint64 to, const std::optional<QString> &novelKey) const
{
    StatTotals sum;
    for (auto it = m_totals.lowerBound(DayNovel{from, QString()}); it != m_totals.end() && it.key().dayKey <= to; ++it) {
        if (!novelKey || it.key().novelKey == *novelKey)
            sum += it.value();
    }
    return sum;
}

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
        m_cache->streaks = StreakSummary::of(reading, m_today);
    }
    return *m_cache->streaks;
}

QSet<QString> parseExcludedDevices(const QString &text)
{
    QSet<QString> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (!id.isEmpty())
            out.insert(id);
    }
    return out;
}
