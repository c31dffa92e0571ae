#pragma once

#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// The first of a task and a deadline on the scope's clock. The task is not stopped when the deadline wins:
// it goes on by itself and its outcome is dropped.
namespace TimeLimit {

namespace detail {
template <class T>
struct Race {
    bool done = false;
    bool timedOut = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    // Destroyed when the race is settled, which ends the deadline's wait.
    std::unique_ptr<QObject> deadline = std::make_unique<QObject>();
    void finish()
    {
        if (done)
            return;
        done = true;
        deadline.reset();
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

template <class T>
struct Settled {
    std::shared_ptr<Race<T>> race;
    bool await_ready() const { return race->done; }
    void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
    void await_resume() const {}
};

template <class T>
QCoro::Task<> runTask(std::shared_ptr<Race<T>> race, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_same_v<T, bool>) {
            const bool value = co_await task;
            if (!race->done)
                race->value = value;
        } else {
            T value = co_await task;
            if (!race->done)
                race->value = std::move(value);
        }
    } catch (...) {
        if (!race->done)
            race->error = std::current_exception();
    }
    race->finish();
}

template <class T>
QCoro::Task<> runDeadline(std::shared_ptr<Race<T>> race, std::chrono::milliseconds limit)
{
    QObject *until = race->deadline.get();
    auto wait = AppScope::instance().clock().delay(limit, until);
    co_await wait;
    if (!race->done)
        race->timedOut = true;
    race->finish();
}

inline QCoro::Task<bool> asBool(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}
} // namespace detail

// The task's value, or none when `limit` passed first; the task's failure is rethrown.
template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::Race<T>>();
    detail::runTask<T>(race, std::move(task));
    if (!race->done)
        detail::runDeadline<T>(race, limit);
    detail::Settled<T> settled{race};
    co_await settled;
    if (race->error)
        std::rethrow_exception(race->error);
    if (race->timedOut)
        co_return std::nullopt;
    co_return std::move(race->value);
}

// True when the task ended within `limit`; its failure is rethrown.
inline QCoro::Task<bool> within(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto wrapped = detail::asBool(std::move(task));
    auto racing = within<bool>(std::move(wrapped), limit);
    const std::optional<bool> ended = co_await racing;
    co_return ended.has_value();
}

} // namespace TimeLimit
