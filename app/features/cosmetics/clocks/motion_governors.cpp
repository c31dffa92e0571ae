/*
 * Decides how richly name effects animate and how fast the cosmetics clock ticks, and lowers each
 * when frames come late. Both governors run the same loop: rebuild derives a start value from
 * configuration, machine and stored drop, onPlaying turns frame listening on or off, onFrame feeds
 * the jank window, and drop steps down when the window reports too many late frames. A drop is
 * kept twice: m_dropped caps the current run, while m_stored goes to the preferences for later
 * runs. The name-effect level also gates the frame-rate governor, which listens only while that
 * level is full.
 */
#include "features/cosmetics/clocks/motion_governors.h"

#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/caches/recency_image_cache.h"
#include "features/cosmetics/clocks/name_effect_clock.h"
#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/perf/perf_tier.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {
const QString kWindowKey = QStringLiteral("community_name_effects_jank_window_ms");
const QString kPctKey = QStringLiteral("community_name_effects_jank_pct");

// This platform reports no battery saver to the application.
bool readBatterySaver()
{
    return false;
}
} // namespace

// ---- shared ----

MotionGovernorBase::MotionGovernorBase(QString prefKey, QObject *parent)
    : QObject(parent), m_prefKey(std::move(prefKey)), m_ramSource([] { return std::optional<qint64>(); })
{
    // The decorations take the machine's memory as unreported on this platform, so no amount of memory lowers
    // their richness (the ceiling is full); late frames alone step it down.
    m_version = versionWithBuild(QCoreApplication::applicationVersion());
    connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, [this] { rebuild(); });
    // The probe runs once, after the first build, without holding it up.
    QTimer::singleShot(0, this, [this] { probe(); });
}

MotionGovernorBase::~MotionGovernorBase()
{
    disconnect(m_frames);
}

// Takes the memory and saver readings before it decodes the stored drop, so a malformed preference
// costs only the drop. The rebuild stands after the catch and therefore runs on either outcome.
void MotionGovernorBase::probe()
{
    if (m_probed)
        return;
    // Set before the work starts, so a probe that fails is not tried again.
    m_probed = true;
    try {
        m_ramMb = m_ramSource ? m_ramSource() : std::nullopt;
        m_batterySaver = readBatterySaver();
        if (const std::optional<QString> stored = AppScope::instance().prefs().getString(m_prefKey)) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                throw std::runtime_error(error.errorString().toStdString());
            // A document that is not an object, such as an array, is passed on as null just like
            // an absent key, and null decodes to no drop.
            readStoredDrop(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
        } else {
            readStoredDrop(QJsonValue());
        }
    } catch (const std::exception &e) {
        logRaw(probeFailedLine() + QString::fromUtf8(e.what()));
    }
    rebuild();
}

// Replaces the window instead of adjusting it, so each rebuild picks up the current remote limits
// and discards the frames counted so far.
void MotionGovernorBase::renewWindow()
{
    const RemoteConfigManager &config = RemoteConfigManager::instance();
    m_window.emplace(jankWindowUsFrom(config.getInt(kWindowKey)), jankThresholdFrom(config.getInt(kPctKey)));
}

void MotionGovernorBase::startListening()
{
    if (m_listening)
        return;
    m_listening = true;
    if (!m_window)
        renewWindow();
    // The window outlives stopListening, so it gets a new start time before frames feed it again.
    m_window->restart(nowUs());
    m_frames = connect(&FrameTimings::instance(), &FrameTimings::frameRendered, this, &MotionGovernorBase::onFrame);
}

void MotionGovernorBase::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    disconnect(m_frames);
}

// The guard matters because this method is public and can be called while nothing listens. A true
// result from add leads straight to the governor's own drop, which stops the listening.
void MotionGovernorBase::onFrame(const FrameTiming &frame)
{
    if (!m_listening || !m_window)
        return;
    const bool janky = isJankyFrame(frame, frameIntervalUs(FrameTimings::instance().refreshRate()));
    if (m_window->add(nowUs(), janky))
        drop();
}

// Monotonic time keeps a change of the system clock out of the jank window. The resolution stays
// one millisecond: 1,234 ms becomes 1,234,000 µs.
qint64 MotionGovernorBase::nowUs() const
{
    return AppScope::instance().clock().monotonicMs() * 1000;
}

// Wall-clock time, because a stored drop is dated and compared with the date of a later run.
QDateTime MotionGovernorBase::nowLocal() const
{
    return AppScope::instance().clock().now();
}

