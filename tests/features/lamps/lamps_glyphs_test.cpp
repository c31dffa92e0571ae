// The lamp glyphs drawn onto a recording device (shapes, colours, gradients and stroke widths in logical
// pixels), and the night palette of the lamps and circles screens under each application theme.
#include "core/state/app_scope.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"
#include "features/cosmetics_paint/recording_device.h"
#include "features/lamps/glyphs/lamp_glyphs.h"
#include "features/lamps/glyphs/lamps_night.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Paints each glyph through a QPainter onto a recording device and checks the recorded operations,
// so no pixels are compared. Shapes are found by their centre or by their place among the path
// operations, so a test fails when a shape moves and also when the paint order changes. The
// palette tests at the end work instead through process-wide theme notifiers, two of which their
// fixture resets before each test.
const LampThemeColors theme{QColor(0xFF0E0E10), QColor(0xFF17171A), QColor(0xFFEDEAE3), QColor(0xFFD4A574)};

template <typename Paint>
std::vector<RecordedOp> record(int w, int h, Paint paint)
{
    RecordingDevice device(w, h);
    {
        // The inner scope ends the painter before the operations are read and before the device is
        // destroyed.
        QPainter painter(&device);
        paint(painter);
    }
    return device.ops();
}

QRgb withAlphaOf(QColor c, double a)
{
    // Going through QColor gives the expected value the same rounding as a painted colour: alpha
    // 0.75 comes out as 191.
    c.setAlphaF(a);
    return c.rgba();
}
// Both places count, as a stroke can carry a gradient as well as a fill; gradient() is null for a
// solid brush.
bool hasGradient(const RecordedOp &op) { return op.brush.gradient() || op.pen.brush().gradient(); }
int count(const std::vector<RecordedOp> &ops, RecordedOp::Kind kind)
{
    return int(std::count_if(ops.begin(), ops.end(), [kind](const RecordedOp &op) { return op.kind == kind; }));
}
// The circle drawn around this point (in logical pixels), if any.
const RecordedOp *circleAt(const std::vector<RecordedOp> &ops, QPointF centre)
{
    // The first match in paint order wins. The tolerance of 0.01 keeps apart circles whose centres
    // lie only a few pixels from each other, such as (33, 14) and (33, 21).
    for (const RecordedOp &op : ops)
        if (op.kind == RecordedOp::Ellipse && QLineF(op.centre(), centre).length() < 0.01)
            return &op;
    return nullptr;
}
std::vector<const RecordedOp *> paths(const std::vector<RecordedOp> &ops)
{
    // Paint order is kept, and the tests index into it. The pointers refer to the elements of the
    // given vector, so they are usable only as long as it lives.
    std::vector<const RecordedOp *> out;
    for (const RecordedOp &op : ops)
        if (op.kind == RecordedOp::Path)
            out.push_back(&op);
    return out;
}
// Takes the horizontal scale alone, which is enough while the glyphs are scaled evenly and not
// rotated: a pen of 1.4 under a scale of 0.5 gives 0.7.
double logicalWidth(const RecordedOp &op) { return op.pen.widthF() * op.transform.m11(); }

std::vector<RecordedOp> miniLamp(bool lit, bool ember, bool eink, qreal size)
{
    // State and theme are resolved into the look first; the painting gets nothing but the look and
    // the size.
    const MiniLampLook look = MiniLampLook::of(lit, ember, eink, theme);
    return record(int(size), int(size), [&](QPainter &p) { paintMiniLamp(p, look, size); });
}

VesselLook vessel(double flame, bool eink = false, bool lite = false)
{
    // Flicker, hold and bloom keep their defaults, so a test sets just the part it is about.
    VesselLook look = VesselLook::colouredFor(eink, lite, theme);
    look.flame = flame;
    return look;
}
std::vector<RecordedOp> paintVessel(const VesselLook &look)
{
    // All vessel tests share this box of 180 by 160, so the centre line is x = 90 and the
    // coordinates they expect are fixed numbers.
    return record(180, 160, [&](QPainter &p) { paintLampVessel(p, look, QSizeF(180, 160)); });
}
} // namespace

