#include "core/state/app_scope.h"
#include "shared/components/cover_zoom.h"
#include "shared/components/strip_anchor.h"
#include "support/fake_clock.h"

#include <QEasingCurve>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
CoverZoomFrameInput base()
{
    CoverZoomFrameInput in;
    in.full = QSizeF(1000, 800);
    return in;
}
} // namespace

TEST(CoverZoomFrame, FlightFromTheSource)
{
    CoverZoomFrameInput in = base();
    in.source = QRectF(100, 200, 100, 150);
    in.value = in.curved = 0;
    CoverZoomFrame f = coverZoomFrame(in);
    EXPECT_EQ(f.rect, QRectF(100, 200, 100, 150));
    EXPECT_DOUBLE_EQ(f.radius, 6);
    EXPECT_DOUBLE_EQ(f.coverOpacity, 1);
    EXPECT_DOUBLE_EQ(f.pageScale, 150.0 / 800);
    EXPECT_DOUBLE_EQ(f.scrimAlpha, 0);

    in.value = 0.22; // the cover has faded out at 22 % of the animation
    in.curved = 0.5;
    f = coverZoomFrame(in);
    EXPECT_DOUBLE_EQ(f.coverOpacity, 0);
    EXPECT_DOUBLE_EQ(f.radius, 3);
    EXPECT_DOUBLE_EQ(f.scrimAlpha, 0.14);

    // Between, the cover fades by the standard ease-in, cubic (0.42, 0, 1, 1), not by a cubic power: at a
    // tenth of the animation (x = 1 - 0.1 / 0.22) it is still about two thirds opaque.
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    for (double value : {0.02, 0.1, 0.18}) {
        in.value = in.curved = value;
        EXPECT_NEAR(coverZoomFrame(in).coverOpacity, easeIn.valueForProgress(1 - value / 0.22), 1e-9) << value;
    }

    in.launchRadius = 23; // the pill's round cover starts with half its side
    in.value = in.curved = 0;
    EXPECT_DOUBLE_EQ(coverZoomFrame(in).radius, 23);

    in.dismissRect = QRectF(200, 100, 600, 480); // exit after a swipe ends square-ish with radius 28
    in.value = in.curved = 1;
    f = coverZoomFrame(in);
    EXPECT_EQ(f.rect, QRectF(200, 100, 600, 480));
    EXPECT_DOUBLE_EQ(f.radius, 28);
}

TEST(CoverZoomFrame, FallbacksAndSettled)
{
    CoverZoomFrameInput in = base();
    in.value = in.curved = 0;
    CoverZoomFrame f = coverZoomFrame(in); // no source: zoom from 90 % about the centre
    EXPECT_DOUBLE_EQ(f.rect.width(), 900);
    EXPECT_EQ(f.rect.center(), QPointF(500, 400));
    EXPECT_DOUBLE_EQ(f.radius, 28);
    EXPECT_DOUBLE_EQ(f.pageOpacity, 0);

    in.quick = true; // lite: slide up 24 while fading in
    f = coverZoomFrame(in);
    EXPECT_DOUBLE_EQ(f.rect.y(), 24);
    EXPECT_DOUBLE_EQ(f.scrimAlpha, 0);
    EXPECT_FALSE(coverZoomNeedsSource(in));

    in.quick = false;
    in.animationsDisabled = true; // no flight: a plain fade
    EXPECT_DOUBLE_EQ(coverZoomFrame(in).rect.y(), 0);

    in = base();
    in.completed = true;
    in.value = 1;
    f = coverZoomFrame(in);
    EXPECT_EQ(f.rect, QRectF(0, 0, 1000, 800));
    EXPECT_FALSE(coverZoomNeedsSource(in));
}

TEST(CoverZoomFrame, SwipeAway)
{
    CoverZoomFrameInput in = base();
    in.completed = true;
    in.drag = QPointF(1000, 0); // at the full width the page is 78 % and the scrim gone
    CoverZoomFrame f = coverZoomFrame(in);
    EXPECT_DOUBLE_EQ(f.rect.width(), 780);
    EXPECT_EQ(f.rect.center(), QPointF(500 + 900, 400));
    EXPECT_DOUBLE_EQ(f.scrimAlpha, 0);
    EXPECT_DOUBLE_EQ(f.radius, 28);
    in.drag = QPointF(40, 0);
    EXPECT_DOUBLE_EQ(coverZoomFrame(in).radius, 28 * 0.5);
    EXPECT_NEAR(coverZoomFrame(in).scrimAlpha, 0.28 * 0.96, 1e-12);

    EXPECT_FALSE(coverZoomSwipeDismisses(250, 1000, 100));
    EXPECT_TRUE(coverZoomSwipeDismisses(250, 1000, 700));
    EXPECT_TRUE(coverZoomSwipeDismisses(310, 1000, 0));
    EXPECT_FALSE(coverZoomSwipeDismisses(0, 0, 0));
}

