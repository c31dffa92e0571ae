#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/state/app_scope.h"
#include "core/state/guarded_page.h"
#include "core/state/keyed_registry.h"
#include "core/state/owner_guard.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
struct Counter {
    static inline int alive = 0;
    Counter() { ++alive; }
    ~Counter() { --alive; }
    int value = 0;
};
} // namespace

TEST(AppScope, CreatesOnFirstUseAndTestScopesShadowTheProcessScope)
{
    {
        ScopedAppScope scoped;
        AppScope::instance().get<Counter>().value = 7;
        EXPECT_EQ(Counter::alive, 1);
        {
            ScopedAppScope inner;
            EXPECT_EQ(AppScope::instance().get<Counter>().value, 0);
            EXPECT_EQ(Counter::alive, 2);
        }
        EXPECT_EQ(AppScope::instance().get<Counter>().value, 7);
        auto clock = std::make_unique<FakeClock>();
        FakeClock *raw = clock.get();
        scoped.scope().set<Clock>(std::move(clock));
        EXPECT_EQ(&AppScope::instance().clock(), raw);
    }
    EXPECT_EQ(Counter::alive, 0);
}

namespace {
struct Older {
};
struct Missing {
};
// Records what it could reach while the scope destroyed it.
struct ShutsDownLate {
    static inline bool sawOlder = false;
    static inline bool sawItsScope = false;
    static inline QString refused;
    AppScope *scope = &AppScope::instance();
    ~ShutsDownLate()
    {
        sawItsScope = &AppScope::instance() == scope;
        sawOlder = AppScope::instance().find<Older>() != nullptr;
        try {
            AppScope::instance().get<Missing>();
        } catch (const AppScopeError &e) {
            refused = QString::fromUtf8(e.what());
        }
    }
};
} // namespace

TEST(AppScope, ResetGoesNewestFirstWithOlderServicesStillThereAndMakesNothingNew)
{
    {
        ScopedAppScope scoped;
        AppScope::instance().get<Older>();
        AppScope::instance().get<ShutsDownLate>();
        AppScope::instance().reset();
        EXPECT_TRUE(ShutsDownLate::sawOlder);
        EXPECT_TRUE(ShutsDownLate::refused.startsWith("a service was requested while the application scope is "
                                                      "being reset: "))
            << ShutsDownLate::refused.toStdString();
        EXPECT_FALSE(AppScope::instance().has<Missing>());
        EXPECT_FALSE(AppScope::instance().has<Older>());

        // After the reset the scope makes services again.
        ShutsDownLate::refused.clear();
        AppScope::instance().get<ShutsDownLate>();
        EXPECT_TRUE(AppScope::instance().has<ShutsDownLate>());
    }
    // A test scope going away is still the current one while its services shut down, and refuses too.
    EXPECT_TRUE(ShutsDownLate::sawItsScope);
    EXPECT_FALSE(ShutsDownLate::refused.isEmpty());
    EXPECT_FALSE(AppScope::instance().has<Missing>()) << "nothing leaked into the process scope";
}

namespace {
// Starts a member coroutine nobody awaits; it counts on itself after a wait.
struct Sleeper : QObject {
    static inline int stoppedEarly = 0;
    int woken = 0;
    QCoro::Task<> wakeLater(Clock &clock)
    {
        const OwnerGuard owner(this);
        auto wait = clock.delay(std::chrono::milliseconds(10));
        co_await wait;
        if (!owner) {
            ++stoppedEarly;
            co_return;
        }
        ++owner->woken;
    }
};
} // namespace

TEST(OwnerGuard, AMemberCoroutineNobodyAwaitsStopsWhenItsOwnerIsGone)
{
    FakeClock clock;
    auto kept = std::make_unique<Sleeper>();
    auto dropped = std::make_unique<Sleeper>();
    kept->wakeLater(clock);
    dropped->wakeLater(clock);
    dropped.reset();
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(kept->woken, 1);
    EXPECT_EQ(Sleeper::stoppedEarly, 1);
}

