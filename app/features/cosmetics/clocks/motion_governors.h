#pragma once

#include "features/cosmetics/clocks/motion_rules.h"
#include "core/perf/frame_timings.h"
#include "core/perf/perf_rules.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class NameEffectClock;

// What both governors share: the probe of the machine, the jank window over the window's frame timings while
// they listen, and the version a remembered drop is tied to. Each governor steps its own ladder down.
class MotionGovernorBase : public QObject
{
    Q_OBJECT
public:
    // The machine's total memory as the governors see it: unreported here (tests give one).
    using RamSource = std::function<std::optional<qint64>()>;
    void setRamSource(RamSource source) { m_ramSource = std::move(source); }
    void setAppVersion(const QString &version) { m_version = version; }
    QString appVersion() const { return m_version; }
    bool probed() const { return m_probed; }
    bool listening() const { return m_listening; }
    std::optional<qint64> ramMb() const { return m_ramMb; }
    const JankWindow *window() const { return m_window ? &*m_window : nullptr; }

    // One rendered frame (the frame-timings feed calls it while listening; tests call it directly).
    void onFrame(const FrameTiming &frame);
    // Reads the machine and the stored drop once, then rebuilds.
    void probe();
    // Recomputes from the current inputs.
    virtual void rebuild() = 0;

protected:
    explicit MotionGovernorBase(QString prefKey, QObject *parent = nullptr);
    ~MotionGovernorBase() override;
    // Decodes and keeps the stored drop of the governor's key; throws for a member of the wrong type.
    virtual void readStoredDrop(const QJsonValue &value) = 0;
    virtual QString probeFailedLine() const = 0;
    virtual void drop() = 0;

    void startListening();
    void stopListening();
    void renewWindow();
    qint64 nowUs() const;
    QDateTime nowLocal() const;
    // Writes the drop in the background; a failed write is ignored.
    void storeDrop(const QString &json);
    void afterThisTurn(std::function<void()> step);

    std::optional<qint64> m_ramMb;
    bool m_batterySaver = false;
    QString m_version;

private:
    QString m_prefKey;
    RamSource m_ramSource;
    bool m_probed = false;
    bool m_listening = false;
    std::optional<JankWindow> m_window;
    QMetaObject::Connection m_frames;
};

// How richly name effects may animate on this machine (none: not at all). Starts from the ceiling that the
// settings and the machine allow and a drop remembered for a week, watches frame timings while the name-effect
// clock plays at full or lite, and steps down one level when too many frames are late. It also sizes the
// name-effect image cache by the ceiling.
class NameEffectGovernor : public MotionGovernorBase
{
    Q_OBJECT
public:
    explicit NameEffectGovernor(NameEffectClock &clock, QObject *parent = nullptr);
    ~NameEffectGovernor() override;

    std::optional<NameEffectLevel> level() const { return m_level; }
    NameEffectsMode mode() const { return m_mode; }
    // The reader's setting (the name-effects mode); "auto" until it is told.
    void setMode(NameEffectsMode mode);
    const std::optional<StoredNameEffectLevel> &storedDrop() const { return m_stored; }
    // The application came back to the foreground: the battery saver is read again.
    void onResume();
    void rebuild() override;

signals:
    void levelChanged();

protected:
    void readStoredDrop(const QJsonValue &value) override;
    QString probeFailedLine() const override { return QStringLiteral("[NameEffects] probe failed: "); }
    void drop() override;

private:
    void onPlaying();
    void setLevel(std::optional<NameEffectLevel> level);

    NameEffectClock &m_clock;
    NameEffectsMode m_mode = NameEffectsMode::automatic;
    std::optional<NameEffectLevel> m_level;
    std::optional<NameEffectLevel> m_dropped;
    std::optional<StoredNameEffectLevel> m_stored;
};

// The cosmetics clock's rate on the ladder 30, 20, 15, 0: the ceiling from the performance tier and the
// machine's memory, a drop remembered for a week, and one rung down when frames come late while cosmetics
// animate at the full name-effect level. The same ceiling sizes the sprite and avatar art caches.
class CosmeticsFrameRate : public MotionGovernorBase
{
    Q_OBJECT
public:
    CosmeticsFrameRate(NameEffectClock &cosmeticsClock, NameEffectGovernor &levels, QObject *parent = nullptr);
    ~CosmeticsFrameRate() override;

    int rate() const { return m_rate; }
    int ceiling() const { return m_ceiling; }
    const std::optional<StoredCosmeticsFps> &storedDrop() const { return m_stored; }
    void rebuild() override;

signals:
    void rateChanged();

protected:
    void readStoredDrop(const QJsonValue &value) override;
    QString probeFailedLine() const override { return QStringLiteral("[Cosmetics] frame-rate probe failed: "); }
    void drop() override;

private:
    void onPlaying();
    void setRate(int rate);

    NameEffectClock &m_clock;
    NameEffectGovernor &m_levels;
    int m_rate = 20;
    int m_ceiling = 20;
    std::optional<int> m_dropped;
    std::optional<StoredCosmeticsFps> m_stored;
};
