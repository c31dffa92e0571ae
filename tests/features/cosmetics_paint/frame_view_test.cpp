/*
 * Checks that repaints follow what is shown and not each tick of the clock. One test drives
 * QuantizedRepaint through a hand-operated signal; the others push phases into a CosmeticFrameView
 * and compare its count of paint requests before and after.
 */
#include "features/cosmetics/painting/cosmetic_frame_view.h"
#include "features/cosmetics/painting/quantized_repaint.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A stand-in for a clock: a tick signal and a time that tests set.
class Ticker : public QObject
{
    Q_OBJECT
public:
    double seconds = 0;
    void tick() { emit ticked(); }
signals:
    void ticked();
};

TEST(QuantizedRepaint, FiresOnlyWhenTheValueChangesAndFollowsOnlyWhileHeard)
{
    Ticker ticker;
    QuantizedRepaint repaint(&ticker, SIGNAL(ticked()), [&] { return static_cast<int>(ticker.seconds * 20); });
    EXPECT_FALSE(repaint.attached());
    int fired = 0;
    auto connection = QObject::connect(&repaint, &QuantizedRepaint::changed, [&] { ++fired; });
    EXPECT_TRUE(repaint.attached());
    // Thirty ticks over one second at 20 values a second: 20 changes.
    for (int i = 1; i <= 30; ++i) {
        // The value climbs by 0.67 a tick and is cut to a whole number, so it goes from 0 to 20
        // without skipping one; the first tick still gives 0 and fires nothing.
        ticker.seconds = i / 30.0;
        ticker.tick();
    }
    EXPECT_EQ(fired, 20);
    QObject::disconnect(connection);
    EXPECT_FALSE(repaint.attached());
    // Would give 100, a new value, so silence here shows that the ticks are no longer followed.
    ticker.seconds = 5;
    ticker.tick();
    EXPECT_EQ(fired, 20);
}

TEST(CosmeticFrameView, RepaintsOnStepChangesOnlyWithSprites)
{
    CosmeticFrameView view;
    view.setFrameId("frame_pro_gilded");
    view.setSpriteSteps(64);
    const int before = view.paintRequests();
    // 320 phases over one cycle (a tick every 10 ms of 3.2 s) show 64 steps.
    for (int i = 0; i < 320; ++i)
        view.setPhase(i / 320.0);
    // Five phases share a step. It is 64 and not 63 because the first phase also asks for a paint.
    EXPECT_EQ(view.paintRequests() - before, 64);

    CosmeticFrameView every;
    every.setFrameId("frame_pro_gilded");
    const int start = every.paintRequests();
    for (int i = 0; i < 50; ++i)
        every.setPhase(i / 50.0);
    EXPECT_EQ(every.paintRequests() - start, 50);
}

TEST(CosmeticFrameView, StillFramesIgnoreThePhase)
{
    CosmeticFrameView view;
    view.setFrameId("frame_pro_gilded");
    view.setSpriteSteps(64);
    view.setStill(true);
    EXPECT_EQ(view.stepsInUse(), 0);
    const int before = view.paintRequests();
    for (int i = 0; i < 10; ++i)
        view.setPhase(i / 10.0);
    EXPECT_EQ(view.paintRequests(), before);
    EXPECT_TRUE(view.known());
    // Still describes the view, moves() the frame, so the two may disagree.
    EXPECT_TRUE(view.moves());
    EXPECT_DOUBLE_EQ(view.discInset(), 0.17);
}

} // namespace

#include "frame_view_test.moc"
