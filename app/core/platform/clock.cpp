#include "core/platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <coroutine>

namespace {

// Resumes its coroutine once: when the timer fires or when `until` is destroyed, whichever comes first. The
// timer and the connection live in the waiting coroutine.
struct TimerOrGone {
    QTimer *timer;
    QMetaObject::Connection *gone;
    const QObject *until;
    std::chrono::milliseconds duration;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        const auto end = [timer = timer, gone = gone, handle] {
            timer->stop();
            QObject::disconnect(*gone);
            handle.resume();
        };
        QObject::connect(timer, &QTimer::timeout, timer, end);
        if (until)
            *gone = QObject::connect(until, &QObject::destroyed, timer, end);
        timer->setSingleShot(true);
        // Short waits keep to the millisecond (a coarse timer may be 5 % off, which a flash of speed reading or
        // a frame-timed step would show); long ones may be batched with others.
        timer->setTimerType(duration < std::chrono::seconds(2) ? Qt::PreciseTimer : Qt::CoarseTimer);
        timer->start(duration);
    }
    void await_resume() const noexcept {}
};

} // namespace

QDateTime SystemClock::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

namespace {

const QElapsedTimer &monotonicOrigin()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin;
}

} // namespace

qint64 SystemClock::monotonicMs() const
{
    return monotonicOrigin().elapsed();
}

qint64 SystemClock::monotonicUs() const
{
    return monotonicOrigin().nsecsElapsed() / 1000;
}

QCoro::Task<> SystemClock::timedWait(std::chrono::milliseconds duration, const QObject *until)
{
    QTimer timer;
    QMetaObject::Connection gone;
    TimerOrGone wait{&timer, &gone, until, duration};
    co_await wait;
}
