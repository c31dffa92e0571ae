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

// Two emissions in one turn of the event loop: the wait ends on the first (with its value), the second finds
// it over; the waiting coroutine goes on in a later turn, not inside the emitter's call.
TEST(SignalWait, TheNextSignalEndsOnceWhenItComesTwiceInOneTurn)
{
    for (int i = 0; i < 50; ++i) {
        QObject sender;
        bool emitting = false;
        bool resumedInsideEmit = false;
        QTimer::singleShot(1, &sender, [&, i] {
            emitting = true;
            sender.setObjectName(QString::number(i));
            sender.setObjectName(QString::number(i) + "x");
            emitting = false;
        });
        auto wait = [&](QObject *o) -> QCoro::Task<QString> {
            auto got = nextSignalValue<QString>(o, &QObject::objectNameChanged);
            const QString name = co_await got;
            resumedInsideEmit = emitting;
            std::vector<char> scribble(4096, char(0x55)); // reuses what a finished wait left behind
            co_return name + QString::number(scribble.size());
        };
        EXPECT_EQ(runTask(wait(&sender)), QString::number(i) + "4096");
        EXPECT_FALSE(resumedInsideEmit);
        turn(3);
    }
    QObject other;
    QTimer::singleShot(1, &other, [&] { other.setObjectName("n"); });
    runTask(nextSignal(&other, &QObject::objectNameChanged));
    EXPECT_EQ(other.objectName(), "n");
}

// A sender destroyed while a bounded wait is pending: the wait ends as "nothing came", but the coroutine goes
// on only once the destructor has returned, never inside it, where the sender and its owner are half gone.
TEST(SignalWait, ABoundedWaitWhoseSenderIsDestroyedResumesAfterTheDestructor)
{
    auto *sender = new QObject;
    bool destroying = false;
    std::optional<bool> resumedInsideDestructor;
    auto wait = [&]() -> QCoro::Task<bool> {
        auto within = signalWithin(sender, &QObject::objectNameChanged, 5000ms);
        const bool came = co_await within;
        resumedInsideDestructor = destroying;
        co_return came;
    };
    auto task = wait();
    QTimer::singleShot(1, [&] {
        destroying = true;
        delete sender;
        destroying = false;
        EXPECT_FALSE(resumedInsideDestructor.has_value()) << "resumed inside the sender's destructor";
    });
    EXPECT_FALSE(runTask(std::move(task)));
    ASSERT_TRUE(resumedInsideDestructor.has_value());
    EXPECT_FALSE(*resumedInsideDestructor);
}

// The unbounded wait that ends with its sender: the first argument when the signal comes, none when the sender
// goes while it waits or was gone before.
TEST(SignalWait, AWaitEndingWithItsSenderGivesTheValueOrNone)
{
    QObject sender;
    QTimer::singleShot(5, &sender, [&] { sender.setObjectName("a"); });
    EXPECT_EQ(runTask(nextSignalValueOrGone<QString>(&sender, &QObject::objectNameChanged)), QStringLiteral("a"));

    auto gone = std::make_unique<QObject>();
    QTimer::singleShot(5, [&] { gone.reset(); });
    EXPECT_EQ(runTask(nextSignalValueOrGone<QString>(gone.get(), &QObject::objectNameChanged)), std::nullopt);
    EXPECT_EQ(runTask(nextSignalValueOrGone<QString>(gone.get(), &QObject::objectNameChanged)), std::nullopt);
}

// The same for a signal without a value: true when it came, false when its sender went first or while it waited.
TEST(SignalWait, AWaitEndingWithItsSenderSaysWhetherTheSignalCame)
{
    QTimer sender;
    sender.setSingleShot(true);
    sender.start(5);
    EXPECT_TRUE(runTask(nextSignalOrGone(&sender, &QTimer::timeout)));

    auto gone = std::make_unique<QTimer>();
    QTimer::singleShot(5, [&] { gone.reset(); });
    EXPECT_FALSE(runTask(nextSignalOrGone(gone.get(), &QTimer::timeout)));
    EXPECT_FALSE(runTask(nextSignalOrGone(gone.get(), &QTimer::timeout)));
}
