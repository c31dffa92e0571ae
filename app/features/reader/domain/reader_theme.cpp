/*
 * Turns a ReaderPrefs record into what the reader is drawn with: colours, padding, spacing, text
 * styles, text direction, highlight swatches and an application theme. The theme key gives the
 * page colours, and the luminance of their background then picks the sheet colours and decides
 * whether the page counts as dark. The day and night functions take a record and return a new one,
 * so the caller must keep the result. Shared state is the installed font lookup, the cache of
 * built themes and its build counter; none of it is locked. Loaded local fonts resolve only after
 * a lookup is installed.
 */
#include "features/reader/domain/reader_theme.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <memory>

namespace {

struct Preset {
    const char *key;
    ReaderColors colors;
};

// QColor's own QRgb constructor ignores alpha and would make every colour opaque. fromRgba keeps
// it, so 0x9E1A1714 stays at alpha 158 of 255, about 62%.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// Built on first use, then shared. Order matters: presetKeys lists the keys in this order, and
// colorsFor falls back on index 1, so "dark" has to stay second.
const QList<Preset> &presets()
{
    static const QList<Preset> list{
        {"light", {argb(0xFFF7F4EE), argb(0xFF1A1714), argb(0x9E1A1714), argb(0xF8F7F4EE), argb(0x141A1714), argb(0xFF9C6B3B)}},
        {"dark", {argb(0xFF0E0E10), argb(0xFFEDEAE3), argb(0x9EEDEAE3), argb(0xF217171A), argb(0x14EDEAE3), argb(0xFFD4A574)}},
        {"sepia", {argb(0xFFF1E8D4), argb(0xFF3A2E1E), argb(0xB23A2E1E), argb(0xF5F1E8D4), argb(0x1A3A2E1E), argb(0xFF8B5A2B)}},
        {"sage", {argb(0xFFDEE3D0), argb(0xFF2F352A), argb(0xB22F352A), argb(0xF5DEE3D0), argb(0x1A2F352A), argb(0xFF61774E)}},
        {"amoled", {argb(0xFF000000), argb(0xFFD8D5CE), argb(0x99D8D5CE), argb(0xF2000000), argb(0x1FD8D5CE), argb(0xFFD4A574)}},
        {"oled", {argb(0xFF2B2B2E), argb(0xFFDDDBD6), argb(0x99DDDBD6), argb(0xF2232326), argb(0x18DDDBD6), argb(0xFFD4A574)}},
        {"eink", {argb(0xFFFFFFFF), argb(0xFF000000), argb(0xFF333333), argb(0xFFFFFFFF), argb(0xFF8A8A8A), argb(0xFF000000)}},
    };
    return list;
}

// Replaces the alpha the colour had rather than multiplying it; `alpha` must lie in 0 to 1.
QColor withAlpha(const QColor &color, double alpha)
{
    QColor copy = color;
    copy.setAlphaF(float(alpha));
    return copy;
}

// All ten parameters have one type, so arguments in the wrong order compile and only show up as
// wrong colours.
ReaderSheetColors sheet(QRgb bg, QRgb surface, QRgb text, QRgb textSecondary, QRgb textTertiary, QRgb divider,
                        QRgb border, QRgb accent, QRgb danger, QRgb handle)
{
    return {argb(bg), argb(surface), argb(text), argb(textSecondary), argb(textTertiary), argb(divider),
            argb(border), argb(accent), argb(danger), argb(handle)};
}

// A spacing or margin value read as a number: finite or not (NaN and Infinity count), white space ignored.
std::optional<double> readNumber(const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Non-finite text still counts as a number: isCustomSpacing("NaN") is true, while the value
    // functions test isfinite and go to their defaults. A margin of "NaN" thus ends up at 24, the
    // same as "normal".
    if (text == QLatin1String("NaN"))
        return std::nan("");
    if (text == QLatin1String("Infinity") || text == QLatin1String("+Infinity"))
        return INFINITY;
    if (text == QLatin1String("-Infinity"))
        return -INFINITY;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

struct MarginPreset {
    double horizontal;
    double vertical;
    double maxTextWidth;
};

std::optional<MarginPreset> marginPreset(const QString &key)
{
    if (key == QLatin1String("narrow"))
        return MarginPreset{16, 24, 800};
    if (key == QLatin1String("normal"))
        return MarginPreset{24, 28, 720};
    if (key == QLatin1String("wide"))
        return MarginPreset{40, 32, 640};
    return std::nullopt;
}

// Vertical padding and widest column for a custom margin, interpolated between the presets.
MarginPreset customMargin(double m)
{
    struct Point {
        double x, vertical, width;
    };
    // Repeats the figures of marginPreset, so that a custom margin of exactly 16, 24 or 40 looks
    // the same as its preset. Change both together.
    static const Point points[] = {{16, 24, 800}, {24, 28, 720}, {40, 32, 640}};
    // The segment is 0 up to 24 and 1 above it. For m = 32 it is 1, t = (32 - 24) / 16 = 0.5, and
    // the result is vertical 30 and width 680.
    int segment = 0;
    while (segment < 1 && m > points[segment + 1].x)
        ++segment;
    const Point &a = points[segment];
    const Point &b = points[segment + 1];
    // Margins outside 16 to 40 extend the nearest segment, so t can leave 0 to 1. For m = 0, t is
    // -2: vertical 16 is raised to 20 and width becomes 960. For m = 64, t is 2.5: vertical 38 is
    // cut to 36 and width becomes 520.
    const double t = (m - a.x) / (b.x - a.x);
    const double vertical = a.vertical + (b.vertical - a.vertical) * t;
    const double width = a.width + (b.width - a.width) * t;
    return {m, std::clamp(vertical, 20.0, 36.0), width};
}

const ReaderFontLookup *g_fontLookup = nullptr;

// Tests 16-bit ranges of Hebrew, Arabic and neighbouring scripts and their presentation forms. The
// ranges also hold digits and marks, so directionFor passes in only a word's first strong
// character.
bool isRtlScript(char32_t c)
{
    return (c >= 0x0591 && c <= 0x07FF) || (c >= 0xFB1D && c <= 0xFDFD) || (c >= 0xFE70 && c <= 0xFEFC);
}

bool isStrong(QChar::Direction d)
{
    return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
}

} // namespace

// Carries family, size, letter spacing and italics only. Line height, colour and weightVariation
// are not in the returned font, so whoever draws the text must apply them separately.
QFont ReaderTextStyle::toFont() const
{
    QFont font(family);
    // QFont wants a whole pixel size above zero: 18.8 becomes 19, and anything that rounds to 0 or
    // less becomes 1.
    if (fontSize)
        font.setPixelSize(qMax(1, int(std::lround(*fontSize))));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    font.setItalic(italic);
    return font;
}

const ReaderFontLookup *ReaderFontLookup::current()
{
    return g_fontLookup;
}

// Stores the bare pointer without taking ownership, so the lookup must outlive its use here.
// Installing null turns local fonts off, and baseStyleFor then falls through to the built-in
// family.
void ReaderFontLookup::install(const ReaderFontLookup *lookup)
{
    g_fontLookup = lookup;
}

const QStringList &ReaderTheme::presetKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const Preset &preset : presets())
            out << QString::fromLatin1(preset.key);
        return out;
    }();
    return keys;
}