namespace {
// A list owner whose further page comes after a clock delay; how that page ends is chosen per case.
struct Pager : QObject {
    enum class Then { Answers, Throws, Rebuilds, DropsState };
    int generation = 0;
    std::optional<int> state = 0;
    QStringList marks;
    QCoro::Task<int> fetch(Clock &clock, Then then)
    {
        auto wait = clock.delay(std::chrono::milliseconds(10));
        co_await wait;
        if (then == Then::Throws)
            throw std::runtime_error("offline");
        co_return 7;
    }
    QCoro::Task<std::optional<int>> more(Clock &clock, Then then)
    {
        return fetchGuardedPage<int>(
            this, generation, [this, &clock, then] { return fetch(clock, then); },
            [this](bool loading) { marks << (loading ? "loading" : "cleared"); }, [this] { return state.has_value(); });
    }
};

struct Outcome {
    bool done = false;
    std::optional<int> page;
    QString error;
};

QCoro::Task<> record(QCoro::Task<std::optional<int>> task, Outcome &out)
{
    try {
        out.page = co_await task;
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    out.done = true;
}
} // namespace

TEST(GuardedPage, TheLoadingMarkAndThePageFollowWhatHappenedMeanwhile)
{
    using Then = Pager::Then;
    struct Case {
        Then then;
        bool destroy;
        std::optional<int> page;
        QString error;
        QStringList marks;
    };
    const QList<Case> cases{
        {Then::Answers, false, 7, {}, {"loading"}},
        // A failed fetch clears the mark and the error reaches the caller.
        {Then::Throws, false, std::nullopt, "offline", {"loading", "cleared"}},
        // A rebuild or a dropped state meanwhile: the page is not the list's any more.
        {Then::Rebuilds, false, std::nullopt, {}, {"loading"}},
        {Then::DropsState, false, std::nullopt, {}, {"loading"}},
        // The owner gone: nothing of it is touched, a failure included.
        {Then::Throws, true, std::nullopt, "offline", {"loading"}},
    };
    for (const Case &c : cases) {
        FakeClock clock;
        auto pager = std::make_unique<Pager>();
        Outcome out;
        record(pager->more(clock, c.then), out);
        if (c.then == Then::Rebuilds)
            ++pager->generation;
        if (c.then == Then::DropsState)
            pager->state.reset();
        if (c.destroy)
            pager.reset();
        clock.advance(std::chrono::milliseconds(10));
        ASSERT_TRUE(out.done);
        EXPECT_EQ(out.page, c.page);
        EXPECT_EQ(out.error, c.error);
        if (pager)
            EXPECT_EQ(pager->marks, c.marks);
    }
}

TEST(KeyedRegistry, OneInstancePerKeyDroppedWhenUnused)
{
    int made = 0;
    KeyedRegistry<QString, Counter> registry([&](const QString &) {
        ++made;
        return std::make_unique<Counter>();
    });
    auto a = registry.acquire("novel-a");
    auto again = registry.acquire("novel-a");
    EXPECT_EQ(a.get(), again.get());
    auto b = registry.acquire("novel-b");
    EXPECT_EQ(made, 2);
    a.reset();
    again.reset();
    EXPECT_EQ(registry.peek("novel-a"), nullptr);
    EXPECT_EQ(registry.liveCount(), 1);
    registry.acquire("novel-a");
    EXPECT_EQ(made, 3);
}

TEST(FakeClock, DelaysWakeInDeadlineOrderOnlyWhenTimeIsAdvanced)
{
    FakeClock clock;
    QStringList order;
    auto waiter = [&](int ms, QString name) -> QCoro::Task<> {
        co_await clock.delay(std::chrono::milliseconds(ms));
        order << name;
    };
    auto t1 = waiter(300, "late");
    auto t2 = waiter(100, "early");
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(order.isEmpty());
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(order, (QStringList{"early", "late"}));
    EXPECT_EQ(clock.monotonicMs(), 599);
}

// A wait started for an object ends with it, inside its destruction, so no coroutine stays suspended behind a
// service that is gone; a wait that already ended is not woken again by the object's end.
TEST(Clock, AWaitForAnObjectEndsWhenTheObjectIsDestroyed)
{
    FakeClock fake;
    SystemClock system;
    for (Clock *clock : {static_cast<Clock *>(&fake), static_cast<Clock *>(&system)}) {
        auto owner = std::make_unique<QObject>();
        int ended = 0;
        auto waiter = [&](std::chrono::milliseconds duration) -> QCoro::Task<> {
            auto wait = clock->delay(duration, owner.get());
            co_await wait;
            ++ended;
        };
        auto pending = waiter(std::chrono::hours(1));
        EXPECT_EQ(ended, 0);
        owner.reset();
        EXPECT_EQ(ended, 1) << "at once";

        owner = std::make_unique<QObject>();
        auto expiring = waiter(std::chrono::milliseconds(5));
        if (clock == &fake)
            fake.advance(std::chrono::milliseconds(5));
        runTask(std::move(expiring));
        EXPECT_EQ(ended, 2);
        owner.reset();
        EXPECT_EQ(ended, 2) << "never woken twice";
    }
    EXPECT_EQ(fake.pendingDelays(), 0);
}

// A task raced against a limit: its answer or its error when it ends first, none when the limit passes first.
// Whichever wins, nothing is left waiting on the clock, so no coroutine of the race outlives it.
TEST(WithinLimit, TheFirstOfTaskAndLimitWinsAndNoWaitOutlivesTheRace)
{
    FakeClock clock;
    bool answer = false;
    auto answersWhenTold = [&]() -> QCoro::Task<int> {
        auto tick = clock.delay(std::chrono::milliseconds(10));
        co_await tick;
        if (!answer)
            throw std::runtime_error("no answer");
        co_return 7;
    };
    std::optional<std::optional<int>> outcome;
    bool failed = false;
    auto race = [&](std::chrono::milliseconds limit) -> QCoro::Task<> {
        outcome.reset();
        failed = false;
        try {
            auto raced = withinLimit(&clock, limit, answersWhenTold());
            outcome = co_await raced;
        } catch (const std::runtime_error &) {
            failed = true;
        }
    };

    answer = true;
    auto first = race(std::chrono::hours(1));
    clock.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::optional<int>(7));
    EXPECT_EQ(clock.pendingDelays(), 0) << "the limit's wait ended with the answer";

