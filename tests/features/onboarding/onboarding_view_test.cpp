// A fresh start through the real root view: the router holds it on the onboarding screen, whose five slides are
// shot at phone, tablet and desktop sizes in the light, dark and e-ink looks; back, skip and next follow the
// page; skipping completes the row, seeds the welcome novel and lands in the library, where the guide opens in
// the reader. Fails on any QML warning. Pictures in $VELMORA_ONBOARDING_SHOTS (default onboarding-shots/ beside
// the binary); run under xvfb-run.
#include "app/root_view.h"
#include "onboarding_view_support.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_mode.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "features/onboarding/presentation/welcome_painting.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool shown(QQuickItem *root, const char *name)
{
    QQuickItem *item = findItemByName(root, QString::fromLatin1(name));
    return item && shownOnScreen(item);
}

} // namespace

TEST(OnboardingViews, FreshStartPagesThroughTheSlidesAndSkipsIntoTheLibraryWithTheGuide)
{
    OnboardingFreshStart fresh;
    const QString outDir = shotDirectory("VELMORA_ONBOARDING_SHOTS", QStringLiteral("onboarding-shots"));

    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 820));
    ASSERT_TRUE(onScreen.show());
    ASSERT_TRUE(waitUntil([] { return AppRouter::instance().path() == QStringLiteral("/onboarding"); }));
    QQuickWindow &window = onScreen.window;
    const auto screen = [&onScreen] { return onScreen.screen(); };
    const auto pager = [&] { return findItemByName(screen(), QStringLiteral("onboardingPager")); };
    const auto page = [&] { return screen()->property("page").toInt(); };
    // The controls checked after a page turn fade in and out with it; a picture only needs its swipe over.
    const auto goTo = [&](int index, bool forShot = false) {
        pager()->setProperty("currentIndex", index);
        if (!waitUntil([&] { return page() == index; }))
            return false;
        forShot ? settleForShot(450) : QTest::qWait(450);
        return true;
    };

    const auto &sizes = kOnboardingSizes;
    for (const OnboardingLook &look : kOnboardingLooks) {
        AppThemeModeNotifier::instance().setMode(look.mode);
        AppEinkModeNotifier::instance().set(look.eink);
        for (const QSize &size : sizes) {
            window.resize(size);
            settleForShot(250);
            for (int index = 0; index < 5; ++index) {
                ASSERT_TRUE(goTo(index, true)) << index << " at " << size.width() << " page " << page() << " contentX "
                                         << pager()->property("contentX").toDouble() << " current "
                                         << pager()->property("currentIndex").toInt() << " width " << pager()->width();
                // The welcome and theme slides are shot once their entrance is over.
                if (QQuickItem *slide = findItemByName(screen(), index == 0 ? QStringLiteral("welcomeSlide") : QStringLiteral("themeSlide")); slide && index < 2) {
                    ASSERT_TRUE(waitUntil([&] { return slide->property("enter").toDouble() == 1; })) << index;
                }
                saveShot(window, QStringLiteral("%1/slide%2-%3x%4-%5.png")
                                     .arg(outDir).arg(index).arg(size.width()).arg(size.height())
                                     .arg(QLatin1String(look.name)));
            }
        }
    }
    AppEinkModeNotifier::instance().set(false);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    window.resize(420, 820);
    QTest::qWait(250);
    settleUntil([&] { return goTo(0); });

    // The controls follow the page: no back on the first, neither skip nor next on the last.
    ASSERT_TRUE(goTo(0));
    EXPECT_FALSE(shown(screen(), "onboardingBack"));
    EXPECT_TRUE(shown(screen(), "onboardingSkip"));
    EXPECT_TRUE(shown(screen(), "onboardingNext"));
    ASSERT_TRUE(goTo(4));
    EXPECT_TRUE(shown(screen(), "onboardingBack"));
    EXPECT_FALSE(shown(screen(), "onboardingSkip"));
    EXPECT_FALSE(shown(screen(), "onboardingNext"));
    EXPECT_TRUE(shown(screen(), "onboardingEnable"));
    EXPECT_TRUE(shown(screen(), "onboardingNotNow"));
    QMetaObject::invokeMethod(screen(), "back");
    EXPECT_TRUE(waitUntil([&] { return page() == 3; }));

    // Skip: the row completes, the guide is seeded and the router lands in the library.
    auto *flow = screen()->findChild<OnboardingFlow *>();
    ASSERT_TRUE(flow);
    runTask(flow->runComplete(true));
    ASSERT_TRUE(waitUntil([] { return AppRouter::instance().path() == QStringLiteral("/"); }));
    EXPECT_TRUE(OnboardingStatus::instance().onboarded());
    const QList<SqlRow> guide = runTask(DatabaseService::instance().db().select(
        QStringLiteral("SELECT title, chapter_count FROM novels WHERE novel_key = 'local:welcome'")));
    ASSERT_EQ(guide.size(), 1);
    EXPECT_EQ(sqlValueText(guide.first().value(u"title")), QStringLiteral("Ondrel's Night Library"));
    ASSERT_TRUE(waitUntil([&] { return findItemByName(onScreen.view.rootItem(), QStringLiteral("libraryScreen")) != nullptr; }));
    settleForShot(900);
    for (const QSize &size : {QSize(420, 820), QSize(1400, 900)}) {
        window.resize(size);
        settleForShot(500);
        saveShot(window, QStringLiteral("%1/library-%2x%3.png").arg(outDir).arg(size.width()).arg(size.height()));
    }
    // Going back to "/onboarding" once completed lands on "/".
    AppRouter::instance().go(QStringLiteral("/onboarding"));
    EXPECT_TRUE(waitUntil([] { return AppRouter::instance().path() == QStringLiteral("/"); }));

    // The guide's first chapter in the reader, in English, then switched to Japanese and to Thai.
    window.resize(800, 820);
    for (const char *language : {"en", "ja", "th"}) {
        WelcomeNovelSeeder::instance().setLocaleForTests(QString::fromLatin1(language));
        runTask(WelcomeNovelSeeder::instance().followUiLanguage());
        AppRouter::instance().go(QStringLiteral("/novel/local%3Awelcome/reader/0"));
        // The reader is up (and any warning of its loading collected) before the picture settles.
        EXPECT_TRUE(waitUntil([&] { return findItemByName(onScreen.view.rootItem(), QStringLiteral("readerScreen")) != nullptr; }))
            << language;
        settleForShot(1500);
        saveShot(window, QStringLiteral("%1/reader-%2-800x820.png").arg(outDir, QLatin1String(language)));
        AppRouter::instance().go(QStringLiteral("/"));
        QTest::qWait(400);
    }

    // The variant beside the desktop side strip: the controls move onto the strip.
    {
        QQuickWindow stripWindow;
        stripWindow.resize(1400, 900);
        QQmlComponent component(qmlEngine(onScreen.view.rootItem()));
        component.setData("import QtQuick\nimport VelmoraComponentsImpl\nimport Velmora.Onboarding\n"
                          "SideStripScope { stripWidth: 96; stripTop: 72\n"
                          "  OnboardingScreen { objectName: 'stripOnboarding'; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/onboarding_strip_test.qml")));
        auto *strip = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(strip) << component.errorString().toStdString();
        strip->setParentItem(stripWindow.contentItem());
        strip->setSize(QSizeF(1400, 900));
        stripWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stripWindow, kPatienceMs));
        QQuickItem *stripScreen = findItemByName(strip, QStringLiteral("stripOnboarding"));
        ASSERT_TRUE(stripScreen);
        QQuickItem *stripPager = findItemByName(stripScreen, QStringLiteral("onboardingPager"));
        for (int index : {0, 2, 4}) {
            stripPager->setProperty("currentIndex", index);
            QTest::qWait(600);
            settleUntil([&] { return shown(stripScreen, "onboardingStripNext") == index < 4; });
            EXPECT_EQ(shown(stripScreen, "onboardingStripNext"), index < 4) << index;
            EXPECT_EQ(shown(stripScreen, "onboardingStripSkip"), index < 4) << index;
            EXPECT_FALSE(shown(stripScreen, "onboardingSkip")) << index;
            EXPECT_EQ(shown(stripScreen, "onboardingEnable"), index == 4) << index;
            saveShot(stripWindow, QStringLiteral("%1/strip-slide%2-1400x900.png").arg(outDir).arg(index));
        }
        delete strip;
    }

    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

