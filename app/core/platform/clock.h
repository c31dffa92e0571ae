#pragma once

#include <QDateTime>
#include <QCoro/QCoroTask>
#include <chrono>

class QObject;

// Every piece of code that waits, throttles or expires asks this clock, so tests can drive time instead of
// sleeping. The process-wide clock lives in the application scope (AppScope::clock()).
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time in UTC.
    virtual QDateTime nowUtc() const = 0;
    // Local wall-clock time.
    QDateTime now() const { return nowUtc().toLocalTime(); }
    // Monotonic milliseconds since an arbitrary origin; only differences mean something.
    virtual qint64 monotonicMs() const = 0;
    // The same clock in microseconds, for what measures spans shorter than a millisecond.
    virtual qint64 monotonicUs() const { return monotonicMs() * 1000; }
    // Completes after `duration` has passed on this clock.
    QCoro::Task<> delay(std::chrono::milliseconds duration) { return timedWait(duration, nullptr); }
    // The same, but completes at once when `until` is destroyed first (inside its destruction), so that a wait
    // started for an object ends with it instead of staying suspended until the process ends. The waiting
    // coroutine must ask its OwnerGuard (or its own flag) right after the wait before touching anything more.
    QCoro::Task<> delay(std::chrono::milliseconds duration, const QObject *until)
    {
        return timedWait(duration, until);
    }

protected:
    virtual QCoro::Task<> timedWait(std::chrono::milliseconds duration, const QObject *until) = 0;
};

// The real clock: system time, QElapsedTimer, QTimer-driven delays.
class SystemClock final : public Clock
{
public:
    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    qint64 monotonicUs() const override;

protected:
    QCoro::Task<> timedWait(std::chrono::milliseconds duration, const QObject *until) override;
};
