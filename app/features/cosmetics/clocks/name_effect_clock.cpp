/*
 * Drives animation in cycles with an active part, which ticks, and a rest, which waits on one
 * timer for the next cycle. The clock runs only while it has holders and is neither paused nor
 * disposed; schedule makes that decision and is called again whenever one of these inputs changes.
 * Holders also queue for full slots in order of arrival, and tracked ones that stop painting give
 * up their place until they paint again. Holder pointers serve only as keys and are not
 * dereferenced.
 */
#include "features/cosmetics/clocks/name_effect_clock.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <algorithm>

namespace {
// One process-wide monotonic grid: every clock places its ticks on whole multiples of its period on it, so
// clocks at one rate tick together.
qint64 sharedGridUs()
{
    static QElapsedTimer grid = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return grid.nsecsElapsed() / 1000;
}
} // namespace

// The lower bounds of 1 keep the cycle and the rate from becoming zero divisors in phaseUs and
// armTick.
NameEffectClock::NameEffectClock(Options options, std::function<qint64()> timeUs, QObject *parent)
    : QObject(parent), m_cycleUs(std::max<qint64>(1, options.cycleMs) * 1000), m_fps(std::clamp(options.fps, 1, 60)),
      m_fullSlots(options.fullSlots), m_timeUs(std::move(timeUs))
{
    m_startUs = m_timeUs ? m_timeUs() : sharedGridUs();
    m_tickTimer.setSingleShot(true);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_restTimer.setSingleShot(true);
    m_restTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, &NameEffectClock::onTick);
    connect(&m_restTimer, &QTimer::timeout, this, &NameEffectClock::schedule);
}

NameEffectClock::~NameEffectClock()
{
    // Set before stop, so that playingChanged is not emitted from a clock being destroyed.
    m_disposed = true;
    stop();
}

qint64 NameEffectClock::elapsedUs() const
{
    return (m_timeUs ? m_timeUs() : sharedGridUs()) - m_startUs;
}

qint64 NameEffectClock::gridUs() const
{
    return m_timeUs ? m_timeUs() : sharedGridUs();
}

qint64 NameEffectClock::phaseUs() const
{
    const qint64 phase = elapsedUs() % m_cycleUs;
    // The remainder takes the sign of the elapsed time, which is negative if a supplied time
    // source steps back: -500,000 in a cycle of 6,500,000 becomes 6,000,000.
    return phase < 0 ? phase + m_cycleUs : phase;
}

// A repeated call keeps the holder's place in the queue and only updates its pool; passing false
// for tracksPaint does not end earlier tracking.
bool NameEffectClock::acquire(const void *holder, const QString &pool, std::optional<int> slotCount, bool tracksPaint)
{
    if (!m_holders.contains(holder)) {
        m_holders.append(holder);
        bumpSlots();
    }
    m_pools.insert(holder, pool);
    if (tracksPaint)
        m_tracked.insert(holder);
    schedule();
    return isFull(holder, pool, slotCount);
}

// Counts the holders of the same pool that came earlier and are not offscreen. With three slots
// and four holders, the fourth is not full until one ahead of it goes offscreen. An unknown holder
// gets false.
bool NameEffectClock::isFull(const void *holder, const QString &pool, std::optional<int> slotCount) const
{
    int before = 0;
    for (const void *other : m_holders) {
        if (other == holder)
            return before < slotCount.value_or(m_fullSlots);
        if (m_pools.value(other) == pool && !m_offscreen.contains(other))
            ++before;
    }
    return false;
}

void NameEffectClock::release(const void *holder)
{
    m_pools.remove(holder);
    m_tracked.remove(holder);
    m_lastPainted.remove(holder);
    m_offscreen.remove(holder);
    // An unknown holder ends here without a signal. Otherwise the slots are announced anew, since
    // later holders may move up.
    if (!m_holders.removeOne(holder))
        return;
    schedule();
    if (!m_disposed)
        bumpSlots();
}

void NameEffectClock::markPainted(const void *holder)
{
    m_lastPainted.insert(holder, m_ticks);
    // A holder that returns takes its place in the count again; the announcement is queued so that
    // listeners do not run inside the paint call.
    if (m_offscreen.remove(holder))
        bumpSlotsLater();
}

