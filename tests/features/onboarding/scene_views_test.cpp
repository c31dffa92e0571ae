// The scene slides through the real root view on a fresh start: each tour starts only once its page is shown;
// e-ink shows the first scene's final frame at once; every scene is shot mid-way and at its end at phone,
// tablet and desktop sizes in the light, dark and e-ink looks (the scene clock held by the tour's freezeAt).
// Fails on any QML warning. Pictures in $VELMORA_SCENE_SHOTS (default scene-shots/ beside the binary); run under
// xvfb-run.
#include "app/root_view.h"
#include "onboarding_view_support.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/onboarding/presentation/stage_tour.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct SceneSlide {
    int page;
    const char *name;
    // The moment shot mid-way through each row's scene, and each row's length.
    std::vector<std::pair<double, double>> rows;
};

} // namespace

TEST(OnboardingSceneViews, ToursStartWhenShownAndEveryScenePaintsMidWayAndAtItsEnd)
{
    OnboardingFreshStart fresh;
    const QString outDir = shotDirectory("VELMORA_SCENE_SHOTS", QStringLiteral("scene-shots"));
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);

    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 820));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    const auto screen = [&onScreen] { return onScreen.screen(); };
    const auto pager = [&] { return findItemByName(screen(), QStringLiteral("onboardingPager")); };
    const auto page = [&] { return screen()->property("page").toInt(); };
    // A tour starts once its page has settled; the pictures of the loop below only need the swipe over.
    const auto goTo = [&](int index, bool forShot = false) {
        pager()->setProperty("currentIndex", index);
        if (!waitUntil([&] { return page() == index; }))
            return false;
        forShot ? settleForShot(450) : QTest::qWait(450);
        return true;
    };
    const auto clockOf = [&](const char *slide) -> StageTourState * {
        QQuickItem *item = findItemByName(screen(), QString::fromLatin1(slide));
        return item ? qobject_cast<StageTourState *>(qvariant_cast<QObject *>(item->property("clock"))) : nullptr;
    };

    // A tour built beside the page shown waits; it starts with motion once its page is shown.
    ASSERT_TRUE(goTo(1));
    if (StageTourState *waiting = clockOf("addAnythingSlide"))
        EXPECT_FALSE(waiting->started());
    ASSERT_TRUE(goTo(2));
    StageTourState *tour = clockOf("addAnythingSlide");
    ASSERT_TRUE(tour);
    EXPECT_TRUE(tour->started());
    EXPECT_FALSE(tour->still());
    EXPECT_TRUE(waitUntil([&] { return tour->scene() > 0.1; }));

    const std::vector<SceneSlide> slides{
        {2, "addAnythingSlide", {{1.2, 3.2}, {2.0, 3.8}, {3.3, 4.2}, {1.7, 4.0}}},
        {3, "featuresSlide", {{1.2, 3.6}, {2.0, 4.6}, {1.55, 3.6}}},
        {4, "notifSlide", {{1.3, 3.2}}},
    };
    const auto &sizes = kOnboardingSizes;
    for (const OnboardingLook &look : kOnboardingLooks) {
        AppThemeModeNotifier::instance().setMode(look.mode);
        AppEinkModeNotifier::instance().set(look.eink);
        for (const QSize &size : sizes) {
            window.resize(size);
            settleForShot(200);
            for (const SceneSlide &slide : slides) {
                ASSERT_TRUE(goTo(slide.page, true)) << slide.name;
                StageTourState *clock = clockOf(slide.name);
                ASSERT_TRUE(clock) << slide.name;
                for (size_t row = 0; row < slide.rows.size(); ++row) {
                    const auto [mid, seconds] = slide.rows[row];
                    for (const auto &[moment, label] : {std::pair(mid, "mid"), std::pair(seconds, "end")}) {
                        clock->freezeAt(int(row), moment);
                        settleForShot(row == 0 && moment == mid ? 350 : 120);
                        // Drawn whether or not the picture is kept: a frame that fails to paint warns.
                        const QImage frame = window.grabWindow();
                        EXPECT_FALSE(frame.isNull()) << slide.name << " row " << row << " " << label;
                        if (shotsWanted())
                            frame.save(QStringLiteral("%1/%2-row%3-%4-%5x%6-%7.png")
                                           .arg(outDir, QLatin1String(slide.name))
                                           .arg(row)
                                           .arg(QLatin1String(label))
                                           .arg(size.width())
                                           .arg(size.height())
                                           .arg(QLatin1String(look.name)));
                    }
                }
            }
        }
    }

    // Qt notes that an effect source was asked for its texture off the render thread while a page beside the
    // shown one was built; it draws correctly once shown. Every other message fails the test.
    QStringList messages = collector.messages();
    messages.removeIf([](const QString &m) { return m.startsWith("QQuickShaderEffectSource::textureProvider:"); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST(OnboardingSceneViews, EinkShowsTheFirstScenesFinalFrameAtOnce)
{
    OnboardingFreshStart fresh;
    AppEinkModeNotifier::instance().set(true);

    OnboardingOnScreen onScreen(QSize(1200, 800));
    ASSERT_TRUE(onScreen.show());
    const auto screen = [&onScreen] { return onScreen.screen(); };
    QQuickItem *pager = findItemByName(screen(), QStringLiteral("onboardingPager"));
    for (const auto &[index, name] : {std::pair(3, "featuresSlide"), std::pair(4, "notifSlide")}) {
        pager->setProperty("currentIndex", index);
        ASSERT_TRUE(waitUntil([&] { return screen()->property("page").toInt() == index; }));
        QQuickItem *slide = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (slide = findItemByName(screen(), QString::fromLatin1(name))) != nullptr; }));
        auto *clock = qobject_cast<StageTourState *>(qvariant_cast<QObject *>(slide->property("clock")));
        ASSERT_TRUE(clock);
        ASSERT_TRUE(waitUntil([&] { return clock->started(); }));
        EXPECT_TRUE(clock->still()) << name;
        EXPECT_EQ(clock->active(), 0) << name;
        EXPECT_EQ(clock->scene(), 1) << name;
        EXPECT_EQ(clock->enter(), 1) << name;
        clock->tapRow(0);
        EXPECT_EQ(clock->scene(), 1) << name;
    }
    AppEinkModeNotifier::instance().set(false);
}