    answer = false;
    auto second = race(std::chrono::hours(1));
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(failed) << "the task's error is rethrown";
    EXPECT_EQ(clock.pendingDelays(), 0);

    auto third = race(std::chrono::milliseconds(5));
    clock.advance(std::chrono::milliseconds(5));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::nullopt) << "the limit passed first";
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(clock.pendingDelays(), 0) << "the task ran on to its end";
}

// A task that outlives its wait's timeout finishes later without reaching back into the wait that returned, and
// the next wait runs as usual.
TEST(AwaitTask, ATaskStillRunningAfterItsTimeoutFinishesLaterOnItsOwn)
{
    FakeClock clock;
    bool finished = false;
    const auto slow = [](FakeClock *c, bool *flag) -> QCoro::Task<int> {
        co_await c->delay(std::chrono::milliseconds(100));
        *flag = true;
        co_return 7;
    };
    const TaskOutcome<int> late = awaitTask(slow(&clock, &finished), 20);
    EXPECT_TRUE(late.timedOut);
    EXPECT_FALSE(late.ok());
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(finished);
    const TaskOutcome<int> next = awaitTask(slow(&clock, &finished), 20);
    EXPECT_TRUE(next.timedOut);
    clock.advance(std::chrono::milliseconds(200));
}

TEST(Clock, TheSystemClockReadsMicrosecondsOnTheMillisecondOrigin)
{
    SystemClock system;
    const qint64 ms = system.monotonicMs();
    const qint64 us = system.monotonicUs();
    EXPECT_GE(us / 1000, ms);
    EXPECT_LE(us / 1000, ms + 1000);
    // Finer than whole milliseconds: some reading falls between two of them.
    bool between = false;
    for (int i = 0; i < 100000 && !between; ++i)
        between = system.monotonicUs() % 1000 != 0;
    EXPECT_TRUE(between);
}
