/*
 * Checks how NameEffectClock shares a limited number of animation slots among holders and when it
 * plays, rests and ticks. Holders are plain addresses, queued per named pool in order of
 * acquisition. Position in the cycle comes from a microsecond source set by hand, while the ticks
 * themselves come from the running event loop, so tests that need ticks wait for them. The first
 * two values of the clock's settings are the cycle length in milliseconds and the frame rate, and
 * the third is the number of slots.
 */
#include "features/cosmetics/clocks/name_effect_clock.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A time source the test moves by hand.
struct ManualTime {
    qint64 us = 0;
    // The returned function points back at this object, so a ManualTime has to be declared before
    // the clock that uses it and outlive it.
    std::function<qint64()> source()
    {
        return [this] { return us; };
    }
};

// Only the addresses matter; the values are never read. Valid indexes are 0 to 15.
int holderTag[16];
const void *holder(int i)
{
    return &holderTag[i];
}
} // namespace

TEST(NameEffectClock, FpsIsClampedAndAnUnchangedRateChangesNothing)
{
    NameEffectClock clock;
    // Rates are held within 1 to 60: 0 and -4 become 1, and 120 becomes 60.
    for (auto [asked, got] : std::initializer_list<std::pair<int, int>>{{0, 1}, {-4, 1}, {120, 60}, {60, 60}, {20, 20}}) {
        clock.setFps(asked);
        EXPECT_EQ(clock.fps(), got) << asked;
    }
}

TEST(NameEffectClock, FullSlotsGoInAcquisitionOrderPerPool)
{
    ManualTime time;
    NameEffectClock clock({}, time.source());
    EXPECT_FALSE(clock.isFull(holder(0))) << "not a holder";
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(clock.acquire(holder(i)));
    // Another pool does not take slots of "names".
    EXPECT_TRUE(clock.acquire(holder(12), QStringLiteral("cosmetics")));
    // False means waiting, not refused: the ninth holder is queued and moves up once a slot frees.
    EXPECT_FALSE(clock.acquire(holder(8))) << "the ninth name";
    const int before = clock.slotChanges();
    // Acquiring again keeps the place.
    EXPECT_TRUE(clock.acquire(holder(3)));
    EXPECT_EQ(clock.slotChanges(), before);
    // Releasing the first of nine shifts the others forward, so holder 8 becomes the eighth and
    // gets a slot within this call.
    clock.release(holder(0));
    EXPECT_EQ(clock.slotChanges(), before + 1);
    EXPECT_TRUE(clock.isFull(holder(8)));

    // Six cosmetic slots: the seventh cosmetic holder stands still.
    NameEffectClock cosmetics({3200, 20, 1'048'576}, time.source());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(cosmetics.acquire(holder(i), QStringLiteral("cosmetics"), 6));
    EXPECT_FALSE(cosmetics.acquire(holder(6), QStringLiteral("cosmetics"), 6));
    // The limit belongs to the question, not to the pool: the same seventh holder is still when
    // six slots are asked for and full under the clock's 1,048,576.
    EXPECT_TRUE(cosmetics.isFull(holder(6), QStringLiteral("cosmetics"))) << "without a slot count, the clock's own";
}

TEST(NameEffectClock, PlaysThreePointTwoSecondsAndRestsThreePointThree)
{
    ManualTime time;
    NameEffectClock clock({}, time.source());
    EXPECT_FALSE(clock.activeSeconds()) << "no holders";
    clock.acquire(holder(0));
    const auto at = [&](qint64 us) {
        time.us = us;
        // A pause and resume runs the scheduling again at the new time.
        clock.setPaused(true);
        clock.setPaused(false);
    };
    struct Case {
        qint64 us;
        bool playing;
        std::optional<double> seconds;
    };
    // The active part is half open: 3,199,999 us still plays and 3,200,000 us rests. The next
    // cycle starts at 6,500,000 us, so 7,500,000 us is 1.0 s into it.
    for (const Case &c : {Case{0, true, 0.0}, Case{3'199'999, true, 3.199999}, Case{3'200'000, false, std::nullopt},
                          Case{6'499'999, false, std::nullopt}, Case{6'500'000, true, 0.0},
                          Case{6'500'000 + 1'000'000, true, 1.0}}) {
        at(c.us);
        EXPECT_EQ(clock.playing(), c.playing) << c.us;
        EXPECT_EQ(clock.activeSeconds().has_value(), c.seconds.has_value()) << c.us;
        if (c.seconds && clock.activeSeconds())
            EXPECT_NEAR(*clock.activeSeconds(), *c.seconds, 1e-9) << c.us;
    }
    EXPECT_EQ(clock.cycleIndex(), 1);
    // The time is still 1.0 s into an active part, so the pause alone stops playing and withdraws
    // the seconds.
    clock.setPaused(true);
    EXPECT_FALSE(clock.playing());
    EXPECT_FALSE(clock.activeSeconds());

    // The cosmetics clock's cycle is its active part: it never rests.
    NameEffectClock cosmetics({3200, 20, 1'048'576}, time.source());
    cosmetics.acquire(holder(1), QStringLiteral("cosmetics"), 6);
    // 3.2 s and 6.4 s are the seams between passes, where a clock with a rest part could fall
    // silent.
    for (qint64 us : {3'199'999LL, 3'200'000LL, 6'400'000LL, 9'000'000LL}) {
        time.us = us;
        EXPECT_TRUE(cosmetics.activeSeconds().has_value()) << us;
    }
}