TEST(OnboardingViews, WelcomeAndThemeEntrancesPlayOnceAndStillModesHoldTheLoops)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(800, 820));
    ASSERT_TRUE(onScreen.show());
    const auto screen = [&onScreen] { return onScreen.screen(); };
    QQuickItem *welcome = findItemByName(screen(), QStringLiteral("welcomeSlide"));
    ASSERT_TRUE(welcome);
    QQuickItem *pager = findItemByName(screen(), QStringLiteral("onboardingPager"));
    const auto value = [](QQuickItem *item, const char *name) { return item->property(name).toDouble(); };
    const auto moving = [&](const char *name) {
        const double before = value(welcome, name);
        QTest::qWait(250);
        return value(welcome, name) != before;
    };

    // The entrance plays once, in about 2.2 s, then the covers drift and the emblem turns.
    EXPECT_LT(value(welcome, "enter"), 1);
    ASSERT_TRUE(waitUntil([&] { return value(welcome, "enter") == 1; }));
    EXPECT_TRUE(shown(welcome, "welcomeCovers"));
    EXPECT_TRUE(shown(welcome, "welcomeVignette"));
    EXPECT_TRUE(moving("drift"));
    EXPECT_TRUE(moving("orbit"));

    // The theme slide beside it waits for its page, then enters over 1.15 s; back on the welcome page the loops
    // go on and the entrance is not played again.
    if (QQuickItem *waiting = findItemByName(screen(), QStringLiteral("themeSlide"))) {
        EXPECT_EQ(value(waiting, "enter"), 0);
    }
    pager->setProperty("currentIndex", 1);
    QQuickItem *theme = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (theme = findItemByName(screen(), QStringLiteral("themeSlide"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return value(theme, "enter") > 0; }));
    EXPECT_LT(value(theme, "enter"), 1);
    EXPECT_TRUE(waitUntil([&] { return value(theme, "enter") == 1; }));
    pager->setProperty("currentIndex", 0);
    ASSERT_TRUE(waitUntil([&] { return screen()->property("page").toInt() == 0; }));
    QTest::qWait(400);
    settleUntil([&] { return moving("orbit"); });
    EXPECT_TRUE(moving("orbit"));
    EXPECT_EQ(value(welcome, "enter"), 1);

    // E-ink: no covers, no vignette, every loop held; off again the loops resume.
    AppEinkModeNotifier::instance().set(true);
    QTest::qWait(100);
    settleUntil([&] { return !(shown(welcome, "welcomeCovers")); });
    EXPECT_FALSE(shown(welcome, "welcomeCovers"));
    EXPECT_FALSE(shown(welcome, "welcomeVignette"));
    EXPECT_FALSE(moving("drift"));
    EXPECT_FALSE(moving("orbit"));
    AppEinkModeNotifier::instance().set(false);
    QTest::qWait(100);
    settleUntil([&] { return moving("orbit"); });
    EXPECT_TRUE(moving("orbit"));

    // Reduced motion: the covers and vignette stay, still.
    UiSwitches::instance().setAnimationsDisabled(true);
    QTest::qWait(100);
    settleUntil([&] { return shown(welcome, "welcomeCovers"); });
    EXPECT_TRUE(shown(welcome, "welcomeCovers"));
    EXPECT_FALSE(moving("drift"));
    UiSwitches::instance().setAnimationsDisabled(false);

    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// The emblem's letter group draws the glint only while it crosses the letter, and asks for a frame only when what
