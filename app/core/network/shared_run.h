#pragma once

#include "core/network/shared_outcome.h"

#include <QCoro/QCoroTask>
#include <memory>

// One run of an asynchronous operation, shared by everybody who asks while it is under way: the first caller
// starts it, later callers wait for that same run and receive its result (or its exception). After it has
// finished, the next call starts a new run. Session renewals go through one of these, because a rotating
// refresh token is spent by its first use and a second renewal with it would sign the user out.
// Main event loop only. The owner may be destroyed while a run is under way; the run then finishes on its own.
template <class T>
class SharedRun
{
    using State = SharedOutcome<T>;
    using Waiter = typename State::Waiter;

    using Slot = std::shared_ptr<State>;

public:
    SharedRun() : m_slot(std::make_shared<Slot>()) {}
    SharedRun(const SharedRun &) = delete;
    SharedRun &operator=(const SharedRun &) = delete;

    bool isRunning() const { return bool(*m_slot); }

    // `start()` is called only when no run is under way and returns the task of the new run.
    template <class Start>
    QCoro::Task<T> run(Start start)
    {
        std::shared_ptr<State> state = *m_slot;
        if (state) {
            Waiter waiter{state};
            co_return co_await waiter;
        }
        state = std::make_shared<State>();
        *m_slot = state;
        const std::weak_ptr<Slot> slot = m_slot;
        try {
            auto task = start();
            state->value.emplace(co_await task);
        } catch (...) {
            state->error = std::current_exception();
        }
        if (const std::shared_ptr<Slot> owner = slot.lock(); owner && *owner == state)
            owner->reset();
        state->finish();
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy: QCoro moves from a non-const lvalue given to co_return, and the state is shared.
        co_return T(*state->value);
    }

private:
    std::shared_ptr<Slot> m_slot;
};
