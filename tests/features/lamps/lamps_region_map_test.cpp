// The region map's painter on a recording device (dot sizes and alphas, the halo, the home marker, what lies
// outside the view), when it repaints, its ink under each palette, and the glow cache's reuse.
#include "features/cosmetics_paint/recording_device.h"
#include "features/lamps/map/region_lamp_map.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
// Four dots in a row of a 6 by 2 grid: dark, dimly lit, bright, brightest.
std::shared_ptr<const DotGrid> fourDots()
{
    return std::make_shared<const DotGrid>(6, 2, 0.5, 102, 23,
                                           QList<GridDot>{{0, 0, "A", 1, false}, {0, 1, "A", 2, false},
                                                          {1, 2, "B", 3, false}, {1, 3, "B", 4, false}});
}

const LampInk kInk{QColor(0x1CEDEAE3), QColor(0xFFE8BE8C), QColor(0xFFF6DDB8), QColor(0x99EDEAE3)};

LampGridPainter painterFor(double cell, bool halo, std::optional<int> home = std::nullopt)
{
    LampGridPainter p;
    p.grid = fourDots();
    p.glow = std::make_shared<const std::vector<double>>(std::vector<double>{0.0, 0.5, 0.9, 1.0});
    p.cell = cell;
    p.ink = kInk;
    p.halo = halo;
    p.home = home;
    return p;
}

std::vector<RecordedOp> record(const LampGridPainter &p, QSize size = QSize(600, 200))
{
    RecordingDevice device(size.width(), size.height());
    {
        QPainter painter(&device);
        p.paint(painter, size);
    }
    return device.ops();
}

std::vector<const RecordedOp *> circlesAt(const std::vector<RecordedOp> &ops, QPointF centre)
{
    std::vector<const RecordedOp *> out;
    for (const RecordedOp &op : ops)
        if (op.kind == RecordedOp::Ellipse && QLineF(op.centre(), centre).length() < 0.01)
            out.push_back(&op);
    return out;
}
} // namespace

TEST(LampGridPainterTest, DotsHaloAndHome)
{
    const double cell = 10, r = 2.6;
    const auto ops = record(painterFor(cell, true));
    // Dark: radius r in the land colour.
    auto at = circlesAt(ops, QPointF(5, 5));
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0]->radius(), r, 1e-9);
    EXPECT_EQ(at[0]->brush.color().rgba(), kInk.land.rgba());
    // Lit at 0.5: bigger and more opaque with the glow, and no halo below 0.8.
    at = circlesAt(ops, QPointF(15, 5));
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0]->radius(), 1.3 * r, 1e-9);
    EXPECT_NEAR(at[0]->brush.color().alphaF(), 0.725, 0.005);
    EXPECT_EQ(at[0]->brush.color().rgb(), kInk.light.rgb());
    // Above 0.8: the halo first, then the dot.
    at = circlesAt(ops, QPointF(25, 15));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0]->radius(), 3.2 * r, 1e-9);
    EXPECT_NEAR(at[0]->brush.color().alphaF(), 0.144, 0.005);
    EXPECT_NEAR(at[1]->radius(), 1.46 * r, 1e-9);
    EXPECT_NEAR(at[1]->brush.color().alphaF(), 0.945, 0.005);

    // Without soft lights (lite tier, e-ink) no halo and no glow round the home marker.
    const auto flat = record(painterFor(cell, false, 3));
    EXPECT_EQ(circlesAt(flat, QPointF(25, 15)).size(), 1u);
    for (const RecordedOp &op : flat)
        EXPECT_FALSE(op.brush.gradient());
    // The home marker on dot 3: core, then the ring.
    at = circlesAt(flat, QPointF(35, 15));
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[1]->radius(), std::max(2.2 * r, 2.6), 1e-9);
    EXPECT_EQ(at[1]->brush.color().rgba(), kInk.core.rgba());
    EXPECT_NEAR(at[2]->radius(), 17, 1e-9);
    EXPECT_EQ(at[2]->brush.style(), Qt::NoBrush);
    EXPECT_NEAR(at[2]->pen.widthF(), 1.0, 1e-9);
    EXPECT_NEAR(at[2]->pen.color().alphaF(), 0.85, 0.005);
    // With soft lights the marker's glow is a gradient circle of 1.4 times the ring.
    const auto glowOps = record(painterFor(cell, true, 3));
    const auto glowing = circlesAt(glowOps, QPointF(35, 15));
    ASSERT_EQ(glowing.size(), 5u); // halo, dot, glow, core, ring
    EXPECT_TRUE(glowing[2]->brush.gradient());
    EXPECT_NEAR(glowing[2]->radius(), 1.4 * 17, 1e-9);
}