// it shows changes: the sweep's value outside the crossing changes nothing on screen.
TEST(OnboardingViews, TheEmblemsLetterRepaintsOnlyWhileTheGlintCrosses)
{
    QQuickWindow window;
    window.resize(300, 300);
    SealMark mark; // placed as QML places it, after it is made
    mark.setParentItem(window.contentItem());
    mark.setEmblemSize(230);
    mark.setSize(QSizeF(mark.implicitWidth(), mark.implicitHeight()));
    ASSERT_GT(mark.width(), 0);
    const auto picture = [&mark] {
        QImage image(mark.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        mark.paint(&painter);
        return image;
    };
    const QImage plain = picture();
    mark.setGlintX(0.2);
    EXPECT_EQ(picture(), plain) << "no glint while it does not cross";
    mark.setGlintShown(true);
    const QImage glinting = picture();
    EXPECT_NE(glinting, plain);
    mark.setGlintX(-0.4);
    EXPECT_NE(picture(), glinting) << "the band moves with the sweep";
    mark.setGlintShown(false);

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }));
    QTest::qWait(100);
    const int shown = frames;
    for (double x = -1; x < 1; x += 0.1) {
        mark.setGlintX(x);
        QTest::qWait(20);
    }
    EXPECT_EQ(frames, shown);
    mark.setGlintShown(true);
    EXPECT_TRUE(waitUntil([&] { return frames > shown; }));
}

