#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The outcome of one asynchronous run that several callers wait for: its value or exception once done, and the
// coroutines waiting until then. Main event loop only.
template <class T>
struct SharedOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Marks the run done and resumes everybody waiting, in the order they came.
    void finish()
    {
        done = true;
        const std::vector<std::coroutine_handle<>> waiting = std::exchange(waiters, {});
        for (const std::coroutine_handle<> handle : waiting)
            handle.resume();
    }

    // Awaited by a caller: ready once done; gives a copy of the value (the outcome is shared) or rethrows.
    struct Waiter {
        std::shared_ptr<SharedOutcome> outcome;
        bool await_ready() const noexcept { return outcome->done; }
        void await_suspend(std::coroutine_handle<> waiting) { outcome->waiters.push_back(waiting); }
        T await_resume() const
        {
            if (outcome->error)
                std::rethrow_exception(outcome->error);
            return T(*outcome->value);
        }
    };
};
