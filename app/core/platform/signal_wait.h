#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

// Waits for one emission of `signal` from `sender` for at most `timeout`; true when it came in time, false on
// the time-out or when the sender is gone. The wait ends exactly once: an emission delivered after the time-out
// (or a second one) finds it over and is ignored. QCoro's own signal wait queues its resumption and can be
// reached again after its time-out has already ended the waiting coroutine.
namespace signal_wait_detail {

struct State {
    std::coroutine_handle<> waiting;
    bool over = false;
    bool came = false;
    QObject *context = nullptr; // the connections' receiver: deleting it drops them and their queued calls

    void finish(bool result)
    {
        if (over)
            return;
        over = true;
        came = result;
        context->deleteLater();
        waiting.resume();
    }
};

template <class T, class Signal>
class Awaiter
{
public:
    Awaiter(T *sender, Signal signal, std::chrono::milliseconds timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_state(std::make_shared<State>())
    {
    }
    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_state->waiting = waiting;
        m_state->context = new QObject;
        std::shared_ptr<State> state = m_state;
        QObject::connect(m_sender.data(), m_signal, state->context, [state](auto &&...) { state->finish(true); });
        QObject::connect(m_sender.data(), &QObject::destroyed, state->context, [state] { state->finish(false); });
        QTimer::singleShot(m_timeout, state->context, [state] { state->finish(false); });
    }
    bool await_resume() const noexcept { return m_state->came; }

private:
    QPointer<T> m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State> m_state;
};

} // namespace signal_wait_detail

template <class T, class Signal>
QCoro::Task<bool> signalWithin(T *sender, Signal signal, std::chrono::milliseconds timeout)
{
    signal_wait_detail::Awaiter<T, Signal> awaiter(sender, signal, timeout);
    co_return co_await awaiter;
}