void NameEffectClock::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    // The phase comes from elapsed time, so a pause does not shift the cycle; playback resumes
    // where the cycle would be by then.
    schedule();
    if (!paused && !m_disposed) {
        // Views redraw the current moment at once.
        emit ticked();
        emit pulse();
    }
}

void NameEffectClock::setFps(int fps)
{
    const int clamped = std::clamp(fps, 1, 60);
    if (clamped == m_fps)
        return;
    m_fps = clamped;
    if (m_tickTimer.isActive()) {
        // The pending tick has to be stopped first, because armTick leaves an active timer alone.
        // A clock at rest picks up the new rate at its next tick.
        m_tickTimer.stop();
        schedule();
    }
}

std::optional<double> NameEffectClock::activeSeconds() const
{
    if (m_paused || m_holders.isEmpty())
        return std::nullopt;
    const qint64 phase = phaseUs();
    if (phase >= kActiveUs)
        return std::nullopt;
    return double(phase) / 1'000'000.0;
}

void NameEffectClock::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    stop();
}

void NameEffectClock::schedule()
{
    if (m_disposed)
        return;
    if (m_paused || m_holders.isEmpty()) {
        stop();
        return;
    }
    const qint64 phase = phaseUs();
    // Rounding the wait up matters: with 499,600 µs left the timer gets 500 ms, whereas 499 ms
    // would wake it while the old cycle is still resting.
    if (phase >= kActiveUs) {
        m_tickTimer.stop();
        setPlaying(false);
        m_restTimer.stop();
        // Wakes at the start of the next cycle (rounded up to the millisecond the timer counts in).
        m_restTimer.start(int((m_cycleUs - phase + 999) / 1000));
        return;
    }
    m_restTimer.stop();
    armTick();
    setPlaying(true);
}

void NameEffectClock::armTick()
{
    // Calls during the active part, such as a new acquire, must not put off a tick that is already
    // due.
    if (m_tickTimer.isActive())
        return;
    const qint64 period = 1'000'000 / m_fps;
    const qint64 g = gridUs();
    // The delay lies between 1 and a full period, never 0. At 30 fps the period is 33,333 µs, so a
    // grid time of 50,000 gives 16,666 µs, rounded up to 17 ms.
    const qint64 delay = period - (g % period);
    m_tickTimer.start(int((delay + 999) / 1000));
}

void NameEffectClock::onTick()
{
    if (m_disposed)
        return;
    ++m_ticks;
    if (!m_tracked.isEmpty())
        checkOffscreen();
    // The next timer is set before ticked and pulse go out, so a listener that pauses the clock or
    // releases the last holder also stops that timer.
    const bool endsActive = phaseUs() >= kActiveUs;
    if (endsActive)
        schedule();
    else if (!m_paused && !m_holders.isEmpty())
        armTick();
    emit ticked();
    // Pulse runs at half the tick rate, with an extra one at the end of the active part so its
    // listeners see the final state.
    if (endsActive || m_ticks % 2 == 0)
        emit pulse();
}

void NameEffectClock::checkOffscreen()
{
    bool changed = false;
    for (const void *holder : std::as_const(m_tracked)) {
        const qint64 last = m_lastPainted.value(holder, -1);
        // A holder last painted at tick 10 still counts at tick 12 and goes offscreen at 13. One
        // that has never painted reads as -1, so it goes offscreen at the first check from tick 2
        // on.
        if (last < m_ticks - 2) {
            if (!m_offscreen.contains(holder)) {
                m_offscreen.insert(holder);
                changed = true;
            }
        } else if (m_offscreen.remove(holder)) {
            changed = true;
        }
    }
    if (changed)
        bumpSlots();
}

void NameEffectClock::bumpSlotsLater()
{
    // Several holders that repaint in one turn share a single announcement. The flag is cleared
    // before bumpSlots, so a request made by a listener queues a new one.
    if (m_bumpPending)
        return;
    m_bumpPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_bumpPending = false;
        if (!m_disposed)
            bumpSlots();
    }, Qt::QueuedConnection);
}

void NameEffectClock::bumpSlots()
{
    ++m_slotChanges;
    emit slotChangesChanged();
}

void NameEffectClock::stop()
{
    m_tickTimer.stop();
    m_restTimer.stop();
    setPlaying(false);
}

void NameEffectClock::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    // The flag changes before the signal, so listeners read the new state; after disposal it still
    // changes, but silently.
    if (!m_disposed)
        emit playingChanged();
}
