#pragma once

#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <deque>

// Turns taken one at a time, in the order asked: a coroutine awaits `take()` and holds its turn until the
// returned ticket is destroyed. The next waiter resumes on a later turn of the event loop, never inside the
// previous holder. Used where overlapping operations must not start from the same stale state.
class SerialTurns
{
public:
    class Ticket
    {
    public:
        explicit Ticket(SerialTurns *turns) : m_turns(turns) {}
        Ticket(Ticket &&other) noexcept : m_turns(std::exchange(other.m_turns, nullptr)) {}
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket()
        {
            if (m_turns)
                m_turns->release();
        }

    private:
        SerialTurns *m_turns;
    };

    struct Awaiter {
        SerialTurns *turns;
        bool await_ready()
        {
            if (turns->m_busy)
                return false;
            turns->m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { turns->m_waiters.push_back(handle); }
        Ticket await_resume() { return Ticket(turns); }
    };

    Awaiter take() { return Awaiter{this}; }
    bool busy() const { return m_busy; }
    int waiting() const { return int(m_waiters.size()); }

private:
    void release()
    {
        if (m_waiters.empty()) {
            m_busy = false;
            return;
        }
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        QMetaObject::invokeMethod(&m_context, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    QObject m_context;
};
