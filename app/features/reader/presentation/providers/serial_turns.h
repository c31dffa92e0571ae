#pragma once

#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

// Turns taken one at a time, in the order asked: a coroutine awaits `take()` and holds its turn until the
// returned ticket is destroyed. The next waiter resumes on a later turn of the event loop, never inside the
// previous holder. Used where overlapping operations must not start from the same stale state.
// The turns may go (with their owner) while a coroutine holds one or waits for one: a ticket then releases
// nothing, and every waiter still resumes on a later turn, so it can see that its owner is gone and end instead
// of staying suspended.
class SerialTurns
{
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiters;
        QObject context;

        void resumeLater(std::coroutine_handle<> handle)
        {
            QMetaObject::invokeMethod(&context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
        void release()
        {
            if (waiters.empty()) {
                busy = false;
                return;
            }
            const std::coroutine_handle<> next = waiters.front();
            waiters.pop_front();
            resumeLater(next);
        }
    };

public:
    class Ticket
    {
    public:
        explicit Ticket(std::weak_ptr<State> state) : m_state(std::move(state)) {}
        Ticket(Ticket &&other) noexcept : m_state(std::exchange(other.m_state, {})) {}
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket()
        {
            if (const std::shared_ptr<State> state = m_state.lock())
                state->release();
        }

    private:
        std::weak_ptr<State> m_state;
    };

    // Holds the state while its coroutine waits, so a waiter outlives turns that go.
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready()
        {
            if (state->busy)
                return false;
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        Ticket await_resume() { return Ticket(state); }
    };

    SerialTurns() = default;
    SerialTurns(const SerialTurns &) = delete;
    SerialTurns &operator=(const SerialTurns &) = delete;
    ~SerialTurns()
    {
        // The holder's ticket no longer reaches this state; each waiter resumes (later) to find its owner gone.
        std::deque<std::coroutine_handle<>> waiters = std::exchange(m_state->waiters, {});
        for (const std::coroutine_handle<> waiter : waiters)
            m_state->resumeLater(waiter);
    }

    Awaiter take() { return Awaiter{m_state}; }
    bool busy() const { return m_state->busy; }
    int waiting() const { return int(m_state->waiters.size()); }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