TEST(MiniLampTest, ColoursAndShapesForEachState)
{
    // The first three flags are the input; the outline and the last three flags are what must be
    // seen.
    struct Case {
        const char *name;
        bool lit, ember, eink;
        QRgb outline;
        bool glow, emberGlow, flame;
    };
    const QRgb text = theme.text.rgba();
    const QList<Case> cases{
        {"lit", true, false, false, withAlphaOf(theme.accent, 0.75), true, false, true},
        {"lit with an ember shows no ember", true, true, false, withAlphaOf(theme.accent, 0.75), true, false, true},
        {"unlit ember: orange outline", false, true, false, 0xB3E39A52, false, true, false},
        {"unlit", false, false, false, withAlphaOf(theme.text, 0.22), false, false, false},
        {"e-ink ember: text outline, no soft lights", false, true, true, text, false, false, false},
        {"e-ink lit: solid flame", true, false, true, text, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MiniLampLook look = MiniLampLook::of(c.lit, c.ember, c.eink, theme);
        // A flame wins over an ember: the second case passes both and must look like the first.
        EXPECT_EQ(look.ember, c.ember && !c.lit);
        EXPECT_EQ(look.outlineColor.rgba(), c.outline);
        EXPECT_EQ(look.bodyColor, c.eink ? theme.background : theme.surface);
        // At size 40 the scale is 1, so design coordinates can be used directly to find the
        // circles.
        const std::vector<RecordedOp> ops = miniLamp(c.lit, c.ember, c.eink, 40);
        EXPECT_EQ(circleAt(ops, QPointF(33, 14)) != nullptr, c.glow);
        EXPECT_EQ(circleAt(ops, QPointF(33, 21)) != nullptr, c.emberGlow);
        const auto shapes = paths(ops);
        // The body is the first path and a flame the second. Stopping here on a wrong count keeps
        // the indexing below within bounds.
        ASSERT_EQ(shapes.size(), c.flame ? 2u : 1u);
        EXPECT_EQ(shapes[0]->pen.color(), look.outlineColor);
        EXPECT_EQ(shapes[0]->brush.color(), look.bodyColor);
        if (c.flame) {
            // One comparison for both modes: the flame is solid on e-ink and has a gradient
            // otherwise.
            EXPECT_EQ(c.eink, !hasGradient(*shapes[1]));
        }
        if (c.eink) {
            // Looks at every operation, so a soft light left in the e-ink drawing is caught
            // whatever its shape.
            EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), hasGradient));
            if (c.flame) {
                EXPECT_EQ(shapes[1]->brush.color(), theme.text);
            }
        }
    }
}

TEST(MiniLampTest, ScalesTheDesignBoxButKeepsAOnePixelOutline)
{
    // Scales of 1, 0.5 and 0.7: the design size, an exact half and a fraction.
    for (const qreal size : {40.0, 20.0, 28.0}) {
        SCOPED_TRACE(size);
        const std::vector<RecordedOp> ops = miniLamp(true, false, false, size);
        const auto shapes = paths(ops);
        ASSERT_EQ(shapes.size(), 2u);
        const double s = size / 40;
        // The body spans x 4..34 in the design box.
        const QRectF body = shapes[0]->transform.mapRect(shapes[0]->rect);
        // The recorded rectangle is in the painter's coordinates and was mapped through the
        // transform first; at size 28 the body runs from 2.8 to 19.6 + 4.2 = 23.8.
        EXPECT_NEAR(body.left(), 4 * s, 0.05);
        EXPECT_NEAR(body.right(), 34 * s, 0.05);
        // The product of pen and scale has to stay 1, so under a scale of 0.5 the pen would have
        // to be 2 wide.
        EXPECT_NEAR(logicalWidth(*shapes[0]), 1.0, 1e-9);
        // Exactly one line may exist; this also makes sure that the search below finds something
        // to dereference.
        ASSERT_EQ(count(ops, RecordedOp::Line), 1);
        const auto wick = std::find_if(ops.begin(), ops.end(), [](const RecordedOp &op) { return op.kind == RecordedOp::Line; });
        // Unlike the outline, the wick shrinks with the lamp: 0.98 wide at size 28.
        EXPECT_NEAR(logicalWidth(*wick), 1.4 * s, 1e-9);
        EXPECT_EQ(wick->pen.color().rgba(), LampInkColors::wick);
        ASSERT_TRUE(circleAt(ops, QPointF(33 * s, 14 * s)));
        EXPECT_NEAR(circleAt(ops, QPointF(33 * s, 14 * s))->radius(), 14 * s, 1e-9);
    }
    // The same rule without a flame: the wick is still drawn, at half its width, next to an
    // outline of 1.
    const std::vector<RecordedOp> half = miniLamp(false, false, false, 20);
    const auto wick = std::find_if(half.begin(), half.end(), [](const RecordedOp &op) { return op.kind == RecordedOp::Line; });
    ASSERT_NE(wick, half.end());
    EXPECT_NEAR(logicalWidth(*wick), 0.7, 1e-9);
    EXPECT_NEAR(logicalWidth(*paths(half)[0]), 1.0, 1e-9);
}

