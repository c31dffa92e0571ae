/*
 * Checks frames by the shapes they ask for: recordFrame plays a frame into a recording device, and
 * the tests then count or measure the ops by kind, colour, radius and pen. At the default side of
 * 100 a pixel is one design unit, so the ring's middle is at (50, 50) in the sums below. The
 * sprite tests instead install a source shared by all painters, which SpriteSourceScope takes away
 * again. Two tests paint into real images, because a blur or a scaled sprite can only be judged by
 * its pixels.
 */
#include "features/cosmetics/caches/recency_image_cache.h"
#include "features/cosmetics/painting/frame_painter.h"
#include "frame_test_support.h"
#include "memory_pictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// For lengths and positions, which come from plain arithmetic. Opacities get 0.005 instead, a
// little more than one step of an 8-bit channel (1/255 is about 0.0039).
const double kTol = 1e-6;

TEST(CosmeticFramePainter, QueriesOnIds)
{
    const QStringList &ids = CosmeticFramePainter::frameIds();
    EXPECT_EQ(ids.size(), 39);
    // A set drops duplicates, so an equal size proves the ids distinct.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 39);
    int still = 0;
    for (const QString &id : ids) {
        EXPECT_TRUE(CosmeticFramePainter::knows(id)) << id.toStdString();
        // Counts the frames that do not move. Adding or removing a frame means updating the 39s,
        // and the 9 as well if that frame stands still.
        still += CosmeticFramePainter::moves(id) ? 0 : 1;
    }
    EXPECT_EQ(still, 9);
    EXPECT_FALSE(CosmeticFramePainter::moves("frame_idea_bronze"));
    EXPECT_TRUE(CosmeticFramePainter::moves("frame_idea_gold"));
    EXPECT_TRUE(CosmeticFramePainter::moves("frame_champion"));

    // Unknown ids: not drawable, moving, and inset as an ordinary frame unless they read as an idea seal.
    EXPECT_FALSE(CosmeticFramePainter::knows(""));
    EXPECT_FALSE(CosmeticFramePainter::knows("frame_unheard_of"));
    EXPECT_TRUE(CosmeticFramePainter::moves("frame_unheard_of"));
    EXPECT_DOUBLE_EQ(CosmeticFramePainter::discInset("frame_unheard_of"), 0.17);
    EXPECT_DOUBLE_EQ(CosmeticFramePainter::discInset("frame_idea_platinum"), 0.15);
    EXPECT_DOUBLE_EQ(CosmeticFramePainter::discInset("frame_staff"), 0.15);
    EXPECT_DOUBLE_EQ(CosmeticFramePainter::discInset("frame_pro_ember"), 0.17);
}

TEST(CosmeticFramePainter, SpriteStepClampsToTheSet)
{
    // 0.999 × 64 is 63.9, which must be cut to 63 and not rounded up; 1.0 would give 64, one past
    // the last step, and is held at 63. Below zero, -0.2 × 64 is -12.8 and becomes 0.
    EXPECT_EQ(CosmeticFramePainter::spriteStep(64, 0.999), 63);
    EXPECT_EQ(CosmeticFramePainter::spriteStep(64, 1.0), 63);
    EXPECT_EQ(CosmeticFramePainter::spriteStep(64, 0.0), 0);
    EXPECT_EQ(CosmeticFramePainter::spriteStep(64, -0.2), 0);
    EXPECT_EQ(CosmeticFramePainter::spriteStep(48, 0.5), 24);
}

TEST(CosmeticFramePainter, NothingForAZeroSideOrAnUnknownId)
{
    EXPECT_TRUE(recordFrame("frame_pro_ember", 0.3, {}, 0).empty());
    EXPECT_TRUE(recordFrame("frame_unheard_of", 0.3).empty());
    // The control for the two checks above: the same id and phase do paint at the default side, so
    // the empty list came from the zero side.
    EXPECT_FALSE(recordFrame("frame_pro_ember", 0.3).empty());
}