bool ReaderTheme::isPresetKey(const QString &key)
{
    return presetKeys().contains(key);
}

ReaderColors ReaderTheme::colorsFor(const QString &themeKey)
{
    for (const Preset &preset : presets()) {
        if (themeKey == QLatin1String(preset.key))
            return preset.colors;
    }
    // An unknown key gets the "dark" colours; "custom" is not a preset either and would land here,
    // which is why colorsForPrefs handles it first.
    return presets().at(1).colors;
}

const CustomReaderTheme &ReaderTheme::seedTheme()
{
    static const CustomReaderTheme seed{QStringLiteral("seed"), QStringLiteral("Custom"), 0xFF14110D, 0xFFE7E0D4,
                                        0xFFD4A574};
    return seed;
}

ReaderColors ReaderTheme::colorsForPrefs(const ReaderPrefs &prefs)
{
    if (prefs.theme != QLatin1String("custom"))
        return colorsFor(prefs.theme);
    // The seed theme stands in when no custom theme can be active, so theme "custom" has colours
    // even with an empty theme list.
    const CustomReaderTheme theme = prefs.activeCustomTheme().value_or(seedTheme());
    const QColor bg = argb(theme.bg);
    const QColor text = argb(theme.text);
    // A custom theme stores three colours; the other three are the text and background at fixed
    // alphas. For text 0xFFE7E0D4 the secondary text is the same colour at 62%.
    return {bg, text, withAlpha(text, 0.62), withAlpha(bg, 0.95), withAlpha(text, 0.08), argb(theme.accent)};
}

