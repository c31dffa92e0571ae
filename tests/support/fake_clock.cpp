#include "support/fake_clock.h"

FakeClock::FakeClock(QDateTime startUtc) : m_startUtc(std::move(startUtc)) {}

QDateTime FakeClock::nowUtc() const
{
    return m_startUtc.addMSecs(m_monotonicMs);
}

struct FakeClock::Awaiter {
    FakeClock *clock;
    qint64 deadline;
    bool await_ready() const noexcept { return deadline <= clock->m_monotonicMs; }
    void await_suspend(std::coroutine_handle<> handle) { clock->m_waiters.emplace(deadline, handle); }
    void await_resume() const noexcept {}
};

QCoro::Task<> FakeClock::delay(std::chrono::milliseconds duration)
{
    co_await Awaiter{this, m_monotonicMs + duration.count()};
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_monotonicMs + by.count();
    while (!m_waiters.empty() && m_waiters.begin()->first <= target) {
        auto it = m_waiters.begin();
        m_monotonicMs = std::max(m_monotonicMs, it->first);
        auto handle = it->second;
        m_waiters.erase(it);
        handle.resume();
    }
    m_monotonicMs = target;
}

void FakeClock::setNowUtc(const QDateTime &utc)
{
    m_startUtc = utc.addMSecs(-m_monotonicMs);
}
