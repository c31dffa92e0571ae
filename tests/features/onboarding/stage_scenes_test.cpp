// The onboarding scenes as functions of time (their timelines, edges and layout rules) and the stage tour's
// clock (playing, holding, advancing, taps and still mode).
#include "features/onboarding/domain/stage_scenes.h"
#include "features/onboarding/presentation/stage_tour.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace StageScenes;

namespace {

double at(double seconds, double total)
{
    return seconds / total;
}

double num(const QVariantMap &frame, const char *key)
{
    return frame.value(QLatin1String(key)).toDouble();
}

} // namespace

TEST(StageScenes, TimelineHelpersMeetTheirEdges)
{
    EXPECT_EQ(stageIv(at(1.0, 4.0), 4.0, 1.0, 2.0), 0.0);
    EXPECT_EQ(stageIv(at(2.0, 4.0), 4.0, 1.0, 2.0), 1.0);
    EXPECT_NEAR(stageIv(at(1.5, 4.0), 4.0, 1.0, 2.0, Curve::Linear), 0.5, 1e-9);
    // From at or after to: 0 up to from, 1 after it.
    EXPECT_EQ(stageIv(at(1.0, 4.0), 4.0, 1.0, 0.5), 0.0);
    EXPECT_EQ(stageIv(at(1.2, 4.0), 4.0, 1.0, 0.5), 1.0);
    // The standard curves at their middle; easeOutBack overshoots.
    EXPECT_NEAR(ease(Curve::EaseInOut, 0.5), 0.5, 1e-3);
    EXPECT_GT(ease(Curve::EaseOutCubic, 0.5), 0.85);
    EXPECT_LT(ease(Curve::EaseInCubic, 0.5), 0.2);
    EXPECT_GT(ease(Curve::EaseOutBack, 0.7), 1.0);
    EXPECT_EQ(popScale(1.7), popScale(1.0));
    EXPECT_NEAR(popScale(1.0), 1.0, 1e-9);
    EXPECT_NEAR(popScale(0.0), 0.88, 1e-9);
    for (const auto &[length, progress, shown] :
         {std::tuple(11, 0.0, 0), std::tuple(11, 1.0, 11), std::tuple(11, 1.4, 11), std::tuple(11, -0.2, 0),
          std::tuple(11, 0.5, 5), std::tuple(0, 1.0, 0)})
        EXPECT_EQ(typedCount(length, progress), shown) << length << " at " << progress;
}

TEST(StageScenes, TheNewSourceChipGlowsOnlyWhileItsRingGrows)
{
    for (const auto &[seconds, glowing] : {std::pair(0.0, false), std::pair(2.79, false), std::pair(2.8, false),
                                           std::pair(2.81, true), std::pair(3.3, true), std::pair(3.79, true),
                                           std::pair(3.8, false), std::pair(4.2, false)}) {
        const QVariantMap frame = customSourceScene(at(seconds, kCustomSourceSeconds));
        EXPECT_EQ(frame.value("glowing").toBool(), glowing) << seconds;
        EXPECT_EQ(num(frame, "glowOpacity") > 0, glowing) << seconds;
    }
    // At the start only the two unlit chips; at the end the form has gone and the site and its button are in.
    const QVariantMap start = customSourceScene(0);
    EXPECT_EQ(num(start, "formOpacity"), 0);
    EXPECT_EQ(num(start, "newChipOpacity"), 0);
    EXPECT_EQ(num(start, "siteOpacity"), 0);
    const QVariantMap end = customSourceScene(1);
    EXPECT_EQ(num(end, "formOpacity"), 0);
    EXPECT_EQ(num(end, "siteOpacity"), 1);
    EXPECT_EQ(num(end, "addPillOpacity"), 1);
    EXPECT_NEAR(num(end, "newChipScale"), 1, 1e-9);
}

