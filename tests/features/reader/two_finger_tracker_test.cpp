#include "features/reader/domain/two_finger_tracker.h"

#include <gtest/gtest.h>

namespace {

using End = TwoFingerEnd::Kind;

// Two fingers 200 px apart on a horizontal line, landed together at 0 µs, from text size 18.
ReaderTwoFingerTracker pairAt200(bool pinch = true, bool swipe = true)
{
    ReaderTwoFingerTracker t;
    t.pinchEnabled = pinch;
    t.swipeEnabled = swipe;
    EXPECT_FALSE(t.down(1, {100, 300}, 0, 18));
    EXPECT_TRUE(t.down(2, {300, 300}, 50'000, 18));
    return t;
}

} // namespace

TEST(ReaderTwoFingerTracker, PairsFingersThatLandTogether)
{
    EXPECT_TRUE(landedTogether(0, 200'000));
    EXPECT_TRUE(landedTogether(200'000, 0));
    EXPECT_FALSE(landedTogether(0, 200'001));

    for (const auto &[apartUs, pairs] : {std::pair{200'000, true}, std::pair{201'000, false}}) {
        ReaderTwoFingerTracker t;
        t.down(1, {0, 0}, 1'000'000, 18);
        EXPECT_EQ(t.down(2, {100, 0}, 1'000'000 + apartUs, 18), pairs) << apartUs;
        EXPECT_EQ(t.up(2, 1'100'000 + apartUs).has_value(), pairs);
    }
    // Two pointers at one position do not pair.
    ReaderTwoFingerTracker same;
    same.down(1, {10, 10}, 0, 18);
    EXPECT_FALSE(same.down(2, {10.5, 10}, 1000, 18));

    // A third finger is tracked but changes nothing; lifting it keeps the pair.
    ReaderTwoFingerTracker t = pairAt200();
    EXPECT_FALSE(t.down(3, {500, 500}, 60'000, 18));
    EXPECT_FALSE(t.isPaired(3));
    EXPECT_FALSE(t.up(3, 70'000).has_value());
    EXPECT_TRUE(t.paired());
    // Cancelling a paired finger dissolves the pair with no result; the other one pairs with nothing late.
    t.cancel(1);
    EXPECT_FALSE(t.paired());
    EXPECT_FALSE(t.up(2, 80'000).has_value());
}

TEST(ReaderTwoFingerTracker, TapsEndSoonAndStill)
{
    struct Case {
        qint64 liftUs;
        double moveX;
        bool tap;
    };
    for (const Case &c : {Case{300'000, 0, true}, Case{301'000, 0, false}, Case{200'000, 18, true},
                          Case{200'000, 18.5, false}}) {
        ReaderTwoFingerTracker t = pairAt200();
        if (c.moveX != 0)
            t.move(2, {300 + c.moveX, 300});
        const std::optional<TwoFingerEnd> end = t.up(1, c.liftUs);
        EXPECT_EQ(end.has_value(), c.tap) << c.liftUs << " " << c.moveX;
        if (end)
            EXPECT_EQ(end->kind, End::tap);
    }
}

TEST(ReaderTwoFingerTracker, PinchesPastTheirThreshold)
{
    // Swipe on, 200 px apart: 32 px is no pinch yet, 32.5 px is; swipe off, 12.5 px is.
    ReaderTwoFingerTracker on = pairAt200();
    EXPECT_FALSE(on.move(2, {332, 300}));
    EXPECT_EQ(on.kind(), TwoFingerKind::none);
    EXPECT_TRUE(on.move(2, {332.5, 300}));
    EXPECT_EQ(on.kind(), TwoFingerKind::pinch);
    ReaderTwoFingerTracker off = pairAt200(true, false);
    EXPECT_TRUE(off.move(2, {312.5, 300}));
    EXPECT_EQ(off.kind(), TwoFingerKind::pinch);
    // At 1,000 px apart the threshold is 60 px even with swipe on.
    ReaderTwoFingerTracker wide;
    wide.down(1, {0, 0}, 0, 18);
    wide.down(2, {1000, 0}, 0, 18);
    EXPECT_FALSE(wide.move(2, {1060, 0}));
    EXPECT_TRUE(wide.move(2, {1060.5, 0}));

    // Sizes: 18 × 1.5 = 27; clamped to 15..60; halves away from zero.
    ReaderTwoFingerTracker t = pairAt200();
    for (const auto &[ratio, size] : {std::pair{1.5, 27.0}, std::pair{70.0 / 18, 60.0}, std::pair{14.4 / 18, 15.0},
                                      std::pair{20.5 / 18, 21.0}})
        EXPECT_DOUBLE_EQ(t.sizeFor(ratio), size) << ratio;

    // Spread to 1.5 × the distance, lift: 27; back to the start size: no result.
    t.move(2, {400, 300});
    EXPECT_DOUBLE_EQ(t.currentSize(), 27);
    EXPECT_EQ(t.up(2, 500'000), (TwoFingerEnd{End::pinch, 27, 0}));
    ReaderTwoFingerTracker back = pairAt200();
    back.move(2, {400, 300});
    back.move(2, {300, 300});
    EXPECT_FALSE(back.up(1, 600'000).has_value());
}

TEST(ReaderTwoFingerTracker, SwipesWhenBothFingersGoTheSameWayVertically)
{
    struct Case {
        QPointF d1, d2;
        bool swipe;
    };
    for (const Case &c : {Case{{10, -24}, {10, -24}, true}, Case{{0, -23}, {0, -30}, false},
                          Case{{0, -30}, {0, 30}, false}, Case{{30, -30}, {30, -30}, false}}) {
        ReaderTwoFingerTracker t = pairAt200();
        t.move(1, QPointF(100, 300) + c.d1);
        t.move(2, QPointF(300, 300) + c.d2);
        EXPECT_EQ(t.kind() == TwoFingerKind::swipe, c.swipe) << c.d1.y() << " " << c.d2.y();
    }
    ReaderTwoFingerTracker t = pairAt200();
    t.move(1, {100, 260});
    EXPECT_TRUE(t.move(2, {300, 250}));
    EXPECT_DOUBLE_EQ(t.swipeTravel(), -45);
    EXPECT_EQ(t.up(1, 900'000), (TwoFingerEnd{End::swipe, 0, -45}));

    // With pinch off, a move that changed the distance past the threshold never becomes a swipe.
    ReaderTwoFingerTracker noPinch = pairAt200(false, true);
    noPinch.move(1, {100, 200});
    EXPECT_FALSE(noPinch.move(2, {350, 200}));
    EXPECT_EQ(noPinch.kind(), TwoFingerKind::none);
}
