#pragma once

#include "core/platform/clock.h"

#include <QList>
#include <coroutine>
#include <map>

// A clock that moves only when the test says so. Delays complete when advance() passes their deadline, in
// deadline order.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime startUtc = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));

    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override { return m_monotonicMs; }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;

    // Moves time forward, waking every delay whose deadline is reached.
    void advance(std::chrono::milliseconds by);
    void setNowUtc(const QDateTime &utc);
    int pendingDelays() const { return int(m_waiters.size()); }

private:
    struct Awaiter;
    QDateTime m_startUtc;
    qint64 m_monotonicMs = 0;
    std::multimap<qint64, std::coroutine_handle<>> m_waiters;
};
