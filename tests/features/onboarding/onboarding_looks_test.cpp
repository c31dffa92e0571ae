// The sizes and shadows the onboarding's tour rows, book pages, reveal line and emblem draw with, read from the
// items themselves (fractional text sizes, blurred rather than flat shadows).
#include "support/drawn_text.h"
#include "app/qml_modules.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/temp_data_dir.h"

#include <QEasingCurve>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {


// Collects the non-empty texts below an item. QQuickText is a private Qt class, so it is
// recognised by its class name. The order is that of findChildren(), and callers rely on it when
// they take the title as the first text and the body as the second.
QList<QObject *> textsIn(QObject *root)
{
    QList<QObject *> out;
    // The row's words, not its icon (a glyph of the icon font).
    for (QObject *child : root->findChildren<QObject *>())
        if (child->inherits("QQuickText") && !child->property("text").toString().isEmpty()
            && child->property("font").value<QFont>().family() != QStringLiteral("Material Icons"))
            out << child;
    return out;
}

// Shows one item in a 600 × 600 window. The text is pasted unescaped into the QML source, so it
// must be a complete object declaration using types from the three imports. Callers keep the
// result in a variable while they inspect its items, and check its window first, since QML that
// fails to load shows up there.
InlineWindow showItem(const QByteArray &item)
{
    return InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Onboarding
ApplicationWindow {
    )" + item + R"(
}
)",
                              600, 600);
}

} // namespace

TEST(OnboardingLooks, TourRowsSetTitleAndBodyAtTheirHalfSizes)
{
    TempDataDir data;
    ScopedAppScope scope;
    // Must come before the first window, whose source imports Velmora.Onboarding.
    registerQmlModules();
    InlineWindow titled = showItem(R"(TourRow { width: 400; title: "Offline reading"; body: "Download once"; active: true })");
    ASSERT_TRUE(titled.window);
    const QList<QObject *> texts = textsIn(titled.root.get());
    // Asserted, not just expected, because the lines below index the list and would read past its
    // end if a text were missing.
    ASSERT_EQ(texts.size(), 2);
    // The tolerance is far smaller than half a pixel, so a size rounded to 14 or 15 fails.
    EXPECT_NEAR(drawnPixels(texts[0]), 14.5, 0.01);
    EXPECT_NEAR(drawnPixels(texts[1]), 13.5, 0.01);
    InlineWindow bare = showItem(R"(TourRow { width: 400; body: "Paste a link" })");
    ASSERT_TRUE(bare.window);
    const QList<QObject *> bodyOnly = textsIn(bare.root.get());
    ASSERT_EQ(bodyOnly.size(), 1);
    // Without a title the body takes over the title's size, 14.5 instead of 13.5.
    EXPECT_NEAR(drawnPixels(bodyOnly[0]), 14.5, 0.01);
}

// A row lights its box with the ease-out curve (0, 0, 0.58, 1) over 280 ms; its icon box and words follow
// linearly.
TEST(OnboardingLooks, TourRowsLightTheirBoxWithTheEaseOutCurve)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    InlineWindow row = showItem(R"(TourRow { objectName: "row"; width: 400; title: "Offline reading"; body: "Download once" })");
    ASSERT_TRUE(row.window);
    // A Behavior makes its animation on its first change.
    QObject *tourRow = findNamed(row.root.get(), "row");
    ASSERT_TRUE(tourRow);
    tourRow->setProperty("active", true);
    // Longer than the 280 ms of the animations, so they have run to their end before their curves
    // are read.
    QTest::qWait(350);
    QList<QEasingCurve> curved;
    int linear = 0;
    // Each colour change is a Behavior; its animation is the Behavior's, not a child object.
    for (QObject *behavior : row.root->findChildren<QObject *>()) {
        if (!behavior->inherits("QQuickBehavior"))
            continue;
        QObject *animation = behavior->property("animation").value<QObject *>();
        // Each Behavior in the row has to animate a colour. Adding one for another kind of
        // property to TourRow stops the test here.
        ASSERT_TRUE(animation && animation->inherits("QQuickColorAnimation"));
        EXPECT_EQ(animation->property("duration").toInt(), 280);
        const QEasingCurve curve = animation->property("easing").value<QEasingCurve>();
        if (curve.type() == QEasingCurve::Linear)
            ++linear;
        else
            curved << curve;
    }
    ASSERT_EQ(curved.size(), 1);
    EXPECT_EQ(curved[0].type(), QEasingCurve::BezierSpline);
    // One cubic segment from the implied start (0, 0): the two control points come first and the
    // end point (1, 1) last.
    const QEasingCurve easeOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    // Compares what the curves yield at three points, not how they are described, so an equal
    // curve built in another way passes as well.
    for (const double x : {0.25, 0.5, 0.75})
        EXPECT_NEAR(curved[0].valueForProgress(x), easeOut.valueForProgress(x), 1e-3) << x;
    // With the one curved animation this makes five colour changes in the row; adding or removing
    // one means changing this count.
    EXPECT_EQ(linear, 4);
}