TEST(CosmeticFramePainter, CountedRingsOfDotsAndDashes)
{
    // One ring to count. The flag picks what is matched: the pen's colour for dashes, the brush's
    // for dots. Colours carry alpha 0xFF, so a translucent shape of the same hue is not counted.
    struct Case {
        const char *id;
        RecordedOp::Kind kind;
        QRgb colour;
        bool stroked;
        int count;
    };
    const Case cases[] = {
        {"frame_diwali_2027", RecordedOp::Ellipse, 0xFFF7D27A, false, 100},
        {"frame_valentine_2027", RecordedOp::Ellipse, 0xFFF3B3C1, false, 70},
        {"frame_newyear_2027", RecordedOp::Ellipse, 0xFFD4A574, false, 96},
        {"frame_halloween_2027", RecordedOp::Path, 0xFF7A52A3, true, 77},
        {"frame_xmas_2026", RecordedOp::Path, 0xFF6FAE86, true, 58},
    };
    for (const Case &c : cases) {
        const auto ops = recordFrame(c.id, 0.4);
        const int n = c.stroked ? countStroked(ops, c.kind, c.colour) : countFilled(ops, c.kind, c.colour);
        EXPECT_EQ(n, c.count) << c.id;
    }
    // Easter's dots cycle through three colours; the starfield's orbit has 40 dashes (its colour is the ring's
    // at 0.55 of its opacity).
    const auto easter = recordFrame("frame_easter_2027", 0.4);
    // Only the sum is fixed at 60; the share of each colour is not checked.
    EXPECT_EQ(countFilled(easter, RecordedOp::Ellipse, 0xFFF6C6D8) + countFilled(easter, RecordedOp::Ellipse, 0xFFBFE3C9) +
                  countFilled(easter, RecordedOp::Ellipse, 0xFFC8D5F7),
              60);
    // Here every path counts, whatever its colour, so any path added to this frame besides the
    // orbit's dashes changes the result.
    int dashes = 0;
    for (const RecordedOp &op : recordFrame("frame_starfield", 0.4))
        dashes += op.kind == RecordedOp::Path ? 1 : 0;
    EXPECT_EQ(dashes, 40);
}

// The lit christmas bulbs: discs of radius 2 at full opacity, returned as their angles on the ring.
std::vector<int> litBulbAngles(std::optional<double> t)
{
    std::vector<int> angles;
    for (const RecordedOp &op : recordFrame("frame_xmas_2026", t)) {
        // Size and full opacity together tell a lit bulb from a dim one, which is why the list is
        // empty when all bulbs stand at 0.85.
        if (op.kind != RecordedOp::Ellipse || op.brush.style() != Qt::SolidPattern ||
            std::abs(op.radius() - 2) > kTol || op.brush.color().alpha() != 255)
            continue;
        const QPointF c = op.centre() - QPointF(50, 50);
        // Must also sit on the ring of radius 46, so that a disc of the same size elsewhere in the
        // frame is passed over.
        if (std::abs(std::hypot(c.x(), c.y()) - 46) > 0.01)
            continue;
        // atan2 gives -180 to 180, and y grows downwards, so angles run clockwise from the right.
        // Adding 360 before the remainder makes them 0 to 359: -150 becomes 210, while 180 becomes
        // 540 and then 180 again.
        int a = static_cast<int>(std::lround(std::atan2(c.y(), c.x()) * 180 / M_PI));
        angles.push_back((a + 360) % 360);
    }
    // Sorted so that the expected lists do not depend on the order of painting.
    std::sort(angles.begin(), angles.end());
    return angles;
}

TEST(CosmeticFramePainter, ChristmasLightsChase)
{
    EXPECT_EQ(litBulbAngles(0.0), (std::vector<int>{0, 180}));     // bulbs 0 and 4
    EXPECT_EQ(litBulbAngles(0.125), (std::vector<int>{30, 210}));  // bulbs 1 and 5
    // Half a cycle on, the pair from the start is lit again.
    EXPECT_EQ(litBulbAngles(0.5), (std::vector<int>{0, 180}));
    EXPECT_TRUE(litBulbAngles(std::nullopt).empty());  // at rest all stand at 0.85
}

TEST(CosmeticFramePainter, EclipseAtRest)
{
    const auto ops = recordFrame("frame_pro_eclipse", std::nullopt);
    // Points into brush data owned by the pens in ops. pen.brush() returns a copy, but one that
    // shares its data with the pen, so the pointer holds for as long as ops does.
    const QGradient *corona = nullptr;
    for (const RecordedOp &op : ops)
        if (op.pen.brush().gradient() && op.pen.brush().gradient()->type() == QGradient::RadialGradient)
            corona = op.pen.brush().gradient();
    // Asserted, not expected, because the lines below dereference the pointer and index its stops.
    ASSERT_NE(corona, nullptr);
    ASSERT_EQ(corona->stops().size(), 3);
    // The middle stop carries the corona's strength: opacity 0.35 at 0.92 of the gradient's
    // radius.
    EXPECT_NEAR(corona->stops()[1].second.alphaF(), 0.35, 0.005);
    EXPECT_NEAR(corona->stops()[1].first, 0.92, kTol);
    bool star = false;
    // The mask drops alpha, so a white disc is found at any opacity and a wrong opacity fails the
    // check instead of hiding the star.
    for (const RecordedOp &op : ops)
        if (op.kind == RecordedOp::Ellipse && op.brush.style() == Qt::SolidPattern &&
            (op.brush.color().rgb() & 0xFFFFFF) == 0xFFFFFF) {
            EXPECT_NEAR(op.brush.color().alphaF(), 0.7, 0.005);
            star = true;
        }
    EXPECT_TRUE(star);
    // Mid-cycle the corona peaks at 0.8.
    for (const RecordedOp &op : recordFrame("frame_pro_eclipse", 0.5))
        if (op.pen.brush().gradient() && op.pen.brush().gradient()->type() == QGradient::RadialGradient)
            EXPECT_NEAR(op.pen.brush().gradient()->stops()[1].second.alphaF(), 0.8, 0.005);
}