TEST(MiniLampTest, RepaintsOnlyWhenTheLookDiffers)
{
    const MiniLampLook lit = MiniLampLook::of(true, false, false, theme);
    EXPECT_FALSE(lit.differsFrom(MiniLampLook::of(true, true, false, theme))); // the ember is hidden by the flame
    EXPECT_TRUE(lit.differsFrom(MiniLampLook::of(false, false, false, theme)));
    // The outline of a lit lamp is tinted with the accent, so a new accent alone has to cause a
    // repaint.
    LampThemeColors otherAccent = theme;
    otherAccent.accent = QColor(0xFF6B9AC4);
    EXPECT_TRUE(lit.differsFrom(MiniLampLook::of(true, false, false, otherAccent)));
}

TEST(LampVesselTest, FlameGlowAndClamping)
{
    // The glow is the circle around (90, 98); the flame the first path.
    const std::vector<RecordedOp> full = paintVessel(vessel(1));
    const RecordedOp *glow = circleAt(full, QPointF(90, 98));
    ASSERT_TRUE(glow);
    EXPECT_NEAR(glow->radius(), 100, 1e-9);
    ASSERT_EQ(paths(full).size(), 2u); // flame and body
    // The flame is painted before the body, which is why index 0 is the flame here.
    const QRectF flame = paths(full)[0]->rect;
    EXPECT_NEAR(flame.top(), 104 - 38, 1e-6);  // steady: the tip at (cx, 104 - (30 f + 8))
    EXPECT_NEAR(flame.center().x(), 90, 1e-6); // and symmetric
    EXPECT_TRUE(hasGradient(*paths(full)[0]));

    // The threshold is exclusive: 0.02 leaves only the body, 0.021 already adds the flame.
    EXPECT_EQ(paths(paintVessel(vessel(0.02))).size(), 1u); // no flame
    EXPECT_TRUE(paths(paintVessel(vessel(0.021))).size() == 2u);
    EXPECT_FALSE(circleAt(paintVessel(vessel(-0.5)), QPointF(90, 98))); // no glow
    const std::vector<RecordedOp> over = paintVessel(vessel(1.7));
    // A flame of 1.7 must be painted like one of 1. Equal counts come first, as the loop reads
    // both lists by the same index; only the rectangles are compared, not the colours.
    ASSERT_EQ(over.size(), full.size());
    for (std::size_t i = 0; i < over.size(); ++i)
        EXPECT_EQ(over[i].rect, full[i].rect);

    VesselLook swaying = vessel(1);
    swaying.flicker = 0.25; // s1 = 1: the tip leans 1.6 to the right
    const QRectF swayed = paths(paintVessel(swaying))[0]->rect;
    // y grows downwards. The steady tip is at 104 - 38 = 66, so a swaying flame may change its
    // height but must stay below y = 60.
    EXPECT_GT(swayed.top(), 60);
    EXPECT_NE(swayed, flame);
}

