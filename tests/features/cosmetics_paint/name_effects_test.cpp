/*
 * Checks name effects on three levels: the ids and the clock arithmetic by value, the painting by
 * recorded shapes or pixels, and the AuthorName item by the level it picks and the room it
 * reserves. Most painter tests go from a NameCase through inputsFor and recordName to a list of
 * ops. With an image source installed, names at rest become a single image instead;
 * ImageSourceScope limits that to one test, since the source is shared by all painters.
 */
#include "features/cosmetics/painting/author_name.h"
#include "features/cosmetics/painting/name_effect.h"
#include "features/cosmetics/painting/name_effect_painter.h"
#include "golden.h"
#include "memory_pictures.h"
#include "recording_device.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <map>

namespace {

// Sized in pixels, so one em is exactly 20 by default; the factors of 20 in the expectations below
// are this em.
QFont testFont(int px = 20)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(px);
    return font;
}

// What a test may vary; fields left out keep these defaults, so a bare .seconds means liquid gold
// at full. Empty seconds ask for the name at rest.
struct NameCase {
    NameEffect effect = NameEffect::liquidGold;
    NameEffectLevel level = NameEffectLevel::full;
    std::optional<double> seconds;
    bool dark = false;
    bool showPlate = true;
    int seed = 0;
};

// The layout is passed on as a pointer and stays the caller's, who must keep it alive until the
// painting is done.
NameEffectPainter::Inputs inputsFor(const NameCase &c, NameTextLayout *layout)
{
    NameEffectPainter::Inputs in;
    in.effect = c.effect;
    in.level = c.level;
    in.layout = layout;
    in.text = QStringLiteral("Velmora");
    in.font = testFont();
    in.dark = c.dark;
    in.showPlate = c.showPlate;
    in.activeSeconds = c.seconds;
    in.seed = c.seed;
    return in;
}

const QSizeF kNameSize(120, 26);

std::vector<RecordedOp> recordName(const NameCase &c)
{
    NameTextLayout layout;
    RecordingDevice device(200, 60);
    {
        // The painter is gone before the ops are read.
        QPainter painter(&device);
        NameEffectPainter(inputsFor(c, &layout)).paint(painter, kNameSize);
    }
    return device.ops();
}

TEST(NameEffects, WireIdsAndLiteMotion)
{
    EXPECT_EQ(name_effects::fromId("aurora_veil"), NameEffect::auroraVeil);
    // Ids are matched exactly as sent: neither the enumerator's spelling nor, below, a capital
    // letter is accepted.
    EXPECT_EQ(name_effects::fromId("auroraVeil"), std::nullopt);
    EXPECT_EQ(name_effects::fromId(""), std::nullopt);
    EXPECT_EQ(name_effects::fromId("Storm"), std::nullopt);
    // In the order of name_effects::at(), because the loop indexes this list by i. A new effect
    // needs its entry at the same place.
    const QStringList ids = {"liquid_gold", "holographic", "nameplate", "lantern", "ember", "frost",
                             "sakura", "aurora_veil", "celestial", "eclipse", "storm", "ink_bloom"};
    QStringList moving;
    for (int i = 0; i < name_effects::kCount; ++i) {
        const NameEffect e = name_effects::at(i);
        EXPECT_EQ(name_effects::id(e), ids[i]);
        EXPECT_EQ(name_effects::fromId(ids[i]), e);
        if (name_effects::movesWhenLite(e))
            moving << ids[i];
    }
    EXPECT_EQ(moving, (QStringList{"liquid_gold", "holographic", "ember", "aurora_veil", "celestial", "ink_bloom"}));
    EXPECT_EQ(name_effects::group(NameEffect::inkBloom), NameEffectGroup::ink);
    EXPECT_EQ(name_effects::group(NameEffect::storm), NameEffectGroup::sky);
}

TEST(NameEffectPainter, MomentByLevelAndAuthorPhase)
{
    NameTextLayout layout;
    const auto timeOf = [&](NameCase c) { return NameEffectPainter(inputsFor(c, &layout)).time(); };
    // Seed 5 starts 0.45 s into the active part.
    EXPECT_EQ(timeOf({.seconds = 0.4, .seed = 5}), std::nullopt);
    // 0.5 - 0.45 leaves 0.05, while 0.4 above lies before the start and gives no time at all. Seed
    // 11 lands on the same offset as seed 5.
    EXPECT_NEAR(timeOf({.seconds = 0.5, .seed = 5}).value(), 0.05, 1e-9);
    EXPECT_NEAR(timeOf({.seconds = 0.5, .seed = 11}).value(), 0.05, 1e-9);
    EXPECT_EQ(timeOf({.level = NameEffectLevel::still, .seconds = 1.0}), std::nullopt);
    // At lite the effect decides: nameplate stands still, ember on the next line moves. With seed
    // 0 there is no offset, so its time is the 1.0 passed in.
    EXPECT_EQ(timeOf({.effect = NameEffect::nameplate, .level = NameEffectLevel::lite, .seconds = 1.0}), std::nullopt);
    EXPECT_NEAR(timeOf({.effect = NameEffect::ember, .level = NameEffectLevel::lite, .seconds = 1.0}).value(), 1.0, 1e-9);
    EXPECT_EQ(timeOf({.seconds = std::nullopt}), std::nullopt);
}

