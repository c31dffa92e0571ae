// The gestures guide: its motion tracks and tap zones, and the screen following the settings.
#include "features/reader/presentation/reader_data_qml.h"
#include "features/reader/screen/gestures/gesture_motion.h"
#include "shared/components/ambient_ticker.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "support/quick_items.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace GestureMotion;

TEST(GestureMotion, TracksAndStillFrames)
{
    const Track t{{0.2, 1}, {0.5, 3}, {0.5, 7}, {0.8, 9}};
    EXPECT_EQ(track(t, 0), 1);    // before the first point
    EXPECT_NEAR(track(t, 0.35), 2, 1e-12); // halfway along the first span
    EXPECT_EQ(track(t, 0.5), 3);  // the first point at that time
    EXPECT_NEAR(track(t, 0.65), 8, 1e-12);
    EXPECT_EQ(track(t, 1), 9); // after the last
    EXPECT_EQ(track({{0.5, 2}, {0.5, 6}}, 0.6), 6); // two points at one time: the later, no division by zero

    // A still swipe shows t = 0.3: the page already sliding left, the fingertip on its way.
    EXPECT_EQ(stillFrame(GestureDemoKind::swipe), 0.3);
    EXPECT_NEAR(pageSlide(0.3), -0.1, 1e-12);
    EXPECT_NEAR(turnOpacity(0.3), 0.875, 1e-12);
    EXPECT_NEAR(swipeOpacity(0.3), 0.95, 1e-12);
    EXPECT_EQ(stillFrame(GestureDemoKind::tapEdge), 0.12);
    EXPECT_NEAR(tapOpacity(0.12), 0.95, 1e-12);
    // The page between the turn's halves: gone, then waiting at the right, then sliding in.
    EXPECT_EQ(turnOpacity(0.445), 0);
    EXPECT_EQ(pageSlide(0.445), 0.8);
    EXPECT_EQ(turnOpacity(0.64), 1);
    // The two-finger swipe dims the page to half at the start, not between 0.5 and 0.8.
    EXPECT_EQ(dimOpacity(0), 0.5);
    EXPECT_EQ(dimOpacity(0.65), 0);
}

TEST(GestureMotion, ZonesFollowTheSettings)
{
    struct Case {
        QString mode;
        bool pages;
        int taps;
        QStringList labels;
    };
    for (const Case &c : QList<Case>{
             {"off", true, 1, {"readerGesturesZoneMenu"}},
             {"off", false, 2, {"readerGesturesZoneMenuDouble"}},
             {"bottomOnly", true, 2, {"readerGesturesZoneBack", "readerGesturesZoneMenuDouble", "readerGesturesZoneNext"}},
             {"topBottom", false, 1,
              {"readerGesturesZoneBackScreen", "readerGesturesZoneMenu", "readerGesturesZoneNextScreen"}},
             {"bottomOnly", false, 1, {"readerGesturesZoneMenu", "readerGesturesZoneNextScreen"}}}) {
        QStringList labels;
        for (const GestureZone &z : gestureZones(c.mode, c.pages, c.taps))
            labels << z.labelKey;
        EXPECT_EQ(labels, c.labels) << c.mode.toStdString() << c.pages;
    }
    // The continuous reader's middle: the middle half of the width, above the 72 % line.
    EXPECT_EQ(gestureZones("bottomOnly", false, 1).first(),
              (GestureZone{0.25, 0, 0.75, 0.72, "readerGesturesZoneMenu", "menu"}));
    EXPECT_EQ(gestureZones("topBottom", true, 1)[0].right, 0.3);
}

TEST(GestureMotion, TwoFingerActionLabels)
{
    ScopedAppScope scope;
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    for (const auto &[value, label] : QList<std::pair<QString, QString>>{
             {"tts", "Listen"}, {"toolbar", "Toolbar"}, {"bookmark", "Bookmark"}, {"nightDay", "Day / night"},
             {"rsvp", "Speed read"}, {"off", "Off"}, {"chapter", "Off"}})
        EXPECT_EQ(twoFingerTapActionLabel(value), label) << value.toStdString();
    for (const auto &[value, label] : QList<std::pair<QString, QString>>{
             {"brightness", "Brightness"}, {"chapter", "Chapter"}, {"tts", "Off"}, {"", "Off"}})
        EXPECT_EQ(twoFingerSwipeActionLabel(value), label) << value.toStdString();
}

