#pragma once

#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/state/app_scope.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

// The first of a task and a deadline on the scope's clock. The task is not stopped when the deadline wins:
// it goes on by itself and its outcome is dropped.
namespace TimeLimit {

namespace detail {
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
    return withinLimit(&AppScope::instance().clock(), limit, std::move(task));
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
