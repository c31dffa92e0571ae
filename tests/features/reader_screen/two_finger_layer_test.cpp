// The two-finger layer on the pointer steps it is fed (microsecond stamps) and a fake clock: taps, a pinch
// previewed live and stored at the lift, brightness and chapter swipes, and the pill's values.
#include "features/reader/screen/gestures/reader_two_finger_gestures.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Layer {
    FakeClock clock;
    ReaderTwoFingerGestures layer;
    QList<double> brightness;
    std::optional<double> start = 0.5;
    QPointF a{100, 400};
    QPointF b{300, 400};
    qint64 now = 0;

    Layer()
    {
        layer.setClock(&clock);
        layer.readBrightness = [this] { return start; };
        layer.writeBrightness = [this](double v) { brightness << v; };
        layer.screenHeight = 800;
        layer.setFontSize(18);
    }
    void land()
    {
        layer.pointerDown(1, a, now);
        now += 50'000;
        layer.pointerDown(2, b, now);
    }
    void lift()
    {
        now += 100'000;
        layer.pointerUp(1, now);
        layer.pointerUp(2, now);
    }
    // Both fingers up (negative) or down the screen together, 4 px at a time.
    void swipe(double dy)
    {
        const int steps = int(std::abs(dy) / 4);
        for (int i = 1; i <= steps; ++i) {
            const double y = 400 + dy * i / steps;
            layer.pointerMove(1, {a.x(), y});
            layer.pointerMove(2, {b.x(), y});
        }
    }
    // The second finger spread to a distance from the first.
    void spread(double distance) { layer.pointerMove(2, {a.x() + distance, b.y()}); }
};

} // namespace

TEST(ReaderTwoFingerLayer, APinchPreviewsLiveAndStoresTheSizeAtTheLift)
{
    Layer l;
    l.layer.setPinchEnabled(true);
    QSignalSpy committed(&l.layer, &ReaderTwoFingerGestures::fontSizeCommitted);
    l.land();
    l.spread(300); // 1.5 × 18
    EXPECT_EQ(l.layer.previewSize(), 27);
    EXPECT_EQ(l.layer.hudKind(), "size");
    EXPECT_EQ(l.layer.hudText(), "27");
    l.spread(200.0 * 24 / 18);
    EXPECT_EQ(l.layer.previewSize(), 24);
    EXPECT_TRUE(committed.isEmpty()); // nothing stored while the fingers are down
    l.lift();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed[0][0].toDouble(), 24);
    // The preview holds the new size until the settings bring it back.
    EXPECT_EQ(l.layer.previewSize(), 24);
    l.clock.advance(700ms);
    EXPECT_TRUE(l.layer.hudKind().isEmpty()); // the pill fades 700 ms after the lift
    l.layer.setFontSize(24);
    EXPECT_EQ(l.layer.previewSize(), 0);

    // Settings that never come back: the preview goes 800 ms after the lift.
    l.land();
    l.spread(300);
    l.lift();
    EXPECT_EQ(l.layer.previewSize(), 36);
    l.clock.advance(799ms);
    EXPECT_EQ(l.layer.previewSize(), 36);
    l.clock.advance(1ms);
    EXPECT_EQ(l.layer.previewSize(), 0);
}

TEST(ReaderTwoFingerLayer, APinchBackToItsStartStoresNothingAndEinkHasNoPreview)
{
    Layer l;
    l.layer.setPinchEnabled(true);
    QSignalSpy committed(&l.layer, &ReaderTwoFingerGestures::fontSizeCommitted);
    l.land();
    l.spread(200.0 * 24 / 18);
    l.spread(200);
    EXPECT_EQ(l.layer.previewSize(), 18);
    l.lift();
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_EQ(l.layer.previewSize(), 0);
    EXPECT_TRUE(l.layer.hudKind().isEmpty());

    l.layer.setEink(true);
    l.land();
    l.spread(300);
    EXPECT_EQ(l.layer.previewSize(), 0); // the text keeps its size until the lift
    EXPECT_EQ(l.layer.hudText(), "27");
    l.lift();
    EXPECT_EQ(committed.count(), 1);
}

