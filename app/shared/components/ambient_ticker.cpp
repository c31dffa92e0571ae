/*
 * Steps the decorations' clocks from one shared timer. A clock listens while it is set running and
 * its MotionGate lets it move; a step then sets its seconds to the held value plus the time
 * elapsed since, so late or skipped beats lose no time. m_listening tells whether the clock is
 * counted among the ticker's listeners, which keeps listen() and release() in pairs.
 */
#include "shared/components/ambient_ticker.h"

#include "shared/components/motion_clock.h"

#include <algorithm>

AmbientTicker &AmbientTicker::instance()
{
    static AmbientTicker ticker;
    return ticker;
}

AmbientTicker::AmbientTicker()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AmbientTicker::beat);
}

void AmbientTicker::listen()
{
    if (m_listeners++ == 0)
        m_timer.start();
}

void AmbientTicker::release()
{
    if (m_listeners > 0 && --m_listeners == 0)
        m_timer.stop();
}

AmbientTime::AmbientTime(QObject *parent) : QObject(parent), m_gate(new MotionGate(this))
{
    connect(&AmbientTicker::instance(), &AmbientTicker::beat, this, &AmbientTime::onBeat);
    connect(m_gate, &MotionGate::runningChanged, this, &AmbientTime::apply);
    connect(m_gate, &MotionGate::answeringChanged, this, &AmbientTime::answeringChanged);
}

AmbientTime::~AmbientTime()
{
    if (m_listening)
        AmbientTicker::instance().release();
}

void AmbientTime::setRunning(bool on)
{
    if (m_running == on)
        return;
    m_running = on;
    emit runningChanged();
    apply();
}

void AmbientTime::setSeconds(double s)
{
    // The base is reset even when s equals the value on show, as time may have passed since the
    // last step; the clock then goes on from s.
    m_heldSeconds = s;
    m_elapsed.restart();
    if (m_seconds == s)
        return;
    m_seconds = s;
    emit secondsChanged();
}

void AmbientTime::setBeatsPerStep(int beats)
{
    beats = std::max(1, beats);
    if (m_beatsPerStep == beats)
        return;
    m_beatsPerStep = beats;
    emit beatsPerStepChanged();
}

bool AmbientTime::answering() const
{
    return m_gate->answering();
}

void AmbientTime::setAnswering(bool on)
{
    m_gate->setAnswering(on);
}

void AmbientTime::apply()
{
    const bool on = m_running && m_gate->running();
    if (on == m_listening)
        return;
    m_listening = on;
    if (on) {
        // Starting again from the last value shown leaves the pause out of the count.
        m_heldSeconds = m_seconds;
        m_elapsed.restart();
        AmbientTicker::instance().listen();
    } else {
        AmbientTicker::instance().release();
    }
}

void AmbientTime::onBeat()
{
    // With m_beatsPerStep at 2, one beat raises m_beats to 1 and returns, and the next one steps.
    if (!m_listening || ++m_beats < m_beatsPerStep)
        return;
    m_beats = 0;
    const double s = m_heldSeconds + m_elapsed.nsecsElapsed() / 1e9;
    // Out of its view the time goes on without a frame: the next beat in view takes it up.
    if (!MotionClock::onScreen(m_gate->item()))
        return;
    m_seconds = s;
    emit secondsChanged();
}