// Counts the discs in one of three spark colours and, if asked, collects their heights in the
// order they were painted.
int countSparks(const std::vector<RecordedOp> &ops, std::vector<double> *ys = nullptr)
{
    int n = 0;
    for (const RecordedOp &op : ops) {
        if (op.kind != RecordedOp::Ellipse || op.brush.style() != Qt::SolidPattern)
            continue;
        // Alpha is forced to full before comparing, so a spark counts however far it has faded.
        const QRgb rgb = op.brush.color().rgb() | 0xFF000000;
        if (rgb == 0xFFFFB36B || rgb == 0xFFFFD29A || rgb == 0xFFFF9A4A) {
            ++n;
            if (ys)
                ys->push_back(op.centre().y());
        }
    }
    return n;
}

TEST(CosmeticFramePainter, ParticlesByPoseAndSize)
{
    EXPECT_EQ(countSparks(recordFrame("frame_pro_ember", std::nullopt)), 0);  // at rest
    std::vector<double> ys;
    // No phase alone is the rest pose, without sparks; the still flag is a pose of its own and
    // shows all four, even with no phase.
    EXPECT_EQ(countSparks(recordFrame("frame_pro_ember", std::nullopt, {.still = true}), &ys), 4);
    // Still: life fraction 0.3, so each spark stands 1.5 above its base.
    ASSERT_EQ(ys.size(), 4u);
    // The bases are at 7 and 4, giving 5.5 and 2.5, since y grows downwards. This relies on the
    // order of painting, and only the first two of the four are checked.
    EXPECT_NEAR(ys[0], 7 - 1.5, kTol);
    EXPECT_NEAR(ys[1], 4 - 1.5, kTol);
    EXPECT_EQ(countSparks(recordFrame("frame_pro_ember", 0.3)), 4);
    // Under 34 logical pixels particles are never drawn.
    EXPECT_EQ(countSparks(recordFrame("frame_pro_ember", 0.3, {}, 33)), 0);
    // The still pose does not lift the size limit; 33 and 34 on either side of this line pin the
    // limit itself.
    EXPECT_EQ(countSparks(recordFrame("frame_pro_ember", 0.3, {.still = true}, 30)), 0);
    EXPECT_EQ(countSparks(recordFrame("frame_pro_ember", 0.3, {}, 34)), 4);
}

TEST(CosmeticFramePainter, HairlinesNeverThinnerThanAPixel)
{
    // At 30 px a design unit is 0.3 px, so the floor is 3 units; the seal ring alone keeps its 6.8.
    for (const char *id : {"frame_pro_frost", "frame_quill", "frame_idea_bronze"}) {
        for (const RecordedOp &op : recordFrame(id, 0.3, {}, 30)) {
            // A shape without an outline still reports a pen width, which means nothing here.
            if (op.pen.style() == Qt::NoPen)
                continue;
            EXPECT_GE(op.pen.widthF(), 3 - kTol) << id;
        }
    }
    // The loop above would also pass if the ring had shrunk to the floor, so it is looked for by
    // its exact width; one match among the ellipses is enough.
    bool sealRing = false;
    for (const RecordedOp &op : recordFrame("frame_idea_bronze", std::nullopt, {}, 30))
        sealRing |= op.kind == RecordedOp::Ellipse && std::abs(op.pen.widthF() - 6.8) < kTol;
    EXPECT_TRUE(sealRing);
}

