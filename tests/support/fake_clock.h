#pragma once

#include "core/platform/clock.h"

#include <QMetaObject>
#include <coroutine>
#include <map>

// A clock that moves only when the test says so. Delays complete when advance() passes their deadline, in
// deadline order, or at once when the object they wait for is destroyed.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime startUtc = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override { return m_monotonicMs; }
    qint64 monotonicUs() const override { return m_monotonicMs * 1000 + m_subMsUs; }

    // Moves time forward, waking every delay whose deadline is reached.
    void advance(std::chrono::milliseconds by);
    // The same to the microsecond; the millisecond reading (and the delays) move by the whole milliseconds.
    void advanceUs(std::chrono::microseconds by);
    void setNowUtc(const QDateTime &utc);
    int pendingDelays() const { return int(m_waiters.size()); }

protected:
    QCoro::Task<> timedWait(std::chrono::milliseconds duration, const QObject *until) override;

private:
    struct Awaiter;
    struct Waiter {
        std::coroutine_handle<> handle;
        QMetaObject::Connection gone;
    };
    void wakeEarly(std::coroutine_handle<> handle);

    QDateTime m_startUtc;
    qint64 m_monotonicMs = 0;
    qint64 m_subMsUs = 0;
    std::multimap<qint64, Waiter> m_waiters;
};
