#pragma once

#include "features/cultivation/domain/cultivation_config.h"
#include "features/cultivation/domain/progress_combining.h"

#include <optional>

// The two vocabularies of the progress views.
enum class ProgressStyle { journey, cultivation };
ProgressStyle parseProgressStyle(const QString &text);
QString progressStyleName(ProgressStyle style);

// The state row as the views read it (the defaults when there is none).
struct CultivationStateRow {
    bool enabled = true;
    ProgressStyle style = ProgressStyle::journey;
    int celebratedOrdinal = 0;
    bool revealed = false;
    std::optional<int> equippedTitle;
    std::optional<int> equippedFrame;
    bool hideInCommunity = false;
    bool showGainInReader = true;
    std::optional<qint64> combinedThrough;
    QString excludedDevices;
};

// Everything a progress display shows, derived from the configuration, the devices' days and the state row.
struct ProgressView {
    CultivationConfig config;
    Standing standing;
    qint64 todayXp = 0;
    int streakDays = 0;
    int multiplierPct = 100;
    ProgressStyle style = ProgressStyle::journey;
    bool enabled = true;
    bool revealed = false;
    int celebratedOrdinal = 0;
    std::optional<int> equippedTitle;
    std::optional<int> equippedFrame;
    bool hideInCommunity = false;
    bool showGainInReader = true;
    int activeDays = 0;

    // A new rank reached and not yet celebrated (levels inside a rank never count).
    bool rankUpPending() const
    {
        return enabled && revealed && standing.rank > 1 && celebratedOrdinal < standing.rank * 9 - 8;
    }
};

// `todayMultiplierPct` is this device's stored multiplier for today, when its row exists.
ProgressView buildProgressView(const CultivationConfig &config, const QList<DeviceDay> &days,
                               const std::optional<CultivationStateRow> &state, qint64 today,
                               std::optional<int> todayMultiplierPct);
