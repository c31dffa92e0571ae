/*
 * Holds the current tier and decides it in one place, rebuild(), which runs again when the mode,
 * the heat, the remote configuration, the battery saver or the remembered drop changes. Two
 * file-level values loaded at start-up stand in until runProbe() has finished. Frames travel from
 * watchWindow() through onFrameTiming() into a jank window that exists only while auto mode may
 * still drop the tier; sustained jank ends in dropToLite(), which records the drop and rebuilds.
 */
#include "core/perf/perf_tier.h"

#include "core/perf/frame_timings.h"

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "shared/components/ui_switches.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmapCache>
#include <QQuickWindow>
#include <memory>

namespace {
const QString kEffectsModeKey = QStringLiteral("effects_mode");
const QString kTierLastKey = QStringLiteral("perf_tier_last");
const QString kDropKey = QStringLiteral("perf_tier_drop");

EffectsMode g_modePreloaded = EffectsMode::Auto;
PerfTier g_tierPreloaded = PerfTier::Full;

// This platform exposes neither a battery-saver state nor the machine's memory to the tier.
bool readBatterySaver()
{
    return false;
}
} // namespace

ThermalMonitor &ThermalMonitor::instance()
{
    return AppScope::instance().get<ThermalMonitor>();
}

void ThermalMonitor::start()
{
    m_started = true;
}

void ThermalMonitor::setLevel(ThermalLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged(level);
}

PerfTierNotifier &PerfTierNotifier::instance()
{
    return AppScope::instance().get<PerfTierNotifier>();
}

// The preloaded mode is copied once, here, so setInitialPerfPrefs() has to run before the notifier
// is constructed.
PerfTierNotifier::PerfTierNotifier() : m_mode(g_modePreloaded)
{
    m_appVersion = versionWithBuild(QCoreApplication::applicationVersion());
    ThermalMonitor &thermal = ThermalMonitor::instance();
    m_hot = isThermallyHot(thermal.level());
    m_thermalConnection = connect(&thermal, &ThermalMonitor::levelChanged, this, [this](ThermalLevel level) {
        // Only crossing the hot boundary matters: nominal to fair changes nothing, fair to serious
        // rebuilds. rebuild() updates m_hot itself.
        if (isThermallyHot(level) != m_hot)
            rebuild();
    });
    connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, [this] { rebuild(); });
    rebuild();
}

PerfTierNotifier::~PerfTierNotifier()
{
    stopListening();
}

void PerfTierNotifier::setInitialPerfPrefs(const PreferenceStore &store)
{
    g_modePreloaded = effectsModeFromName(store.getString(kEffectsModeKey));
    // A missing or unknown text counts as full.
    g_tierPreloaded = store.getString(kTierLastKey) == QStringLiteral("lite") ? PerfTier::Lite : PerfTier::Full;
}

void PerfTierNotifier::resetPreloaded()
{
    g_modePreloaded = EffectsMode::Auto;
    g_tierPreloaded = PerfTier::Full;
}

void PerfTierNotifier::setEffectsMode(EffectsMode mode)
{
    m_mode = mode;
    // Keeps the preloaded value in step, so a notifier constructed later in this process starts
    // with the same mode.
    g_modePreloaded = mode;
    AppScope::instance().prefs().setString(kEffectsModeKey, effectsModeName(mode));
    rebuild();
}

void PerfTierNotifier::runProbe()
{
    if (m_probeFinished)
        return;
    ThermalMonitor::instance().start();
    try {
        m_totalRamMb.reset();
        m_batterySaver = readBatterySaver();
        if (const std::optional<QString> stored = AppScope::instance().prefs().getString(kDropKey)) {
            const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
            // Text that is not a JSON object is passed on as null, which reads as no drop.
            m_drop = StoredPerfDrop::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("PerfTier"), QStringLiteral("probe failed: %1").arg(QString::fromUtf8(e.what())));
        m_drop.reset();
    }
    // Set after a failure too, and before the rebuild, which would otherwise stay with the
    // preloaded tier.
    m_probeFinished = true;
    rebuild();
}