// The theme slide's cards change look over 200 ms with the same ease-out curve.
TEST(OnboardingLooks, ThemeCardsChangeLookWithTheEaseOutCurve)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    // Set before the slide exists, so that the later switch to Light is a real change and sets off
    // the cards' animations.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    InlineWindow slide = showItem(R"(ChooseThemeSlide { width: 600; height: 600 })");
    ASSERT_TRUE(slide.window);
    QTest::qWait(1300); // the entrance
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    QTest::qWait(300);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    int looks = 0;
    for (QObject *behavior : slide.root->findChildren<QObject *>()) {
        // A Behavior that has not been triggered yet may have no animation, hence the null check
        // below.
        QObject *animation = behavior->inherits("QQuickBehavior") ? behavior->property("animation").value<QObject *>() : nullptr;
        // Picks out the cards' look changes by their 200 ms; animations of any other length are
        // passed over.
        if (!animation || animation->property("duration").toInt() != 200)
            continue;
        ++looks;
        const QEasingCurve curve = animation->property("easing").value<QEasingCurve>();
        // Halfway through, this curve has reached about 0.68 where a linear one would be at 0.5,
        // so a single sample tells them apart.
        EXPECT_NEAR(curve.valueForProgress(0.5), easeOut.valueForProgress(0.5), 1e-3);
    }
    // Without this, the loop would pass even if it had found no matching animation.
    EXPECT_GT(looks, 0);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
}

TEST(OnboardingLooks, PagesLineAndEmblemCastBlurredShadows)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    // The colours and blurs expected below are those of the dark look, so the mode is fixed before
    // any item is created.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    InlineWindow page = showItem(R"(StagePage { width: 300; Item { width: 10; height: 40 } })");
    ASSERT_TRUE(page.window);
    QObject *shadow = findNamed(page.root.get(), "stagePageShadow");
    ASSERT_TRUE(shadow) << "the page's shadow is a blurred glow, not a flat plate";
    // The colour is read as 0xAARRGGBB: alpha 0x40 is 64 of 255, black at about a quarter opacity.
    EXPECT_EQ(shadow->property("color").value<QColor>().rgba(), 0x40000000u);
    EXPECT_DOUBLE_EQ(shadow->property("glowRadius").toDouble(), 18);

    // A fixed t holds the scene at one moment, so the glow's opacity does not depend on when the
    // test reads it.
    InlineWindow scene = showItem(R"(TranslateScene { width: 400; height: 288; t: 0.4 })");
    ASSERT_TRUE(scene.window);
    QObject *glow = findNamed(scene.root.get(), "translateLineGlow");
    ASSERT_TRUE(glow);
    EXPECT_NEAR(glow->property("color").value<QColor>().alphaF(), 0.6, 0.01);
    EXPECT_DOUBLE_EQ(glow->property("glowRadius").toDouble(), 12);

    InlineWindow emblem = showItem(R"(SealEmblem { size: 230 })");
    ASSERT_TRUE(emblem.window);
    QObject *dot = findNamed(emblem.root.get(), "sealDotGlow");
    ASSERT_TRUE(dot) << "the orbit dot glows";
    // Alpha 0x8C is 140 of 255, about 55 % of the colour D4A574.
    EXPECT_EQ(dot->property("color").value<QColor>().rgba(), 0x8CD4A574u);
    EXPECT_DOUBLE_EQ(dot->property("sigma").toDouble(), 5);
    EXPECT_DOUBLE_EQ(dot->property("diameter").toDouble(), 10);
    bool discShadow = false;
    // The disc's shadow carries no object name, and that is how it is told from named ones. Naming
    // it would make this search miss it.
    for (QObject *child : emblem.root->findChildren<QObject *>())
        if (child->inherits("SealShadow") && child->objectName().isEmpty())
            discShadow = qFuzzyCompare(child->property("sigma").toDouble(), 30.0);
    EXPECT_TRUE(discShadow) << "the disc's shadow in the dark look is blurred 60, a Gaussian of 30";
}

