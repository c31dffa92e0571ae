#pragma once

#include "support/await_task.h"

#include <stdexcept>

// Runs a task to its end inside a local event loop and returns its value, rethrowing its exception.
// (QCoro::waitFor never returns when the awaited task throws.)
template <class T>
T runTask(QCoro::Task<T> &&task)
{
    TaskOutcome<T> outcome = awaitTask(std::move(task));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (outcome.timedOut)
        throw std::runtime_error("the task did not finish in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

template <class T>
T runTask(QCoro::Task<T> &task)
{
    return runTask(std::move(task));
}