TEST(CoverZoomRegistry, HoldsTouchesAndVisibleSources)
{
    ScopedAppScope scope;
    CoverZoomRegistry &zoom = CoverZoomRegistry::instance();
    EXPECT_EQ(CoverZoomRegistry::novel(QStringLiteral("k1")), QStringLiteral("novel:k1"));
    EXPECT_EQ(CoverZoomRegistry::book(QStringLiteral("b")), QStringLiteral("book:b"));

    QQuickWindow window;
    window.resize(800, 600);
    QQuickItem a(window.contentItem()), b(window.contentItem());
    a.setSize(QSizeF(100, 150));
    b.setPosition(QPointF(300, 0));
    b.setSize(QSizeF(100, 150));
    const QString tag = CoverZoomRegistry::novel(QStringLiteral("k1"));
    zoom.registerSource(&a, tag);
    zoom.registerSource(&b, tag);

    zoom.hold(tag, true);
    EXPECT_TRUE(zoom.isHidden(&a)); // nothing touched: every cover of the tag hides
    EXPECT_TRUE(zoom.isHidden(&b));
    zoom.touch(&b);
    EXPECT_FALSE(zoom.isHidden(&a)); // only the pressed one hides
    EXPECT_TRUE(zoom.isHidden(&b));
    EXPECT_EQ(zoom.visibleSource(tag, QRectF(0, 0, 800, 600)), &b);
    EXPECT_EQ(zoom.visibleSource(tag, QRectF(0, 0, 200, 600)), &a); // touched one is off the area
    EXPECT_EQ(zoom.rectOf(tag, QRectF(0, 0, 800, 600)), QRectF(300, 0, 100, 150));
    EXPECT_EQ(zoom.visibleSource(tag, QRectF(100, 0, 200, 600)), nullptr); // touching edges do not overlap

    zoom.hold(tag, true);
    zoom.hold(tag, false);
    EXPECT_EQ(zoom.holdCount(tag), 1);
    zoom.hold(tag, false);
    EXPECT_EQ(zoom.holdCount(tag), 0);
    EXPECT_FALSE(zoom.isHidden(&b));
    zoom.hold(tag, false); // never below zero
    EXPECT_EQ(zoom.holdCount(tag), 0);

    zoom.unregisterSource(&b);
    zoom.hold(tag, true);
    EXPECT_TRUE(zoom.isHidden(&a)); // the touched source left with its disposal
    zoom.unregisterSource(&a);
    EXPECT_EQ(zoom.visibleSource(tag, QRectF(0, 0, 800, 600)), nullptr);
}

TEST(StripAnchor, ServesOnePanelWithinTwoSeconds)
{
    ScopedAppScope scope;
    auto *clock = new FakeClock();
    scope.scope().set<Clock>(std::unique_ptr<Clock>(clock));
    StripAnchor &anchor = StripAnchor::instance();
    EXPECT_FALSE(anchor.take().has_value());
    anchor.record(QRectF(900, 700, 44, 44));
    EXPECT_EQ(anchor.take(), QRectF(900, 700, 44, 44));
    EXPECT_FALSE(anchor.take().has_value()); // the second call opens a dialog
    // Kept to the microsecond: 1999.5 ms after the press is within the two seconds although the millisecond
    // readings are 2000 apart.
    clock->advanceUs(std::chrono::microseconds(900));
    anchor.record(QRectF(5, 6, 7, 8));
    clock->advanceUs(std::chrono::microseconds(1'999'500));
    EXPECT_EQ(anchor.take(), QRectF(5, 6, 7, 8));
    anchor.record(QRectF(1, 2, 3, 4));
    clock->advance(std::chrono::milliseconds(2500));
    EXPECT_FALSE(anchor.take().has_value());
}