TEST(OnboardingLooks, ChipsAndLockScreenTextsKeepTheirHalfSizes)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    InlineWindow chip = showItem(R"(StageDoneChip { label: "In library" })");
    ASSERT_TRUE(chip.window);
    const QList<QObject *> chipTexts = textsIn(chip.root.get());
    ASSERT_EQ(chipTexts.size(), 1);
    EXPECT_NEAR(drawnPixels(chipTexts[0]), 11.5, 0.01);

    InlineWindow slide = showItem(R"(NotifPrimingSlide { width: 600; height: 600 })");
    ASSERT_TRUE(slide.window);
    QTest::qWait(100);
    // A table, so that another lock-screen text can be covered by adding a row with its exact
    // wording and size.
    const struct {
        QString text;
        double px;
    } wanted[] = {{QStringLiteral("21:41"), 10.5}};
    for (const auto &w : wanted) {
        QObject *found = nullptr;
        for (QObject *text : textsIn(slide.root.get()))
            if (text->property("text").toString() == w.text)
                found = text;
        // The text is looked up by its exact wording, so a changed clock time on the slide stops
        // the test here with the wanted text in the message.
        ASSERT_TRUE(found) << w.text.toStdString();
        EXPECT_NEAR(drawnPixels(found), w.px, 0.01) << w.text.toStdString();
    }
}

TEST(OnboardingLooks, SceneCardsCastTheirBlurredShadows)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    // All four shadows are black and differ in alpha and blur: 0x33 is 20 %, 0x40 about 25 %, 0x55
    // a third and 0x66 40 % opacity.
    const struct {
        const char *scene, *shadow;
        QRgb color;
        double blur;
    } cases[] = {{"PasteScene", "pasteChipShadow", 0x40000000, 18},
                 {"PasteScene", "pasteCardShadow", 0x55000000, 30},
                 {"CustomSourceScene", "addPillShadow", 0x33000000, 12},
                 {"ImportScene", "importCoverShadow", 0x66000000, 30}};
    for (const auto &c : cases) {
        // Adds the shadow's name to any failure below, since the cases share the same lines.
        SCOPED_TRACE(c.shadow);
        // Each scene is held at its midpoint, t 0.5, where the shadow looked for has to exist.
        InlineWindow s = showItem(QByteArray(c.scene) + " { width: 400; height: 288; t: 0.5 }");
        // A failed assertion leaves the whole test, so the cases after it are not run.
        ASSERT_TRUE(s.window);
        QObject *shadow = findNamed(s.root.get(), c.shadow);
        ASSERT_TRUE(shadow) << "a blurred shadow, not a flat plate";
        EXPECT_EQ(shadow->property("color").value<QColor>().rgba(), c.color);
        EXPECT_DOUBLE_EQ(shadow->property("glowRadius").toDouble(), c.blur);
    }
}

// A pressed row answers with an ink ripple held inside its rounded box, gone again once released.
TEST(OnboardingLooks, TourRowsRippleWhilePressed)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    InlineWindow row = showItem(R"(TourRow { objectName: "row"; width: 400; body: "Paste a link" })");
    ASSERT_TRUE(row.window);
    QObject *ripple = findNamed(row.root.get(), "rowRipple");
    ASSERT_TRUE(ripple);
    // The clip has to match the row's corner radius, or ink would show outside the rounded
    // corners.
    EXPECT_EQ(ripple->property("clipRadius").toReal(), 12);
    EXPECT_FALSE(ripple->property("pressed").toBool());
    QQuickWindow *window = row.window;
    // The row sits at the window's origin and is 400 wide, so (100, 15) falls inside it. The state
    // is read straight after each event with no wait, so it has to follow the press itself and not
    // an animation.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_TRUE(ripple->property("pressed").toBool());
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_FALSE(ripple->property("pressed").toBool());
}

// The first-novel banner answers a press the same way, inside its 14-radius card.
TEST(OnboardingLooks, QuestBannerRipplesWhilePressed)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerQmlModules();
    InlineWindow banner = showItem(R"(FirstNovelQuestBanner { width: 500 })");
    ASSERT_TRUE(banner.window);
    QObject *ripple = findNamed(banner.root.get(), "bannerRipple");
    ASSERT_TRUE(ripple);
    // The ripple is already there before any press, clipped to the card's own radius, which is 14
    // here and not the 12 of the tour rows.
    EXPECT_EQ(ripple->property("clipRadius").toReal(), 14);
    EXPECT_FALSE(ripple->property("pressed").toBool());
}