TEST(ReaderTwoFingerLayer, BrightnessSwipesStepWithinTheRange)
{
    struct Case {
        double start, travel, expected;
    };
    for (const Case &c : QList<Case>{{0.5, -200, 1.0}, {0.5, 200, 0.02}, {0.5, -24, 0.56}}) {
        Layer l;
        l.start = c.start;
        l.layer.setSwipeAction("brightness");
        l.land();
        // Classified at 24 px, then the rest of the way in one step.
        l.swipe(c.travel < 0 ? -24 : 24);
        l.layer.pointerMove(1, {l.a.x(), 400 + c.travel});
        l.layer.pointerMove(2, {l.b.x(), 400 + c.travel});
        ASSERT_FALSE(l.brightness.isEmpty()) << c.travel;
        EXPECT_NEAR(l.brightness.last(), c.expected, 1e-9) << c.travel;
        // Each applied step differs from the one before by a per cent or more.
        for (qsizetype i = 1; i < l.brightness.size(); ++i)
            EXPECT_GE(std::abs(l.brightness[i] - l.brightness[i - 1]), 0.01 - 1e-12);
        EXPECT_EQ(l.layer.hudKind(), "brightness");
        l.lift();
        l.clock.advance(700ms);
        EXPECT_TRUE(l.layer.hudKind().isEmpty());
    }
    Layer shown;
    shown.layer.setSwipeAction("brightness");
    shown.land();
    shown.swipe(-24);
    EXPECT_EQ(shown.layer.hudText(), "56%");
    EXPECT_EQ(shown.layer.hudNumber(), 56);

    // An unreadable brightness leaves the swipe without steps.
    Layer unreadable;
    unreadable.start.reset();
    unreadable.layer.setSwipeAction("brightness");
    unreadable.land();
    unreadable.swipe(-200);
    EXPECT_TRUE(unreadable.brightness.isEmpty());
    EXPECT_TRUE(unreadable.layer.hudKind().isEmpty());
}

TEST(ReaderTwoFingerLayer, ChapterSwipesTapsAndTheLayerOff)
{
    struct Case {
        double travel;
        std::optional<bool> next;
    };
    for (const Case &c : QList<Case>{{-59, std::nullopt}, {-60, true}, {60, false}}) {
        Layer l;
        l.layer.setSwipeAction("chapter");
        QSignalSpy chapter(&l.layer, &ReaderTwoFingerGestures::chapterRequested);
        l.land();
        l.swipe(c.travel);
        EXPECT_TRUE(l.layer.hudKind().isEmpty()); // a chapter swipe shows nothing while moving
        l.lift();
        ASSERT_EQ(chapter.count(), c.next ? 1 : 0) << c.travel;
        if (c.next)
            EXPECT_EQ(chapter[0][0].toBool(), *c.next);
    }

    // A quick two-finger tap runs the tap action only when there is one.
    Layer tap;
    tap.layer.setPinchEnabled(true);
    QSignalSpy tapped(&tap.layer, &ReaderTwoFingerGestures::tapped);
    QSignalSpy paired(&tap.layer, &ReaderTwoFingerGestures::pairStarted);
    tap.land();
    tap.lift();
    EXPECT_EQ(paired.count(), 1);
    EXPECT_TRUE(tapped.isEmpty());
    EXPECT_TRUE(tap.layer.hudKind().isEmpty());
    tap.layer.setTapEnabled(true);
    tap.land();
    tap.lift();
    EXPECT_EQ(tapped.count(), 1);

    // Everything off: no pair ever forms, so the surface keeps both fingers.
    Layer off;
    QSignalSpy offPaired(&off.layer, &ReaderTwoFingerGestures::pairStarted);
    EXPECT_FALSE(off.layer.on());
    off.land();
    EXPECT_FALSE(off.layer.tracker().paired());
    EXPECT_TRUE(offPaired.isEmpty());
}

TEST(ReaderTwoFingerLayer, ATouchpadPinchTakesThePinchPath)
{
    Layer l;
    l.layer.setPinchEnabled(true);
    QSignalSpy committed(&l.layer, &ReaderTwoFingerGestures::fontSizeCommitted);
    l.layer.zoomBegin();
    l.layer.zoomStep(0.25);
    l.layer.zoomStep(0.2); // 18 × 1.25 × 1.2 = 27
    EXPECT_EQ(l.layer.previewSize(), 27);
    l.layer.zoomEnd();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed[0][0].toDouble(), 27);
}
