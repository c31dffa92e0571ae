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

// The same rows in the form combining works on: each row names its device by its place in `devices`, so a read of
// thousands of rows makes the few ids into strings once each.
struct DayRows {
    struct Row {
        qint64 dayKey = 0;
        qint64 xp = 0;
        qint64 qualifiedWords = 0;
        int device = 0;
        bool backfilled = false;
    };
    QStringList devices;
    std::vector<Row> rows;

    // The place of `id` in `devices`, added when missing.
    int deviceIndex(const QString &id);
};

// What each day is worth: the best device's experience, or, up to the combined-through day, the sum over the
// devices not excluded (equal entries once, "legacy" never) when that is larger; each day capped. Days in
// day order; only days with some experience.
std::vector<DayWorth> progressDayWorths(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded);
// The same over compact rows, which it puts in day order.
std::vector<DayWorth> progressDayWorths(DayRows &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                        const QSet<QString> &excluded);
// The sums of `xp` and `liveXp` over those days.
std::pair<qint64, qint64> progressTotals(const QList<DeviceDay> &days, qint64 dailyCap, std::optional<qint64> combinedThrough,
                                         const QSet<QString> &excluded);
// Ids without empties or repeats, sorted, joined by ",".
QString encodeExcludedDevices(const QStringList &ids);