TEST(StageScenes, TheSpokenWordStepsThroughTheFirstClause)
{
    for (const auto &[seconds, word] : {std::pair(0.0, -1), std::pair(0.59, -1), std::pair(0.6, 0), std::pair(0.89, 0),
                                        std::pair(0.9, 1), std::pair(3.6, 10), std::pair(3.89, 10), std::pair(3.9, -1),
                                        std::pair(4.6, -1)}) {
        EXPECT_EQ(spokenWord(seconds), word) << seconds;
        EXPECT_EQ(listenScene(at(seconds, kListenSeconds)).value("spoken").toInt(), word) << seconds;
    }
    const QString marked = listenParagraphMarkup(0, QStringLiteral("212,165,116"));
    EXPECT_TRUE(marked.startsWith("<span style=\"background-color:rgba(212,165,116,0.9);color:#1A1714\">The</span>"))
        << marked.toStdString();
    // The band runs through "ocean," (word 10) and its space stays plain; words 11 on are plain.
    const QString rest = listenParagraphMarkup(-1, QStringLiteral("1,2,3"));
    EXPECT_EQ(rest.count("0.9)"), 0);
    EXPECT_TRUE(rest.contains("0.18)\">ocean,</span> sending ripples")) << rest.toStdString();
    EXPECT_TRUE(rest.endsWith("surface. Then the wind pushed the edges of the ripples until they became waves."));
    // The waveform stays between 10.8 and 22.
    for (double t : {0.0, 0.3, 0.77, 1.0})
        for (const QVariant &bar : listenScene(t).value("bars").toList()) {
            EXPECT_GE(bar.toDouble(), 10.8 - 1e-9);
            EXPECT_LE(bar.toDouble(), 22 + 1e-9);
        }
}

TEST(StageScenes, TheRevealLineStandsAtTheRevealedWidthOnlyWhileMoving)
{
    const double width = 300;
    // v = 0.5 at the middle of its symmetric curve: 1.55 s.
    const QVariantMap middle = translateScene(at(1.55, kTranslateSeconds), width);
    EXPECT_NEAR(num(middle, "reveal"), 0.5, 0.05);
    EXPECT_TRUE(middle.value("lineShown").toBool());
    EXPECT_NEAR(num(middle, "lineX"), width * num(middle, "reveal") - 1, 1e-9);
    EXPECT_EQ(revealLineX(width, 0.5), width / 2 - 1);
    EXPECT_FALSE(translateScene(at(1.1, kTranslateSeconds), width).value("lineShown").toBool());
    const QVariantMap end = translateScene(1, width);
    EXPECT_FALSE(end.value("lineShown").toBool());
    EXPECT_EQ(num(end, "revealWidth"), width);
    EXPECT_NEAR(num(end, "sourceOpacity"), 0.35, 1e-9);
}

