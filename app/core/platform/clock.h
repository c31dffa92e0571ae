#pragma once

#include <QDateTime>
#include <QCoro/QCoroTask>
#include <chrono>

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
    // Completes after `duration` has passed on this clock.
    virtual QCoro::Task<> delay(std::chrono::milliseconds duration) = 0;
};

// The real clock: system time, QElapsedTimer, QTimer-driven delays.
class SystemClock final : public Clock
{
public:
    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;
};
