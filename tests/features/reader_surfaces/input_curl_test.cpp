/*
 * Checks the reader's touch, wheel, page-turn and scrolling rules, mostly at their exact
 * boundaries. Stateless helpers are called with literal numbers, while the stateful gates,
 * trackers, wheel turner and scroll stepper take their time stamps as arguments, so those cases
 * need no clock. The curl controller is moved by hand as well: begin or animate sets up a turn,
 * dragTo and release steer it, advance feeds elapsed time, and a callback reports the sheet it
 * settles on. The chapter hand-off and the input area work with a real window and the Qt event
 * loop, so some of those cases wait in real time.
 */
#include "features/reader/layout/pagination.h"
#include "features/reader/surfaces/continuous/scroll_rules.h"
#include "features/reader/surfaces/curl/chapter_curl.h"
#include "features/reader/surfaces/curl/page_curl_controller.h"
#include "features/reader/surfaces/input/page_input.h"
#include "features/reader/surfaces/input/reader_input_area.h"
#include "features/reader/surfaces/input/tap_gates.h"
#include "reader_fonts.h"
#include "support/wait_until.h"

#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

TEST(PageInput, TapZonesTapsAndSwipesUseTheViewWidth)
{
    // With a width of 1000 the middle zone runs from 300 to 700 with both ends included, so 299.9
    // and 700.1 are the nearest values outside it. Mode "off" makes even x = 10 a middle tap.
    struct Case {
        double x;
        QString mode;
        PageTapZone zone;
    } cases[] = {
        {299.9, "bottomOnly", PageTapZone::back}, {300, "bottomOnly", PageTapZone::middle},
        {700, "bottomOnly", PageTapZone::middle}, {700.1, "bottomOnly", PageTapZone::forward},
        {10, "off", PageTapZone::middle},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pageTapZone(c.x, 1000, c.mode), c.zone) << c.x;
    // Both limits are inclusive. The slop is tested on each axis by itself: 18 across and 18 up is
    // about 25.5 px in a straight line and still a tap.
    EXPECT_TRUE(isReaderTap(250, 18, -18));
    EXPECT_FALSE(isReaderTap(251, 0, 0));
    EXPECT_FALSE(isReaderTap(10, 18.5, 0));
    // A platform slop under 18 px is raised to 18; a larger one (or none) stands.
    EXPECT_DOUBLE_EQ(readerTouchSlop(8.0), 18);
    EXPECT_DOUBLE_EQ(readerTouchSlop(20.0), 20);
    EXPECT_DOUBLE_EQ(readerTouchSlop(std::nullopt), 18);
    // 19.5 px would fail the default slop, as 18.5 does above, so this passes because the larger
    // slop is handed in.
    EXPECT_TRUE(isReaderTap(10, 19.5, 0, readerTouchSlop(20.0)));
    // At this width the sideways travel must exceed 160, so exactly 160 is refused even with no
    // vertical drift. In the third case 200 is far enough across, and it is the 150 of vertical
    // travel that rules it out.
    EXPECT_TRUE(isEdgeSwipe(-161, 10, 1000));
    EXPECT_FALSE(isEdgeSwipe(-160, 0, 1000));
    EXPECT_FALSE(isEdgeSwipe(200, 150, 1000));
    EXPECT_TRUE(isSecondFinger(1000, 1200));
    EXPECT_FALSE(isSecondFinger(1000, 1250));
}