// Callers must pass this set on by reference: readerAppColors and readerAppTheme recognise a set
// by its address, so a copy with equal colours is not the same set to them.
const ReaderSheetColors &ReaderTheme::lightSheetColors()
{
    static const ReaderSheetColors set = sheet(0xFFF7F4EE, 0xFFECE7DC, 0xFF1A1714, 0xB21A1714, 0x8A1A1714, 0x1F1A1714,
                                               0x331A1714, 0xFF9C6B3B, 0xFFB4574A, 0x4D1A1714);
    return set;
}

const ReaderSheetColors &ReaderTheme::darkSheetColors()
{
    static const ReaderSheetColors set = sheet(0xFF17171A, 0xFF1F1F23, 0xFFEDEAE3, 0x9EEDEAE3, 0x61EDEAE3, 0x14EDEAE3,
                                               0x24EDEAE3, 0xFFD4A574, 0xFFE08A7B, 0x59EDEAE3);
    return set;
}

const ReaderSheetColors &ReaderTheme::nearBlackSheetColors()
{
    static const ReaderSheetColors set = sheet(0xFF000000, 0xFF121214, 0xFFD8D5CE, 0x9ED8D5CE, 0x61D8D5CE, 0x1FD8D5CE,
                                               0x33D8D5CE, 0xFFD4A574, 0xFFE08A7B, 0x59D8D5CE);
    return set;
}

const ReaderSheetColors &ReaderTheme::einkSheetColors()
{
    static const ReaderSheetColors set = sheet(0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF222222, 0xFF3D3D3D, 0xFF757575,
                                               0xFF000000, 0xFF000000, 0xFF000000, 0xFF757575);
    return set;
}

// The e-ink key is tested first because its white page would otherwise get the light set. The rest
// goes by page luminance: "oled" (0xFF2B2B2E) comes to about 0.024 and gets the dark set, "dark"
// (0xFF0E0E10) to about 0.004 and gets the near-black one.
const ReaderSheetColors &ReaderTheme::sheetColorsForPrefs(const ReaderPrefs &prefs)
{
    if (prefs.theme == QLatin1String("eink"))
        return einkSheetColors();
    const double l = luminance(colorsForPrefs(prefs).bg);
    if (l > 0.5)
        return lightSheetColors();
    if (l >= 0.02)
        return darkSheetColors();
    return nearBlackSheetColors();
}

