#pragma once

#include "core/platform/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// A one-shot timer on a `Clock`, so tests drive it with a fake clock. Arming cancels the pending shot; the
// callback never runs after cancel() or after the timer is destroyed.
class ClockTimer
{
public:
    ClockTimer() : m_state(std::make_shared<State>()) {}
    ~ClockTimer() { cancel(); }
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;

    void start(Clock &clock, std::chrono::milliseconds duration, std::function<void()> fire)
    {
        cancel();
        m_state->active = true;
        m_state->shot = std::make_unique<QObject>();
        auto task = run(&clock, duration, m_state, m_state->generation, m_state->shot.get(), std::move(fire));
        Q_UNUSED(task);
    }
    // Also ends the pending shot's wait, so no waiting coroutine outlives the timer.
    void cancel()
    {
        ++m_state->generation;
        m_state->active = false;
        m_state->shot.reset();
    }
    bool isActive() const { return m_state->active; }

private:
    struct State {
        quint64 generation = 0;
        bool active = false;
        // The pending shot's wait lasts as long as this object.
        std::unique_ptr<QObject> shot;
    };
    static QCoro::Task<> run(Clock *clock, std::chrono::milliseconds duration, std::shared_ptr<State> state,
                             quint64 generation, const QObject *shot, std::function<void()> fire)
    {
        auto wait = clock->delay(duration, shot);
        co_await std::move(wait);
        if (state->generation != generation)
            co_return;
        state->active = false;
        fire();
    }
    std::shared_ptr<State> m_state;
};
