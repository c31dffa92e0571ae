#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

// Pure rules of the performance tier: the values, the decision, the jank window and the budgets.

enum class PerfTier { Full, Lite };
enum class EffectsMode { Auto, Reduced, Full };
enum class ThermalLevel { Nominal, Fair, Serious, Critical };

QString perfTierName(PerfTier tier);
QString effectsModeName(EffectsMode mode);
// The mode of that name, or Auto for anything else (absent included).
EffectsMode effectsModeFromName(const std::optional<QString> &name);
// An integer is clamped to 0..3 and taken in the order nominal, fair, serious, critical; anything else is
// nominal.
ThermalLevel thermalLevelFromRaw(const QVariant &raw);
inline bool isThermallyHot(ThermalLevel level)
{
    return level == ThermalLevel::Serious || level == ThermalLevel::Critical;
}

// The inputs of one decision.
struct PerfEnvironment {
    EffectsMode mode = EffectsMode::Auto;
    bool autoLiteEnabled = true;
    bool batterySaver = false;
    bool thermallyHot = false;
    std::optional<qint64> totalRamMb;
    qint64 liteRamThresholdMb = 3328;
};

// A remembered jank drop: when it happened and for which application version.
struct StoredPerfDrop {
    QDateTime at;
    QString v;

    // Nothing unless the value is an object whose "at" parses as a date-time; a missing "v" reads as "".
    static std::optional<StoredPerfDrop> fromJson(const QJsonValue &value);
    // {"at": ISO-8601 UTC text, "v": version}, compact.
    QString toJsonText() const;
};

inline constexpr qint64 kPerfDropDays = 7;
inline constexpr qint64 kDefaultLiteRamMb = 3328;

// The tier for one environment; the first matching rule wins.
PerfTier decidePerfTier(const PerfEnvironment &env, const QString &appVersion,
                        const std::optional<StoredPerfDrop> &drop, const QDateTime &now);

// "perf_lite_ram_ios_mb" as read: below 1 means the default.
qint64 effectiveLiteRamThreshold(qint64 configured);

// The byte limit of the decoded-image cache for a tier (50 MiB lite, 100 MiB full).
qint64 imageCacheBytes(PerfTier tier);

// 1.25 frame intervals in microseconds at the display's refresh rate; 60 Hz when the rate is unknown or not
// above 0.
qint64 jankFrameBudgetUs(std::optional<double> refreshRate);

// The application version a remembered drop is stamped with: the version, "+" and the build number. The
// package's version text carries both already ("1.2.15+212"); a text without a build number gives "1.2.15+".
QString versionWithBuild(const QString &packageVersion);

// The time one frame may take at the display's refresh rate, in microseconds: one frame interval (60 Hz when the
// rate is unknown or not above 0).
qint64 frameIntervalUs(std::optional<double> refreshRate);

// Sustained jank over a sliding window: after a settle time, the frames of the last `windowUs` must number at
// least `minFrames` and the janky share must be above `threshold`. One class serves every listener of frame
// times (the performance tier, the name-effect level, the cosmetics frame rate), each with its own numbers.
class JankWindow
{
public:
    JankWindow(qint64 windowUs, double threshold, int minFrames = 20, qint64 settleUs = 1'000'000);

    // Clears the samples and starts the settle time at `nowUs`.
    void restart(qint64 nowUs);
    // Adds one frame; true when the window reports sustained jank (it then restarts itself at `nowUs`). Nothing
    // counts before the first restart.
    bool add(qint64 nowUs, bool janky);
    qsizetype sampleCount() const { return m_samples.size() - m_head; }

    // The window the tier listens with: 3 s, above 30 %, at least 45 frames, 5 s settle.
    static JankWindow forPerfTier();

private:
    struct Sample {
        qint64 atUs;
        bool janky;
    };
    qint64 m_windowUs;
    double m_threshold;
    int m_minFrames;
    qint64 m_settleUs;
    qint64 m_settleUntilUs = 0;
    bool m_started = false;
    QList<Sample> m_samples;
    int m_jankyCount = 0;
    qsizetype m_head = 0;
};