void PerfTierNotifier::rebuild()
{
    const RemoteConfigManager &config = RemoteConfigManager::instance();
    m_hot = isThermallyHot(ThermalMonitor::instance().level());
    const bool autoLite = config.getBool(QStringLiteral("perf_auto_lite_enabled"));
    PerfTier tier;
    // A mode chosen by the user needs no probe. In auto mode before the probe, the remembered tier
    // applies: last "lite" gives lite, unless remote configuration has switched auto-lite off.
    if (m_mode != EffectsMode::Auto || m_probeFinished) {
        PerfEnvironment env;
        env.mode = m_mode;
        env.autoLiteEnabled = autoLite;
        env.batterySaver = m_batterySaver;
        env.thermallyHot = m_hot;
        env.totalRamMb = m_totalRamMb;
        env.liteRamThresholdMb = effectiveLiteRamThreshold(config.getInt(QStringLiteral("perf_lite_ram_ios_mb")));
        tier = decidePerfTier(env, m_appVersion, m_drop, AppScope::instance().clock().nowUtc());
    } else {
        tier = autoLite ? g_tierPreloaded : PerfTier::Full;
    }
    const bool changed = tier != m_tier;
    m_tier = tier;
    applyImageCache();
    // A tier decided while the machine is hot is not remembered, so passing heat cannot become the
    // next run's starting tier.
    if (m_probeFinished && m_mode == EffectsMode::Auto && !m_hot) {
        try {
            AppScope::instance().prefs().setString(kTierLastKey, perfTierName(tier));
        } catch (...) {
            // Remembering is best effort.
        }
    }
    // Frames are watched only while jank could still change the result. Repeated rebuilds keep a
    // running window, with its samples and settle time.
    if (m_probeFinished && m_mode == EffectsMode::Auto && autoLite && tier == PerfTier::Full)
        startListening();
    else
        stopListening();
    // The cache limit and the switch are both updated before the signal, so its listeners find
    // them already matching the new tier.
    UiSwitches::instance().setLiteTier(tier == PerfTier::Lite);
    if (changed)
        emit tierChanged(tier);
}

void PerfTierNotifier::onResume()
{
    const bool saver = readBatterySaver();
    if (saver != m_batterySaver) {
        m_batterySaver = saver;
        rebuild();
    }
}

qint64 PerfTierNotifier::nowUs() const
{
    // The window is restarted and fed from this one clock; the frame's own timestamps serve only
    // for their difference, so their origin does not matter.
    return AppScope::instance().clock().monotonicMs() * 1000;
}

void PerfTierNotifier::startListening()
{
    if (m_window)
        return;
    m_window = JankWindow::forPerfTier();
    m_window->restart(nowUs());
}

void PerfTierNotifier::stopListening()
{
    m_window.reset();
}

void PerfTierNotifier::onFrameTiming(qint64 rasterStartUs, qint64 rasterEndUs, std::optional<double> refreshRate)
{
    if (!m_window)
        return;
    // At 60 Hz the budget is about 20.8 ms, so a 22 ms frame is janky and a 20 ms one is not.
    const bool janky = rasterEndUs - rasterStartUs > jankFrameBudgetUs(refreshRate);
    if (m_window->add(nowUs(), janky))
        dropToLite();
}

void PerfTierNotifier::dropToLite()
{
    stopListening();
    m_drop = StoredPerfDrop{AppScope::instance().clock().nowUtc(), m_appVersion};
    logLine(QStringLiteral("PerfTier"), QStringLiteral("sustained raster jank — effects reduced"));
    AnalyticsService::instance().logEvent(QStringLiteral("perf_tier_drop"));
    try {
        AppScope::instance().prefs().setString(kDropKey, m_drop->toJsonText());
    } catch (...) {
        // The drop still holds for this run.
    }
    // The tier is not set directly: the decision reads m_drop, so the drop must be in place by
    // now.
    rebuild();
}

void PerfTierNotifier::applyImageCache()
{
    // Qt takes this limit in kilobytes: 50 MiB becomes 51200.
    QPixmapCache::setCacheLimit(int(imageCacheBytes(m_tier) / 1024));
}

void PerfTierNotifier::watchWindow(QQuickWindow *window)
{
    if (!window || m_watched == window)
        return;
    m_watched = window;
    // The render work of a frame runs from synchronisation to the swap.
    FrameTimings &timings = FrameTimings::instance();
    timings.watchWindow(window);
    // Without this, changing windows would leave two connections and count each frame twice.
    disconnect(m_timingsConnection);
    m_timingsConnection = connect(&timings, &FrameTimings::frameRendered, this, [this](const FrameTiming &frame) {
        onFrameTiming(frame.syncStartUs, frame.rasterEndUs, FrameTimings::instance().refreshRate());
    });
}