TEST(NameEffectPainter, LiquidGoldDropStretchesThenSettles)
{
    // The drop's unit, 0.075 em or 1.5 px: it is 3.9 px high at 1.7 s and 3.6 px at 1.75 s.
    const double a = 0.075 * 20;
    const auto dropHeight = [&](double t) -> std::optional<double> {
        for (const RecordedOp &op : recordName({.seconds = t}))
            if (op.kind == RecordedOp::Ellipse && op.brush.gradient())
                return op.rect.height();
        return std::nullopt;
    };
    EXPECT_NEAR(dropHeight(1.7).value(), 2.6 * a, 1e-6);
    EXPECT_NEAR(dropHeight(1.75).value(), 2.4 * a, 1e-6);
    EXPECT_EQ(dropHeight(1.4), std::nullopt);
    EXPECT_EQ(dropHeight(2.6), std::nullopt);
}

// Counts discs of plain colour, such as sparks and stars; discs filled with a gradient are left
// out.
int solidEllipses(const std::vector<RecordedOp> &ops)
{
    return static_cast<int>(std::count_if(ops.begin(), ops.end(), [](const RecordedOp &op) {
        return op.kind == RecordedOp::Ellipse && op.brush.style() == Qt::SolidPattern;
    }));
}

TEST(NameEffectPainter, OrnamentsByMoment)
{
    // Ember's spark with delay 0.9 is gone once its time passes 2.9.
    EXPECT_EQ(solidEllipses(recordName({.effect = NameEffect::ember, .seconds = 1.9})), 4);
    EXPECT_EQ(solidEllipses(recordName({.effect = NameEffect::ember, .seconds = 2.05})), 3);
    // Ember keeps moving at lite, but without its sparks.
    EXPECT_EQ(solidEllipses(recordName({.effect = NameEffect::ember, .level = NameEffectLevel::lite, .seconds = 1.0})), 0);
    // Celestial at full and t = 0: neither line nor stars, only glyphs and the moon.
    const auto start = recordName({.effect = NameEffect::celestial, .seconds = 0.0});
    EXPECT_EQ(solidEllipses(start), 0);
    // A path with a pen would be the constellation's line; the other shapes may be there.
    for (const RecordedOp &op : start)
        EXPECT_TRUE(op.kind != RecordedOp::Path || op.pen.style() == Qt::NoPen);
    EXPECT_EQ(solidEllipses(recordName({.effect = NameEffect::celestial, .seconds = 2.0})), 6);
    // Storm's bolt: its core is fully opaque in the second flash, the glow at a quarter.
    const auto flash = recordName({.effect = NameEffect::storm, .seconds = 1.29});
    // Collected in the order of painting, so index 0 is the glow, which lies under the core at
    // index 1.
    std::vector<double> alphas;
    for (const RecordedOp &op : flash)
        if (op.kind == RecordedOp::Polygon)
            alphas.push_back(op.pen.color().alphaF());
    ASSERT_EQ(alphas.size(), 2u);
    EXPECT_NEAR(alphas[0], 0.25, 0.01);
    EXPECT_NEAR(alphas[1], 1.0, 0.01);
    // Away from a flash there is no bolt at all, not a transparent one.
    const auto calm = recordName({.effect = NameEffect::storm, .seconds = 0.5});
    EXPECT_TRUE(std::none_of(calm.begin(), calm.end(), [](const RecordedOp &op) { return op.kind == RecordedOp::Polygon; }));
}

// The reddest opaque pixel of a storm name drawn at a moment: the flash whitens the glyphs.
int stormPeakRed(std::optional<double> t)
{
    NameTextLayout layout;
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        NameCase c{.effect = NameEffect::storm, .seconds = t};
        NameEffectPainter::Inputs in = inputsFor(c, &layout);
        // Large, wide letters, so that some pixels lie wholly inside a stroke and show the fill
        // undiluted.
        in.font = testFont(40);
        in.text = QStringLiteral("MMM");
        NameEffectPainter(in).paint(painter, QSizeF(200, 50));
    }
    int peak = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Pixels on a glyph's edge are only partly covered and are passed over. If none is
            // opaque the result is 0.
            if (qAlpha(px) == 255)
                peak = std::max(peak, qRed(px));
        }
    return peak;
}