TEST(LampGridPainterTest, RadiiAtTinyAndLargeCellsAndTheVisibleArea)
{
    struct Case {
        double cell, dot, ring;
    };
    for (const Case c : {Case{2, 0.6, 7}, Case{20, 3.4, 34}, Case{4, 1.04, 7}}) {
        EXPECT_NEAR(LampGridPainter::dotRadius(c.cell), c.dot, 1e-9) << c.cell;
        EXPECT_NEAR(LampGridPainter::ringRadius(c.cell), c.ring, 1e-9) << c.cell;
    }
    const auto tinyOps = record(painterFor(2, false, 0));
    const auto tiny = circlesAt(tinyOps, QPointF(1, 1));
    ASSERT_EQ(tiny.size(), 3u);
    EXPECT_NEAR(tiny[0]->radius(), 0.6, 1e-9);
    EXPECT_NEAR(tiny[2]->radius(), 7, 1e-9);

    // Only centres inside the area grown by two cells on every side are drawn, its left and top edges in, its
    // right and bottom edges out: at cell 10 a 5 by 5 area reaches from -20 to 25.
    const auto ops = record(painterFor(10, false), QSize(5, 5));
    EXPECT_EQ(circlesAt(ops, QPointF(5, 5)).size(), 1u);
    EXPECT_EQ(circlesAt(ops, QPointF(15, 5)).size(), 1u);
    EXPECT_EQ(circlesAt(ops, QPointF(25, 15)).size(), 0u);
    EXPECT_EQ(circlesAt(ops, QPointF(35, 15)).size(), 0u);
    LampGridPainter shifted = painterFor(10, false);
    shifted.view.offset = QPointF(-25, 0);
    const auto left = record(shifted, QSize(5, 5));
    EXPECT_EQ(circlesAt(left, QPointF(-20, 5)).size(), 1u);
    EXPECT_EQ(circlesAt(left, QPointF(0, 15)).size(), 1u);
}

TEST(LampGridPainterTest, RepaintsOnlyForWhatItDraws)
{
    const LampGridPainter base = painterFor(10, true, 1);
    LampGridPainter same = base;
    EXPECT_FALSE(same.shouldRepaint(base));
    same.ink.core = QColor(Qt::red);
    same.ink.label = QColor(Qt::blue);
    EXPECT_FALSE(same.shouldRepaint(base)) << "the core and label colours alone do not repaint";

    const std::vector<std::function<void(LampGridPainter &)>> changes{
        [](LampGridPainter &p) { p.glow = std::make_shared<const std::vector<double>>(*p.glow); },
        [](LampGridPainter &p) { p.grid = fourDots(); },
        [](LampGridPainter &p) { p.cell = 11; },
        [](LampGridPainter &p) { p.view.scale = 2; },
        [](LampGridPainter &p) { p.home = 2; },
        [](LampGridPainter &p) { p.halo = false; },
        [](LampGridPainter &p) { p.ink.light = QColor(Qt::white); },
        [](LampGridPainter &p) { p.ink.land = QColor(Qt::white); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        LampGridPainter changed = base;
        changes[i](changed);
        EXPECT_TRUE(changed.shouldRepaint(base)) << i;
    }
    EXPECT_EQ(LampMapView{}.toScreen(QPointF(3, 4)), QPointF(3, 4));
    EXPECT_EQ((LampMapView{2, QPointF(1, -1)}).toScreen(QPointF(3, 4)), QPointF(7, 7));
}

TEST(LampInkTest, EinkDarkAndLightColumns)
{
    const LampInk eink = LampInk::of(AppColors::eink(), true);
    EXPECT_EQ(eink.land, AppColors::eink().textMuted);
    EXPECT_EQ(eink.light, AppColors::eink().text);
    EXPECT_EQ(eink.core, AppColors::eink().text);
    EXPECT_NEAR(eink.label.alphaF(), 0.6, 0.005);

    const LampInk dark = LampInk::of(AppColors::dark(), false);
    EXPECT_EQ(dark.land.rgb(), AppColors::dark().text.rgb());
    EXPECT_NEAR(dark.land.alphaF(), 0.11, 0.005);
    EXPECT_EQ(dark.light.rgba(), 0xFFE8BE8C);
    EXPECT_EQ(dark.core.rgba(), 0xFFF6DDB8);

    const LampInk light = LampInk::of(AppColors::light(), false);
    EXPECT_NEAR(light.land.alphaF(), 0.13, 0.005);
    EXPECT_EQ(light.light.rgba(), 0xFFC07A2C);
    EXPECT_EQ(light.core.rgba(), 0xFFB0661A);
    EXPECT_NEAR(light.label.alphaF(), 0.6, 0.005);

    // The luminance rule either side of its line ((L + 0.05)² = 0.15 lies at L ≈ 0.337).
    AppColors grey = AppColors::dark();
    grey.background = QColor(0x8A, 0x8A, 0x8A);
    EXPECT_EQ(LampInk::of(grey, false).light.rgba(), 0xFFE8BE8C);
    grey.background = QColor(0xA0, 0xA0, 0xA0);
    EXPECT_EQ(LampInk::of(grey, false).light.rgba(), 0xFFC07A2C);
}

TEST(LampGlowCacheTest, OneEntryPerGridReusedForTheSameCountsAndSpread)
{
    LampGlowCache cache;
    const auto grid = fourDots();
    const auto counts = std::make_shared<const LampCounts>(LampCounts{{"A", 1}, {"B", 2}});
    const auto first = cache.of(grid, counts, 0);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ(std::count_if(first->begin(), first->end(), [](double g) { return g > 0; }), 3);
    EXPECT_EQ(cache.of(grid, counts, 0), first);

    // Equal counts in another object, or another spread, compute again and replace the entry.
    const auto again = cache.of(grid, std::make_shared<const LampCounts>(*counts), 0);
    EXPECT_NE(again, first);
    EXPECT_EQ(*again, *first);
    const auto spread = cache.of(grid, counts, 1);
    EXPECT_NE(spread, first);
    EXPECT_EQ(std::count_if(spread->begin(), spread->end(), [](double g) { return g > 0; }), 4);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.of(grid, counts, 1), spread);

    // No counts: every dot dark; a second grid has an entry of its own.
    const auto other = fourDots();
    const auto dark = cache.of(other, nullptr, 0);
    EXPECT_TRUE(std::all_of(dark->begin(), dark->end(), [](double g) { return g == 0; }));
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.of(grid, counts, 1), spread);
}