TEST(CosmeticFramePainter, EInkPaintsEverythingBlack)
{
    for (const QString &id : CosmeticFramePainter::frameIds()) {
        // Runs over every id, so a new frame is covered as soon as it is listed. Brushes are
        // checked on all ops, pens on all but text.
        for (const RecordedOp &op : recordFrame(id, 0.3, {.eInk = true})) {
            if (op.brush.style() != Qt::NoBrush) {
                // The pattern is checked beside the colour because a gradient brush's color() says
                // nothing about its stops, and a coloured gradient could pass on the colour alone.
                EXPECT_EQ(op.brush.style(), Qt::SolidPattern) << id.toStdString();
                EXPECT_EQ(op.brush.color().rgba(), 0xFF000000u) << id.toStdString();
            }
            if (op.pen.style() != Qt::NoPen && op.kind != RecordedOp::Text) {
                EXPECT_EQ(op.pen.brush().style(), Qt::SolidPattern) << id.toStdString();
                EXPECT_EQ(op.pen.color().rgba(), 0xFF000000u) << id.toStdString();
            }
        }
    }
}

TEST(CosmeticFramePainter, PearlShineWalksThePearls)
{
    // The shine: white discs of radius 0.9 (the pearl shown) and 0.6 (its neighbours).
    const auto shine = [](std::optional<double> t, bool eInk = false) {
        std::map<int, double> byPearl;
        for (const RecordedOp &op : recordFrame("frame_pearls", t, {.eInk = eInk})) {
            if (op.kind != RecordedOp::Ellipse || (op.brush.color().rgb() & 0xFFFFFF) != 0xFFFFFF)
                continue;
            // The shine sits 0.4 up and to the left of its pearl's centre; undoing that gives the
            // pearl's own place, here taken from the middle of the frame.
            const QPointF c = op.centre() + QPointF(0.4, 0.4) - QPointF(50, 50);
            // Adding 90 puts zero at the top, where atan2 gives -90. A pearl on the left gives
            // 180, so 270, and 270 / 15 is pearl 18.
            const double a = std::atan2(c.y(), c.x()) * 180 / M_PI + 90;
            // The upper left quarter comes out negative and gains 360. An angle a hair short of
            // 360 rounds to 24, which the remainder turns back into pearl 0.
            byPearl[static_cast<int>(std::lround((a < 0 ? a + 360 : a) / 15)) % 24] = op.radius();
        }
        return byPearl;
    };
    // Pearl 0 has a neighbour on one side only, and so has 23 below (0.999 × 24 is 23.98): the
    // shine does not reach across the top.
    EXPECT_EQ(shine(0.0), (std::map<int, double>{{0, 0.9}, {1, 0.6}}));
    EXPECT_EQ(shine(0.999), (std::map<int, double>{{22, 0.6}, {23, 0.9}}));
    EXPECT_TRUE(shine(std::nullopt).empty());
    EXPECT_TRUE(shine(0.5, true).empty());
}

// Installs a sprite source for one test. The painter keeps it in static state, so without the
// reset later tests would reach a destroyed object; the destructor also runs when an ASSERT
// returns early. Declare it after the source, so that it goes first.
struct SpriteSourceScope {
    explicit SpriteSourceScope(FrameSpriteSource *s) { CosmeticFramePainter::setSpriteSource(s); }
    ~SpriteSourceScope() { CosmeticFramePainter::setSpriteSource(nullptr); }
};

int countKind(const std::vector<RecordedOp> &ops, RecordedOp::Kind kind)
{
    return static_cast<int>(std::count_if(ops.begin(), ops.end(), [kind](const RecordedOp &op) { return op.kind == kind; }));
}