TEST(LampVesselTest, HoldRingAndBloom)
{
    // Ring, bloom and glow are all centred on x = 90, at y = 90, 94 and 98, and that height is
    // what tells them apart.
    const auto ring = [](const std::vector<RecordedOp> &ops) { return circleAt(ops, QPointF(90, 90)); };
    VesselLook look = vessel(0);
    EXPECT_FALSE(ring(paintVessel(look))); // no hold: no ring
    // A hold of 0 is not the same as no hold: the track appears at once, while the progress arc is
    // still missing.
    look.hold = 0;
    std::vector<RecordedOp> ops = paintVessel(look);
    ASSERT_TRUE(ring(ops));
    EXPECT_NEAR(ring(ops)->radius(), 64, 1e-9);
    EXPECT_EQ(ring(ops)->pen.color(), look.trackColor);
    EXPECT_EQ(paths(ops).size(), 1u); // the track only, besides the body
    look.hold = 1;
    ops = paintVessel(look);
    ASSERT_EQ(paths(ops).size(), 2u);
    // With the flame at 0 the arc is the first path. A radius of 64 gives a width of 128.
    EXPECT_NEAR(paths(ops)[0]->rect.width(), 128, 0.5); // a full circle of progress
    EXPECT_EQ(paths(ops)[0]->pen.color().rgba(), withAlphaOf(QColor::fromRgba(LampInkColors::hotCore), 0.95));
    EXPECT_EQ(paths(ops)[0]->pen.capStyle(), Qt::RoundCap);
    look.hold = 0.25; // a quarter from the top, clockwise: the upper right quarter
    // The arc should cover x 90 to 154 and y 26 to 90. Running the other way round, it would have
    // its right edge at 90 instead of its left one.
    const QRectF quarter = paths(paintVessel(look))[0]->rect;
    EXPECT_NEAR(quarter.left(), 90, 0.5);
    EXPECT_NEAR(quarter.bottom(), 90, 0.5);

    // No bloom circle at the start, at the end or past the end; it exists only in between.
    for (const double bloom : {0.0, 1.0, 1.5}) {
        VesselLook b = vessel(1);
        b.bloom = bloom;
        EXPECT_FALSE(circleAt(paintVessel(b), QPointF(90, 94))) << bloom;
    }
    VesselLook mid = vessel(1);
    mid.bloom = 0.5;
    const RecordedOp *bloom = circleAt(paintVessel(mid), QPointF(90, 94));
    ASSERT_TRUE(bloom);
    EXPECT_GT(bloom->radius(), 24 + 45); // eased out: past the halfway radius at half time
    EXPECT_LT(bloom->radius(), 114);
}

TEST(LampVesselTest, LiteAndEinkModes)
{
    VesselLook lite = vessel(1, false, true);
    // Bloom is set to a value that would show in the full mode, so its absence below is due to the
    // lite mode.
    lite.bloom = 0.5;
    std::vector<RecordedOp> ops = paintVessel(lite);
    EXPECT_FALSE(circleAt(ops, QPointF(90, 98)));
    EXPECT_FALSE(circleAt(ops, QPointF(90, 94)));
    EXPECT_TRUE(hasGradient(*paths(ops)[0])); // the flame keeps its gradient
    EXPECT_EQ(lite.outlineColor.rgba(), withAlphaOf(theme.accent, 0.55));

    VesselLook eink = vessel(1, true);
    eink.bloom = 0.5;
    eink.hold = 0.5;
    ops = paintVessel(eink);
    // Hold and bloom are both under way here: the progress arc must survive on e-ink, as a solid
    // stroke, while the soft lights go.
    EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), hasGradient));
    EXPECT_FALSE(circleAt(ops, QPointF(90, 98)));
    const auto shapes = paths(ops); // progress, flame, body
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]->pen.color(), theme.text);
    EXPECT_EQ(shapes[1]->brush.color(), theme.text);
    EXPECT_EQ(shapes[2]->pen.color(), theme.text);
    EXPECT_EQ(shapes[2]->brush.color(), theme.background);
    const RecordedOp *mouth = circleAt(ops, QPointF(60 - 6.5, 109));
    ASSERT_TRUE(mouth);
    // The circle at (53.5, 109) is still recorded on e-ink, but with a fully transparent fill.
    EXPECT_EQ(mouth->brush.color().alpha(), 0);
}

