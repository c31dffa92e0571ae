#pragma once

#include "core/platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace within_limit_detail {

// The outcome of a task raced against a time limit; the limit abandons the wait, not the task.
template <class T>
struct LimitRace {
    std::optional<T> value;
    std::exception_ptr error;
    bool settled = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    std::unique_ptr<QObject> deadline = std::make_unique<QObject>();
    void settle()
    {
        if (settled)
            return;
        settled = true;
        deadline.reset();
        if (waiter)
            std::exchange(waiter, nullptr).resume();
    }
};

template <class T>
QCoro::Task<> raceTask(QCoro::Task<T> task, std::shared_ptr<LimitRace<T>> race)
{
    try {
        T value = co_await task;
        if (!race->settled)
            race->value = std::move(value);
    } catch (...) {
        if (!race->settled)
            race->error = std::current_exception();
    }
    race->settle();
}

template <class T>
QCoro::Task<> raceLimit(Clock *clock, std::chrono::milliseconds limit, std::shared_ptr<LimitRace<T>> race)
{
    auto wait = clock->delay(limit, race->deadline.get());
    co_await wait;
    if (race->settled)
        co_return;
    race->timedOut = true;
    race->settle();
}

} // namespace within_limit_detail

// A task raced against a time limit on the clock: none when the limit passed first (the task goes on by itself;
// the limit abandons the wait, it does not cancel the task); the task's error is rethrown.
template <class T>
QCoro::Task<std::optional<T>> withinLimit(Clock *clock, std::chrono::milliseconds limit, QCoro::Task<T> task)
{
    using namespace within_limit_detail;
    auto race = std::make_shared<LimitRace<T>>();
    QCoro::Task<> runner = raceTask<T>(std::move(task), race);
    QCoro::Task<> timer;
    if (!race->settled)
        timer = raceLimit<T>(clock, limit, race);
    struct Awaiter {
        std::shared_ptr<LimitRace<T>> race;
        bool await_ready() const noexcept { return race->settled; }
        void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
        void await_resume() {}
    };
    Awaiter awaiter{race};
    co_await awaiter;
    if (race->timedOut)
        co_return std::nullopt;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

