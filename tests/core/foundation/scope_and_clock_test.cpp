#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/keyed_registry.h"
#include "core/state/owner_guard.h"
#include "support/fake_clock.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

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
