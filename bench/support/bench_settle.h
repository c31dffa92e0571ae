#pragma once

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

// Waits for a task the way the UI thread's running event loop does: events are handled as they arrive, with no
// nested event loop and no guard timer made, started and killed for each call. runTask makes both, a cost no
// caller in the application pays, which a benchmark of a task taking a few microseconds would time with every
// iteration. One repeating timer, made once, wakes the wait every second, so a task that never finishes ends
// the run (exit status non-zero) after `timeoutMs` instead of hanging it.
template <class T>
T settle(QCoro::Task<T> &&task, int timeoutMs = 30000)
{
    static QTimer *const tick = [] {
        auto *timer = new QTimer;
        timer->start(1000);
        return timer;
    }();
    Q_UNUSED(tick);
    // A task without a value keeps an empty marker in its place.
    struct Nothing {
    };
    std::optional<std::conditional_t<std::is_void_v<T>, Nothing, T>> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace();
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = runner();
    if (!done) {
        QElapsedTimer clock;
        clock.start();
        while (!done) {
            if (clock.elapsed() > timeoutMs) {
                // The task still holds on to this frame: nothing can be returned safely.
                std::fflush(stdout);
                std::fprintf(stderr, "a benchmarked task did not finish within %d ms\n", timeoutMs);
                std::_Exit(1);
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}