TEST(StageScenes, EveryScenesFirstAndLastFrame)
{
    // The paste scene starts on the empty field and ends on the card with its chip.
    const QVariantMap pasteStart = pasteScene(0), pasteEnd = pasteScene(1);
    EXPECT_EQ(num(pasteStart, "hintOpacity"), 1);
    for (const char *key : {"chipOpacity", "cardOpacity", "doneOpacity", "spinnerOpacity", "addressOpacity"})
        EXPECT_EQ(num(pasteStart, key), 0) << key;
    for (const char *key : {"cardOpacity", "doneOpacity", "addressOpacity"})
        EXPECT_EQ(num(pasteEnd, key), 1) << key;
    EXPECT_EQ(num(pasteEnd, "chipOpacity"), 0);
    EXPECT_EQ(num(pasteEnd, "spinnerOpacity"), 0);
    EXPECT_EQ(num(pasteEnd, "lineOpacity"), 0);

    // Search: an empty field with the caret on, then the typed query, every chip lit and the added mark.
    const QVariantMap searchStart = searchScene(0), searchEnd = searchScene(1);
    EXPECT_EQ(num(searchStart, "typed"), 0);
    EXPECT_TRUE(searchStart.value("caret").toBool());
    EXPECT_FALSE(searchScene(at(0.5, kSearchSeconds)).value("caret").toBool());
    for (const QVariant &on : searchStart.value("chipsOn").toList())
        EXPECT_EQ(on.toDouble(), 0);
    for (const QVariant &on : searchEnd.value("chipsOn").toList())
        EXPECT_EQ(on.toDouble(), 1);
    EXPECT_EQ(num(searchEnd, "typed"), 1);
    EXPECT_EQ(num(searchEnd, "addOpacity"), 0);
    EXPECT_EQ(num(searchEnd, "addedOpacity"), 1);
    // The 11-letter query shows its k-th letter at 0.2 + 0.9 k / 11 s.
    EXPECT_EQ(typedCount(11, num(searchScene(at(0.2 + 0.9 * 5 / 11, kSearchSeconds)), "typed")), 5);

    // Import: an empty stage, then the cover and chip above the four dimmed tiles; the EPUB tile has gone into
    // the zone's centre line.
    const double width = 330;
    const QVariantMap importStart = importScene(0, width), importEnd = importScene(1, width);
    for (const QVariant &tile : importStart.value("tiles").toList())
        EXPECT_EQ(tile.toMap().value("opacity").toDouble(), 0);
    EXPECT_EQ(num(importStart, "zoneOpacity"), 0);
    const QVariantList tiles = importEnd.value("tiles").toList();
    EXPECT_EQ(tiles[0].toMap().value("opacity").toDouble(), 0);
    EXPECT_NEAR(tiles[0].toMap().value("x").toDouble() + 27, width / 2, 1e-9);
    EXPECT_NEAR(tiles[0].toMap().value("scale").toDouble(), 1.08 * 0.5, 1e-9);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(tiles[i].toMap().value("opacity").toDouble(), 0.25, 1e-9) << i;
    EXPECT_NEAR(tiles[1].toMap().value("x").toDouble(), (width - 302) / 2 + 62, 1e-9);
    EXPECT_EQ(num(importEnd, "zoneOpacity"), 0);
    EXPECT_EQ(num(importEnd, "captionOpacity"), 0);
    EXPECT_EQ(num(importEnd, "coverOpacity"), 1);
    EXPECT_EQ(num(importEnd, "doneOpacity"), 1);
    // A narrow stage lets the tile row run past both edges.
    const QVariantList narrowTiles = importScene(0, 200).value("tiles").toList();
    EXPECT_LT(narrowTiles[0].toMap().value("x").toDouble(), 0);
    EXPECT_GT(narrowTiles[4].toMap().value("x").toDouble() + 54, 200);

    // The features scenes start empty and end complete.
    for (const char *key : {"cardOpacity", "savedOpacity", "toggleOpacity", "pageOpacity"}) {
        EXPECT_EQ(num(offlineScene(0), key), 0) << key;
        EXPECT_EQ(num(offlineScene(1), key), 1) << key;
    }
    EXPECT_EQ(num(offlineScene(1), "progress"), 1);
    EXPECT_EQ(num(listenScene(0), "pageOpacity"), 0);
    EXPECT_EQ(num(listenScene(0), "barOpacity"), 0);
    EXPECT_EQ(num(translateScene(0, 300), "rowOpacity"), 0);
    EXPECT_EQ(num(translateScene(0, 300), "pageOpacity"), 0);

    // The notifications drop in one after another and rest in place.
    const auto drop = [](double seconds, int k) {
        return primingScene(at(seconds, kPrimingSeconds)).value("drops").toList()[k].toMap();
    };
    EXPECT_EQ(drop(0.25, 0).value("opacity").toDouble(), 0);
    EXPECT_GT(drop(0.5, 0).value("opacity").toDouble(), 0);
    EXPECT_EQ(drop(1.0, 1).value("opacity").toDouble(), 0);
    EXPECT_EQ(drop(1.8, 2).value("opacity").toDouble(), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(drop(3.2, k).value("opacity").toDouble(), 1);
        EXPECT_NEAR(drop(3.2, k).value("y").toDouble(), 0, 1e-9);
        EXPECT_NEAR(drop(3.2, k).value("scale").toDouble(), 1, 1e-9);
    }
    EXPECT_NEAR(drop(0.25, 0).value("y").toDouble(), -26, 1e-9);
}

