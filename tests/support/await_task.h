#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <type_traits>

// The outcome of a coroutine run to completion in a nested event loop: its value or the exception it threw
// (QCoro::waitFor would hang when the task throws).
template <class T>
struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool timedOut = false;

    bool ok() const { return value.has_value(); }
    // A copy of the thrown exception as E, or none when the task threw something else or nothing.
    template <class E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <class T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    TaskOutcome<T> outcome;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome.value = true;
            } else {
                outcome.value = co_await std::move(task);
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done = true;
        // A task that finished before the loop started needs no wake-up of a loop that never runs.
        if (loop.isRunning())
            loop.quit();
    };
    runner();
    if (!done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            outcome.timedOut = true;
            loop.quit();
        });
        guard.start(timeoutMs);
        loop.exec();
    }
    return outcome;
}

// Runs the event loop for `ms` milliseconds (lets queued network events and detached tasks progress).
inline void spinEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
