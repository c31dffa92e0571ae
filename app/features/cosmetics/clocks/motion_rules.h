#pragma once

#include "features/cosmetics/clocks/name_effect_level.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

// The pure rules behind how richly decorations move: the name-effect level and the cosmetics frame rate, their
// ceilings, the drops remembered across runs and the cache budgets that follow them.

QString nameEffectLevelName(NameEffectLevel level);
std::optional<NameEffectLevel> nameEffectLevelFromName(const QString &name);
inline NameEffectLevel lowerLevel(NameEffectLevel a, NameEffectLevel b)
{
    return int(a) <= int(b) ? a : b;
}

// The reader's name-effects setting.
enum class NameEffectsMode { automatic, still, off };

// A stored value of the wrong shape inside an object (a member present with a non-text value).
class StoredDropError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr qint64 kDropHoldSeconds = 7 * 24 * 3600;

// A level drop remembered across runs: {"level": name, "at": ISO-8601 UTC, "v": version}.
struct StoredNameEffectLevel {
    NameEffectLevel level = NameEffectLevel::full;
    QDateTime at;
    QString v;

    // None unless an object whose "level" names a level and whose "at" parses; a member present with a
    // non-text value throws StoredDropError.
    static std::optional<StoredNameEffectLevel> fromJson(const QJsonValue &value);
    QString toJsonText() const;
};

// The inputs of the name-effect ceiling.
struct NameEffectEnvironment {
    bool enabled = true;
    bool motion = true;
    NameEffectsMode mode = NameEffectsMode::automatic;
    bool eInk = false;
    bool batterySaver = false;
    std::optional<qint64> ramMb;
};

std::optional<NameEffectLevel> deviceCeiling(const NameEffectEnvironment &env);
// A drop holds for seven days within one version; afterwards, or after an update, one step above it.
std::optional<NameEffectLevel> startLevel(const NameEffectEnvironment &env, const QString &version,
                                          const QDateTime &now, const std::optional<StoredNameEffectLevel> &stored);
// The name-effect image cache budget for a ceiling: 6 MiB at full, 4.5 at lite, 3 at still or none.
qint64 nameEffectImageBudget(std::optional<NameEffectLevel> ceiling);

// A rate drop of the cosmetics clock remembered across runs: {"fps": integer, "at": ISO-8601 UTC, "v": version}.
struct StoredCosmeticsFps {
    int fps = 0;
    QDateTime at;
    QString v;

    // None unless an object whose "fps" is an integer and whose "at" parses; a non-text "at" or "v" throws
    // StoredDropError.
    static std::optional<StoredCosmeticsFps> fromJson(const QJsonValue &value);
    QString toJsonText() const;
};

// The ladder 30, 20, 15 (0 stands still).
int cosmeticsFpsHigher(int rate);
int cosmeticsFpsLower(int rate);
int cosmeticsStartFps(int ceiling, const QString &version, const QDateTime &now,
                      const std::optional<StoredCosmeticsFps> &stored);
// 15 on the lite performance tier; otherwise 30 from 5,632 MiB, 20 from 3,584, 15 below, 20 when unknown.
int cosmeticsFpsCeiling(bool liteTier, std::optional<qint64> ramMb);
// The sprite cache budget (20, 15, 10 MiB) and the avatar art budget (24, 18, 12 MiB) at a ceiling.
qint64 frameSpriteBudget(int ceiling);
qint64 avatarArtBudget(int ceiling);

// The jank window of both governors from the remote keys "community_name_effects_jank_window_ms" and
// "community_name_effects_jank_pct": 2,000 ms and 20 % when 0 or less.
qint64 jankWindowUsFrom(qint64 windowMs);
double jankThresholdFrom(qint64 pct);

// The platform's name in the drop analytics.
inline const QString kAnalyticsOs = QStringLiteral("windows");
