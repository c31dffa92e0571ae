#include "features/cultivation/domain/progress_combining.h"

#include <QHash>
#include <algorithm>

std::vector<DayWorth> progressDayWorths(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded)
{
    std::vector<qint64> order;
    QHash<qint64, QList<const DeviceDay *>> byDay;
    for (const DeviceDay &d : days) {
        if (d.xp < 1)
            continue;
        auto found = byDay.find(d.dayKey);
        if (found == byDay.end()) {
            order.push_back(d.dayKey);
            found = byDay.insert(d.dayKey, {});
        }
        found->append(&d);
    }
    std::vector<DayWorth> out;
    out.reserve(order.size());
    for (const qint64 key : order) {
        const QList<const DeviceDay *> &entries = byDay[key];
        qint64 best = 0, bestLive = 0;
        for (const DeviceDay *e : entries) {
            best = std::max(best, e->xp);
            if (!e->backfilled)
                bestLive = std::max(bestLive, e->xp);
        }
        if (combinedThrough && key <= *combinedThrough) {
            // Entries with the same words and experience are one day copied (a restored backup), counted once.
            QHash<QPair<qint64, qint64>, bool> collapsed;
            for (const DeviceDay *e : entries) {
                if (e->deviceId == QLatin1String("legacy") || excluded.contains(e->deviceId))
                    continue;
                bool &live = collapsed[{e->qualifiedWords, e->xp}];
                live = live || !e->backfilled;
            }
            qint64 sumAll = 0, sumLive = 0;
            for (auto it = collapsed.cbegin(); it != collapsed.cend(); ++it) {
                sumAll += it.key().second;
                if (it.value())
                    sumLive += it.key().second;
            }
            best = std::max(best, sumAll);
            bestLive = std::max(bestLive, sumLive);
        }
        out.push_back({key, std::min(best, dailyCap), std::min(bestLive, dailyCap)});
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
