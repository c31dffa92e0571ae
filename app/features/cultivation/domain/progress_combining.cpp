#include "features/cultivation/domain/progress_combining.h"

#include <algorithm>

namespace {

// One day's worth from its rows (in input order).
DayWorth worthOfDay(qint64 key, const std::vector<const DeviceDay *> &entries, size_t from, size_t to, qint64 dailyCap,
                    std::optional<qint64> combinedThrough, const QSet<QString> &excluded)
{
    qint64 best = 0, bestLive = 0;
    for (size_t i = from; i < to; ++i) {
        best = std::max(best, entries[i]->xp);
        if (!entries[i]->backfilled)
            bestLive = std::max(bestLive, entries[i]->xp);
    }
    if (combinedThrough && key <= *combinedThrough) {
        // Entries with the same words and experience are one day copied (a restored backup), counted once.
        struct Copy {
            qint64 words, xp;
            bool live;
        };
        std::vector<Copy> collapsed;
        collapsed.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            const DeviceDay *e = entries[i];
            if (e->deviceId == QLatin1String("legacy") || excluded.contains(e->deviceId))
                continue;
            auto same = std::find_if(collapsed.begin(), collapsed.end(),
                                     [e](const Copy &c) { return c.words == e->qualifiedWords && c.xp == e->xp; });
            if (same == collapsed.end())
                collapsed.push_back({e->qualifiedWords, e->xp, !e->backfilled});
            else
                same->live = same->live || !e->backfilled;
        }
        qint64 sumAll = 0, sumLive = 0;
        for (const Copy &c : collapsed) {
            sumAll += c.xp;
            if (c.live)
                sumLive += c.xp;
        }
        best = std::max(best, sumAll);
        bestLive = std::max(bestLive, sumLive);
    }
    return {key, std::min(best, dailyCap), std::min(bestLive, dailyCap)};
}

} // namespace

std::vector<DayWorth> progressDayWorths(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded)
{
    std::vector<const DeviceDay *> entries;
    entries.reserve(size_t(days.size()));
    for (const DeviceDay &d : days) {
        if (d.xp >= 1)
            entries.push_back(&d);
    }
    // Rows of a day side by side, the days in order (rows read by day already are).
    const auto byKey = [](const DeviceDay *a, const DeviceDay *b) { return a->dayKey < b->dayKey; };
    if (!std::is_sorted(entries.begin(), entries.end(), byKey))
        std::stable_sort(entries.begin(), entries.end(), byKey);
    std::vector<DayWorth> out;
    for (size_t from = 0; from < entries.size();) {
        size_t to = from + 1;
        while (to < entries.size() && entries[to]->dayKey == entries[from]->dayKey)
            ++to;
        out.push_back(worthOfDay(entries[from]->dayKey, entries, from, to, dailyCap, combinedThrough, excluded));
        from = to;
    }
    return out;
}

std::pair<qint64, qint64> progressTotals(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                         const QSet<QString> &excluded)
{
    std::pair<qint64, qint64> totals{0, 0};
    for (const DayWorth &w : progressDayWorths(days, dailyCap, combinedThrough, excluded)) {
        totals.first += w.xp;
        totals.second += w.liveXp;
    }
    return totals;
}

QString encodeExcludedDevices(const QStringList &ids)
{
    QStringList kept;
    for (const QString &id : ids) {
        if (!id.isEmpty() && !kept.contains(id))
            kept << id;
    }
    std::sort(kept.begin(), kept.end());
    return kept.join(QLatin1Char(','));
}
