#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>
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

namespace await_task_detail {

// Shared by the wait and the task's runner: a task that outlives its timeout finishes into this, not into the
// frame of a wait that has returned.
template <class T>
struct State {
    TaskOutcome<T> outcome;
    bool done = false;
    QEventLoop *loop = nullptr; // null once the wait has returned
};

// A plain coroutine owning the task and the state (a capturing lambda coroutine would read them from the lambda
// object, gone with the wait's frame).
template <class T>
QCoro::Task<> runInto(std::shared_ptr<State<T>> state, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->outcome.value = true;
        } else {
            state->outcome.value = co_await std::move(task);
        }
    } catch (...) {
        state->outcome.error = std::current_exception();
    }
    state->done = true;
    // A task that finished before the loop started needs no wake-up of a loop that never runs.
    if (state->loop && state->loop->isRunning())
        state->loop->quit();
}

} // namespace await_task_detail

template <class T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    auto state = std::make_shared<await_task_detail::State<T>>();
    QEventLoop loop;
    state->loop = &loop;
    await_task_detail::runInto<T>(state, std::move(task));
    if (!state->done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            state->outcome.timedOut = true;
            loop.quit();
        });
        guard.start(timeoutMs);
        loop.exec();
    }
    state->loop = nullptr;
    return std::move(state->outcome);
}

// Runs the event loop for `ms` milliseconds (lets queued network events and detached tasks progress).
inline void spinEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