TEST(StageScenes, LayoutRules)
{
    // The tour: narrow stage height, gap and heading by the height; wide from 640 and above 1.2 × height.
    EXPECT_TRUE(tourLayout(640, 500).wide);
    EXPECT_FALSE(tourLayout(640, 540).wide);
    EXPECT_FALSE(tourLayout(639, 300).wide);
    const TourLayout tall = tourLayout(420, 1000), low = tourLayout(420, 500);
    EXPECT_EQ(tall.stageHeight, 288);
    EXPECT_EQ(tall.gapAfterStage, 20);
    EXPECT_EQ(tall.headingSize, 31);
    EXPECT_EQ(low.stageHeight, 188);
    EXPECT_EQ(low.gapAfterStage, 14);
    EXPECT_EQ(low.headingSize, 28);
    EXPECT_EQ(wideStageHeight(800, 260), 200);
    EXPECT_EQ(wideStageHeight(150, 260), 188);
    EXPECT_EQ(wideStageHeight(300, 600), 268);
    // The entrance: the stage first, the heading, then the rows (the fourth from 0.65 to 0.93).
    EXPECT_EQ(tourStageIn(0.55), 1);
    EXPECT_EQ(tourTitleIn(0.2), 0);
    EXPECT_EQ(tourRowIn(0.65, 3), 0);
    EXPECT_GT(tourRowIn(0.8, 3), 0);
    EXPECT_EQ(tourRowIn(0.93, 3), 1);

    // The notification slide: the small title and gap under 600; the wide lock screen at most 340.
    EXPECT_EQ(primingLayout(420, 560).titleSize, 28);
    EXPECT_EQ(primingLayout(420, 560).gapAfterLock, 16);
    EXPECT_EQ(primingLayout(420, 460).lockHeight, 268);
    EXPECT_EQ(primingLayout(420, 820).titleSize, 31);
    EXPECT_NEAR(primingLayout(420, 600).lockHeight, 336, 1e-9);
    EXPECT_EQ(primingLayout(420, 900).lockHeight, 372);
    EXPECT_TRUE(primingLayout(1200, 560).wide);
    EXPECT_EQ(primingLayout(1200, 560).lockHeight, 340);
    EXPECT_EQ(primingLayout(1200, 290).lockHeight, 268);

    // The emblem.
    const SealGeometry seal = sealGeometry(250);
    EXPECT_NEAR(seal.disc, 134, 1e-9);
    EXPECT_NEAR(seal.innerRing, 218, 1e-9);
    EXPECT_NEAR(seal.glow, 330, 1e-9);
    EXPECT_NEAR(seal.letter, 108, 1e-9);
    EXPECT_EQ(emblemSize(1000), 230);
    EXPECT_NEAR(emblemSize(700), 189, 1e-9);
}

