/*
 * Owns the audio player of one bed and moves its gain in timed steps, beside the gate that
 * collects reasons for silence. The ticker ties ramps together: each ramp waits on its own, and
 * destroying it hands control to whatever came next. Loading and disposing therefore end the
 * running ramp before they touch the player.
 */
#include "features/ambience/player/ambience_bed.h"

#include "core/platform/clock.h"
#include "core/state/owner_guard.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

double ambienceGain(bool duckUnderSpeech, bool speechPlaying, double volume)
{
    const double factor = duckUnderSpeech && speechPlaying ? 0.6 : 1.0;
    return std::clamp(volume * factor, 0.0, 1.0);
}

bool SystemPauseGate::add(const QString &reason)
{
    // A reason counts once however often it is added, so a single remove lifts it.
    if (m_reasons.contains(reason))
        return false;
    const bool wasEmpty = m_reasons.isEmpty();
    m_reasons.append(reason);
    return wasEmpty;
}

bool SystemPauseGate::remove(const QString &reason)
{
    return m_reasons.removeAll(reason) > 0 && m_reasons.isEmpty();
}

AmbienceBedPlayer::AmbienceBedPlayer(Clock &clock, std::function<std::unique_ptr<BedAudio>()> makeAudio, QObject *parent)
    : QObject(parent), m_clock(clock), m_makeAudio(std::move(makeAudio))
{
}

AmbienceBedPlayer::~AmbienceBedPlayer() { dispose(); }

void AmbienceBedPlayer::supersede()
{
    // The waiter of the running ramp resumes inside this reset and finds its ticker gone.
    std::unique_ptr<QObject> ticker = std::move(m_ticker);
    ticker.reset();
}

QCoro::Task<> AmbienceBedPlayer::ramp(std::chrono::milliseconds duration, double target)
{
    if (!m_audio)
        co_return;
    supersede();
    const double start = m_gain;
    const double delta = target - start;
    // A change too small to matter is set at once instead of being spread over ten waits.
    if (delta == 0 || std::abs(delta) < 0.005) {
        m_gain = target;
        m_audio->setGain(std::clamp(target, 0.0, 1.0));
        co_return;
    }
    const OwnerGuard self(this);
    m_ticker = std::make_unique<QObject>();
    // A local weak pointer, since m_ticker may already hold a newer ramp's ticker when this one
    // wakes.
    const QPointer<QObject> ticker(m_ticker.get());
    const std::chrono::milliseconds period(duration.count() / kSteps);
    for (int step = 1; step <= kSteps; ++step) {
        auto wait = m_clock.delay(period, ticker.data());
        co_await wait;
        if (!self || !ticker)
            co_return;
        // Computed from the start value, so rounding does not add up: from 0.2 to 0.7, step 5
        // gives 0.45. A fade of 800 ms takes a step every 80 ms.
        m_gain = start + delta * step / kSteps;
        if (m_audio)
            m_audio->setGain(std::clamp(m_gain, 0.0, 1.0));
    }
    m_gain = target;
    supersede();
}

QCoro::Task<> AmbienceBedPlayer::fadeOutAndPause()
{
    const OwnerGuard self(this);
    auto fading = ramp(kFadeOut, 0.0);
    co_await fading;
    if (self && m_audio)
        m_audio->pause();
}

QCoro::Task<> AmbienceBedPlayer::load(QString trackId, QString source, bool loop, std::function<void()> onCompleted)
{
    // An old ramp left running would raise the gain of the new track.
    supersede();
    if (!m_audio) {
        m_audio = m_makeAudio();
        if (!m_audio)
            throw std::runtime_error("no audio player");
    }
    m_audio->setLooping(loop);
    m_audio->setGain(0);
    m_gain = 0;
    // Set before the start is accepted, so the id alone does not prove that the track plays.
    m_loadedTrackId = trackId;
    // Without this the kept player would gather one more completion handler with each load.
    disconnect(m_completion);
    if (onCompleted)
        m_completion = connect(m_audio.get(), &BedAudio::completed, this, [onCompleted] { onCompleted(); });
    auto starting = m_audio->start(source, loop);
    co_await starting;
}

void AmbienceBedPlayer::setLooping(bool loop)
{
    if (m_audio)
        m_audio->setLooping(loop);
}

void AmbienceBedPlayer::dispose()
{
    supersede();
    disconnect(m_completion);
    m_audio.reset();
}
