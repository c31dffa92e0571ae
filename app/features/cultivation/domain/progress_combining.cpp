#include "features/cultivation/domain/progress_combining.h"

#include <algorithm>

namespace {

// A combined day's copies: entries with the same words and experience are one day copied (a restored backup).
struct Copy {
    qint64 words, xp;
    bool live;
};

// One day's worth from its rows [from, to), those with some experience; none when no row has any. `counted` says
// per device whether it takes part in a combined day; `copies` is scratch space kept across days.
std::optional<DayWorth> worthOfDay(const DayRows::Row *from, const DayRows::Row *to, const std::vector<char> &counted, qint64 dailyCap,
                                   std::optional<qint64> combinedThrough, std::vector<Copy> &copies)
{
    const qint64 key = from->dayKey;
    qint64 best = 0, bestLive = 0;
    bool any = false;
    for (const DayRows::Row *r = from; r != to; ++r) {
        if (r->xp < 1)
            continue;
        any = true;
        best = std::max(best, r->xp);
        if (!r->backfilled)
            bestLive = std::max(bestLive, r->xp);
    }
    if (!any)
        return std::nullopt;
    if (combinedThrough && key <= *combinedThrough) {
        copies.clear();
        for (const DayRows::Row *r = from; r != to; ++r) {
            if (r->xp < 1 || !counted[size_t(r->device)])
                continue;
            auto same = std::find_if(copies.begin(), copies.end(),
                                     [r](const Copy &c) { return c.words == r->qualifiedWords && c.xp == r->xp; });
            if (same == copies.end())
                copies.push_back({r->qualifiedWords, r->xp, !r->backfilled});
            else
                same->live = same->live || !r->backfilled;
        }
        qint64 sumAll = 0, sumLive = 0;
        for (const Copy &c : copies) {
            sumAll += c.xp;
            if (c.live)
                sumLive += c.xp;
        }
        best = std::max(best, sumAll);
        bestLive = std::max(bestLive, sumLive);
    }
    return DayWorth{key, std::min(best, dailyCap), std::min(bestLive, dailyCap)};
}

} // namespace

int DayRows::deviceIndex(const QString &id)
{
    const qsizetype at = devices.indexOf(id);
    if (at >= 0)
        return int(at);
    devices.append(id);
    return int(devices.size() - 1);
}

std::vector<DayWorth> progressDayWorths(DayRows &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded)
{
    std::vector<char> counted;
    counted.reserve(size_t(days.devices.size()));
    for (const QString &id : std::as_const(days.devices))
        counted.push_back(id != QLatin1String("legacy") && !excluded.contains(id));
    // Rows of a day side by side, the days in order (rows read by day already are).
    std::vector<DayRows::Row> &rows = days.rows;
    const auto byKey = [](const DayRows::Row &a, const DayRows::Row &b) { return a.dayKey < b.dayKey; };
    if (!std::is_sorted(rows.begin(), rows.end(), byKey))
        std::stable_sort(rows.begin(), rows.end(), byKey);
    std::vector<DayWorth> out;
    // A day for about every device's row, as devices mostly have rows for the same days.
    out.reserve(rows.size() / std::max<size_t>(counted.size(), 1) + 1);
    std::vector<Copy> copies;
    copies.reserve(counted.size());
    const DayRows::Row *end = rows.data() + rows.size();
    for (const DayRows::Row *from = rows.data(); from != end;) {
        const DayRows::Row *to = from + 1;
        while (to != end && to->dayKey == from->dayKey)
            ++to;
        if (const std::optional<DayWorth> worth = worthOfDay(from, to, counted, dailyCap, combinedThrough, copies))
            out.push_back(*worth);
        from = to;
    }
    return out;
}

std::vector<DayWorth> progressDayWorths(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded)
{
    DayRows rows;
    rows.rows.reserve(size_t(days.size()));
    for (const DeviceDay &d : days) {
        if (d.xp >= 1)
            rows.rows.push_back({d.dayKey, d.xp, d.qualifiedWords, rows.deviceIndex(d.deviceId), d.backfilled});
    }
    return progressDayWorths(rows, dailyCap, combinedThrough, excluded);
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
