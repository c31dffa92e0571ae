#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// A value that arrives once, awaited by any number of coroutines. Waiters resume on a later turn of the event
// loop, never inside the call that completes it, so a synthesiser's notification never runs speech code
// re-entrantly.
template <class T>
class TtsCompleter
{
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiting;
    };

public:
    bool isCompleted() const { return m_state->value.has_value(); }
    // The first value counts; later ones are ignored.
    void complete(T value)
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        for (std::coroutine_handle<> handle : std::exchange(m_state->waiting, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    QCoro::Task<T> wait() const
    {
        const std::shared_ptr<State> state = m_state;
        if (!state->value) {
            Awaiter awaiter{state};
            co_await awaiter;
        }
        // A copy: the coroutine's return moves from an lvalue it is given, and the value serves every waiter.
        T copy = *state->value;
        co_return copy;
    }

private:
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