TEST(StageScenes, TheEmblemAtRestAndItsGlintBlurAndSwash)
{
    // Every entrance done, no sweep, full breath (the still welcome slide): complete and still.
    const QVariantMap rest = sealFrame(250, 1, 1, 1, 1, 0, 0, 1);
    EXPECT_EQ(num(rest, "glowOpacity"), 1);
    EXPECT_EQ(num(rest, "outerScale"), 1);
    EXPECT_EQ(num(rest, "discScale"), 1);
    EXPECT_FALSE(rest.value("glintShown").toBool());
    EXPECT_EQ(num(rest, "blur"), 0);
    EXPECT_EQ(num(rest, "dotAngle"), 0);
    EXPECT_EQ(num(rest, "markY"), 10);
    // The glint crosses only while the sweep runs from 0.55 to 0.85.
    for (const auto &[sweep, shown] : {std::pair(0.5, false), std::pair(0.55, false), std::pair(0.6, true),
                                       std::pair(0.84, true), std::pair(0.85, false), std::pair(0.95, false)})
        EXPECT_EQ(sealFrame(250, 1, 1, 1, 1, sweep, 0, 1).value("glintShown").toBool(), shown) << sweep;
    // Blur from a sigma of 0.05 up.
    EXPECT_NEAR(num(sealFrame(250, 1, 1, 0.99, 1, 0, 0, 1), "blur"), 0.06, 1e-9);
    EXPECT_EQ(num(sealFrame(250, 1, 1, 0.995, 1, 0, 0, 1), "blur"), 0);
    // The swash: half its length ends near the middle of the curve, where it dips to 0.75 of the height.
    const QVariantList half = swashPiece(64, 12, 0.5);
    EXPECT_NEAR(half[4].toDouble(), 32, 0.2);
    EXPECT_NEAR(half[5].toDouble(), 9, 0.05);
    const QVariantList whole = swashPiece(64, 12, 1);
    EXPECT_NEAR(whole[4].toDouble(), 0.97 * 64, 1e-6);
    EXPECT_NEAR(whole[2].toDouble(), 32, 1e-6);
}

TEST(StageScenes, WelcomeAndThemeEntrancesRunEachPartOnItsOwnStretch)
{
    // Each part: 0 up to its start, 1 from its end, strictly between inside (times in ms of the entrance).
    struct Stretch {
        const char *key;
        double fromMs, toMs;
    };
    const auto check = [](QVariantMap (*frameAt)(double), int totalMs, const Stretch &s, int index) {
        const auto value = [&](double ms) {
            const QVariant v = frameAt(ms / totalMs).value(QLatin1String(s.key));
            return index < 0 ? v.toDouble() : v.toList().at(index).toDouble();
        };
        EXPECT_NEAR(value(s.fromMs), 0, 1e-6) << s.key << index;
        EXPECT_GT(value((s.fromMs + s.toMs) / 2), 0) << s.key << index;
        EXPECT_LT(value((s.fromMs + s.toMs) / 2), 1) << s.key << index;
        EXPECT_NEAR(value(s.toMs), 1, 1e-6) << s.key << index;
    };
    QVariantMap (*const welcome)(double) = welcomeEntrance;
    QVariantMap (*const theme)(double) = themeEntrance;
    ASSERT_EQ(kWelcomeEntranceMs, 2200);
    ASSERT_EQ(kThemeEntranceMs, 1150);
    for (const Stretch &s : {Stretch{"library", 0, 990}, Stretch{"ring", 0, 1320}, Stretch{"disc", 154, 1474},
                             Stretch{"mark", 352, 1540}, Stretch{"swash", 924, 1936}, Stretch{"eyebrow", 1100, 1716},
                             Stretch{"title", 1232, 1892}, Stretch{"subtitle", 1408, 2024}, Stretch{"proof", 1628, 2200},
                             Stretch{"language", 1760, 2200}})
        check(welcome, kWelcomeEntranceMs, s, -1);
    for (const Stretch &s : {Stretch{"title", 0, 368}, Stretch{"subtitle", 138, 483}, Stretch{"accentHeader", 483, 736},
                             Stretch{"accentRow", 552, 828}, Stretch{"readerHeader", 667, 897}})
        check(theme, kThemeEntranceMs, s, -1);
    const double appCards[3][2] = {{276, 552}, {356.5, 609.5}, {437, 667}};
    for (int i = 0; i < 3; ++i)
        check(theme, kThemeEntranceMs, {"appCards", appCards[i][0], appCards[i][1]}, i);
    // The last reader card's stretch is clamped at the end of the entrance.
    const double readerCards[5][2] = {{759, 989}, {816.5, 1029.25}, {874, 1069.5}, {931.5, 1109.75}, {989, 1150}};
    for (int i = 0; i < 5; ++i)
        check(theme, kThemeEntranceMs, {"readerCards", readerCards[i][0], readerCards[i][1]}, i);
    // The emblem's parts keep their curves: the settle curve is well past half at the middle of its stretch.
    EXPECT_GT(welcomeEntrance(660.0 / 2200).value("ring").toDouble(), 0.8);
}