TEST(NameEffectPainter, StormSecondFlashReachesEightyFourPercentWhite)
{
    // 0.84 white over the fill's lightest red (0x2F): 0.84 × 255 + 0.16 × 47.
    EXPECT_NEAR(stormPeakRed(1.29), 222, 4);
    // Between flashes the peak has to stay near the fill's own 47, far from the 222 of the flash.
    EXPECT_LT(stormPeakRed(0.5), 80);
}

// Sets the shared image source for one test and clears it at the end, also when an ASSERT leaves
// early. Must be declared after the source it points to, so that it is destroyed first.
struct ImageSourceScope {
    explicit ImageSourceScope(NameEffectImageSource *s) { NameEffectPainter::setImageSource(s); }
    ~ImageSourceScope() { NameEffectPainter::setImageSource(nullptr); }
};

TEST(NameEffectPainter, RestFramesComeFromTheImageCache)
{
    MemoryPictures images;
    ImageSourceScope scope(&images);
    const auto onlyImages = [](const std::vector<RecordedOp> &ops) {
        return ops.size() == 1 && ops[0].kind == RecordedOp::Image;
    };
    EXPECT_TRUE(onlyImages(recordName({.effect = NameEffect::lantern})));
    EXPECT_TRUE(onlyImages(recordName({.effect = NameEffect::lantern})));
    // recordName makes a new layout each time, so one recording for two names shows that the
    // picture is found by its key alone.
    EXPECT_EQ(images.recorded, 1);
    // The plate is part of the key: with and without it are two pictures.
    recordName({.effect = NameEffect::nameplate, .showPlate = true});
    recordName({.effect = NameEffect::nameplate, .showPlate = false});
    // The lantern from before plus two nameplates.
    EXPECT_EQ(images.recorded, 3);
    // The rest frame keeps room for the plate: 0.88 em on the left, 0.52 em on the right.
    const auto plated = recordName({.effect = NameEffect::nameplate, .showPlate = true});
    EXPECT_NEAR(plated[0].rect.left(), -0.88 * 20, 1e-6);
    // 0.88 and 0.52 add up to the 1.4 em: 120 + 28 is 148 pixels, starting at -17.6.
    EXPECT_NEAR(plated[0].rect.width(), std::ceil(kNameSize.width() + 1.4 * 20) , 1e-6);
    // Holographic follows scrolling, so it is always drawn live, as are moving names; a declined picture is
    // drawn live too.
    std::size_t asked = images.keys.size();
    // Two halves to this check: something was painted, and the unchanged number of keys below
    // shows the source was not even asked.
    EXPECT_FALSE(recordName({.effect = NameEffect::holographic}).empty());
    EXPECT_FALSE(recordName({.effect = NameEffect::frost, .seconds = 1.0}).empty());
    EXPECT_EQ(images.keys.size(), asked);
    // A nickname is the reader's own text: one that looks like a field of the key is still its own picture.
    for (const QString &text : {QStringLiteral("%5"), QString::number(kNameSize.width())}) {
        NameTextLayout layout;
        NameEffectPainter::Inputs in = inputsFor({.effect = NameEffect::frost}, &layout);
        in.text = text;
        QImage canvas(kNameSize.toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        NameEffectPainter(in).paint(painter, kNameSize);
    }
    // Guards the two lookups below, which take the first two keys added since asked was set.
    ASSERT_GE(images.keys.size(), asked + 2);
    EXPECT_NE(images.keys[asked], images.keys[asked + 1]);
    asked = images.keys.size();
    images.decline = true;
    const auto declined = recordName({.effect = NameEffect::frost});
    // The refused request is counted as well: the painter did ask, and only then drew live.
    EXPECT_EQ(images.keys.size(), asked + 1);
    ASSERT_FALSE(declined.empty());
    EXPECT_NEAR(declined[0].rect.left(), -0.2 * 20, 1e-6);  // the live glyph layer, not the picture
}

TEST(AuthorName, LevelsAndPlainNames)
{
    AuthorName name;
    name.setFont(testFont(20));
    name.setNickname("Velmora");
    name.setEffectId("storm");
    EXPECT_EQ(name.drawnLevel(), "full");
    EXPECT_TRUE(name.wantsClock());
    // The settings build on each other from here on; none is undone unless a line does so.
    name.setFullSlot(false);
    EXPECT_EQ(name.drawnLevel(), "lite");  // storm does not move at lite, and waits for a slot
    EXPECT_TRUE(name.wantsClock());
    name.setAlwaysFull(true);
    // Overrides the missing slot, which is still switched off.
    EXPECT_EQ(name.drawnLevel(), "full");
    name.setReduceMotion(true);
    // Reduced motion wins even over always full.
    EXPECT_EQ(name.drawnLevel(), "still");
    EXPECT_FALSE(name.wantsClock());
    name.setReduceMotion(false);
    name.setLevel("lite");
    // A level of lite holds although always full is still on, and unlike above there is no slot to
    // wait for, so storm needs no clock.
    EXPECT_FALSE(name.wantsClock());
    name.setEffectId("ember");
    EXPECT_TRUE(name.wantsClock());
    // No effect: unknown ids, effects off, or a suppressing place.
    for (const auto &[effect, level, suppressed] :
         {std::tuple{"no_such_effect", "full", false}, std::tuple{"", "full", false}, std::tuple{"storm", "", false},
          std::tuple{"storm", "full", true}}) {
        // Each row sets all three values, so nothing carries over from the row before.
        name.setEffectId(effect);
        name.setLevel(level);
        name.setSuppressed(suppressed);
        EXPECT_EQ(name.drawnLevel(), "");
        EXPECT_FALSE(name.wantsClock());
    }
}

TEST(AuthorName, NameplateReservesRoomForItsPlate)
{
    const auto sized = [](bool showPlate) {
        auto name = std::make_unique<AuthorName>();
        name->setFont(testFont(20));
        name->setNickname("Velmora");
        name->setEffectId("nameplate");
        name->setShowPlate(showPlate);
        return name;
    };
    const auto header = sized(true), reply = sized(false);
    // With the plate a name is 24 px wider and 3.2 px higher at this font size.
    EXPECT_NEAR(header->implicitWidth() - reply->implicitWidth(), 1.2 * 20, 1e-6);
    EXPECT_NEAR(header->implicitHeight() - reply->implicitHeight(), 0.16 * 20, 1e-6);
    AuthorName plain;
    plain.setFont(testFont(20));
    plain.setNickname("Velmora");
    // Without its plate the effect takes no extra width, so a reply lines up like a plain name.
    EXPECT_DOUBLE_EQ(plain.implicitWidth(), reply->implicitWidth());
    // A nickname is at most 32 characters wide.
    AuthorName longName;
    longName.setFont(testFont(20));
    longName.setNickname(QString(40, 'x'));
    AuthorName capped;
    capped.setFont(testFont(20));
    capped.setNickname(QString(32, 'x'));
    // The last 8 of the 40 letters must not count towards the width.
    EXPECT_DOUBLE_EQ(longName.implicitWidth(), capped.implicitWidth());
}

// Each effect on one sheet: columns at rest, at 0.8 s and at 1.7 s; rows light and dark at full, and still on
// white as e-ink shows it.
QImage effectSheet(NameEffect effect)
{
    const int cellW = 170, cellH = 64;
    QImage sheet(cellW * 3, cellH * 3, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&sheet);
    const std::optional<double> moments[] = {std::nullopt, 0.8, 1.7};
    const QColor backgrounds[] = {QColor(0xF7, 0xF3, 0xEE), QColor(0x1C, 0x1B, 0x1F), Qt::white};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // The image starts uninitialised, so each cell is filled before its name is drawn.
            // Whatever reached into the next cell would be covered by that cell's fill.
            p.fillRect(QRect(col * cellW, row * cellH, cellW, cellH), backgrounds[row]);
            p.save();
            // Room for overhang: the plate reaches 17.6 px to the left of the name and 10.4 px to
            // the right, and 28 + 110 + 10.4 still fits in 170.
            p.translate(col * cellW + 28, row * cellH + 20);
            NameTextLayout layout;
            // At still the moment is ignored, so the three cells of the last row should look
            // alike.
            NameCase c{.effect = effect, .level = row == 2 ? NameEffectLevel::still : NameEffectLevel::full,
                       .seconds = moments[col], .dark = row == 1};
            NameEffectPainter(inputsFor(c, &layout)).paint(p, QSizeF(110, 26));
            p.restore();
        }
    return sheet;
}

TEST(NameEffectGoldens, EveryEffectAtRestAndTwoMoments)
{
    for (int i = 0; i < name_effects::kCount; ++i) {
        const NameEffect effect = name_effects::at(i);
        // The wire id names the PNG, so changing an id means renaming its picture.
        const GoldenResult result =
            compareGolden(COSMETICS_GOLDEN_DIR "/effects", name_effects::id(effect), effectSheet(effect));
        EXPECT_TRUE(result.ok) << result.message.toStdString();
    }
}

} // namespace