TEST(PageInput, GatesCountTapsInTime)
{
    // Microsecond stamps: the boundaries below lie a microsecond apart.
    struct Taps {
        int needed;
        QList<qint64> atUs;
        // Needs one entry for each stamp in atUs, because the loop below indexes both lists with
        // the same i.
        QList<bool> expected;
    };
    // A needed count of 0 acts like 1. The limit of 350'000 applies between neighbouring taps, not
    // from the first: three taps at 0, 300'000 and 600'000 succeed. A tap that comes too late
    // starts a new run, so 700'000 pairs with 350'001. A success empties the gate, which is why
    // 650'000 counts as a first tap again.
    for (const Taps &c : {Taps{1, {0, 0}, {true, true}}, Taps{0, {0}, {true}},
                          Taps{2, {0, 350'000}, {false, true}}, Taps{2, {0, 350'001}, {false, false}},
                          Taps{2, {0, 350'001, 700'000}, {false, false, true}},
                          Taps{3, {0, 300'000, 600'000, 650'000}, {false, false, true, false}}}) {
        ToolbarTapGate toolbar;
        for (int i = 0; i < c.atUs.size(); ++i)
            EXPECT_EQ(toolbar.registerTap(c.needed, c.atUs.at(i)), c.expected.at(i)) << c.needed << " tap " << i;
    }
    ToolbarTapGate toolbar;
    EXPECT_FALSE(toolbar.registerTap(2, 0));
    toolbar.reset();
    EXPECT_FALSE(toolbar.registerTap(2, 100'000)) << "after a reset the tap is a first tap";
    // A required count of 1 leaves the gate empty.
    EXPECT_TRUE(toolbar.registerTap(1, 150'000));
    // The tap at 100'000 is near enough in time to pair with this one. It does not, because the
    // single-tap success in between cleared it.
    EXPECT_FALSE(toolbar.registerTap(2, 200'000));

    struct Double {
        qint64 secondUs;
        QPointF second;
        bool expected;
    };
    // The distance limit is 24 px inclusive: x = 34 is exactly 24 from the first tap and passes,
    // 34.01 does not. The time limit is exclusive here, so 300'000 fails, unlike the toolbar gate,
    // which accepts its own limit of 350'000.
    for (const Double &c : {Double{299'999, {34, 10}, true}, Double{300'000, {34, 10}, false},
                            Double{100'000, {34.01, 10}, false}, Double{100'000, {10, 10}, true}}) {
        DoubleTapGate dbl;
        EXPECT_FALSE(dbl.registerTap({10, 10}, 0));
        EXPECT_EQ(dbl.registerTap(c.second, c.secondUs), c.expected) << c.secondUs << " " << c.second.x();
    }
    // Three quick taps at one spot: false, true, false.
    DoubleTapGate dbl;
    EXPECT_FALSE(dbl.registerTap({10, 10}, 0));
    EXPECT_TRUE(dbl.registerTap({10, 10}, 100'000));
    // A match uses up both taps. If the second were kept, this one, 100'000 later at the same
    // spot, would count as another double tap.
    EXPECT_FALSE(dbl.registerTap({10, 10}, 200'000));
    // A far second tap becomes the remembered one.
    EXPECT_FALSE(dbl.registerTap({100, 10}, 250'000));
    // Only 2 px from the tap at (100, 10), but 90 px from the earlier ones at (10, 10), so this
    // holds only if the far tap replaced the remembered one.
    EXPECT_TRUE(dbl.registerTap({100, 12}, 260'000));
}

TEST(TwoFingerTracker, PairsFingersWithin200MsAndEndsWithTheLastOne)
{
    using D = TwoFingerTracker::Down;
    using U = TwoFingerTracker::Up;
    struct Case {
        // May be negative: the second finger can carry an earlier stamp than the one already
        // reported. The base of 1'000'000 keeps the sum positive.
        qint64 secondAfterUs;
        D expected;
    };
    // Either side of the first finger, 200 ms included.
    for (const Case &c : {Case{150'000, D::secondFinger}, Case{200'000, D::secondFinger}, Case{-200'000, D::secondFinger},
                          Case{200'001, D::single}, Case{201'000, D::single}, Case{250'000, D::single}}) {
        TwoFingerTracker t;
        ASSERT_EQ(t.down(1, {10, 10}, 1'000'000).kind, D::single);
        const auto r = t.down(2, {50, 90}, 1'000'000 + c.secondAfterUs);
        EXPECT_EQ(r.kind, c.expected) << c.secondAfterUs;
        // The partner's position is checked just for a pair; a single finger also leaves the
        // tracker inactive, as the next check shows.
        if (r.kind == D::secondFinger)
            EXPECT_EQ(r.partnerAt, QPointF(10, 10));
        EXPECT_EQ(t.active(), c.expected == D::secondFinger);
    }

    TwoFingerTracker t;
    t.down(1, {0, 0}, 0);
    t.down(2, {0, 0}, 100'000);
    EXPECT_EQ(t.down(2, {5, 5}, 110'000).kind, D::known) << "the same touch seen twice counts once";
    // Almost five seconds after the others, so the 200 ms window decides how a gesture starts and
    // not who may join it.
    EXPECT_EQ(t.down(3, {0, 0}, 5'000'000).kind, D::joined) << "later fingers join a running gesture";
    EXPECT_EQ(t.release(1), U::stillInGesture);
    EXPECT_EQ(t.release(3), U::stillInGesture);
    // An id the tracker never saw must not count as a lift, or the gesture would end while finger
    // 2 is still down.
    EXPECT_EQ(t.release(9), U::notInGesture);
    EXPECT_EQ(t.release(2), U::lastLifted);
    EXPECT_FALSE(t.active());
    // Finger 3 went down 100 ms earlier, well within the pairing window, so this would be a second
    // finger if lifted touches were still remembered.
    EXPECT_EQ(t.down(4, {0, 0}, 5'100'000).kind, D::single) << "lifted fingers pair with nothing";
    // A lone finger never started a gesture, so its release is outside one.
    EXPECT_EQ(t.release(4), U::notInGesture);
}

TEST(WheelPageTurner, GathersDropsAndCoolsDown)
{
    WheelPageTurner w;
    EXPECT_EQ(w.add(0, 10), 0);
    EXPECT_EQ(w.add(100, 10), 0);
    // The three steps add up to 30, which is enough for a turn; 20 is not.
    EXPECT_EQ(w.add(179, 10), 1);
    // Comes 121 ms after the turn at 179, so even 500 px is dropped.
    EXPECT_EQ(w.add(300, 500), 0) << "within 450 ms of a turn";

    WheelPageTurner reversal;
    reversal.add(0, 20);
    EXPECT_EQ(reversal.add(50, -5), 0);
    // The change of direction discards the 20 gathered before. Otherwise the sum would be 15 and
    // the reader would have to scroll the old amount back first.
    EXPECT_DOUBLE_EQ(reversal.sum(), -5);

    WheelPageTurner slow;
    // Two steps of 25 would exceed 30, but a pause of 200 ms between them throws the earlier one
    // away, so slow drifting never turns a page here.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(slow.add(i * 200, 25), 0);

    // One notch of a mouse wheel turns a sheet by itself; a touchpad's small pixel steps gather first.
    WheelPageTurner mouse;
    // Qt reports a notch as 120 angle units, negative for down, and the helper flips the sign so
    // that forward is positive. The stamps lie 1000 ms apart to stay clear of the cool-down of 450
    // ms.
    EXPECT_EQ(mouse.add(0, wheelScrollPixels(QPoint(), QPoint(0, -120))), 1) << "a notch down turns forward";
    EXPECT_EQ(mouse.add(1000, wheelScrollPixels(QPoint(), QPoint(0, 120))), -1) << "a notch up turns back";
    EXPECT_EQ(mouse.add(2000, wheelScrollPixels(QPoint(), QPoint(-120, 0))), 1) << "sideways to the right";
    EXPECT_DOUBLE_EQ(wheelScrollPixels(QPoint(0, -12), QPoint(0, -120)), 12) << "pixel deltas win";
    WheelPageTurner pad;
    EXPECT_EQ(pad.add(0, wheelScrollPixels(QPoint(0, -12), QPoint(0, -24))), 0);
}

TEST(Sheets, ArithmeticAndStyles)
{
    // The counts fit a page 0 that has sheet 0 to itself: of pages 0 to 3, page 0 stands alone, 1
    // and 2 share a sheet and 3 begins another, which makes three sheets.
    EXPECT_EQ(sheetCount(1, 2), 1);
    EXPECT_EQ(sheetCount(4, 2), 3);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(sheetOfPage(k, 2), (k - 1) / 2 + 1);
    // The inverse of the mapping above: page 5 is on sheet (5 - 1) / 2 + 1 = 3, and page 4 is
    // still on sheet 2.
    EXPECT_EQ(firstPageOfSheet(3, 2), 5);
    struct StyleCase {
        const char *preference;
        bool eink, reduceMotion;
        const char *shown;
    };
    // Only the curl gives way: to a slide on e-ink, to a fade when less motion is asked for.
    for (const StyleCase &c : {StyleCase{"curl", true, false, "slide"}, StyleCase{"curl", false, true, "fade"},
                               StyleCase{"curl", true, true, "slide"}, StyleCase{"curl", false, false, "curl"},
                               StyleCase{"slide", false, true, "slide"}, StyleCase{"cover", false, true, "cover"},
                               StyleCase{"cover", false, false, "cover"}, StyleCase{"fade", true, false, "fade"}}) {
        SCOPED_TRACE(std::string(c.preference) + (c.eink ? " eink" : "") + (c.reduceMotion ? " reduced" : ""));
        EXPECT_EQ(effectiveTurnStyle(c.preference, c.eink, c.reduceMotion), c.shown);
    }
    // The fade does not start at once: the sheet is still fully opaque at 0.375 and has begun to
    // fade by 0.5.
    EXPECT_DOUBLE_EQ(transformForStyle("fade", 0.375).opacity, 1.0);
    EXPECT_LT(transformForStyle("fade", 0.5).opacity, 1.0);
    const SheetTransform cover = transformForStyle("cover", 0.5);
    EXPECT_DOUBLE_EQ(cover.scale, 0.96);
    EXPECT_DOUBLE_EQ(cover.veil, 0.14);
    EXPECT_DOUBLE_EQ(transformForStyle("cover", -0.5).translateX, 0);
}

TEST(CurlGeometry, RadiusProgressAndClamp)
{
    // 30 is 7.5 % of 400. The same share would give 11.25 and 60 for the other two widths, which
    // come out as 14 and 40 instead.
    for (const auto &[w, r] : {std::pair{150.0, 14.0}, {400.0, 30.0}, {800.0, 40.0}})
        EXPECT_DOUBLE_EQ(maxCurlRadius(w), r);
    const QSizeF leaf(400, 600);
    const auto fold = curlFold(leaf, {400, 300}, {300, 300});
    ASSERT_TRUE(fold);
    EXPECT_NEAR(fold->radius, 19.1, 0.01);
    // A pull of 1 px still folds, with a radius of 0.5, while one of 0.4 px yields an empty
    // result. Callers have to test for that before reading the radius.
    EXPECT_DOUBLE_EQ(curlFold(leaf, {400, 300}, {399, 300})->radius, 0.5);
    EXPECT_FALSE(curlFold(leaf, {400, 300}, {399.6, 300}));
    // The corner travels two leaf widths, from x = 400 to -400, so progress is (400 - x) / 800 and
    // the spine at x = 0 is half way.
    EXPECT_DOUBLE_EQ(curlProgress(leaf, {400, 0}), 0);
    EXPECT_DOUBLE_EQ(curlProgress(leaf, {0, 0}), 0.5);
    EXPECT_DOUBLE_EQ(curlProgress(leaf, {-400, 0}), 1);
    // A leaf without width gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(curlProgress({0, 100}, {0, 0}), 0);
    // Far past the spine the corner is pulled back onto the circle of the spine end it lies outside.
    const QPointF anchor(400, 510);
    const QPointF c = clampCurlCorner(leaf, anchor, {-900, -400});
    // Paper does not stretch, so the corner may be no farther from either end of the spine than it
    // was when flat: about 648 px from the top and 410 px from the bottom. The 1e-6 allows for
    // rounding.
    EXPECT_LE(QLineF(QPointF(0, 0), c).length(), QLineF(QPointF(0, 0), anchor).length() + 1e-6);
    EXPECT_LE(QLineF(QPointF(0, 600), c).length(), QLineF(QPointF(0, 600), anchor).length() + 1e-6);
    EXPECT_FALSE(relativeLuminance(QColor::fromRgbF(0.5, 0.5, 0.5)) > 0.5);
}

TEST(CurlController, SettleTimesAndSheets)
{
    std::vector<int> settled;
    // The callback is how a finished turn is reported, so the size of the vector also shows when
    // nothing settled.
    PageCurlController c([&](int s) { settled.push_back(s); });
    const QSizeF leaf(400, 600);

    c.begin(true, 3, leaf, 0, 300);
    c.dragTo({0, 300});
    c.release(true);
    // The drag to x = 0 has done half of the turn, so the rest takes less than the 400 ms of a
    // full one.
    EXPECT_EQ(c.durationMs(), 270);
    c.advance(269);
    EXPECT_TRUE(settled.empty());
    // 269 + 2 passes the 270 ms, and the forward turn of sheet 3 reports sheet 4.
    c.advance(2);
    EXPECT_EQ(settled, std::vector<int>{4});

    c.begin(true, 3, leaf, 0, 300);
    c.release(true);
    EXPECT_EQ(c.durationMs(), 400);
    c.finishNow();
    EXPECT_EQ(settled.back(), 4) << "a running settle keeps its goal";

    c.begin(true, 5, leaf, 0, 300);
    c.dragTo({0, 300});
    // No release came first, so there is no goal yet and the progress decides. At 0.5 the leaf
    // falls back to its own sheet.
    c.finishNow();
    EXPECT_EQ(settled.back(), 5) << "exactly half way goes back flat";

    c.begin(true, 5, leaf, 0, 300);
    // Progress is (400 + 399.5) / 800 = 0.999375, close enough to 1 that release itself reports
    // the sheet without any advance.
    c.dragTo({-399.5, 300});
    const size_t before = settled.size();
    c.release(true);
    EXPECT_EQ(settled.size(), before + 1) << "within 0.002 of the goal: no animation";

    c.animate(false, 2, leaf, 0, 510);
    EXPECT_EQ(c.durationMs(), 400);
    c.advance(200);
    EXPECT_LT(c.corner().y(), 510) << "the animated corner bows towards the middle";
    c.advance(200);
    // The number passed is the leaf that moves: a backward turn lays leaf 2 flat again and ends on
    // 2, while a forward turn of leaf 3 ended on 4.
    EXPECT_EQ(settled.back(), 2);
    // With the last argument set, the forward turn of leaf 2 ends on 2 and not on 3.
    c.animate(true, 2, leaf, 0, 510, true);
    c.advance(400);
    EXPECT_EQ(settled.back(), 2);

    c.animate(true, 7, leaf, 0, 100);
    const size_t n = settled.size();
    // Abort drops the turn without reporting a sheet. The calls after it find no active turn and
    // must stay without effect, so a late finger event cannot settle anything.
    c.abort();
    EXPECT_EQ(settled.size(), n);
    EXPECT_FALSE(c.active());
    c.dragTo({1, 1});
    c.release(true);
    c.finishNow();
    EXPECT_EQ(settled.size(), n);
}

TEST(CurlController, BeneathOnlyInASpreadAndDragRelease)
{
    PageCurlController c({});
    c.begin(true, 4, {400, 600}, 0, 100);
    for (int s = 0; s < 8; ++s)
        EXPECT_FALSE(c.isBeneath(s));
    // Begin may be called again while a turn is still open and replaces it. The fourth argument is
    // now 400 instead of 0, and with that sheet 5 lies beneath the turning sheet 4.
    c.begin(true, 4, {400, 600}, 400, 100);
    EXPECT_TRUE(c.isBeneath(5));
    EXPECT_TRUE(c.isTurning(4));
    // A fast enough drag overrules the progress in both directions: -351 completes from 0, and 351
    // cancels at 0.9. With no speed, as in the cases at 0.21 and 0.3, the progress decides.
    EXPECT_TRUE(curlDragCompletes(true, false, -351, 0));
    EXPECT_FALSE(curlDragCompletes(true, false, 351, 0.9));
    // The release flag is "ends turned over": a backward turn completes by coming back flat.
    EXPECT_FALSE(curlDragCompletes(false, false, 400, 0.9));
    EXPECT_TRUE(curlDragCompletes(true, false, 0, 0.21));
    EXPECT_FALSE(curlDragCompletes(true, true, 0, 0.3));
    EXPECT_DOUBLE_EQ(curlDragGain(false, true, 400, 100), 2);
    EXPECT_DOUBLE_EQ(curlDragGain(true, true, 400, 400), 2);
}

TEST(ContinuousRules, PercentsTapsAndAutoScroll)
{
    EXPECT_DOUBLE_EQ(continuousScrollPercent(false, 10, 3), 0.3);
    // The flag set to true gives 1 whatever the index says, and a count of 0 gives 0 instead of
    // dividing by it.
    EXPECT_DOUBLE_EQ(continuousScrollPercent(true, 10, 3), 1);
    EXPECT_DOUBLE_EQ(continuousScrollPercent(false, 0, 3), 0);
    // 100 * 0.29 is 28.999999999999996 in doubles, so plain truncation would land one paragraph
    // too early.
    EXPECT_EQ(paragraphIdxFromPercent(100, 0.29), 29);
    EXPECT_EQ(paragraphIdxFromPercent(10, 0.3), 3);
    EXPECT_EQ(paragraphIdxFromPercent(10, 0.999), 9);
    // 10 * 1 would be one past the end, so the index is held at the last paragraph.
    EXPECT_EQ(paragraphIdxFromPercent(10, 1), 9);
    EXPECT_EQ(paragraphIdxFromPercent(0, 0.5), 0);

    // A paragraph cut into pieces still counts as one paragraph: the position stays in the chapter's paragraphs,
    // with the share of the cut paragraph before the top piece, and maps back to the same piece.
    QString longParagraph;
    // 300 sentences of 31 characters make 9300, far more than the 1500 passed to the split.
    for (int i = 0; i < 300; ++i)
        longParagraph += QStringLiteral("The ferryman counted lanterns. ");
    QList<int> paragraphOf;
    const QList<ParagraphSlice> pieces = splitLongSlices(
        sliceParagraphs(QStringLiteral("First.\n") + longParagraph + QStringLiteral("\nLast.")), 1500, &paragraphOf);
    // Guards the fixed indexes used below; with fewer pieces, index 4 might no longer lie inside
    // the cut paragraph.
    ASSERT_GE(pieces.size(), 8);
    const int lastPiece = int(pieces.size()) - 1;
    EXPECT_DOUBLE_EQ(continuousPiecePercent(false, pieces, paragraphOf, 0), 0);
    EXPECT_DOUBLE_EQ(continuousPiecePercent(false, pieces, paragraphOf, 1), 1.0 / 3);
    EXPECT_DOUBLE_EQ(continuousPiecePercent(false, pieces, paragraphOf, lastPiece), 2.0 / 3);
    EXPECT_DOUBLE_EQ(continuousPiecePercent(true, pieces, paragraphOf, 1), 1);
    double previous = 0;
    for (int i = 0; i <= lastPiece; ++i) {
        const double percent = continuousPiecePercent(false, pieces, paragraphOf, i);
        // The first piece is at 0 and is compared with -1. After that each value must be strictly
        // larger, since two pieces with the same percentage could not both map back to themselves.
        EXPECT_GT(percent, i == 0 ? -1 : previous) << i;
        EXPECT_EQ(pieceIdxFromPercent(pieces, paragraphOf, percent), i) << i;
        previous = percent;
    }
    const int inside = 4;
    // One whole paragraph comes before, plus the share of the cut paragraph's characters ahead of
    // this piece, over three paragraphs. The cut paragraph ends with lastPiece - 1, as the last
    // piece is "Last.".
    EXPECT_DOUBLE_EQ(continuousPiecePercent(false, pieces, paragraphOf, inside),
                     (1 + double(pieces[inside].start - pieces[1].start) / (pieces[lastPiece - 1].end - pieces[1].start)) / 3);
    // Uncut paragraphs give what the paragraph count gives.
    QList<ParagraphSlice> whole(10);
    QList<int> identity;
    for (int i = 0; i < 10; ++i) {
        whole[i].text = QStringLiteral("p");
        whole[i].start = i * 2;
        whole[i].end = i * 2 + 1;
        identity.append(i);
    }
    EXPECT_DOUBLE_EQ(continuousPiecePercent(false, whole, identity, 3), 0.3);
    EXPECT_EQ(pieceIdxFromPercent(whole, identity, 0.3), 3);
    EXPECT_EQ(pieceIdxFromPercent(whole, identity, 1), 9);
    // 1000 less 40 is 960, and a further 12 comes off. The next case would fall below zero and is
    // held at 0, and a position that is not a number gives 5000.
    EXPECT_DOUBLE_EQ(scrollOffsetForChapterStart(40, 1000, 5000, 0), 948);
    EXPECT_DOUBLE_EQ(scrollOffsetForChapterStart(0, 5, 5000, 0), 0);
    EXPECT_DOUBLE_EQ(scrollOffsetForChapterStart(0, std::nan(""), 5000, 0), 5000);
    EXPECT_DOUBLE_EQ(appendTriggerDistance(800), 1200);
    EXPECT_DOUBLE_EQ(appendTriggerDistance(std::nullopt), 1200);
    EXPECT_TRUE(pullArmedFor(100));
    EXPECT_FALSE(pullArmedFor(60));
    EXPECT_DOUBLE_EQ(pullProgressFor(60), 0.6);

    const QSizeF view(1000, 1000);
    EXPECT_EQ(continuousTapAction({500, 800}, view, "bottomOnly"), ContinuousTapAction::forward);
    EXPECT_EQ(continuousTapAction({500, 100}, view, "bottomOnly"), ContinuousTapAction::toggleBars);
    EXPECT_EQ(continuousTapAction({500, 100}, view, "topBottom"), ContinuousTapAction::back);
    // Half way down but near the left edge, the tap does nothing at all; it does not even toggle
    // the bars.
    EXPECT_EQ(continuousTapAction({100, 500}, view, "bottomOnly"), ContinuousTapAction::nothing);
    EXPECT_EQ(continuousTapAction({500, 900}, view, "off"), ContinuousTapAction::toggleBars);

    AutoScrollStepper stepper;
    int moved = 0;
    // The stamps run from 16 to 1016, exactly one second. At 30 px per second a frame is worth
    // about half a pixel, so the stepper must carry the fraction over; dropping it each time would
    // leave the page standing still.
    for (int frame = 1; frame <= 61; ++frame)
        moved += stepper.step(frame * 1000 / 60, 30, false);
    EXPECT_EQ(moved, 30);
    // With the last argument true nothing moves and the carried fraction is cleared, although
    // almost a second has passed since the last frame.
    EXPECT_EQ(stepper.step(2000, 30, true), 0);
    EXPECT_DOUBLE_EQ(stepper.carry(), 0);

    EXPECT_EQ(autoScrollWpm(30, 0.05), 90);
    // 55 * 0.033 * 60 is 108.9, shown as 110, so the speed is rounded more coarsely than to whole
    // words.
    EXPECT_EQ(autoScrollWpm(55, 0.033), 110);
    EXPECT_EQ(countWords("two  words "), 2);
    // Japanese has no spaces to split at, so two characters count as one word: nine give 5,
    // rounded up, and eight give 4.
    EXPECT_EQ(countWords(QString::fromUtf8("ひらがな漢字かな字")), 5);
    EXPECT_EQ(countWords(QString::fromUtf8("ひらがな漢字かな")), 4);
    loadReaderTestFonts();
    ParagraphTextStyle style;
    EXPECT_FALSE(autoScrollWordsPerPixel("text", style, 0, 16));
    EXPECT_FALSE(autoScrollWordsPerPixel(" \n \n", style, 300, 16));
    const auto wpp = autoScrollWordsPerPixel("one two three\nfour", style, 600, 16);
    ASSERT_TRUE(wpp);
    // Both paragraphs fit on one line at this width. Each is 20 * 1.75 = 35 px high plus a gap of
    // 16, so four words share 102 px.
    EXPECT_NEAR(*wpp, 4 / (2 * (20 * 1.75 + 16)), 1e-9);
}

namespace {
// Sets up a stage item in a window with the hand-off connected. The order of the members matters:
// they are destroyed in reverse, so the state goes before the hand-off it points to, and the item
// before the window, whose content item would otherwise delete it as a child.
struct Stage {
    QQuickWindow window;
    QQuickItem item{window.contentItem()};
    ChapterCurlHandoff handoff;
    ChapterCurlStageState state;
    QImage page{QSize(42, 82), QImage::Format_ARGB32};
    Stage()
    {
        window.resize(420, 820);
        item.setSize(QSizeF(420, 820));
        state.setHandoff(&handoff);
        state.setProperty("stage", QVariant::fromValue(&item));
        page.fill(Qt::white);
    }
    // Both the leaving and the arriving page are given in screen coordinates. Passing another size
    // imitates a page that no longer fits the one that was left.
    QRectF globalRect(QSizeF size = {420, 820}) const
    {
        return QRectF(item.mapToGlobal(QPointF(0, 0)), size);
    }
    void leave(int chapter, bool alreadyTurned = false)
    {
        handoff.leaveSheet(page, globalRect(), 1, chapter, true, alreadyTurned, 420, 820, 0, 700, Qt::white);
    }
};
} // namespace

TEST(ChapterCurl, TheStagePlaysOneCurlWhenTheArrivingPageMatches)
{
    Stage s;
    s.state.setProperty("chapterIdx", 2);
    s.state.setProperty("loading", true);
    s.leave(2);
    EXPECT_TRUE(s.state.showing());
    // The sheet was left with a screen rectangle, and the placement comes back relative to the
    // stage item.
    EXPECT_EQ(s.state.placement(), QRectF(0, 0, 420, 820));

    s.handoff.arrive(2, s.globalRect(), s.page);
    EXPECT_FALSE(s.handoff.hasArrival()) << "an arrival for the chapter that was left is not taken";
    s.state.setProperty("chapterIdx", 3);
    s.handoff.arrive(3, s.globalRect(), s.page);
    EXPECT_TRUE(s.state.curling());
    EXPECT_TRUE(s.state.curl()->active());
    s.state.hurry(); // a press finishes the curl at once, which clears the hand-off
    EXPECT_FALSE(s.handoff.hasLeave());
    EXPECT_FALSE(s.state.showing());
}

TEST(ChapterCurl, TheOverlayGoesWhenNothingCanArriveOrTheSizesDiffer)
{
    {
        // The chapter did not change and nothing loads (leaving the last chapter): gone after a frame.
        Stage s;
        s.state.setProperty("chapterIdx", 8);
        s.leave(8);
        EXPECT_TRUE(s.state.showing());
        // Lets the event loop run; the overlay was still showing directly after the leave.
        QTest::qWait(10);
        settleUntil([&] { return !(s.handoff.hasLeave()); });
        EXPECT_FALSE(s.handoff.hasLeave());
    }
    {
        Stage s;
        // Loading keeps the overlay waiting for a page, so what removes it here is the arrival and
        // not the case above.
        s.state.setProperty("loading", true);
        s.leave(1);
        s.handoff.arrive(2, s.globalRect({400, 820}), s.page);
        EXPECT_FALSE(s.state.curling());
        EXPECT_FALSE(s.handoff.hasLeave()) << "another size: no curl";
    }
    {
        // A turn onto the title sheet was played already: the new chapter simply appears.
        Stage s;
        s.state.setProperty("loading", true);
        s.leave(1, true);
        // Same rectangle and image as in the matching case, so the flag alone prevents the curl.
        s.handoff.arrive(2, s.globalRect(), s.page);
        EXPECT_FALSE(s.handoff.hasLeave());
    }
    {
        // Too slow: the timer drops the overlay after 700 ms.
        Stage s;
        s.state.setProperty("loading", true);
        s.leave(1);
        // Well short of 700 ms, so the overlay must still be there; this shows that it is not
        // dropped early.
        QTest::qWait(400);
        settleUntil([&] { return s.handoff.hasLeave(); });
        EXPECT_TRUE(s.handoff.hasLeave());
        EXPECT_TRUE(waitUntil([&] { return !s.handoff.hasLeave(); }));
    }
}

// A swipe between two quick taps at one spot forgets the first tap: the tap after the swipe is a tap of its own and
// turns the page, where a double tap would not.
TEST(ReaderInputArea, ASwipeForgetsTheTapBeforeIt)
{
    QQuickWindow window;
    window.resize(400, 600);
    // The window's content item is the parent and deletes the area, so the test does not.
    auto *area = new ReaderInputArea(window.contentItem());
    area->setSize(QSizeF(400, 600));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int turns = 0;
    int swipes = 0;
    QObject::connect(area, &ReaderInputArea::turnRequested, [&] { ++turns; });
    QObject::connect(area, &ReaderInputArea::edgeSwiped, [&] { ++swipes; });
    // x = 360 is 90 % across the window, on the forward side.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(360, 300));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(300, 320));
    // The finger moves 180 px to the left, 45 % of the width.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(120, 320));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(360, 300));
    EXPECT_EQ(swipes, 1);
    // One turn for each click. The swipe has its own signal and must not add a third.
    EXPECT_EQ(turns, 2);
}
