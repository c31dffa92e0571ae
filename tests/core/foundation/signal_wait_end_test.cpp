// Waits whose sender goes as the application ends, after its event loop's last turn. Each case makes and
// destroys an application object of its own, so this program has its own main.
#include "core/platform/signal_wait.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The coroutine frames alive: one while a waiting coroutine has not ended.
int liveFrames = 0;
struct Live {
    Live() { ++liveFrames; }
    ~Live() { --liveFrames; }
    Live(const Live &) = delete;
    Live &operator=(const Live &) = delete;
};

struct Seen {
    bool resumed = false;
    bool resumedInsideDestructor = false;
    bool gotValue = true;
};

bool destroying = false;

QCoro::Task<> waitForName(QObject *sender, Seen &seen)
{
    const Live live;
    auto waiting = nextSignalValueOrGone<QString>(sender, &QObject::objectNameChanged);
    const std::optional<QString> name = co_await waiting;
    seen.resumed = true;
    seen.resumedInsideDestructor = destroying;
    seen.gotValue = name.has_value();
}

QCoro::Task<> waitWithin(QObject *sender, Seen &seen)
{
    const Live live;
    auto waiting = signalWithin(sender, &QObject::objectNameChanged, 60s);
    seen.gotValue = co_await waiting;
    seen.resumed = true;
    seen.resumedInsideDestructor = destroying;
}

// Starts the wait as the program does (the task let go), turns the loop until it quits, then ends the sender
// the way `end` says and destroys the application.
void runToTheEnd(const std::function<QCoro::Task<>(QObject *, Seen &)> &wait,
                 const std::function<void(QCoreApplication &, QObject *)> &end, Seen &seen)
{
    int argc = 1;
    char name[] = "signal_wait_end_test";
    char *argv[] = {name, nullptr};
    {
        QCoreApplication app(argc, argv);
        auto *sender = new QObject;
        {
            auto task = wait(sender, seen);
            Q_UNUSED(task);
        }
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        EXPECT_EQ(liveFrames, 1) << "the wait is still pending when the loop ends";
        end(app, sender);
    }
}

} // namespace

// The sender goes after the loop's last turn (a view torn down on the way out), or with the application's own
// children: either way the waiting coroutine goes on with "gone" and its frame ends, never inside the sender's
// destructor when a later point still comes.
TEST(SignalWaitAtTheEnd, AWaitWhoseSenderGoesAsTheApplicationEndsStillEnds)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(QObject *, Seen &)> wait;
        bool afterTheLoop; // else with the application's children
    };
    const Case cases[] = {
        {"gone, after the loop", waitForName, true},
        {"gone, with the application", waitForName, false},
        {"bounded, after the loop", waitWithin, true},
        {"bounded, with the application", waitWithin, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        runToTheEnd(
            c.wait,
            [&](QCoreApplication &app, QObject *sender) {
                if (c.afterTheLoop) {
                    destroying = true;
                    delete sender;
                    destroying = false;
                } else {
                    sender->setParent(&app);
                }
            },
            seen);
        EXPECT_TRUE(seen.resumed);
        EXPECT_FALSE(seen.gotValue);
        if (c.afterTheLoop) {
            EXPECT_FALSE(seen.resumedInsideDestructor);
        }
        EXPECT_EQ(liveFrames, 0) << "the waiting coroutine's frame was kept";
        liveFrames = 0;
    }
}

// In a normal run the "gone" resumption still comes in a later turn of the loop, once, and not again at the end.
TEST(SignalWaitAtTheEnd, AWaitWhoseSenderGoesInTheRunEndsInALaterTurnOnce)
{
    int resumed = 0;
    int argc = 1;
    char name[] = "signal_wait_end_test";
    char *argv[] = {name, nullptr};
    {
        QCoreApplication app(argc, argv);
        auto *sender = new QObject;
        auto wait = [&]() -> QCoro::Task<> {
            auto waiting = nextSignalValueOrGone<QString>(sender, &QObject::objectNameChanged);
            const std::optional<QString> value = co_await waiting;
            EXPECT_FALSE(value.has_value());
            ++resumed;
        };
        {
            auto task = wait();
            Q_UNUSED(task);
        }
        QTimer::singleShot(0, &app, [&] {
            delete sender;
            EXPECT_EQ(resumed, 0) << "resumed inside the sender's destructor";
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        });
        app.exec();
        EXPECT_EQ(resumed, 1);
    }
    EXPECT_EQ(resumed, 1);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
