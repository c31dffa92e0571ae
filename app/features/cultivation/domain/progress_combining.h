#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// One device's experience of one day ("" is this device).
struct DeviceDay {
    QString deviceId;
    qint64 dayKey = 0;
    qint64 xp = 0;
    qint64 qualifiedWords = 0;
    bool backfilled = false;
};

// A day after combining the devices, capped; `liveXp` counts only what was earned live.
struct DayWorth {
    qint64 dayKey = 0;
    qint64 xp = 0;
    qint64 liveXp = 0;
    bool operator==(const DayWorth &) const = default;
};

// What each day is worth: the best device's experience, or, up to the combined-through day, the sum over the
// devices not excluded (equal entries once, "legacy" never) when that is larger; each day capped. Days in
// day order; only days with some experience.
std::vector<DayWorth> progressDayWorths(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded);
// The sums of `xp` and `liveXp` over those days.
std::pair<qint64, qint64> progressTotals(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                         const QSet<QString> &excluded);
// Ids without empties or repeats, sorted, joined by ",".
QString encodeExcludedDevices(const QStringList &ids);
