#pragma once

#include "core/perf/perf_rules.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class PreferenceStore;
class QQuickWindow;

// The level of the machine's heat. Linux offers no such signal to the application, so the level stays nominal
// unless something sets it; listeners hear only real changes.
class ThermalMonitor : public QObject
{
    Q_OBJECT
public:
    static ThermalMonitor &instance();
    // Once per process. There is no native source here, which is silent.
    void start();
    ThermalLevel level() const { return m_level; }
    void setLevel(ThermalLevel level);

signals:
    void levelChanged(ThermalLevel level);

private:
    ThermalLevel m_level = ThermalLevel::Nominal;
    bool m_started = false;
};

// The process-wide performance tier (full or lite). In auto mode it is decided from remote configuration, the
// machine and, while full, a frame-time probe: sustained raster jank drops it to lite for seven days for the
// same application version. It sizes the decoded-image cache and publishes UiSwitches.liteTier.
class PerfTierNotifier : public QObject
{
    Q_OBJECT
public:
    static PerfTierNotifier &instance();
    PerfTierNotifier();
    ~PerfTierNotifier() override;

    // Read once at start-up, before the first screen: the effects mode and the last remembered tier.
    static void setInitialPerfPrefs(const PreferenceStore &store);
    // Forgets the start-up values (tests).
    static void resetPreloaded();

    PerfTier tier() const { return m_tier; }
    bool isLite() const { return m_tier == PerfTier::Lite; }
    EffectsMode effectsMode() const { return m_mode; }
    void setEffectsMode(EffectsMode mode);
    bool isListening() const { return m_window.has_value(); }
    bool probeFinished() const { return m_probeFinished; }

    // The version the drop is tied to ("<version>+<build>"); the probe uses it.
    void setAppVersion(const QString &version) { m_appVersion = version; }
    // Runs the one probe of the process (memory, battery saver, the stored drop) and decides.
    void runProbe();
    // Re-decides from the current inputs.
    void rebuild();
    // The application came back to the foreground: the battery saver is read again.
    void onResume();

    // One frame's raster start and end (microseconds on a monotonic clock); `refreshRate` of the display, if
    // known. Ignored unless the probe listens.
    void onFrameTiming(qint64 rasterStartUs, qint64 rasterEndUs, std::optional<double> refreshRate);
    // Feeds the frame timings of a window to the probe (the render work from synchronisation to the swap).
    void watchWindow(QQuickWindow *window);

signals:
    void tierChanged(PerfTier tier);

private:
    void startListening();
    void stopListening();
    void dropToLite();
    void applyImageCache();
    qint64 nowUs() const;

    PerfTier m_tier = PerfTier::Full;
    EffectsMode m_mode = EffectsMode::Auto;
    bool m_probeFinished = false;
    bool m_batterySaver = false;
    bool m_hot = false;
    std::optional<qint64> m_totalRamMb;
    std::optional<StoredPerfDrop> m_drop;
    QString m_appVersion;
    std::optional<JankWindow> m_window;
    QPointer<QQuickWindow> m_watched;
    QMetaObject::Connection m_thermalConnection;
    QMetaObject::Connection m_timingsConnection;
};
