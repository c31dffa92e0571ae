/*
 * Pins the reader's theme rules: which colours, sheet palette, day or night slot, spacing and font
 * a stored preference string resolves to. Nearly all checks build a ReaderPrefs value through
 * copyWith, pass it to a ReaderTheme function and compare the result, so they need no widget or
 * window. Unknown or out-of-range strings are tested as closely as valid ones, because they must
 * land on a usable default. Two pieces of state outlive a single call: the cache behind
 * readerAppTheme with its build counter, and the installed ReaderFontLookup.
 */
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/reader/domain/reader_theme.h"

#include <gtest/gtest.h>

namespace {

// Everything except the theme key keeps its default, including the day and night slots and the
// custom theme selection.
ReaderPrefs withTheme(const QString &theme)
{
    return ReaderPrefs().copyWith({.theme = theme});
}

// Text and accent are fixed, so apart from its names a custom theme differs only by background,
// and that is what decides light or dark in these tests.
CustomReaderTheme custom(const QString &id, QRgb bg)
{
    return {id, id.toUpper(), bg, 0xFFEEEEEE, 0xFF00FF00};
}

} // namespace

TEST(ReaderThemeColours, PresetsCustomAndSheets)
{
    // A bare key carries no custom theme list, so "custom" resolves to dark here, just like an
    // unknown or empty key.
    for (const char *key : {"black", "", "custom"})
        EXPECT_EQ(ReaderTheme::colorsFor(key), ReaderTheme::colorsFor("dark")) << key;

    const ReaderColors seed = ReaderTheme::colorsForPrefs(withTheme("custom"));
    EXPECT_EQ(seed.bg.rgba(), 0xFF14110Du);
    EXPECT_EQ(seed.accent.rgba(), 0xFFD4A574u);
    // The tolerance is tighter than 8-bit alpha: 0.62 rounded to 158/255 is 0.6196, off by about
    // 0.0004, and would fail.
    EXPECT_NEAR(seed.textSecondary.alphaF(), 0.62, 1e-4);
    EXPECT_EQ(seed.textSecondary.rgb() & 0xFFFFFF, 0xE7E0D4u);
    EXPECT_NEAR(seed.surface.alphaF(), 0.95, 1e-4);
    EXPECT_NEAR(seed.divider.alphaF(), 0.08, 1e-4);

    // The selected id picks the theme; an id that matches nothing, or no selection, falls back to
    // the first in the list.
    ReaderPrefs two = withTheme("custom").copyWith({.customThemes = CustomThemeList{custom("a", 0xFF111111), custom("b", 0xFFFFFFFF)}});
    EXPECT_EQ(ReaderTheme::colorsForPrefs(two.copyWith({.selectedCustomThemeId = QStringLiteral("b")})).bg.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(ReaderTheme::colorsForPrefs(two.copyWith({.selectedCustomThemeId = QStringLiteral("zz")})).bg.rgba(), 0xFF111111u);
    EXPECT_EQ(ReaderTheme::colorsForPrefs(two).bg.rgba(), 0xFF111111u);

    const ReaderPrefs white = two.copyWith({.selectedCustomThemeId = QStringLiteral("b")});
    // Addresses are compared, not values, so the sheet functions must keep returning references to
    // the same long-lived objects.
    EXPECT_EQ(&ReaderTheme::sheetColorsForPrefs(white), &ReaderTheme::lightSheetColors());
    EXPECT_FALSE(ReaderTheme::isDark(white));

    struct Case {
        const char *theme;
        const ReaderSheetColors *sheet;
        bool dark;
    };
    // Two rows are easy to get wrong: "oled" takes the dark sheet while "dark" takes the
    // near-black one, and "eink" has its own sheet yet does not count as dark.
    const Case cases[] = {
        {"light", &ReaderTheme::lightSheetColors(), false}, {"sepia", &ReaderTheme::lightSheetColors(), false},
        {"sage", &ReaderTheme::lightSheetColors(), false},  {"oled", &ReaderTheme::darkSheetColors(), true},
        {"dark", &ReaderTheme::nearBlackSheetColors(), true}, {"amoled", &ReaderTheme::nearBlackSheetColors(), true},
        {"custom", &ReaderTheme::nearBlackSheetColors(), true}, {"eink", &ReaderTheme::einkSheetColors(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(&ReaderTheme::sheetColorsForPrefs(withTheme(c.theme)), c.sheet) << c.theme;
        EXPECT_EQ(ReaderTheme::isDark(withTheme(c.theme)), c.dark) << c.theme;
    }
    EXPECT_TRUE(ReaderTheme::statusBarStyleFor(QColor::fromRgba(0xFFF7F4EE)).darkIcons);
    EXPECT_FALSE(ReaderTheme::statusBarStyleFor(QColor::fromRgba(0xFF2B2B2E)).darkIcons);
}

TEST(ReaderThemeColours, HighlightKeys)
{
    EXPECT_EQ(resolveHighlightColor("gold"), 0x60D4A574u);
    EXPECT_FALSE(resolveHighlightColor("Gold").has_value());
    // Six digits get an opaque alpha; eight are read as AARRGGBB, and lower-case digits are
    // accepted.
    EXPECT_EQ(colorFromHexKey("#7FB77E"), 0xFF7FB77Eu);
    EXPECT_EQ(colorFromHexKey("#607fb77e"), 0x607FB77Eu);
    // "#0x1234" has the right length after the hash, and a base-16 parser that accepts a 0x prefix
    // would let it through, so the digits themselves need checking.
    for (const char *bad : {"#12345", "#1234567", "7FB77E", "#GGGGGG", "#0x1234"})
        EXPECT_FALSE(colorFromHexKey(bad).has_value()) << bad;
    // The zero alpha has to be written out: shortened to "#ABCDEF", the key would read back as
    // 0xFFABCDEF.
    EXPECT_EQ(hexKeyFromColor(0x00ABCDEF), "#00ABCDEF");
    EXPECT_EQ(colorFromHexKey(hexKeyFromColor(0x00ABCDEF)), 0x00ABCDEFu);

    // The second argument lists built-in keys to leave out; naming all four empties the palette.
    EXPECT_TRUE(mergedHighlightPalette({}, {"gold", "green", "blue", "rose"}).isEmpty());
    // Custom colours follow the four built-ins, and 0x60D4A574 stays as its own swatch although it
    // equals gold.
    const QList<HighlightSwatch> six = mergedHighlightPalette({0x60D4A574, 0xFF000000}, {});
    ASSERT_EQ(six.size(), 6);
    EXPECT_EQ(six[0].key, "gold");
    EXPECT_EQ(six[4].key, "#60D4A574");
    EXPECT_TRUE(six[4].custom);
}

TEST(ReaderThemeColours, ReaderAppThemeIsBuiltOncePerSet)
{
    // The counter spans the whole process, so only the difference is meaningful. Two sets are
    // requested below, hence at most two builds, or fewer if an earlier caller already built them.
    const int before = readerAppThemeBuildCount();
    const AppTheme &light = readerAppTheme(ReaderTheme::lightSheetColors());
    EXPECT_EQ(&readerAppTheme(ReaderTheme::lightSheetColors()), &light);
    EXPECT_EQ(light.brightness, AppBrightness::light);
    EXPECT_EQ(light.colors.background, light.colors.surface);
    EXPECT_EQ(light.accent, ReaderTheme::lightSheetColors().accent);
    EXPECT_EQ(readerAppColors(ReaderTheme::nearBlackSheetColors()).background, AppColors::black().background);
    EXPECT_EQ(readerAppColors(ReaderTheme::einkSheetColors()).text, AppColors::eink().text);
    EXPECT_EQ(readerAppTheme(ReaderTheme::darkSheetColors()).accent, ReaderTheme::darkSheetColors().accent);
    EXPECT_LE(readerAppThemeBuildCount() - before, 2);
    // Whatever the set, a sheet drawn with the lent palette takes the sheet colours.
    for (const ReaderSheetColors *set : {&ReaderTheme::lightSheetColors(), &ReaderTheme::darkSheetColors(),
                                         &ReaderTheme::nearBlackSheetColors(), &ReaderTheme::einkSheetColors()}) {
        const AppColors lent = readerAppColors(*set);
        // The names shift by one level: the sheet's bg becomes the app's surface, and the sheet's
        // surface becomes surfaceRaised.
        EXPECT_EQ(lent.surface, set->bg);
        EXPECT_EQ(lent.surfaceRaised, set->surface);
        EXPECT_EQ(lent.text, set->text);
        EXPECT_EQ(lent.textSecondary, set->textSecondary);
        EXPECT_EQ(lent.textMuted, set->textTertiary);
        EXPECT_EQ(lent.hairline, set->divider);
        EXPECT_EQ(lent.border, set->border);
    }
}

TEST(ReaderThemeDayNight, SlotsAndToggle)
{
    // The night slot names a custom theme that does not exist, so it resolves to dark instead of
    // failing.
    ReaderPrefs following = ReaderPrefs().copyWith({.nightTheme = QStringLiteral("custom:gone"), .themeFollowSystem = true});
    EXPECT_EQ(ReaderTheme::followingSystem(following, true).theme, "dark");
    EXPECT_EQ(ReaderTheme::followingSystem(following, false).theme, "sepia");

    // While following the system, a dark pick is filed in the night slot and the active theme
    // returns to the day one, so amoled is remembered but sepia shows.
    const ReaderPrefs picked = ReaderTheme::rememberPick(
        ReaderPrefs().copyWith({.theme = QStringLiteral("amoled"), .themeFollowSystem = true}), false, true);
    EXPECT_EQ(picked.nightTheme, "amoled");
    EXPECT_EQ(picked.theme, "sepia");

    ReaderPrefs off = withTheme("sepia");
    // Each switch first saves the current theme in its own slot, then activates the other slot, so
    // two switches return to the start.
    off = ReaderTheme::dayNightSwitched(off);
    EXPECT_EQ(off.dayTheme, "sepia");
    EXPECT_EQ(off.theme, "dark");
    off = ReaderTheme::dayNightSwitched(off);
    EXPECT_EQ(off.nightTheme, "dark");
    EXPECT_EQ(off.theme, "sepia");
    // Whole prefs are compared, so for e-ink the switch must not touch the slots either.
    EXPECT_EQ(ReaderTheme::dayNightSwitched(withTheme("eink")), withTheme("eink"));

    const ReaderPrefs darkCustom = ReaderPrefs().copyWith(
        {.theme = QStringLiteral("custom"), .customThemes = CustomThemeList{custom("x", 0xFF000000)},
         .selectedCustomThemeId = QStringLiteral("x")});
    // A slot stores the custom id along with the key, as "custom:x", whereas the active theme
    // stays "custom" and relies on the selected id.
    EXPECT_EQ(ReaderTheme::withFollowSystem(darkCustom, true, true).nightTheme, "custom:x");
    EXPECT_EQ(ReaderTheme::withFollowSystem(darkCustom, true, true).theme, "custom");

    // "black" in the day slot gives the sepia default, not the dark colours that colorsFor returns
    // for the same key.
    const ReaderPrefs black = ReaderPrefs().copyWith({.dayTheme = QStringLiteral("black"), .themeFollowSystem = true});
    EXPECT_EQ(ReaderTheme::followingSystem(black, false).theme, "sepia");
}

TEST(ReaderThemeMetrics, MarginsSpacingAndLineHeight)
{
    struct MarginCase {
        const char *value;
        double margin;
    };
    // Numbers are clamped to 0 to 64; unknown words and "NaN" give the normal 24. Only the first
    // element names its type, since the bare braces cannot be deduced alone.
    for (const MarginCase &c : {MarginCase{"wide", 40}, {"12.5", 12.5}, {"80", 64}, {"-3", 0}, {"roomy", 24}, {"NaN", 24}})
        EXPECT_EQ(ReaderTheme::marginValueFor(c.value), c.margin) << c.value;

    EXPECT_EQ(ReaderTheme::paddingFor("normal"), (ReaderPadding{24, 28, 24, 28}));
    // The column is capped at 720, so a 1000 wide page leaves (1000 - 720) / 2 = 140 per side. At
    // 700 there is nothing to share out and the 24 margin holds.
    EXPECT_EQ(ReaderTheme::paddingFor("normal", 1000.0), (ReaderPadding{140, 28, 140, 28}));
    EXPECT_EQ(ReaderTheme::textColumnWidthFor("normal", 1000), 720);
    EXPECT_EQ(ReaderTheme::paddingFor("normal", 700.0), (ReaderPadding{24, 28, 24, 28}));
    EXPECT_EQ(ReaderTheme::paddingFor("NaN"), ReaderTheme::paddingFor("normal"));
    EXPECT_EQ(ReaderTheme::paddingFor("word"), ReaderTheme::paddingFor("normal"));
    EXPECT_EQ(ReaderTheme::textColumnWidthFor("wide", 60), 60);
    struct Custom {
        double m, vertical, width;
    };
    // Larger margins pair with more vertical padding and a narrower column. The 5000 width is big
    // enough that the cap, not the page, sets the result.
    for (const Custom &c : {Custom{0, 20, 960}, {12, 22, 840}, {20, 26, 760}, {32, 30, 680}, {48, 34, 600}, {64, 36, 520}}) {
        const QString value = QString::number(c.m);
        EXPECT_EQ(ReaderTheme::paddingFor(value).top, c.vertical) << c.m;
        EXPECT_EQ(ReaderTheme::textColumnWidthFor(value, 5000), c.width) << c.m;
    }

    EXPECT_EQ(ReaderTheme::paragraphSpacingFor("loose"), 28);
    EXPECT_EQ(ReaderTheme::paragraphSpacingFor("50"), 40);
    EXPECT_EQ(ReaderTheme::paragraphSpacingFor(""), 16);
    EXPECT_NEAR(ReaderTheme::bilingualPairSpacingFor("normal"), 5.6, 1e-9);
    EXPECT_EQ(ReaderTheme::lineHeightValueFor("relaxed"), 2.1);
    EXPECT_EQ(ReaderTheme::lineHeightValueFor("3"), 2.4);
    EXPECT_EQ(ReaderTheme::lineHeightValueFor("0.5"), 1.0);
    EXPECT_EQ(ReaderTheme::lineHeightValueFor("airy"), 1.75);
    // This only tells numbers from named presets; it does not check range or finiteness, so
    // "Infinity" counts as custom.
    for (const char *yes : {"16", "1.85", "Infinity", " 3 "})
        EXPECT_TRUE(ReaderTheme::isCustomSpacing(yes)) << yes;
    for (const char *no : {"normal", ""})
        EXPECT_FALSE(ReaderTheme::isCustomSpacing(no)) << no;

    struct Text {
        double value;
        const char *text;
    };
    // Trailing zeros go only after a decimal point: 1.80 becomes "1.8", but 10 must not become
    // "1".
    for (const Text &t : {Text{16, "16"}, {0, "0"}, {1.75, "1.75"}, {1.8, "1.8"}, {20.5, "20.5"}, {10, "10"},
                          {2.4, "2.4"}, {12.25, "12.25"}})
        EXPECT_EQ(ReaderTheme::spacingValueString(t.value), t.text) << t.value;
    for (const char *start : {"left", "right", ""})
        EXPECT_EQ(ReaderTheme::textAlignFor(start), ReaderTextAlign::start);
    EXPECT_EQ(ReaderTheme::textAlignFor("justify"), ReaderTextAlign::justify);
}

namespace {
class FakeFonts : public ReaderFontLookup
{
public:
    bool loaded = false;
    bool isLoaded(const QString &id) const override { return loaded && id == "f1"; }
    QString familyFor(const QString &) const override { return "My Face"; }
    bool hasWeightAxis(const QString &) const override { return true; }
};
} // namespace

TEST(ReaderThemeMetrics, StylesAndDirection)
{
    FakeFonts fonts;
    // The lookup is used through this pointer, which is why flipping loaded later takes effect. It
    // must be reset before fonts leaves scope, and the non-fatal EXPECT checks let the test reach
    // that reset.
    ReaderFontLookup::install(&fonts);
    EXPECT_EQ(ReaderTheme::baseStyleFor("lf:f1").family, "Newsreader");
    fonts.loaded = true;
    EXPECT_EQ(ReaderTheme::baseStyleFor("lf:f1").family, "My Face");
    EXPECT_EQ(ReaderTheme::baseStyleFor("lf:f1").weightVariation, 400.0);
    ReaderFontLookup::install(nullptr);

    EXPECT_EQ(ReaderTheme::baseStyleFor("gf:No Such Family").family, "Newsreader");
    EXPECT_EQ(ReaderTheme::baseStyleFor("gf:Roboto").family, "Roboto");
    EXPECT_EQ(ReaderTheme::baseStyleFor("serif").family, "Lora");
    EXPECT_EQ(ReaderTheme::baseStyleFor("monospace").family, "JetBrains Mono");
    // Family names are not keys: "serif" gives Lora, while "Lora" itself falls back to the
    // default.
    EXPECT_EQ(ReaderTheme::baseStyleFor("Lora").family, "Newsreader");
    EXPECT_EQ(ReaderTheme::localFontIdOf("lf:", false), std::nullopt);
    EXPECT_EQ(ReaderTheme::localFontIdOf("lf:x", false), "x");

    const ReaderPrefs prefs;
    const ReaderTextStyle body = ReaderTheme::textStyleFor(prefs);
    EXPECT_EQ(body.letterSpacing, -0.1);
    EXPECT_EQ(body.lineHeight, 1.75);
    EXPECT_NEAR(*ReaderTheme::translationStyleFor(prefs).fontSize, 18.8, 1e-9);
    EXPECT_EQ(ReaderTheme::translationStyleFor(prefs).color, ReaderTheme::colorsForPrefs(prefs).textSecondary);
    EXPECT_TRUE(ReaderTheme::quoteStyleFor(prefs).italic);
    EXPECT_FALSE(ReaderTheme::quoteStyleFor(prefs.copyWith({.italicQuotes = false})).italic);

    EXPECT_EQ(ReaderTheme::directionFor(QString::fromUtf8("שלום עולם hello")), Qt::RightToLeft);
    EXPECT_EQ(ReaderTheme::directionFor(QString::fromUtf8("one two three مرحبا")), Qt::LeftToRight);
    // Five Arabic letters stand against six Latin ones here, so a plain letter majority would give
    // the wrong direction.
    EXPECT_EQ(ReaderTheme::directionFor(QString::fromUtf8("مرحبا http://x.y")), Qt::RightToLeft);
    EXPECT_EQ(ReaderTheme::directionFor("123 456"), Qt::LeftToRight);
}