void MotionGovernorBase::storeDrop(const QString &json)
{
    // The write waits for the event loop, so it does not lengthen the frame handling that caused
    // the drop. With this as context, it is cancelled if the governor is destroyed first.
    QTimer::singleShot(0, this, [key = m_prefKey, json] {
        try {
            AppScope::instance().prefs().setString(key, json);
        } catch (...) {
            // The drop still holds for this run.
        }
    });
}

void MotionGovernorBase::afterThisTurn(std::function<void()> step)
{
    QTimer::singleShot(0, this, std::move(step));
}

// ---- name effects ----

NameEffectGovernor::NameEffectGovernor(NameEffectClock &clock, QObject *parent)
    : MotionGovernorBase(QStringLiteral("name_effects_level_drop"), parent), m_clock(clock)
{
    connect(&m_clock, &NameEffectClock::playingChanged, this, &NameEffectGovernor::onPlaying);
    connect(&AppEinkModeNotifier::instance(), &AppEinkModeNotifier::enabledChanged, this, [this] { rebuild(); });
    // Called here and not in the base constructor, where the virtual rebuild could not yet reach
    // this class.
    rebuild();
}

NameEffectGovernor::~NameEffectGovernor()
{
    // Frames are cut off while this class still exists, because onFrame can end in its virtual
    // drop.
    stopListening();
}

void NameEffectGovernor::setMode(NameEffectsMode mode)
{
    // An unchanged mode must not reach rebuild, which would throw away the running jank window.
    if (mode == m_mode)
        return;
    m_mode = mode;
    rebuild();
}

void NameEffectGovernor::readStoredDrop(const QJsonValue &value)
{
    if (value.isUndefined()) {
        m_stored.reset();
        return;
    }
    m_stored = StoredNameEffectLevel::fromJson(value);
}

void NameEffectGovernor::onResume()
{
    const bool saver = readBatterySaver();
    // Rebuilds only on a change, so an ordinary return to the foreground keeps the window and the
    // listening state.
    if (saver != m_batterySaver) {
        m_batterySaver = saver;
        rebuild();
    }
}

// Computes the level anew from all inputs; it can go up as well as down, but not above a drop made
// in this run. Listening stops first and is reconsidered once the event loop is reached, when the
// new level is in place.
void NameEffectGovernor::rebuild()
{
    stopListening();
    renewWindow();
    const RemoteConfigManager &config = RemoteConfigManager::instance();
    NameEffectEnvironment env;
    env.enabled = config.getBool(QStringLiteral("community_name_effects_enabled"));
    env.motion = config.getBool(QStringLiteral("community_name_effects_motion"));
    env.mode = m_mode;
    env.eInk = AppEinkModeNotifier::instance().enabled();
    env.batterySaver = m_batterySaver;
    env.ramMb = m_ramMb;
    // The budget follows the ceiling and not the current level, so a drop caused by late frames
    // does not shrink the cache.
    NameEffectImageCache::instance().setBudgetBytes(nameEffectImageBudget(deviceCeiling(env)));
    std::optional<NameEffectLevel> result = startLevel(env, m_version, nowLocal(), m_stored);
    // With a ceiling of full and a drop to lite in this run, the result stays lite even when the
    // stored drop no longer holds.
    if (result && m_dropped)
        result = lowerLevel(*result, *m_dropped);
    QPointer<NameEffectGovernor> self(this);
    afterThisTurn([self] {
        if (self)
            self->onPlaying();
    });
    setLevel(result);
}

// Listens only where a lower step exists: still is the bottom, and an empty level compares unequal
// to both names.
void NameEffectGovernor::onPlaying()
{
    if (m_clock.playing() && (m_level == NameEffectLevel::full || m_level == NameEffectLevel::lite))
        startListening();
    else
        stopListening();
}

void NameEffectGovernor::drop()
{
    if (!m_level || *m_level == NameEffectLevel::still)
        return;
    const NameEffectLevel from = *m_level;
    const NameEffectLevel to = from == NameEffectLevel::full ? NameEffectLevel::lite : NameEffectLevel::still;
    // Both records are updated before setLevel emits, so a rebuild set off by a listener already
    // sees the drop. Leaving full also makes the frame-rate governor stop listening, through its
    // connection to levelChanged.
    m_dropped = to;
    stopListening();
    m_stored = StoredNameEffectLevel{to, nowLocal(), m_version};
    storeDrop(m_stored->toJsonText());
    AnalyticsService::instance().logEvent(QStringLiteral("name_effect_level_drop"),
                                          {{QStringLiteral("from"), nameEffectLevelName(from)},
                                           {QStringLiteral("to"), nameEffectLevelName(to)},
                                           {QStringLiteral("os"), kAnalyticsOs},
                                           {QStringLiteral("ram_mb"), m_ramMb.value_or(-1)}});
    logRaw(QStringLiteral("[NameEffects] stutter — level ") + nameEffectLevelName(from) + QStringLiteral(" → ")
           + nameEffectLevelName(to));
    setLevel(to);
}