// The rectangle laid over the vignette's solid part hides the covers beneath it: that is right only while the
// vignette itself is the plain colour, fully opaque, from there down (in either theme's colour).
TEST(OnboardingViews, TheVignetteIsThePlainColourWhereItsRectangleHidesTheCovers)
{
    for (const QColor colour : {QColor(0x12, 0x11, 0x14), QColor(0xF2, 0xEE, 0xE6)}) {
        WelcomeVignette vignette;
        vignette.setSize(QSizeF(1200, 820));
        vignette.setColor(colour);
        QImage image(vignette.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            vignette.paint(&painter);
        }
        const int from = int(std::ceil(vignette.height() * vignette.solidFrom()));
        int off = 0;
        for (int y = from; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 13)
                off += image.pixel(x, y) != colour.rgb();
        }
        EXPECT_EQ(off, 0) << colour.name().toStdString();
        EXPECT_LT(qAlpha(image.pixel(600, from - 200)), 255) << "the covers show above it";
    }
}

// The theme slide turned to and fully entered; null when it never came.
QQuickItem *themeSlideShown(OnboardingOnScreen &onScreen)
{
    findItemByName(onScreen.screen(), QStringLiteral("onboardingPager"))->setProperty("currentIndex", 1);
    QQuickItem *theme = nullptr;
    if (!waitUntil([&] { return (theme = findItemByName(onScreen.screen(), QStringLiteral("themeSlide"))) != nullptr; }))
        return nullptr;
    return waitUntil([&] { return theme->property("enter").toDouble() == 1; }) ? theme : nullptr;
}

