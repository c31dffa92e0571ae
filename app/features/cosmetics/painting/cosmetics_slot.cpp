/*
 * Connects one view to a shared clock and relays what that clock reports. Setters record what is
 * asked for and queue a sync on the event loop, which then acquires or releases the clock. While
 * held, the clock's ticks become timeChanged, and a changed full-slot answer becomes changed. The
 * readers fall back to -1 or 0 when nothing is held, so they can be called at any time.
 */
#include "cosmetics_slot.h"
#include "name_effect.h"

#include "features/cosmetics/caches/recency_image_cache.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"

#include <QTimer>

namespace {
QString poolOf(bool names)
{
    return names ? QStringLiteral("names") : QStringLiteral("cosmetics");
}
std::optional<int> slotsOf(bool names)
{
    // An empty count for names passes no limit from here, while cosmetics pass their own six.
    return names ? std::nullopt : std::optional<int>(CosmeticsSlot::kCosmeticsSlots);
}
} // namespace

CosmeticsSlot::CosmeticsSlot(QObject *parent) : QObject(parent)
{
    CosmeticsClocks &clocks = CosmeticsClocks::instance();
    connect(&clocks.nameEffectLevel(), &NameEffectGovernor::levelChanged, this, &CosmeticsSlot::levelsChanged);
    connect(&clocks.cosmeticsFrameRate(), &CosmeticsFrameRate::rateChanged, this, &CosmeticsSlot::levelsChanged);
}

CosmeticsSlot::~CosmeticsSlot()
{
    release();
}

NameEffectClock &CosmeticsSlot::clock() const
{
    CosmeticsClocks &clocks = CosmeticsClocks::instance();
    return m_names ? clocks.nameEffectClock() : clocks.cosmeticsClock();
}

void CosmeticsSlot::setNames(bool names)
{
    if (m_names == names)
        return;
    // Must run before m_names changes hands, so that the old clock is let go first; the queued
    // sync then takes the other clock if one is still wanted.
    release();
    m_names = names;
    emit changed();
    syncLater();
}

void CosmeticsSlot::setWanted(bool wanted)
{
    if (m_wanted == wanted)
        return;
    m_wanted = wanted;
    emit changed();
    syncLater();
}

void CosmeticsSlot::setTracksPaint(bool tracks)
{
    if (m_tracksPaint == tracks)
        return;
    m_tracksPaint = tracks;
    emit changed();
}

void CosmeticsSlot::markPainted()
{
    if (m_holding && m_held)
        m_held->markPainted(this);
}

void CosmeticsSlot::syncLater()
{
    if (m_syncQueued)
        return;
    // Several changes in one turn share a single sync, so wanted going true and back to false
    // never touches the clock. The timer has this object as its context, so it does not fire after
    // destruction.
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync, so a listener that changes the slot during its signals can queue
        // another round.
        m_syncQueued = false;
        sync();
    });
}

void CosmeticsSlot::sync()
{
    if (m_wanted && !m_holding) {
        NameEffectClock &c = clock();
        // The hold is recorded and the signals are connected before acquire, so a slot change
        // raised inside that call already passes the guard in onSlotChanges.
        m_held = &c;
        m_holding = true;
        connect(&c, &NameEffectClock::slotChangesChanged, this, &CosmeticsSlot::onSlotChanges);
        connect(&c, &NameEffectClock::ticked, this, &CosmeticsSlot::timeChanged);
        connect(&c, &NameEffectClock::playingChanged, this, &CosmeticsSlot::timeChanged);
        m_full = c.acquire(this, poolOf(m_names), slotsOf(m_names), m_tracksPaint);
        emit changed();
        emit timeChanged();
    } else if (!m_wanted && m_holding) {
        release();
        emit changed();
        emit timeChanged();
    }
}

void CosmeticsSlot::release()
{
    if (!m_holding || !m_held)
        return;
    // Disconnecting first keeps this object from reacting to signals its own release may raise.
    // m_full keeps its last answer until the next acquire.
    disconnect(m_held, nullptr, this, nullptr);
    m_held->release(this);
    m_held = nullptr;
    m_holding = false;
}

void CosmeticsSlot::onSlotChanges()
{
    if (!m_holding || !m_held)
        return;
    const bool full = m_held->isFull(this, poolOf(m_names), slotsOf(m_names));
    if (full != m_full) {
        m_full = full;
        emit changed();
    }
}

QString CosmeticsSlot::level() const
{
    return name_effects::levelName(CosmeticsClocks::instance().nameEffectLevel().level());
}

int CosmeticsSlot::frameRate() const
{
    return CosmeticsClocks::instance().cosmeticsFrameRate().rate();
}

int CosmeticsSlot::spriteSteps() const
{
    return FrameSpriteCache::stepsFor(frameRate());
}

double CosmeticsSlot::activeSeconds() const
{
    if (!m_holding || !m_held)
        return -1;
    // A held clock without active seconds also reads as -1, which CosmeticMotion::phase treats as
    // no phase.
    return m_held->activeSeconds().value_or(-1);
}

double CosmeticsSlot::activeLength() const
{
    return NameEffectClock::activeLength();
}

int CosmeticsSlot::cycleIndex() const
{
    return m_holding && m_held ? int(m_held->cycleIndex()) : 0;
}

double CosmeticsSlot::elapsedMs() const
{
    return m_holding && m_held ? double(m_held->elapsedMs()) : -1;
}