// Two empty levels compare equal, so going from none to none emits nothing.
void NameEffectGovernor::setLevel(std::optional<NameEffectLevel> level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

// ---- cosmetics frame rate ----

CosmeticsFrameRate::CosmeticsFrameRate(NameEffectClock &cosmeticsClock, NameEffectGovernor &levels, QObject *parent)
    : MotionGovernorBase(QStringLiteral("cosmetics_fps_drop"), parent), m_clock(cosmeticsClock), m_levels(levels)
{
    connect(&m_clock, &NameEffectClock::playingChanged, this, &CosmeticsFrameRate::onPlaying);
    connect(&m_levels, &NameEffectGovernor::levelChanged, this, &CosmeticsFrameRate::onPlaying);
    connect(&PerfTierNotifier::instance(), &PerfTierNotifier::tierChanged, this, [this] { rebuild(); });
    rebuild();
}

CosmeticsFrameRate::~CosmeticsFrameRate()
{
    stopListening();
}

void CosmeticsFrameRate::readStoredDrop(const QJsonValue &value)
{
    if (value.isUndefined()) {
        m_stored.reset();
        return;
    }
    m_stored = StoredCosmeticsFps::fromJson(value);
}

// Reads the performance tier and the memory again, then caps the start rate by the drop of this
// run: a ceiling of 20 with an earlier drop to 15 gives 15. The two cache budgets follow the
// ceiling alone.
void CosmeticsFrameRate::rebuild()
{
    stopListening();
    renewWindow();
    m_ceiling = cosmeticsFpsCeiling(PerfTierNotifier::instance().isLite(), m_ramMb);
    FrameSpriteCache::instance().setBudgetBytes(frameSpriteBudget(m_ceiling));
    AvatarArtCache::instance().setBudgetBytes(avatarArtBudget(m_ceiling));
    int rate = cosmeticsStartFps(m_ceiling, m_version, nowLocal(), m_stored);
    if (m_dropped && *m_dropped < rate)
        rate = *m_dropped;
    // A rate of 0 is not passed on, because setFps would clamp it to 1; the clock keeps its former
    // tick rate and m_rate carries the standstill.
    if (rate > 0)
        m_clock.setFps(rate);
    QPointer<CosmeticsFrameRate> self(this);
    afterThisTurn([self] {
        if (self)
            self->onPlaying();
    });
    setRate(rate);
}

void CosmeticsFrameRate::onPlaying()
{
    // Below the full level, late frames are left to the name-effect governor, and at rate 0 there
    // is no rung left to step down to.
    if (m_clock.playing() && m_levels.level() == NameEffectLevel::full && m_rate > 0)
        startListening();
    else
        stopListening();
}

void CosmeticsFrameRate::drop()
{
    const int from = m_rate;
    if (from <= 0)
        return;
    // Repeated drops walk from 30 to 20, 15 and then 0.
    const int to = cosmeticsFpsLower(from);
    m_dropped = to;
    stopListening();
    m_stored = StoredCosmeticsFps{to, nowLocal(), m_version};
    storeDrop(m_stored->toJsonText());
    AnalyticsService::instance().logEvent(QStringLiteral("cosmetics_fps_drop"),
                                          {{QStringLiteral("from"), from},
                                           {QStringLiteral("to"), to},
                                           {QStringLiteral("os"), kAnalyticsOs},
                                           {QStringLiteral("ram_mb"), m_ramMb.value_or(-1)}});
    logRaw(QStringLiteral("[Cosmetics] stutter — ") + QString::number(from) + QStringLiteral(" fps → ")
           + QString::number(to));
    setRate(to);
    // The clock may go on playing without a new playingChanged, so listening is requested again
    // here, with a restarted window for the next rung. At 0 onPlaying declines.
    QPointer<CosmeticsFrameRate> self(this);
    afterThisTurn([self] {
        if (self)
            self->onPlaying();
    });
}

void CosmeticsFrameRate::setRate(int rate)
{
    // Compares with the clock too, so a clock whose rate differs is brought back in line even when
    // m_rate is unchanged. In that case rateChanged is not emitted.
    if (rate == m_rate && rate == m_clock.fps())
        return;
    const bool changed = rate != m_rate;
    m_rate = rate;
    if (rate > 0)
        m_clock.setFps(rate);
    if (changed)
        emit rateChanged();
}
