#include "core/platform/signal_wait.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs the event loop for `ms` milliseconds.
void turn(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST(SignalWait, EndsOnceOnTheSignalTheTimeOutOrTheSendersEnd)
{
    QObject sender;
    QTimer::singleShot(5, &sender, [&] { sender.setObjectName("a"); });
    EXPECT_TRUE(runTask(signalWithin(&sender, &QObject::objectNameChanged, 5000ms)));

    // Emissions after the time-out, also queued ones from another thread, find the wait over.
    std::thread after([&sender] {
        std::this_thread::sleep_for(30ms);
        sender.setObjectName("late");
        sender.setObjectName("later");
    });
    EXPECT_FALSE(runTask(signalWithin(&sender, &QObject::objectNameChanged, 10ms)));
    after.join();
    turn(5);
    // Two emissions from another thread close to the time-out: whichever ends the wait, it ends once.
    for (int i = 0; i < 20; ++i) {
        std::thread late([&sender, i] {
            std::this_thread::sleep_for(std::chrono::microseconds(9000 + 100 * i));
            sender.setObjectName(QString::number(i));
            sender.setObjectName(QString::number(i) + "b");
        });
        runTask(signalWithin(&sender, &QObject::objectNameChanged, 10ms));
        late.join();
        turn(5);
    }

    auto gone = std::make_unique<QObject>();
    QTimer::singleShot(5, [&] { gone.reset(); });
    EXPECT_FALSE(runTask(signalWithin(gone.get(), &QObject::objectNameChanged, 5000ms)));
}