// Relative luminance from 0 (black) to 1 (white): each channel is made linear before weighting,
// since stored values are gamma-encoded. Alpha plays no part, so a translucent colour is judged as
// if opaque.
double ReaderTheme::luminance(const QColor &color)
{
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// The limit 0.2 is lower than the 0.5 used for sheets, so a page of luminance 0.3 is not dark for
// day and night switching yet still gets dark sheets.
bool ReaderTheme::isDark(const ReaderPrefs &prefs)
{
    return luminance(colorsForPrefs(prefs).bg) < 0.2;
}

bool ReaderTheme::isEink(const ReaderPrefs &prefs)
{
    return prefs.theme == QLatin1String("eink");
}

StatusBarStyle ReaderTheme::statusBarStyleFor(const QColor &background)
{
    const bool light = luminance(background) > 0.4;
    return {QColor(Qt::transparent), light ? StatusBarBrightness::light : StatusBarBrightness::dark, light};
}

// ---- Day and night ----

QString ReaderTheme::slotOf(const ReaderPrefs &prefs)
{
    // A slot must name the exact custom theme, so it reads "custom:" plus the id. With no id
    // selected it is plain "custom", a form withSlotShown also accepts.
    if (prefs.theme == QLatin1String("custom") && prefs.selectedCustomThemeId && !prefs.selectedCustomThemeId->isEmpty())
        return QStringLiteral("custom:") + *prefs.selectedCustomThemeId;
    return prefs.theme;
}

QString ReaderTheme::daySlot(const ReaderPrefs &prefs)
{
    return prefs.dayTheme.isEmpty() ? QStringLiteral("sepia") : prefs.dayTheme;
}

QString ReaderTheme::nightSlot(const ReaderPrefs &prefs)
{
    return prefs.nightTheme.isEmpty() ? QStringLiteral("dark") : prefs.nightTheme;
}

// Changes `theme`, plus the selected id for a "custom:" slot, and leaves dayTheme and nightTheme
// alone. A slot may name a theme that is gone from customThemes, hence the search. `fallback` is
// not checked, so it must be a preset key.
ReaderPrefs ReaderTheme::withSlotShown(const ReaderPrefs &prefs, const QString &slot, const QString &fallback)
{
    auto show = [&](const QString &key) { return prefs.copyWith({.theme = key}); };
    if (slot.startsWith(QLatin1String("custom:"))) {
        const QString id = slot.mid(7);
        for (const CustomReaderTheme &theme : prefs.customThemes) {
            if (theme.id == id)
                return prefs.copyWith({.theme = QStringLiteral("custom"), .selectedCustomThemeId = id});
        }
        return show(fallback);
    }
    // Plain "custom" keeps the selected id as it is, and needs at least one custom theme or the
    // fallback is shown.
    if (slot == QLatin1String("custom"))
        return prefs.customThemes.isEmpty() ? show(fallback) : show(slot);
    if (isPresetKey(slot))
        return show(slot);
    return show(fallback);
}

ReaderPrefs ReaderTheme::followingSystem(const ReaderPrefs &prefs, bool systemDark)
{
    if (!prefs.themeFollowSystem)
        return prefs;
    return systemDark ? withSlotShown(prefs, nightSlot(prefs), QStringLiteral("dark"))
                      : withSlotShown(prefs, daySlot(prefs), QStringLiteral("sepia"));
}

// Expects `prefs` to show the picked theme already, since the slot is read from it. The pick may
// be for the other mode: with a light system, forDark true and theme "oled", nightTheme becomes
// "oled" and the page goes back to the day slot.
ReaderPrefs ReaderTheme::rememberPick(const ReaderPrefs &prefs, bool systemDark, std::optional<bool> forDark)
{
    if (!prefs.themeFollowSystem)
        return prefs;
    const bool dark = forDark.value_or(systemDark);
    const QString slot = slotOf(prefs);
    const ReaderPrefs stored = dark ? prefs.copyWith({.nightTheme = slot}) : prefs.copyWith({.dayTheme = slot});
    return followingSystem(stored, systemDark);
}

ReaderPrefs ReaderTheme::withFollowSystem(const ReaderPrefs &prefs, bool on, bool systemDark)
{
    if (!on)
        return prefs.copyWith({.themeFollowSystem = false});
    const QString slot = slotOf(prefs);
    ReaderPrefs next = prefs.copyWith({.themeFollowSystem = true});
    // The current theme is filed by its own darkness, not the system's. Turning this on with
    // "sage" under a dark system stores "sage" as the day theme and then shows the night slot.
    next = isDark(prefs) ? next.copyWith({.nightTheme = slot}) : next.copyWith({.dayTheme = slot});
    return followingSystem(next, systemDark);
}

ReaderPrefs ReaderTheme::dayNightSwitched(const ReaderPrefs &prefs)
{
    if (isEink(prefs))
        return prefs;
    const bool dark = isDark(prefs);
    // While following the system, a switch only changes what is shown. Neither slot is rewritten,
    // so the next followingSystem call brings back the theme for the system's mode.
    if (prefs.themeFollowSystem) {
        return dark ? withSlotShown(prefs, daySlot(prefs), QStringLiteral("sepia"))
                    : withSlotShown(prefs, nightSlot(prefs), QStringLiteral("dark"));
    }
    // The theme being left is stored first, so a second switch returns to it. From "sage" with no
    // night theme set, dayTheme becomes "sage" and "dark" is shown; switching again brings back
    // "sage".
    const QString slot = slotOf(prefs);
    if (dark) {
        const ReaderPrefs stored = prefs.copyWith({.nightTheme = slot});
        return withSlotShown(stored, daySlot(stored), QStringLiteral("sepia"));
    }
    const ReaderPrefs stored = prefs.copyWith({.dayTheme = slot});
    return withSlotShown(stored, nightSlot(stored), QStringLiteral("dark"));
}

// ---- Metrics ----

double ReaderTheme::marginValueFor(const QString &margin)
{
    if (const auto preset = marginPreset(margin))
        return preset->horizontal;
    const auto number = readNumber(margin);
    if (number && std::isfinite(*number))
        return std::clamp(*number, 0.0, 64.0);
    return 24;
}

ReaderPadding ReaderTheme::paddingFor(const QString &margin, std::optional<double> viewportWidth)
{
    // Text that is neither a preset nor a number keeps these normal values. The dereference holds
    // because "normal" is a key marginPreset knows.
    MarginPreset m = *marginPreset(QStringLiteral("normal"));
    if (const auto preset = marginPreset(margin))
        m = *preset;
    else if (isCustomSpacing(margin))
        m = customMargin(marginValueFor(margin));
    ReaderPadding padding{m.horizontal, m.vertical, m.horizontal, m.vertical};
    if (!viewportWidth)
        return padding;
    // Width beyond the widest column is split between the sides. With "normal" at 1000: 1000 - 48
    // - 720 = 232, so each side becomes 24 + 116 = 140 and the column is 720.
    const double extra = *viewportWidth - (padding.left + padding.right) - m.maxTextWidth;
    if (!(extra > 0))
        return padding;
    padding.left += extra / 2;
    padding.right += extra / 2;
    return padding;
}

// Gives a usable width even when the padding exceeds the view: margin "64" in a view 100 wide
// leaves -28, so the whole 100 is returned.
double ReaderTheme::textColumnWidthFor(const QString &margin, double viewportWidth)
{
    const ReaderPadding padding = paddingFor(margin, viewportWidth);
    const double width = viewportWidth - padding.left - padding.right;
    return width > 0 ? width : viewportWidth;
}

bool ReaderTheme::isCustomSpacing(const QString &value)
{
    return readNumber(value).has_value();
}

double ReaderTheme::paragraphSpacingFor(const QString &value)
{
    if (value == QLatin1String("tight"))
        return 8;
    if (value == QLatin1String("normal"))
        return 16;
    if (value == QLatin1String("loose"))
        return 28;
    const auto number = readNumber(value);
    if (number && std::isfinite(*number))
        return std::clamp(*number, 0.0, 40.0);
    return 16;
}

double ReaderTheme::lineHeightValueFor(const QString &value)
{
    if (value == QLatin1String("compact"))
        return 1.5;
    if (value == QLatin1String("normal"))
        return 1.75;
    if (value == QLatin1String("relaxed"))
        return 2.1;
    const auto number = readNumber(value);
    // Out-of-range numbers are pulled in rather than refused: "3" gives 2.4 and "0.5" gives 1.0.
    if (number && std::isfinite(*number))
        return std::clamp(*number, 1.0, 2.4);
    return 1.75;
}

QString ReaderTheme::spacingValueString(double value)
{
    QString text = QString::number(value, 'f', 2);
    // Zeros are cut only after a point, so "inf" and "nan" pass unchanged. The loop stops at the
    // point, which protects whole-number zeros: "0.00" becomes "0." and then "0".
    if (text.contains(QLatin1Char('.'))) {
        // An optional point followed by zeros at the end goes: "20.00" -> "20", "1.50" -> "1.5".
        int end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (end < text.size()) {
            if (end > 0 && text.at(end - 1) == QLatin1Char('.'))
                --end;
            text.truncate(end);
        }
    }
    return text;
}

double ReaderTheme::bilingualPairSpacingFor(const QString &paragraphSpacing)
{
    return paragraphSpacingFor(paragraphSpacing) * 0.35;
}

ReaderTextAlign ReaderTheme::textAlignFor(const QString &textAlign)
{
    return textAlign == QLatin1String("justify") ? ReaderTextAlign::justify : ReaderTextAlign::start;
}

// ---- Styles ----

QString ReaderTheme::builtInFamilyFor(const QString &fontKey)
{
    static const QHash<QString, QString> families{
        {"lora", "Lora"}, {"quicksand", "Quicksand"}, {"merriweather", "Merriweather"},
        {"playfair", "Playfair Display"}, {"atkinson", "Atkinson Hyperlegible"}, {"literata", "Literata"},
        {"garamond", "EB Garamond"}, {"crimson", "Crimson Pro"}, {"ptserif", "PT Serif"},
        {"baskerville", "Libre Baskerville"}, {"spectral", "Spectral"}, {"vollkorn", "Vollkorn"},
        {"bitter", "Bitter"}, {"inter", "Inter"}, {"lexend", "Lexend"}, {"nunito", "Nunito"},
        {"jetbrains", "JetBrains Mono"}, {"serif", "Lora"}, {"monospace", "JetBrains Mono"},
    };
    // The key "newsreader" is not in the table and gets its family from this default, as does any
    // unknown key.
    return families.value(fontKey, QStringLiteral("Newsreader"));
}

// No result covers both a missing "gf:" prefix and a name webFontOffered refuses. baseStyleFor
// then passes the whole key to builtInFamilyFor, which finds no match and gives Newsreader.
std::optional<QString> ReaderTheme::googleFontNameOf(const QString &fontFamily)
{
    if (!fontFamily.startsWith(QLatin1String("gf:")))
        return std::nullopt;
    const QString name = fontFamily.mid(3);
    if (!webFontOffered(name))
        return std::nullopt;
    return name;
}

std::optional<QString> ReaderTheme::localFontIdOf(const QString &fontFamily, bool requireLoaded)
{
    if (!fontFamily.startsWith(QLatin1String("lf:")) || fontFamily.size() == 3)
        return std::nullopt;
    const QString id = fontFamily.mid(3);
    if (!requireLoaded)
        return id;
    const ReaderFontLookup *lookup = ReaderFontLookup::current();
    if (!lookup || !lookup->isLoaded(id))
        return std::nullopt;
    return id;
}

ReaderTextStyle ReaderTheme::baseStyleFor(const QString &fontFamily)
{
    ReaderTextStyle style;
    if (const auto id = localFontIdOf(fontFamily)) {
        // Used without a null check: localFontIdOf gives an id only after finding a lookup with
        // that font loaded. This relies on requireLoaded being true by default.
        const ReaderFontLookup *lookup = ReaderFontLookup::current();
        style.family = lookup->familyFor(*id);
        if (lookup->hasWeightAxis(*id))
            style.weightVariation = 400;
        return style;
    }
    if (const auto name = googleFontNameOf(fontFamily)) {
        style.family = *name;
        return style;
    }
    style.family = builtInFamilyFor(fontFamily);
    return style;
}

ReaderTextStyle ReaderTheme::textStyleFor(const ReaderPrefs &prefs)
{
    ReaderTextStyle style = baseStyleFor(prefs.fontFamily);
    style.fontSize = prefs.fontSize;
    style.lineHeight = lineHeightValueFor(prefs.lineHeight);
    style.color = colorsForPrefs(prefs).text;
    style.letterSpacing = -0.1;
    return style;
}

ReaderTextStyle ReaderTheme::translationStyleFor(const ReaderPrefs &prefs)
{
    ReaderTextStyle style = textStyleFor(prefs);
    // Scales the reader's own size, so 20 becomes 18.8. Line height is a factor of the size and
    // needs no change.
    if (style.fontSize)
        style.fontSize = *style.fontSize * 0.94;
    style.color = colorsForPrefs(prefs).textSecondary;
    return style;
}

ReaderTextStyle ReaderTheme::quoteStyleFor(const ReaderPrefs &prefs)
{
    ReaderTextStyle style = textStyleFor(prefs);
    if (prefs.italicQuotes)
        style.italic = true;
    return style;
}

Qt::LayoutDirection ReaderTheme::directionFor(const QString &text)
{
    int rtl = 0;
    int ltr = 0;
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // Whole code points are needed here, since a character outside the 16-bit range would
        // otherwise be seen as two surrogates without a direction.
        const QList<uint> codes = word.toUcs4();
        std::optional<uint> firstStrong;
        bool hasLtr = false;
        for (uint code : codes) {
            const QChar::Direction d = QChar::direction(code);
            if (isStrong(d) && !firstStrong)
                firstStrong = code;
            if (d == QChar::DirL)
                hasLtr = true;
        }
        if (firstStrong && isRtlScript(*firstStrong))
            ++rtl;
        else if (!word.startsWith(QLatin1String("http://")) && hasLtr)
            ++ltr;
    }
    const int counted = rtl + ltr;
    if (counted == 0)
        return Qt::LeftToRight;
    // The cast avoids integer division. Two right-to-left words of five are exactly 0.4 and stay
    // left-to-right; three of seven, about 0.43, turn the text right-to-left.
    return double(rtl) / counted > 0.4 ? Qt::RightToLeft : Qt::LeftToRight;
}