TEST(LampVesselTest, RepaintRule)
{
    VesselLook a = vessel(0.5);
    VesselLook b = a;
    b.flicker = 0.3; // flicker ticks repaint through their own trigger
    EXPECT_FALSE(a.differsFrom(b));
    // The flicker of 0.3 stays set, yet the comparison above shows that it does not count, so the
    // difference found next comes from the hold alone.
    b.hold = 0;
    EXPECT_TRUE(a.differsFrom(b)); // absent against present
    EXPECT_TRUE(a.differsFrom(vessel(0.6)));
    EXPECT_TRUE(a.differsFrom(vessel(0.5, false, true)));
}

// The notifiers are process-wide, so a test that left e-ink or black on would change the next one.
// Theme mode and accent are not reset here: each test sets those it depends on.
class LampsNightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppEinkModeNotifier::instance().setEnabled(false);
        AppAmoledModeNotifier::instance().setEnabled(false);
    }
    static void settle()
    {
        const ActiveTheme &t = ActiveTheme::instance();
        // The shown palette fades towards the chosen one, so the test waits until both are equal.
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(waitUntil([&t] { return t.shownColors() == t.theme().colors; }));
    }
    // Declared before the scope, so it is made first and destroyed last.
    TempDataDir dataDir;
    ScopedAppScope scope;
};

TEST_F(LampsNightTest, DarkUnderALightThemeAndTheApplicationsOwnOtherwise)
{
    LampsNight night;
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    settle();
    // The night palette may follow later than the theme itself, so it gets a wait of its own
    // before the checks.
    settleUntil([&] { return night.active(); });
    EXPECT_TRUE(night.active());
    EXPECT_EQ(night.colors(), AppColors::dark());
    EXPECT_TRUE(night.dark());
    EXPECT_EQ(night.materialTheme(), 1);

    // Created after the first switch, so it counts only what follows. It is read without any wait:
    // the signal has to arrive during setMode.
    QSignalSpy changed(&night, &LampsNight::changed);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_FALSE(night.active());
    // Dark already: nothing changes, not even while the application's palette fades in.
    EXPECT_EQ(night.colors(), ActiveTheme::instance().theme().colors);
    // Still in dark mode, so the lamps must take over the black palette of the application rather
    // than their own dark one.
    AppAmoledModeNotifier::instance().setEnabled(true);
    settle();
    settleUntil([&] { return night.colors() == AppColors::black(); });
    EXPECT_EQ(night.colors(), AppColors::black());

    // Black is still switched on during this loop, so e-ink has to win over it as well as over
    // both theme modes.
    for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        AppEinkModeNotifier::instance().setEnabled(true);
        EXPECT_FALSE(night.active());
        EXPECT_TRUE(night.eink());
        EXPECT_EQ(night.colors(), AppColors::eink());
        EXPECT_EQ(night.materialTheme(), 0);
        // Off again at the end of each round, so the second mode is set before e-ink is turned on
        // anew.
        AppEinkModeNotifier::instance().setEnabled(false);
    }
}

TEST_F(LampsNightTest, BuiltOncePerAccent)
{
    LampsNight night;
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    AppAccentNotifier::instance().setAccent(AccentChoice::fromPreset(AppAccent::rose));
    (void)LampsNight::_night();
    // The counter is static and may already hold builds from elsewhere, so only differences mean
    // something. The read just before makes sure the palette for rose exists when the count is
    // taken.
    const int builds = LampsNight::nightBuilds();
    for (int i = 0; i < 3; ++i)
        (void)night.background();
    EXPECT_EQ(LampsNight::nightBuilds(), builds);
    EXPECT_EQ(night.accent(), AppColors::accent());

    QSignalSpy changed(&night, &LampsNight::changed);
    AppAccentNotifier::instance().setAccent(AccentChoice::fromPreset(AppAccent::sage));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(night.accent(), AppColors::accent());
    EXPECT_EQ(LampsNight::_night().accent, AppColors::accent());
    // One build for the new accent, although the accent and the palette have been read several
    // times since the change.
    EXPECT_EQ(LampsNight::nightBuilds(), builds + 1);
    EXPECT_EQ(LampsNight::_night().colors, AppColors::dark());
}