TEST(ReaderGesturesView, TheGuideFollowsTheSettings)
{
    TempDataDir data;
    ScopedAppScope scope;
    openPrefs(scope);
    registerScreenQml();
    registerReaderDataQml();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    if (!outDir.isEmpty())
        QDir().mkpath(outDir);
    g_previous = qInstallMessageHandler(collectWarnings);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderGesturesScreen.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();

    // (Wider, a settings page sits in the desktop settings navigation, which this program does not load.)
    for (int width : {420, 800}) {
        runTask(prefs.updatePrefs([](const ReaderPrefs &p) {
            return p.copyWith({.theme = QStringLiteral("sepia"), .scrollMode = QStringLiteral("paginated"),
                               .toolbarTapCount = 2, .tapZoneMode = QStringLiteral("bottomOnly"),
                               .twoFingerTapAction = QStringLiteral("bookmark")});
        }));
        QQuickWindow window;
        window.resize(width, 1400);
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(width, 1400));
        window.show();
        QTest::qWait(400);
        settleUntil([&] { return findItemByName(item, QStringLiteral("zone-readerGesturesZoneMenuDouble")) != nullptr; });

        // Pages: back, the double-tap menu and next; the finger taps them in turn.
        EXPECT_NE(findItemByName(item, QStringLiteral("zone-readerGesturesZoneMenuDouble")), nullptr);
        EXPECT_NE(findItemByName(item, QStringLiteral("zone-readerGesturesZoneBack")), nullptr);
        EXPECT_TRUE(findItemByName(item, QStringLiteral("zoneFinger"))->isVisible());
        // The zone's label is drawn at 11.5 logical pixels (a point size at 96 dpi).
        const QQuickItem *label = findItemByName(findItemByName(item, QStringLiteral("zone-readerGesturesZoneBack")),
                                                 QStringLiteral("zoneLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_DOUBLE_EQ(label->property("font").value<QFont>().pointSizeF() / 0.75, 11.5);
        QString chip;
        for (QQuickItem *c : item->findChildren<QQuickItem *>(QStringLiteral("gestureChip")))
            if (c->isVisible() && c->parentItem()->parentItem()->objectName() == QLatin1String("twoTapRow"))
                chip = c->childItems().first()->property("text").toString();
        EXPECT_EQ(chip, "Now: Bookmark");
        // The map and the rows keep clear of the window's sides, however narrow it is.
        for (const char *name : {"gestureZoneMap", "twoTapRow"}) {
            const QQuickItem *part = findItemByName(item, QString::fromLatin1(name));
            ASSERT_NE(part, nullptr) << name;
            const QRectF box = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
            EXPECT_GE(box.left(), 16) << name << " at " << width;
            EXPECT_LE(box.right(), width - 16) << name << " at " << width;
        }
        if (!outDir.isEmpty())
            saveThemeShots(window, outDir, QStringLiteral("gestures"), QStringLiteral("guide"), width);

        if (width == 800) {
            // Tap zones off: one zone and the note; the e-ink theme stops every demonstration and the finger.
            runTask(prefs.updatePrefs([](const ReaderPrefs &p) {
                return p.copyWith({.theme = QStringLiteral("eink"), .toolbarTapCount = 1,
                                   .tapZoneMode = QStringLiteral("off")});
            }));
            QTest::qWait(200);
            settleUntil([&] { return findItemByName(item, QStringLiteral("zone-readerGesturesZoneMenu")) != nullptr; });
            EXPECT_NE(findItemByName(item, QStringLiteral("zone-readerGesturesZoneMenu")), nullptr);
            EXPECT_EQ(findItemByName(item, QStringLiteral("zone-readerGesturesZoneBack")), nullptr);
            EXPECT_TRUE(findItemByName(item, QStringLiteral("zonesOffNote"))->isVisible());
            EXPECT_FALSE(findItemByName(item, QStringLiteral("zoneFinger"))->isVisible());
            for (QQuickItem *demo : item->findChildren<QQuickItem *>()) {
                if (QByteArray(demo->metaObject()->className()).startsWith("GestureDemoItem"))
                    EXPECT_EQ(demo->property("t").toDouble(), demo->property("stillTime").toDouble());
            }
            if (!outDir.isEmpty())
                saveShot(window, outDir + QStringLiteral("/gestures-eink-off-800.png"));
            // Off e-ink again, each demonstration goes on from its still frame rather than from the start.
            runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.theme = QStringLiteral("sepia")}); }));
            QTest::qWait(60);
            for (QQuickItem *demo : item->findChildren<QQuickItem *>()) {
                if (!QByteArray(demo->metaObject()->className()).startsWith("GestureDemoItem"))
                    continue;
                const double still = demo->property("stillTime").toDouble();
                const double t = demo->property("t").toDouble();
                EXPECT_GE(t, still - 1e-9);
                EXPECT_LT(t, still + 0.2);
            }
        }
        EXPECT_TRUE(g_warnings.isEmpty()) << width << ": " << g_warnings.join("\n").toStdString();
        g_warnings.clear();
    }
    qInstallMessageHandler(g_previous);
}

// The demonstrations and the tapping finger step on the ambient beat: over a second the guide draws about a beat's
// worth of frames, not one at every refresh, and the finger still moves.
TEST(ReaderGesturesView, TheGuideMovesOnTheAmbientBeat)
{
    TempDataDir data;
    ScopedAppScope scope;
    openPrefs(scope);
    registerScreenQml();
    registerReaderDataQml();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderGesturesScreen.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        return p.copyWith({.theme = QStringLiteral("sepia"), .scrollMode = QStringLiteral("paginated")});
    }));
    QQuickWindow window;
    window.resize(800, 1400);
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(root.get());
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 1400));
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem *map = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (map = findItemByName(item, QStringLiteral("gestureZoneMap"))) != nullptr; }));
    QTest::qWait(500); // the page's first frames

    const int framesFrom = frames;
    const double loopFrom = map->property("loopT").toDouble();
    QTest::qWait(1000);
    EXPECT_NE(map->property("loopT").toDouble(), loopFrom);
    EXPECT_LE(frames - framesFrom, AmbientTicker::kRate + 2) << "one frame a beat";
}