TEST(CosmeticFramePainter, SpriteStepsDrawOneImage)
{
    MemoryPictures sprites;
    SpriteSourceScope scope(&sprites);
    RecordingDevice device(100, 100);
    {
        // The inner scope ends the painter before the device's ops are read.
        QPainter painter(&device);
        CosmeticFramePainter frame("frame_pro_ember", false, false, false, [] { return 0.5; }, 64, 2);
        frame.paint(painter, QSizeF(100, 100));
        frame.paint(painter, QSizeF(100, 100));
    }
    // 200 device pixels with a 24-pixel pad on each edge; the step is rendered once and reused.
    EXPECT_EQ(sprites.keys.back(), "frame_pro_ember|false|200|64#32");
    // The line above spells the key out and this one builds it with keyFor, so a change to either
    // the format or the function shows. The "#32" is added by MemoryPictures: 0.5 × 64 is step 32.
    EXPECT_EQ(sprites.keys.back(), FrameSpriteCache::keyFor("frame_pro_ember", false, 200, 64) + "#32");
    EXPECT_EQ(sprites.lastSide, 248);
    // Two paints, one recording: the second was answered with the stored picture.
    EXPECT_EQ(sprites.recorded, 1);
    ASSERT_EQ(device.ops().size(), 2u);
    EXPECT_EQ(device.ops()[0].kind, RecordedOp::Image);
    // Back in logical pixels at a ratio of 2: the pad of 24 becomes 12 and the side of 248 becomes
    // 124, so the image overhangs the square evenly.
    EXPECT_NEAR(device.ops()[0].rect.left(), -12, kTol);
    EXPECT_NEAR(device.ops()[0].rect.width(), 124, kTol);

    // Non-square sizes, still frames, a paused clock and a declining cache all draw the vector art.
    const auto drawn = [&](QSizeF size, bool still, std::optional<double> t) {
        RecordingDevice d(200, 200);
        QPainter painter(&d);
        CosmeticFramePainter frame("frame_pro_ember", false, false, still, [t] { return t; }, 64, 2);
        frame.paint(painter, size);
        // Ended by hand because the painter would otherwise still be active while the ops are
        // read.
        painter.end();
        return countKind(d.ops(), RecordedOp::Image) == 0 && !d.ops().empty();
    };
    EXPECT_TRUE(drawn(QSizeF(120, 100), false, 0.5));
    EXPECT_TRUE(drawn(QSizeF(100, 100), true, 0.5));
    EXPECT_TRUE(drawn(QSizeF(100, 100), false, std::nullopt));
    sprites.decline = true;
    // The same size and phase that gave a sprite above, so only the refusal can explain the vector
    // art.
    EXPECT_TRUE(drawn(QSizeF(100, 100), false, 0.5));
}

TEST(CosmeticFramePainter, ASpriteStepLooksLikeItsPhase)
{
    // Step 32 of 64 shows phase 0.5: the sprite drawn into an image matches the vector art at t = 0.5.
    MemoryPictures sprites;
    const auto render = [](std::optional<double> t, int steps) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        CosmeticFramePainter frame("frame_pro_armillary", false, false, false, [t] { return t; }, steps, 1);
        frame.paint(p, QSizeF(100, 100));
        return image;
    };
    // Zero steps and no source installed yet: this is the vector art to compare with.
    const QImage direct = render(0.5, 0);
    SpriteSourceScope scope(&sprites);
    // The clock reads 0.51, but 0.51 × 64 is 32.6, so step 32 is shown, drawn for 32 / 64 = 0.5.
    const QImage sprite = render(0.51, 64);
    int off = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb a = direct.pixel(x, y), b = sprite.pixel(x, y);
            // The comparison binds tighter than +=, so each pixel adds 0 or 1: 1 if its three
            // channel differences sum to more than 60.
            off += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
        }
    // Fewer than 100 of the 10,000 pixels, so under 1 %.
    EXPECT_LT(off, 100);
}

} // namespace

namespace {

// The aurora's veil is its sweep stroke (radius 48, 9 wide, colours at 0.4) under a normal blur of sigma 3: at
// radius 44.5, inside the sweep ring, a blur leaves about 0.25 of opacity, and 3.5 units beyond the stroke's outer
// edge (radius 56) about 0.05. A stack of sharp strokes stood at about 0.42 and 0.16 there.
TEST(CosmeticFramePainter, TheAurorasVeilIsTheStrokeUnderANormalBlur)
{
    const int side = 400, margin = 80; // 4 pixels a unit, with room for what the veil spreads past the square
    QImage image(side + 2 * margin, side + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    // On a transparent ground the alpha of a pixel is the opacity of the frame itself.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.translate(margin, margin);
        CosmeticFramePainter frame(QStringLiteral("frame_pro_aurora"), true, false, false, [] { return std::nullopt; }, 0, 1);
        frame.paint(p, QSizeF(side, side));
    }
    const auto alphaAt = [&](double radius, double degrees) {
        const double a = degrees * M_PI / 180;
        // From design units to pixels: radius 56 at 10° has x = 50 + 55.15, which is 421 pixels,
        // plus the margin 501. That is past the square's edge at 480 but inside the 560 of the
        // image.
        const QPoint at(margin + qRound(4 * (50 + radius * std::cos(a))), margin + qRound(4 * (50 + radius * std::sin(a))));
        return qAlpha(image.pixel(at)) / 255.0;
    };
    for (const double degrees : {10.0, 100.0, 200.0, 290.0}) {
        SCOPED_TRACE(degrees);
        // The tolerances keep the sharp strokes out: 0.42 is above 0.30 here, and 0.16 is above
        // 0.08 on the next line.
        EXPECT_NEAR(alphaAt(44.5, degrees), 0.25, 0.05);
        EXPECT_NEAR(alphaAt(56, degrees), 0.05, 0.03);
    }
}

} // namespace
