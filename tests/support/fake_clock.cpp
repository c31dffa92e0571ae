/*
 * Keeps time as a start instant plus a millisecond counter, with suspended waits in a map sorted
 * by deadline. timedWait parks its coroutine there through Awaiter; advance resumes it once the
 * deadline is reached, and wakeEarly does so if the watched object is destroyed first.
 */
#include "support/fake_clock.h"

#include <QObject>

FakeClock::FakeClock(QDateTime startUtc) : m_startUtc(std::move(startUtc)) {}

FakeClock::~FakeClock()
{
    for (auto &entry : m_waiters)
        QObject::disconnect(entry.second.gone);
}

QDateTime FakeClock::nowUtc() const
{
    return m_startUtc.addMSecs(m_monotonicMs);
}

struct FakeClock::Awaiter {
    FakeClock *clock;
    qint64 deadline;
    const QObject *until;
    // A wait of zero or less is already due and does not suspend.
    bool await_ready() const noexcept { return deadline <= clock->m_monotonicMs; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto it = clock->m_waiters.emplace(deadline, Waiter{handle, {}});
        if (until)
            it->second.gone = QObject::connect(until, &QObject::destroyed,
                                               [c = clock, handle] { c->wakeEarly(handle); });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<> FakeClock::timedWait(std::chrono::milliseconds duration, const QObject *until)
{
    Awaiter wake{this, m_monotonicMs + duration.count(), until};
    co_await wake;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_monotonicMs + by.count();
    // The first entry is looked up afresh on each pass because resumed code may wait again: under
    // advance(300), a 100 ms wait repeated from 0 wakes at 100, 200 and 300.
    while (!m_waiters.empty() && m_waiters.begin()->first <= target) {
        auto it = m_waiters.begin();
        m_monotonicMs = std::max(m_monotonicMs, it->first);
        const Waiter waiter = it->second;
        m_waiters.erase(it);
        QObject::disconnect(waiter.gone);
        waiter.handle.resume();
    }
    m_monotonicMs = target;
}

void FakeClock::wakeEarly(std::coroutine_handle<> handle)
{
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (it->second.handle == handle) {
            m_waiters.erase(it);
            handle.resume();
            return;
        }
    }
}

void FakeClock::advanceUs(std::chrono::microseconds by)
{
    // Leftover microseconds carry over: 700 held plus 600 advances 1 ms and keeps 300.
    const qint64 total = m_subMsUs + by.count();
    m_subMsUs = total % 1000;
    advance(std::chrono::milliseconds(total / 1000));
}

void FakeClock::setNowUtc(const QDateTime &utc)
{
    // Moves the start instead of the counter, so pending deadlines stay as they are.
    m_startUtc = utc.addMSecs(-m_monotonicMs);
}
