#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QString>
#include <optional>

struct AppTheme;
struct AppColors;

// The colours of the reader page.
struct ReaderColors {
    QColor bg;
    QColor text;
    QColor textSecondary;
    QColor surface;
    QColor divider;
    QColor accent;
    bool operator==(const ReaderColors &) const = default;
};

// The colours of sheets, dialogs and panels opened over the reader. Only four fixed sets exist; callers may
// cache what they derive from a set by its address.
struct ReaderSheetColors {
    QColor bg;
    QColor surface;
    QColor text;
    QColor textSecondary;
    QColor textTertiary;
    QColor divider;
    QColor border;
    QColor accent;
    QColor danger;
    QColor handle;
};

enum class StatusBarBrightness { light, dark };
struct StatusBarStyle {
    QColor color;                    // always transparent
    StatusBarBrightness brightness;  // light: dark icons
    bool darkIcons = false;
};

// The reader's text style: family (and a weight variation for imported fonts with a weight axis), size, line
// height as a multiple of the size, colour, letter spacing and slant.
struct ReaderTextStyle {
    QString family;
    std::optional<double> fontSize;
    std::optional<double> lineHeight;
    QColor color;
    std::optional<double> letterSpacing;
    bool italic = false;
    std::optional<double> weightVariation; // "wght"
    bool operator==(const ReaderTextStyle &) const = default;
    QFont toFont() const;
};

struct ReaderPadding {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ReaderPadding &) const = default;
};

enum class ReaderTextAlign { start, justify };

// What the style functions need of the imported-font registry and the web-font catalogue; installed by the
// fonts code (none installed: no imported font is loaded, and only the built-in families are offered).
class ReaderFontLookup
{
public:
    virtual ~ReaderFontLookup() = default;
    virtual bool isLoaded(const QString &fontId) const = 0;
    virtual QString familyFor(const QString &fontId) const = 0;
    virtual bool hasWeightAxis(const QString &fontId) const = 0;
    static const ReaderFontLookup *current();
    static void install(const ReaderFontLookup *lookup);
};

// Whether the web-font catalogue offers a family (exact, case-sensitive).
bool webFontOffered(const QString &family);

// Pure functions that turn reader preferences into colours, paddings and styles.
class ReaderTheme
{
public:
    ReaderTheme() = delete;

    // Colours (presets "light", "dark", "sepia", "sage", "amoled", "oled", "eink"; anything else is "dark").
    static const QStringList &presetKeys();
    static bool isPresetKey(const QString &key);
    static ReaderColors colorsFor(const QString &themeKey);
    static ReaderColors colorsForPrefs(const ReaderPrefs &prefs);
    static const CustomReaderTheme &seedTheme();
    static const ReaderSheetColors &sheetColorsForPrefs(const ReaderPrefs &prefs);
    static const ReaderSheetColors &lightSheetColors();
    static const ReaderSheetColors &darkSheetColors();
    static const ReaderSheetColors &nearBlackSheetColors();
    static const ReaderSheetColors &einkSheetColors();
    static bool isDark(const ReaderPrefs &prefs);
    static bool isEink(const ReaderPrefs &prefs);
    static StatusBarStyle statusBarStyleFor(const QColor &background);
    // WCAG 2 relative luminance, alpha ignored.
    static double luminance(const QColor &color);

    // Day and night slots.
    static QString slotOf(const ReaderPrefs &prefs);
    static QString daySlot(const ReaderPrefs &prefs);
    static QString nightSlot(const ReaderPrefs &prefs);
    static ReaderPrefs withSlotShown(const ReaderPrefs &prefs, const QString &slot, const QString &fallback);
    static ReaderPrefs followingSystem(const ReaderPrefs &prefs, bool systemDark);
    static ReaderPrefs rememberPick(const ReaderPrefs &prefs, bool systemDark, std::optional<bool> forDark = {});
    static ReaderPrefs withFollowSystem(const ReaderPrefs &prefs, bool on, bool systemDark);
    static ReaderPrefs dayNightSwitched(const ReaderPrefs &prefs);

    // Metrics.
    static double marginValueFor(const QString &margin);
    static ReaderPadding paddingFor(const QString &margin, std::optional<double> viewportWidth = {});
    static double textColumnWidthFor(const QString &margin, double viewportWidth);
    static bool isCustomSpacing(const QString &value);
    static double paragraphSpacingFor(const QString &value);
    static double lineHeightValueFor(const QString &value);
    static QString spacingValueString(double value);
    static double bilingualPairSpacingFor(const QString &paragraphSpacing);
    static ReaderTextAlign textAlignFor(const QString &textAlign);

    // Styles and fonts.
    static QString builtInFamilyFor(const QString &fontKey);
    static ReaderTextStyle baseStyleFor(const QString &fontFamily);
    static ReaderTextStyle textStyleFor(const ReaderPrefs &prefs);
    static ReaderTextStyle translationStyleFor(const ReaderPrefs &prefs);
    static ReaderTextStyle quoteStyleFor(const ReaderPrefs &prefs);
    static std::optional<QString> googleFontNameOf(const QString &fontFamily);
    static std::optional<QString> localFontIdOf(const QString &fontFamily, bool requireLoaded = true);
    static Qt::LayoutDirection directionFor(const QString &text);
};

// Highlight colours: the built-in keys "gold", "green", "blue", "rose", or "#" with 6 or 8 hex digits.
struct HighlightSwatch {
    QString key;
    QRgb color = 0;
    bool custom = false;
    bool operator==(const HighlightSwatch &) const = default;
};
const QList<HighlightSwatch> &builtInHighlightSwatches();
std::optional<QRgb> resolveHighlightColor(const QString &key);
std::optional<QRgb> colorFromHexKey(const QString &key);
QString hexKeyFromColor(QRgb color);
QList<HighlightSwatch> mergedHighlightPalette(const ColorList &customColors, const QStringList &hiddenBuiltInKeys);

// The application colours and theme used inside views scoped to the reader's colours; one theme per sheet set,
// built once and kept for the process.
AppColors readerAppColors(const ReaderSheetColors &colors);
const AppTheme &readerAppTheme(const ReaderSheetColors &colors);
int readerAppThemeBuildCount();