TEST(StageTour, PlaysEachSceneHoldsThenAdvancesAndRestsAfterTheLast)
{
    StageTourState tour;
    tour.setSeconds({3.2, 3.8, 4.2, 4.0});
    EXPECT_EQ(tour.durationOf(0), 3200);
    tour.start(false);
    EXPECT_TRUE(tour.started());
    EXPECT_EQ(tour.active(), 0);
    EXPECT_FALSE(tour.held());
    // A second start changes nothing.
    tour.start(true);
    EXPECT_FALSE(tour.still());

    // Scene 0 ends: the stage holds it for 1.3 s, then row 1 plays from its beginning.
    tour.completeScene();
    EXPECT_TRUE(tour.advancePending());
    EXPECT_EQ(tour.active(), 0);
    QTest::qWait(1000);
    EXPECT_EQ(tour.active(), 0);
    EXPECT_TRUE(waitUntil([&] { return tour.active() == 1; }));
    EXPECT_LT(tour.scene(), 0.2);

    // A tap during the hold cancels the advance; nothing advances by itself afterwards.
    tour.completeScene();
    EXPECT_TRUE(tour.advancePending());
    tour.tapRow(3);
    EXPECT_TRUE(tour.held());
    EXPECT_FALSE(tour.advancePending());
    EXPECT_EQ(tour.active(), 3);
    tour.completeScene();
    EXPECT_FALSE(tour.advancePending());
    QTest::qWait(1500);
    settleUntil([&] { return tour.active() == 3; });
    EXPECT_EQ(tour.active(), 3);

    // Without taps, the last row's end rests the tour.
    StageTourState plain;
    plain.setSeconds({0.05, 0.05});
    plain.start(false);
    EXPECT_TRUE(waitUntil([&] { return plain.held(); }));
    EXPECT_EQ(plain.active(), 1);
    EXPECT_EQ(plain.scene(), 1);
}

TEST(StageTour, StillModeShowsEverythingAtOnceAndTapsShowFinalFrames)
{
    StageTourState tour;
    tour.setSeconds({3.6, 4.6, 3.6});
    tour.start(true);
    EXPECT_TRUE(tour.still());
    EXPECT_TRUE(tour.held());
    EXPECT_EQ(tour.enter(), 1);
    EXPECT_EQ(tour.scene(), 1);
    EXPECT_EQ(tour.active(), 0);
    tour.tapRow(2);
    EXPECT_EQ(tour.active(), 2);
    EXPECT_EQ(tour.scene(), 1);
    QTest::qWait(50);
    settleUntil([&] { return tour.scene() == 1; });
    EXPECT_EQ(tour.scene(), 1);

    // A tap replays from the beginning with motion.
    StageTourState moving;
    moving.setSeconds({3.2});
    moving.start(false);
    QTest::qWait(300);
    settleUntil([&] { return moving.scene() > 0; });
    EXPECT_GT(moving.scene(), 0);
    moving.tapRow(0);
    EXPECT_LT(moving.scene(), 0.05);

    // The screenshot hook holds a moment of any row.
    moving.freezeAt(0, 1.6);
    EXPECT_NEAR(moving.scene(), 0.5, 1e-9);
    QTest::qWait(100);
    settleUntil([&] { return qAbs((moving.scene()) - (0.5)) <= 1e-9; });
    EXPECT_NEAR(moving.scene(), 0.5, 1e-9);
    EXPECT_EQ(moving.enter(), 1);
}