// The app theme cards show miniature pages in the app's own light and dark palettes, whatever look is in force:
// the dark card is the dark palette's background, the light card the light one's, and the automatic card light on
// the left and dark on the right of its slanted edge.
TEST(OnboardingViews, TheAppThemeCardsShowTheAppsOwnPalettes)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(800, 820));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    QQuickItem *theme = themeSlideShown(onScreen);
    ASSERT_TRUE(theme);

    const QRgb light = AppColors::light().background.rgb(), dark = AppColors::dark().background.rgb();
    // Within a step per channel: the automatic card's clip may cover its pixels a shade short of full.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 && std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    for (const AppThemeModeNotifier::Mode look : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(look);
        QImage shot;
        // A point low in the page, below its lines: 0.2 or 0.9 of the width across.
        const auto at = [&](AppThemeModeNotifier::Mode mode, double across) {
            QQuickItem *page = findItemByName(theme, QStringLiteral("themeAppPage%1").arg(int(mode)));
            const QPointF p = page->mapToScene(QPointF(across * page->width(), 0.9 * page->height()));
            return shot.pixel(int(p.x()), int(p.y()));
        };
        // The pages are painted once the new look is on screen.
        EXPECT_TRUE(waitUntil([&] {
            shot = window.grabWindow();
            return near(at(AppThemeModeNotifier::Dark, 0.2), dark) && near(at(AppThemeModeNotifier::Light, 0.2), light);
        })) << look;
        EXPECT_TRUE(near(at(AppThemeModeNotifier::Light, 0.2), light)) << look << " Light 0.2";
        EXPECT_TRUE(near(at(AppThemeModeNotifier::Light, 0.9), light)) << look << " Light 0.9";
        EXPECT_TRUE(near(at(AppThemeModeNotifier::Dark, 0.2), dark)) << look << " Dark 0.2";
        EXPECT_TRUE(near(at(AppThemeModeNotifier::Dark, 0.9), dark)) << look << " Dark 0.9";
        EXPECT_TRUE(near(at(AppThemeModeNotifier::System, 0.2), light)) << look << " System 0.2";
        EXPECT_TRUE(near(at(AppThemeModeNotifier::System, 0.9), dark)) << look << " System 0.9";
    }
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// In a narrow window the theme slide's column starts 0.03 of the window height below the slide's top, whatever
// room is left below it, and what scrolls ends 24 below the closing note.
TEST(OnboardingViews, TheNarrowThemeSlideStartsBelowItsTopAndEndsAfterTheNote)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 800));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    QQuickItem *theme = themeSlideShown(onScreen);
    ASSERT_TRUE(theme);

    // A window with room to spare below the column, one it fills, and the widest narrow one.
    for (const QSize size : {QSize(420, 1000), QSize(420, 800), QSize(599, 800)}) {
        window.resize(size);
        QQuickItem *headline = nullptr;
        QQuickItem *note = nullptr;
        const double top = 0.03 * size.height();
        const auto headlineTop = [&] { return headline->mapToItem(theme, QPointF(0, 0)).y(); };
        ASSERT_TRUE(waitUntil([&] {
            headline = findItemByName(theme, QStringLiteral("themeHeadline"));
            note = findItemByName(theme, QStringLiteral("themeFineTuneNarrow"));
            return headline && note && note->isVisible() && theme->height() > 0
                && std::abs(theme->property("windowHeight").toDouble() - size.height()) < 0.5
                && std::abs(headlineTop() - top) < 0.5;
        })) << size.width() << "x" << size.height() << ": the headline is " << headlineTop() << " below the top, not " << top;
        QQuickItem *flick = note->parentItem();
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        ASSERT_NE(flick, nullptr);
        const double noteEnd = note->mapToItem(flick->property("contentItem").value<QQuickItem *>(),
                                               QPointF(0, note->height())).y();
        const double contentHeight = flick->property("contentHeight").toDouble();
        if (contentHeight > flick->height() + 0.5)
            EXPECT_NEAR(contentHeight - noteEnd, 24, 0.5) << size.width() << "x" << size.height();
        else
            EXPECT_LE(noteEnd + 24, flick->height() + 0.5) << size.width() << "x" << size.height();
    }
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// Every page change brings the call to action in again (it fades in while rising) while the one it replaces fades
// out (sinking), the notification choice included; with animations disabled the new one is simply there.
TEST(OnboardingViews, EachPageBringsItsCallToActionIn)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 820));
    ASSERT_TRUE(onScreen.show());
    const auto screen = [&onScreen] { return onScreen.screen(); };
    QQuickItem *pager = findItemByName(screen(), QStringLiteral("onboardingPager"));
    QQuickItem *cta = findItemByName(screen(), QStringLiteral("onboardingCta"));
    QQuickItem *leaving = findItemByName(screen(), QStringLiteral("onboardingCtaLeaving"));
    ASSERT_TRUE(pager && cta && leaving);
    double lowest = 1;
    QObject::connect(cta, &QQuickItem::opacityChanged, cta, [&] { lowest = std::min(lowest, cta->opacity()); });
    // The page whose call to action was seen leaving, and how far it had faded.
    int leftPage = -1;
    double leavingLowest = 1;
    QObject::connect(leaving, &QQuickItem::visibleChanged, leaving, [&] {
        if (leaving->isVisible())
            leftPage = leaving->property("forPage").toInt();
    });
    QObject::connect(leaving, &QQuickItem::opacityChanged, leaving, [&] {
        if (leaving->isVisible())
            leavingLowest = std::min(leavingLowest, leaving->opacity());
    });
    const auto turnTo = [&](int index) {
        lowest = 1;
        leftPage = -1;
        leavingLowest = 1;
        pager->setProperty("currentIndex", index);
        return waitUntil([&] {
            return screen()->property("page").toInt() == index && cta->opacity() == 1 && !leaving->isVisible();
        });
    };
    int before = 0;
    for (int index : {1, 4}) {
        ASSERT_TRUE(turnTo(index)) << index;
        EXPECT_LT(lowest, 0.5) << index;
        // The pager passes the pages between on its way, so the last one left is the page before `index`.
        EXPECT_GE(leftPage, before) << index;
        EXPECT_LT(leftPage, index) << index;
        EXPECT_LT(leavingLowest, 0.5) << index;
        before = index;
    }
    UiSwitches::instance().setAnimationsDisabled(true);
    ASSERT_TRUE(turnTo(2));
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(leftPage, -1);
    UiSwitches::instance().setAnimationsDisabled(false);
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// The letter is 108 units at every emblem size, also where that is no whole number of pixels (99.9 at 231.25):
// the letter group measured in units is the same at 250 and at 231.25.
TEST(OnboardingViews, TheEmblemsLetterKeepsItsExactSize)
{
    const auto unitsHigh = [](double size) {
        SealMark mark;
        mark.setEmblemSize(size);
        const double b = size / 250;
        return (mark.implicitHeight() + 8 * b) / b;
    };
    EXPECT_NEAR(unitsHigh(231.25), unitsHigh(250), 0.05);
    EXPECT_NEAR(unitsHigh(117.3), unitsHigh(250), 0.05);
}