// ---- Highlights ----

const QList<HighlightSwatch> &builtInHighlightSwatches()
{
    static const QList<HighlightSwatch> swatches{
        {QStringLiteral("gold"), 0x60D4A574, false},
        {QStringLiteral("green"), 0x607FB77E, false},
        {QStringLiteral("blue"), 0x607FA8D4, false},
        {QStringLiteral("rose"), 0x60C97B6B, false},
    };
    return swatches;
}

// The hidden list is not consulted, so highlights made with a built-in colour keep it after that
// swatch is hidden from the palette.
std::optional<QRgb> resolveHighlightColor(const QString &key)
{
    for (const HighlightSwatch &swatch : builtInHighlightSwatches()) {
        if (swatch.key == key)
            return swatch.color;
    }
    return colorFromHexKey(key);
}

std::optional<QRgb> colorFromHexKey(const QString &key)
{
    if (!key.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QString digits = key.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        // The index in the string is the digit's value. At most eight digits reach this point, so
        // the value fits 32 bits exactly.
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0 || c.unicode() > 0x7F)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    // Six digits carry no alpha and are made opaque: "#D4A574" gives 0xFFD4A574. With eight digits
    // the first two are the alpha and are kept.
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return QRgb(value);
}

// Writes eight upper-case digits, alpha first, which colorFromHexKey reads back to the same
// colour. A six-digit key comes back longer, "#D4A574" as "#FFD4A574", so compare colours rather
// than key text.
QString hexKeyFromColor(QRgb color)
{
    return QStringLiteral("#%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

QList<HighlightSwatch> mergedHighlightPalette(const ColorList &customColors, const QStringList &hiddenBuiltInKeys)
{
    QList<HighlightSwatch> out;
    for (const HighlightSwatch &swatch : builtInHighlightSwatches()) {
        if (!hiddenBuiltInKeys.contains(swatch.key))
            out << swatch;
    }
    for (QRgb color : customColors)
        out << HighlightSwatch{hexKeyFromColor(color), color, true};
    return out;
}

// ---- Reader-scoped application theme ----

AppColors readerAppColors(const ReaderSheetColors &c)
{
    // The dark sets keep the application's page background of their kind; what a sheet, a card or a hairline
    // over the reader is drawn with comes from the sheet colours in every set, so sheets made with the
    // application's palette look like the reader's own sheets.
    AppColors colors;
    // Sets are told apart by address, so a copy of the dark set would take the last branch and use
    // its own background.
    if (&c == &ReaderTheme::darkSheetColors())
        colors = AppColors::dark();
    else if (&c == &ReaderTheme::nearBlackSheetColors())
        colors = AppColors::black();
    else if (&c == &ReaderTheme::einkSheetColors())
        colors = AppColors::eink();
    else
        colors.background = c.bg;
    colors.surface = c.bg;
    colors.surfaceRaised = c.surface;
    colors.text = c.text;
    colors.textSecondary = c.textSecondary;
    colors.textMuted = c.textTertiary;
    colors.hairline = c.divider;
    colors.border = c.border;
    return colors;
}

namespace {
int g_readerThemeBuilds = 0;
}

// The cache is keyed by address and never emptied, so pass only the long-lived sets of
// ReaderTheme: a temporary's address could later belong to other colours and bring back the wrong
// theme. The returned reference stays valid as more themes are added, since each is held by its
// own pointer.
const AppTheme &readerAppTheme(const ReaderSheetColors &colors)
{
    static std::map<const ReaderSheetColors *, std::unique_ptr<AppTheme>> cache;
    auto it = cache.find(&colors);
    if (it == cache.end()) {
        const AppBrightness brightness =
            ReaderTheme::luminance(colors.bg) > 0.5 ? AppBrightness::light : AppBrightness::dark;
        // Counts cache misses only; asking again for the same set leaves the number as it was.
        ++g_readerThemeBuilds;
        it = cache.emplace(&colors, std::make_unique<AppTheme>(buildAppTheme(readerAppColors(colors), brightness,
                                                                              colors.accent)))
                 .first;
    }
    return *it->second;
}

int readerAppThemeBuildCount()
{
    return g_readerThemeBuilds;
}
