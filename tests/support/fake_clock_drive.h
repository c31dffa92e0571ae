#pragma once

#include "support/await_task.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

// Runs a task to its end in the event loop, letting every wait on the fake clock pass a second at a time; with
// `waits`, the seconds of each stretch of waiting are recorded.
template <class T>
TaskOutcome<T> driveOnFakeClock(FakeClock &clock, QCoro::Task<T> task, QList<int> *waits = nullptr)
{
    bool done = false;
    TaskOutcome<T> outcome;
    auto wrapper = [](QCoro::Task<T> inner, TaskOutcome<T> &out, bool &finished) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out.value = true;
            } else {
                out.value = co_await std::move(inner);
            }
        } catch (...) {
            out.error = std::current_exception();
        }
        finished = true;
    }(std::move(task), outcome, done);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (clock.pendingDelays() > 0) {
            int seconds = 0;
            while (clock.pendingDelays() > 0 && seconds < 100) {
                clock.advance(std::chrono::seconds(1));
                ++seconds;
            }
            if (waits)
                *waits << seconds;
        }
    }
    outcome.timedOut = !done;
    return outcome;
}