// The slide beside the one shown is built ahead but out of sight: walking the keys on the welcome page never
// lands on the theme slide's controls, so Space never flips its e-ink switch.
TEST(OnboardingViews, KeysOnTheShownPageNeverReachTheHiddenNeighbour)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 820));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    QQuickItem *theme = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        theme = findItemByName(onScreen.screen(), QStringLiteral("themeSlide"));
        return theme && findItemByName(theme, QStringLiteral("themeEinkSwitch"));
    }));
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_FALSE(AppEinkModeNotifier::instance().enabled());
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QQuickItem *focused = window.activeFocusItem();
        ASSERT_FALSE(focused && theme->isAncestorOf(focused)) << "Tab " << i + 1 << " reached " << focused->objectName().toStdString();
    }
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(AppEinkModeNotifier::instance().enabled());
    EXPECT_EQ(onScreen.screen()->property("page").toInt(), 0);
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// The theme slide's cards and accent swatches are reached by Tab and picked by Return or Space, like a tap; the
// chosen one is heard as selected, not as ticked.
TEST(OnboardingViews, TheThemeCardsAreReachedByTabAndPickedByKeys)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 820));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    QQuickItem *theme = themeSlideShown(onScreen);
    ASSERT_TRUE(theme);
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto tabTo = [&](const QString &name) {
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            if (window.activeFocusItem() && window.activeFocusItem()->objectName() == name)
                return true;
        }
        return false;
    };
    const auto heard = [](QQuickItem *item) {
        QAccessibleInterface *read = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return read ? read->state() : QAccessible::State();
    };

    const QString dark = QStringLiteral("themeAppCard%1").arg(int(AppThemeModeNotifier::Dark));
    ASSERT_TRUE(tabTo(dark));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([] { return AppThemeModeNotifier::instance().mode() == AppThemeModeNotifier::Dark; }));
    QQuickItem *darkCard = findItemByName(theme, dark);
    EXPECT_TRUE(heard(darkCard).selected);
    EXPECT_FALSE(heard(darkCard).checked);

    ASSERT_TRUE(tabTo(QStringLiteral("accentSwatch_ocean")));
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([] { return AppAccentNotifier::instance().key() == QLatin1String("ocean"); }));
    EXPECT_TRUE(heard(findItemByName(theme, QStringLiteral("accentSwatch_ocean"))).selected);
    EXPECT_FALSE(heard(findItemByName(theme, QStringLiteral("accentSwatch_ocean"))).checked);

    ASSERT_TRUE(tabTo(QStringLiteral("themeReaderCard_sepia")));
    QTest::keyClick(&window, Qt::Key_Space);
    QQuickItem *sepia = findItemByName(theme, QStringLiteral("themeReaderCard_sepia"));
    EXPECT_TRUE(waitUntil([&] { return heard(sepia).selected; }));
    EXPECT_FALSE(heard(sepia).checked);
    EXPECT_FALSE(heard(findItemByName(theme, QStringLiteral("themeReaderCard_light"))).selected);
    // The arrows still turn the pages while a card holds the keys.
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return onScreen.screen()->property("page").toInt() == 2; }));
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}