TEST(NameEffectClock, TheTickThatEndsTheActivePartStillNotifiesAndThenRests)
{
    ManualTime time;
    NameEffectClock clock({6500, 60, 8}, time.source());
    // Acquiring does not restart the cycle: the holder joins 100 ms before the active part ends at
    // 3.2 s.
    time.us = 3'100'000;
    QSignalSpy ticks(&clock, &NameEffectClock::ticked);
    QSignalSpy pulses(&clock, &NameEffectClock::pulse);
    clock.acquire(holder(0));
    ASSERT_TRUE(clock.playing());
    // Past the end of the active part, but the clock notices only on its next tick, which the wait
    // below lets happen.
    time.us = 3'250'000;
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 1; }));
    // Pulses otherwise come on even ticks; the extra one gives listeners a last update before the
    // rest.
    EXPECT_EQ(pulses.count(), 1) << "the first tick is odd, but it ends the active part";
    EXPECT_FALSE(clock.playing());
    EXPECT_EQ(clock.tickCount(), 1);
}

TEST(NameEffectClock, AHolderThatStopsPaintingGivesUpItsSlot)
{
    ManualTime time;
    NameEffectClock clock({6500, 60, 2}, time.source());
    // The last argument makes the slot depend on reported paints, and the empty slot count leaves
    // the clock's own two in force.
    clock.acquire(holder(0), QStringLiteral("names"), {}, true);
    clock.acquire(holder(1), QStringLiteral("names"), {}, true);
    clock.acquire(holder(2), QStringLiteral("names"), {}, true);
    EXPECT_FALSE(clock.isFull(holder(2)));
    // Holders 1 and 2 paint on every tick; holder 0 never does.
    QObject::connect(&clock, &NameEffectClock::ticked, [&] {
        clock.markPainted(holder(1));
        clock.markPainted(holder(2));
    });
    QSignalSpy changes(&clock, &NameEffectClock::slotChangesChanged);
    // The manual time stays at 0, so the clock remains in its active part and goes on ticking
    // until holder 0 is found not to paint.
    ASSERT_TRUE(waitUntil([&] { return clock.isFull(holder(2)); }));
    EXPECT_GE(clock.tickCount(), 2) << "off screen from the first check after tick 1";
    EXPECT_GE(changes.count(), 1);

    // Its next paint brings it back, once per turn of the event loop.
    const int before = clock.slotChanges();
    clock.markPainted(holder(0));
    EXPECT_EQ(clock.slotChanges(), before) << "the bump is deferred";
    ASSERT_TRUE(waitUntil([&] { return clock.slotChanges() > before; }));
}

TEST(NameEffectClock, AfterDisposeNothingIsArmedOrCounted)
{
    ManualTime time;
    NameEffectClock clock({}, time.source());
    clock.acquire(holder(0));
    clock.dispose();
    EXPECT_FALSE(clock.playing());
    const int before = clock.slotChanges();
    // Holder 0 was still registered, yet its release no longer counts as a slot change.
    clock.release(holder(0));
    EXPECT_EQ(clock.slotChanges(), before);
    // A new holder after dispose does not start the clock again.
    clock.acquire(holder(1));
    EXPECT_FALSE(clock.playing());
}
