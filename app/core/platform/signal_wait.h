#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// Waiting in a coroutine for the next emission of a signal. QCoro's own signal wait resumes through a queued
// call that stays posted after the wait has ended: a second emission in the same turn of the event loop, or one
// that crosses a time-out, resumes a coroutine that has already finished. These waits end exactly once; later
// emissions find them over and are dropped with the connections.
//
// - signalWithin: true when the signal came within `timeout`, false on the time-out or when the sender is gone.
// - nextSignal: resumes on the next emission; like QCoro's wait, never when the sender goes while it waits
//   (at once when it is gone before). Never for a signal of the waiting object's own: that object can go while it
//   waits (a page closed, the quit), and the frame and its callers' would stay suspended for good.
// - nextSignalOrGone: true on the next emission, false when the sender is gone before or goes while it waits
//   (as nextSignalValueOrGone below); on false the sender must not be touched any more.
// - nextSignalValue<V>: the same, giving the signal's first argument (V() when the sender was gone).
// - nextSignalValueOrGone<V>: the first argument, or none when the sender is gone before or goes while it waits
//   (then in a later turn of the event loop, once the sender's destructor has returned; a sender that goes after
//   the loop's last turn, as the application ends, ends the wait there, or at once when that end is past).
namespace signal_wait_detail {

// Runs `resume` in a later turn of the event loop, through a queued call on `context`, and deletes `context`
// (which holds the wait's connections) just before. A later turn may never come: the application can end while
// the call is still posted, and the coroutine waiting would stay suspended, its frame and its callers' kept for
// good. Calls the loop did not reach run when the application object is destroyed; one made when that is past
// runs at once.
void resumeInLaterTurn(QObject *context, std::function<void()> resume);

template <class V>
struct State {
    std::coroutine_handle<> waiting; // cleared when the waiting frame goes
    bool over = false;
    bool came = false;
    std::optional<V> value;
    QObject *context = nullptr; // the connections' receiver: deleting it drops them and their queued calls

    void end()
    {
        over = true;
        context->deleteLater();
    }
    void resume()
    {
        if (const auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
    // From the event loop (a queued emission, the timer): the wait may go on at once.
    void finish(bool result)
    {
        if (over)
            return;
        came = result;
        end();
        resume();
    }
    // From inside another object's call (the sender's destructor): ends the wait now, so nothing else counts,
    // and goes on in a later turn of the event loop, once that call has returned.
    static void finishLater(const std::shared_ptr<State> &state, bool result)
    {
        if (state->over)
            return;
        state->came = result;
        state->over = true;
        resumeInLaterTurn(state->context, [state] { state->resume(); });
    }
};

template <class V, class T, class Signal>
class Awaiter
{
public:
    Awaiter(T *sender, Signal signal, std::optional<std::chrono::milliseconds> timeout, bool endsWithSender = false)
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_endsWithSender(endsWithSender || timeout),
          m_state(std::make_shared<State<V>>())
    {
    }
    std::shared_ptr<State<V>> state() const { return m_state; }

    // A sender already gone ends the wait at once, as nothing came.
    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto state = m_state;
        state->waiting = waiting;
        state->context = new QObject;
        // Queued, as QCoro's wait: the waiting coroutine goes on in a later turn of the event loop, never inside
        // the emitter's own call. The slot takes at most the signal's first argument, so a private signal's
        // QPrivateSignal tag (which a queued call does not carry) is never bound.
        if constexpr (std::is_same_v<V, std::monostate>) {
            QObject::connect(
                m_sender.data(), m_signal, state->context, [state] { state->finish(true); }, Qt::QueuedConnection);
        } else {
            QObject::connect(
                m_sender.data(), m_signal, state->context,
                [state](const auto &first) {
                    if (state->over)
                        return;
                    state->value.emplace(V(first));
                    state->finish(true);
                },
                Qt::QueuedConnection);
        }
        const bool endsWithSender = m_endsWithSender;
        // Emitted inside the sender's destructor (directly when both live on this thread).
        QObject::connect(m_sender.data(), &QObject::destroyed, state->context, [state, endsWithSender] {
            if (endsWithSender)
                State<V>::finishLater(state, false);
            else if (!state->over)
                state->end();
        });
        if (m_timeout)
            QTimer::singleShot(*m_timeout, state->context, [state] { state->finish(false); });
    }
    bool came() const { return m_state->came; }
    std::optional<V> value() const { return m_state->value; }
    void await_resume() const noexcept {}

private:
    QPointer<T> m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_timeout;
    bool m_endsWithSender;
    std::shared_ptr<State<V>> m_state;
};

// Lives in the waiting coroutine's frame: a frame destroyed before the wait ended is never resumed.
template <class V>
class EndGuard
{
public:
    explicit EndGuard(std::shared_ptr<State<V>> state) : m_state(std::move(state)) {}
    EndGuard(const EndGuard &) = delete;
    EndGuard &operator=(const EndGuard &) = delete;
    ~EndGuard()
    {
        m_state->waiting = {};
        if (m_state->context && !m_state->over)
            m_state->end();
    }

private:
    std::shared_ptr<State<V>> m_state;
};

} // namespace signal_wait_detail

template <class T, class Signal>
QCoro::Task<bool> signalWithin(T *sender, Signal signal, std::chrono::milliseconds timeout)
{
    signal_wait_detail::Awaiter<std::monostate, T, Signal> awaiter(sender, signal, timeout);
    const signal_wait_detail::EndGuard<std::monostate> guard(awaiter.state());
    co_await awaiter;
    co_return awaiter.came();
}

template <class T, class Signal>
QCoro::Task<> nextSignal(T *sender, Signal signal)
{
    signal_wait_detail::Awaiter<std::monostate, T, Signal> awaiter(sender, signal, std::nullopt);
    const signal_wait_detail::EndGuard<std::monostate> guard(awaiter.state());
    co_await awaiter;
}

template <class T, class Signal>
QCoro::Task<bool> nextSignalOrGone(T *sender, Signal signal)
{
    signal_wait_detail::Awaiter<std::monostate, T, Signal> awaiter(sender, signal, std::nullopt, true);
    const signal_wait_detail::EndGuard<std::monostate> guard(awaiter.state());
    co_await awaiter;
    co_return awaiter.came();
}

template <class V, class T, class Signal>
QCoro::Task<V> nextSignalValue(T *sender, Signal signal)
{
    signal_wait_detail::Awaiter<V, T, Signal> awaiter(sender, signal, std::nullopt);
    const signal_wait_detail::EndGuard<V> guard(awaiter.state());
    co_await awaiter;
    co_return awaiter.value().value_or(V());
}

template <class V, class T, class Signal>
QCoro::Task<std::optional<V>> nextSignalValueOrGone(T *sender, Signal signal)
{
    signal_wait_detail::Awaiter<V, T, Signal> awaiter(sender, signal, std::nullopt, true);
    const signal_wait_detail::EndGuard<V> guard(awaiter.state());
    co_await awaiter;
    co_return awaiter.value();
}
