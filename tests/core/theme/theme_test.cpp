/*
 * Compares palettes, built themes and the mode switches with literal ARGB values, and checks that
 * the notifiers keep live state and the preference store in step. A stored preference reaches a
 * notifier through load() or its first build, and ActiveTheme combines the notifiers into the
 * theme that theme() returns. Notifiers and preferences belong to the application scope, so a test
 * opens its scope before it touches any of them. Preferences that should shape a notifier's first
 * state have to be written before its first instance() call.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/active_theme.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include <QGuiApplication>
#include <QScreen>
#include "support/temp_data_dir.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace {
// Packs a colour as 0xAARRGGBB, so alpha is compared too. QColor's own equality also looks at the
// colour spec and 16-bit channels, which is stricter than these tables need.
QRgb rgba(const QColor &c)
{
    return c.rgba();
}

// A fresh application scope over a temporary data directory: its own preference store and notifiers.
class ThemeFixture : public ::testing::Test
{
protected:
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    // Declared before the scope: members are built in order and destroyed in reverse, so the
    // directory exists before the scope opens and outlives it.
    TempDataDir dataDir;
    ScopedAppScope scope;
};
} // namespace

TEST(AppColorsPalettes, MatchTheFourTables)
{
    struct Row {
        AppColors colors;
        QRgb expected[8];
    };
    // The values follow the order of the actual array below, since the two are compared by index.
    // In the first three palettes the last four entries are the text colour at lower alpha (0x9E
    // is 158 of 255, about 62 %); e-ink uses opaque greys, so nothing there depends on blending.
    const Row rows[] = {
        {AppColors::light(),
         {0xFFF5F2EC, 0xFFEDEAE2, 0xFFE5E2DA, 0xFF1A1714, 0x9E1A1714, 0x611A1714, 0x141A1714, 0x241A1714}},
        {AppColors::dark(),
         {0xFF0E0E10, 0xFF17171A, 0xFF1F1F23, 0xFFEDEAE3, 0x9EEDEAE3, 0x61EDEAE3, 0x14EDEAE3, 0x24EDEAE3}},
        {AppColors::black(),
         {0xFF000000, 0xFF0C0C0E, 0xFF161619, 0xFFD8D5CE, 0x9ED8D5CE, 0x61D8D5CE, 0x1FD8D5CE, 0x2ED8D5CE}},
        {AppColors::eink(),
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF222222, 0xFF3D3D3D, 0xFF9E9E9E, 0xFF000000}},
    };
    for (const Row &row : rows) {
        const AppColors &c = row.colors;
        const QRgb actual[8] = {rgba(c.background), rgba(c.surface),   rgba(c.surfaceRaised), rgba(c.text),
                                rgba(c.textSecondary), rgba(c.textMuted), rgba(c.hairline), rgba(c.border)};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(actual[i], row.expected[i]) << "field " << i;
    }
}

TEST(AppColorsPalettes, LerpEndsAreThePalettes)
{
    EXPECT_EQ(AppColors::light().lerp(AppColors::dark(), 0), AppColors::light());
    EXPECT_EQ(AppColors::light().lerp(AppColors::dark(), 1), AppColors::dark());
    // 255 × 0.5 is 127.5, which has to round up to 128 (0x80); truncating would give 0x7F. Alpha
    // is 0xFF at both ends and stays there.
    const AppColors mid = AppColors::eink().lerp(AppColors::black(), 0.5);
    EXPECT_EQ(rgba(mid.background), 0xFF808080u); // 255 -> 0 at one half, rounded
}

TEST(AppColorsPalettes, ForegroundOnFillFollowsLuminance)
{
    // Only the two extremes are pinned, a white fill and a near-black one; the luminance at which
    // the ink switches is left open.
    EXPECT_EQ(rgba(foregroundOnFill(QColor(Qt::white))), AppInk::onAccent);
    EXPECT_EQ(rgba(foregroundOnFill(QColor::fromRgba(0xFF0E0E10))), AppInk::paper);
}

TEST_F(ThemeFixture, ThemeModeLoadReadsOnlyLightAndSystem)
{
    EXPECT_EQ(AppThemeModeNotifier::load(prefs()), AppThemeModeNotifier::Dark);
    // Matching is exact, case included: "Light" falls back to dark just as an unknown word would.
    const std::pair<const char *, AppThemeModeNotifier::Mode> cases[] = {
        {"light", AppThemeModeNotifier::Light}, {"system", AppThemeModeNotifier::System},
        {"dark", AppThemeModeNotifier::Dark},   {"Light", AppThemeModeNotifier::Dark},
        {"", AppThemeModeNotifier::Dark},
    };
    for (const auto &[stored, mode] : cases) {
        prefs().setString("app_theme_mode", stored);
        EXPECT_EQ(AppThemeModeNotifier::load(prefs()), mode) << stored;
    }
    prefs().setBool("app_theme_mode", true); // a value of another kind reads as dark
    EXPECT_EQ(AppThemeModeNotifier::load(prefs()), AppThemeModeNotifier::Dark);
}

TEST_F(ThemeFixture, NotifiersStartFromPreloadAndWriteAfterSettingState)
{
    AppThemeModeNotifier &mode = AppThemeModeNotifier::instance();
    EXPECT_EQ(mode.mode(), AppThemeModeNotifier::Dark);
    // Preloading changes the live state only. Were it to write as well, the key would exist in the
    // store before anyone had chosen a mode.
    mode.setPreloaded(AppThemeModeNotifier::Light);
    EXPECT_FALSE(prefs().containsKey("app_theme_mode"));
    mode.setMode(AppThemeModeNotifier::System);
    EXPECT_EQ(prefs().getString("app_theme_mode"), QString("system"));

    AppEinkModeNotifier &eink = AppEinkModeNotifier::instance();
    AppAmoledModeNotifier &amoled = AppAmoledModeNotifier::instance();
    EXPECT_FALSE(eink.enabled());
    EXPECT_FALSE(AppEinkModeNotifier::load(prefs()));
    EXPECT_FALSE(AppAmoledModeNotifier::load(prefs()));
    bool seenInListener = false;
    // The listener reads the notifier from inside the signal, so it sees true only if the state is
    // set before the signal goes out.
    QObject::connect(&eink, &AppEinkModeNotifier::enabledChanged, [&] { seenInListener = eink.enabled(); });
    eink.setEnabled(true);
    amoled.setEnabled(true);
    EXPECT_TRUE(seenInListener);
    EXPECT_EQ(prefs().getBool("app_eink_mode"), true);
    EXPECT_EQ(prefs().getBool("app_amoled_mode"), true);
    EXPECT_TRUE(AppEinkModeNotifier::load(prefs()));
    EXPECT_TRUE(AppAmoledModeNotifier::load(prefs()));
}

TEST_F(ThemeFixture, LoadReachesALiveNotifierAndAFirstBuildWithoutPreloadReadsTheStore)
{
    // Built before start-up ran the loaders: the first build reads the store itself.
    prefs().setString("app_theme_mode", "system");
    // Both preferences are stored before the first instance() call, because that call is what
    // reads them.
    prefs().setBool("app_amoled_mode", true);
    AppThemeModeNotifier &mode = AppThemeModeNotifier::instance();
    EXPECT_EQ(mode.mode(), AppThemeModeNotifier::System);
    EXPECT_TRUE(AppAmoledModeNotifier::instance().enabled());

    // A later load makes the stored value the live state, tells listeners once, and writes nothing.
    prefs().setString("app_theme_mode", "light");
    int changes = 0;
    QObject::connect(&mode, &AppThemeModeNotifier::modeChanged, [&] { ++changes; });
    EXPECT_EQ(AppThemeModeNotifier::load(prefs()), AppThemeModeNotifier::Light);
    EXPECT_EQ(mode.mode(), AppThemeModeNotifier::Light);
    // Store and live state already agree here, so this load must not emit modeChanged again; the
    // count stays at 1.
    AppThemeModeNotifier::load(prefs());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prefs().getString("app_theme_mode"), QString("light"));
}

TEST_F(ThemeFixture, EinkSeedMarkerIsTakenOnce)
{
    EXPECT_FALSE(AppEinkModeNotifier::isSet(prefs()));
    // Seeding stores two things: the switch itself and a one-time marker. Taking the marker
    // removes its key, so the second take returns false.
    AppEinkModeNotifier::seedFromAutoDetect(prefs());
    EXPECT_TRUE(AppEinkModeNotifier::isSet(prefs()));
    EXPECT_EQ(prefs().getBool("app_eink_mode"), true);
    EXPECT_TRUE(AppEinkModeNotifier::takeReaderSeedMarker(prefs()));
    EXPECT_FALSE(prefs().containsKey("app_eink_seed_reader_theme"));
    EXPECT_FALSE(AppEinkModeNotifier::takeReaderSeedMarker(prefs()));

    prefs().setBool("app_eink_seed_reader_theme", false);
    EXPECT_FALSE(AppEinkModeNotifier::takeReaderSeedMarker(prefs()));
    EXPECT_TRUE(prefs().containsKey("app_eink_seed_reader_theme")); // a false marker is left alone
}

TEST_F(ThemeFixture, DetectionOnThisPlatformSeedsNothing)
{
    LogCapture log;
    // waitFor turns the event loop until the coroutine is done, so the checks below see its final
    // effect on store and log.
    EXPECT_FALSE(QCoro::waitFor(detectAndSeedEinkMode(prefs())));
    EXPECT_FALSE(AppEinkModeNotifier::isSet(prefs()));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AppThemeBuild, TextStylesAndRolesFollowPaletteAndAccent)
{
    ScopedAppScope scope;
    const AppTheme light = buildLightAppTheme();
    EXPECT_EQ(light.brightness, AppBrightness::light);
    EXPECT_EQ(rgba(light.accent), 0xFFD4A574u); // gold until start-up sets the accent
    // The dim accent is the accent's own RGB at alpha 0x26, 38 of 255 or about 15 %. The gold
    // accent text is a separate, lighter colour.
    EXPECT_EQ(rgba(light.accentDim), 0x26D4A574u);
    EXPECT_EQ(rgba(light.accentText), 0xFFE8B98Au);
    EXPECT_EQ(rgba(light.scheme.onPrimary), rgba(AppColors::light().background));
    EXPECT_EQ(rgba(light.scheme.tertiary), 0xFF1F7FD4u);
    EXPECT_EQ(rgba(light.scheme.scrim), 0x73000000u);
    EXPECT_EQ(appTextStyleNames().size(), 15);
    EXPECT_EQ(light.textStyles.size(), 15);

    const AppTextStyle title = light.textStyle("titleLarge");
    EXPECT_EQ(title.font.family(), "Newsreader");
    EXPECT_EQ(title.font.pixelSize(), 22);
    EXPECT_EQ(title.font.weight(), QFont::Medium);
    // -0.3 × 64 is -19.2, kept as -19/64 = -0.2969, which is 0.0031 off and well inside the 1/64
    // tolerance.
    EXPECT_NEAR(title.font.letterSpacing(), -0.3, 1.0 / 64); // QFont keeps 1/64 px
    const AppTextStyle body = light.textStyle("bodyLarge");
    EXPECT_DOUBLE_EQ(body.lineHeight, 1.75);
    const AppTextStyle label = light.textStyle("labelSmall");
    EXPECT_EQ(label.font.family(), "JetBrains Mono");
    EXPECT_EQ(label.font.pixelSize(), 9);
    EXPECT_EQ(rgba(label.color), rgba(AppColors::light().textMuted));

    const AppTheme dark = buildDarkAppTheme();
    EXPECT_EQ(rgba(dark.scheme.tertiaryContainer), 0x231F7FD4u);
    // Component values are QVariants looked up by name; a misspelt name would read as 0 and fail
    // the comparison.
    EXPECT_EQ(dark.component("card").value("radius").toInt(), 14);
    EXPECT_EQ(rgba(dark.component("filledButton").value("foreground").value<QColor>()), AppInk::onAccent);
    EXPECT_EQ(dark.component("navigationBar").value("height").toInt(), 64);
    EXPECT_EQ(dark.component("bottomSheet").value("maxWidth").toInt(), 640);
    EXPECT_EQ(buildEinkAppTheme().brightness, AppBrightness::light);
    EXPECT_EQ(buildBlackAppTheme().colors, AppColors::black());

    // A given accent replaces all three accent colours.
    const AppTheme reader = buildAppTheme(AppColors::dark(), AppBrightness::dark, QColor::fromRgba(0xFF6FA3D8));
    EXPECT_EQ(rgba(reader.accentText), 0xFF6FA3D8u);
    EXPECT_EQ(rgba(reader.accentDim), 0x266FA3D8u);
}

TEST(AppThemeBuild, PairFollowsSwitchesAndIsCachedPerAccent)
{
    ScopedAppScope scope;
    AppThemePairCache cache;
    const AccentChoice gold;
    // The two flags are e-ink and black, in that order; both are on here to show which one wins.
    // Each returned reference is read before the next call into the cache.
    const AppThemePair &eink = cache.themesFor(gold, true, true);
    EXPECT_EQ(eink.dark.colors, AppColors::eink()); // e-ink wins over dark and black
    EXPECT_EQ(eink.light.colors, AppColors::eink());
    const AppThemePair &black = cache.themesFor(gold, false, true);
    EXPECT_EQ(black.light.colors, AppColors::light()); // the black switch only changes the dark theme
    EXPECT_EQ(black.dark.colors, AppColors::black());
    // A light and dark pair counts as one build, so two switch combinations make 2. Repeating a
    // combination adds none; a new accent makes 3.
    EXPECT_EQ(cache.buildCount(), 2);
    cache.themesFor(gold, false, true);
    EXPECT_EQ(cache.buildCount(), 2);
    cache.themesFor(AccentChoice::fromPreset(AppAccent::teal), false, true);
    EXPECT_EQ(cache.buildCount(), 3);
}

TEST_F(ThemeFixture, ActiveThemeFollowsModeSwitchesAndSystemLook)
{
    ActiveTheme &active = ActiveTheme::instance();
    EXPECT_EQ(active.theme().colors, AppColors::dark());
    AppAmoledModeNotifier::instance().setEnabled(true);
    EXPECT_EQ(active.theme().colors, AppColors::black());
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    EXPECT_EQ(active.theme().colors, AppColors::light());
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::System);
    // In System mode the look given here decides. False picks light; true picks dark, which comes
    // out black because the black switch is still on.
    active.setSystemPrefersDark(false);
    EXPECT_EQ(active.theme().colors, AppColors::light());
    active.setSystemPrefersDark(true);
    EXPECT_EQ(active.theme().colors, AppColors::black());
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    AppEinkModeNotifier::instance().setEnabled(true);
    EXPECT_EQ(active.theme().colors, AppColors::eink());
    EXPECT_EQ(active.shownColors(), AppColors::eink()); // e-ink changes are instant
    // The mode is Dark, but the e-ink theme carries light brightness, and isDark follows the theme
    // shown.
    EXPECT_FALSE(active.isDark());

    // Measured as a difference, since the switches above have already caused builds of their own.
    const int builds = active.cache().buildCount();
    AppAccentNotifier::instance().setAccent(AccentChoice::fromPreset(AppAccent::rose));
    EXPECT_EQ(active.cache().buildCount(), builds + 1);
    EXPECT_EQ(rgba(active.theme().accent), 0xFFD98BA0u);
}

TEST(AppThemeBuild, SizesBetweenTwoPixelsAreKeptNotRounded)
{
    // A whole size stays a pixel size; a size between two is kept as points at the screen's density, so that
    // 12.5 and 13 draw apart (rounding made 12.5 a 13 and 10.5 an 11).
    EXPECT_EQ(makeTextStyle("Inter", 13, 400, 0, QColor()).font.pixelSize(), 13);
    for (const double px : {10.5, 12.5, 13.5, 15.5}) {
        const QFont font = makeTextStyle("Inter", px, 400, 0, QColor()).font;
        const QScreen *screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96;
        // Turns points back into pixels: at 96 dpi, 12.5 px is kept as 9.375 pt, and 9.375 × 96 /
        // 72 is 12.5 again. The tolerance of 0.01 is far below the half pixel that rounding would
        // add.
        EXPECT_NEAR(font.pointSizeF() * dpi / 72, px, 0.01) << px;
    }
}