// The notification slide stays built while the page beside it is shown; coming back to it drops the three
// notifications in again from the first, as a slide built afresh does.
TEST(OnboardingSceneViews, TheNotificationsDropInAgainWhenTheSlideComesBack)
{
    OnboardingFreshStart fresh;
    OnboardingOnScreen onScreen(QSize(1200, 800));
    ASSERT_TRUE(onScreen.show());
    const auto screen = [&onScreen] { return onScreen.screen(); };
    QQuickItem *pager = findItemByName(screen(), QStringLiteral("onboardingPager"));
    const auto goTo = [&](int index) {
        pager->setProperty("currentIndex", index);
        return waitUntil([&] { return screen()->property("page").toInt() == index; });
    };
    ASSERT_TRUE(goTo(3));
    ASSERT_TRUE(goTo(4));
    QQuickItem *slide = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (slide = findItemByName(screen(), QStringLiteral("notifSlide"))) != nullptr; }));
    auto *clock = qobject_cast<StageTourState *>(qvariant_cast<QObject *>(slide->property("clock")));
    ASSERT_TRUE(clock);
    ASSERT_TRUE(waitUntil([&] { return clock->scene() == 1; }, 6000));

    ASSERT_TRUE(goTo(3));
    ASSERT_EQ(findItemByName(screen(), QStringLiteral("notifSlide")), slide);
    EXPECT_EQ(clock->scene(), 1);
    ASSERT_TRUE(goTo(4));
    EXPECT_LT(clock->scene(), 0.5);
    EXPECT_TRUE(waitUntil([&] { return clock->scene() == 1; }, 6000));
}

TEST(OnboardingSceneViews, ASceneLeavesNothingOfThePreviousOneOnTheStage)
{
    // The search scene's field spans the top of the stage; the custom source scene after it leaves the top right
    // of the stage bare. Drawn after the search scene, that corner shows the frame's own colour.
    OnboardingFreshStart fresh;
    OnboardingOnScreen onScreen(QSize(1200, 800));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    const auto screen = [&onScreen] { return onScreen.screen(); };
    findItemByName(screen(), QStringLiteral("onboardingPager"))->setProperty("currentIndex", 2);
    QQuickItem *slide = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (slide = findItemByName(screen(), QStringLiteral("addAnythingSlide"))) != nullptr; }));
    auto *clock = qobject_cast<StageTourState *>(qvariant_cast<QObject *>(slide->property("clock")));
    ASSERT_TRUE(clock);
    QTest::qWait(500);
    clock->freezeAt(1, 3.8);
    QTest::qWait(200);
    for (const double seconds : {3.3, 4.2}) {
        clock->freezeAt(2, seconds);
        QTest::qWait(200);
        QQuickItem *design = findItemByName(slide, QStringLiteral("stageDesign"));
        QQuickItem *frame = findItemByName(slide, QStringLiteral("stageFrame"));
        ASSERT_TRUE(design && frame);
        const QPointF corner = design->mapToScene(QPointF(design->width() - 30, 40));
        const QImage shot = window.grabWindow();
        const QColor seen = shot.pixelColor(qRound(corner.x() * shot.width() / window.width()),
                                            qRound(corner.y() * shot.height() / window.height()));
        const QColor bare = frame->property("color").value<QColor>();
        EXPECT_LE(std::abs(seen.red() - bare.red()) + std::abs(seen.green() - bare.green()) + std::abs(seen.blue() - bare.blue()), 6)
            << seconds << ": " << seen.name().toStdString() << " where the stage is " << bare.name().toStdString();
    }
}
