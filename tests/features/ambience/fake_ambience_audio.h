/*
 * Stands in for the ambience player in tests: start(), setGain() and pause() only leave records,
 * and finish() lets a test end the track by hand.
 */
#pragma once

#include "core/platform/clock.h"
#include "features/ambience/player/ambience_bed.h"

#include <QList>
#include <stdexcept>

// A bed player that plays nothing: it records what it was told, on the test's clock.
class FakeBedAudio final : public BedAudio
{
public:
    struct Step {
        qint64 atMs;
        double gain;
    };
    explicit FakeBedAudio(const Clock &clock) : m_clock(clock) {}

    QCoro::Task<> start(QString source, bool loop) override
    {
        // Throws before anything is recorded. The flag is not cleared here, so each start fails
        // until the test resets it.
        if (failNext)
            throw std::runtime_error("cannot play");
        sources << source;
        looping = loop;
        m_playing = true;
        co_return;
    }
    void setLooping(bool loop) override { looping = loop; }
    // The time is kept with each gain so that a fade can be checked step by step.
    void setGain(double gain) override { steps.append({m_clock.monotonicMs(), gain}); }
    void pause() override
    {
        m_playing = false;
        ++pauses;
    }
    bool playing() const override { return m_playing; }
    void finish()
    {
        // Cleared before the signal, so a listener that asks playing() already gets false.
        m_playing = false;
        emit completed();
    }
    double gain() const { return steps.isEmpty() ? 0 : steps.last().gain; }

    QStringList sources;
    QList<Step> steps;
    bool looping = false;
    bool failNext = false;
    int pauses = 0;

private:
    const Clock &m_clock;
    bool m_playing = false;
};
