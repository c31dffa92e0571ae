#pragma once

#include "core/theme/accent.h"
#include "core/theme/app_colors.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <optional>

// The three interface families.
namespace AppFonts {
inline const QString sans = QStringLiteral("Inter");
inline const QString serif = QStringLiteral("Newsreader");
inline const QString mono = QStringLiteral("JetBrains Mono");
} // namespace AppFonts

enum class AppBrightness { light, dark };

// One text style: family, size, weight, letter spacing and colour live in `font`/`color`; `lineHeight` is a
// multiple of the font size (0 keeps the family's own line height).
struct AppTextStyle {
    QFont font;
    QColor color;
    double lineHeight = 0;
};

// The colour roles the components and screens read.
struct AppColorScheme {
    AppBrightness brightness = AppBrightness::dark;
    QColor primary, onPrimary, secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor tertiary, tertiaryContainer, onTertiaryContainer;
    QColor surfaceContainerHighest, onSurfaceVariant, outline, outlineVariant;
    QColor shadow, scrim;
    QColor background, onBackground;
};

// The application theme: palette, accent colours, colour scheme, the fifteen text styles and the component
// themes (one map of named values per component, e.g. components["card"]["radius"]).
struct AppTheme {
    AppColors colors;
    AppBrightness brightness = AppBrightness::dark;
    QColor accent, accentDim, accentText;
    AppColorScheme scheme;
    QHash<QString, AppTextStyle> textStyles;
    QColor scaffoldBackground, canvas, card, divider, focus;
    QHash<QString, QVariantMap> components;

    bool isDark() const { return brightness == AppBrightness::dark; }
    AppTextStyle textStyle(const QString &name) const { return textStyles.value(name); }
    QVariantMap component(const QString &name) const { return components.value(name); }
};

// The names of the fifteen text styles, largest first.
const QStringList &appTextStyleNames();

// Logical pixels to points and back at the primary screen's logical density (96 without a screen), so a size
// between two whole pixels survives being set in points.
double pointsFromPixels(double pixels);
double pixelsFromPoints(double points);

// The letter spacing to set a text in: `letterSpacing`, or none when the text holds Thai. Thai stacks its vowel
// and tone marks on the consonant before them, and tracking pushes the marks off their letters; the script has no
// capitals, so the spaced-out small headers have nothing to gain from it either. Every other script keeps the
// spacing it is given.
double trackingFor(double letterSpacing, QStringView text);

// A text style of the given family, size, weight (0 keeps normal), letter spacing and colour.
AppTextStyle makeTextStyle(const QString &family, double size, int weight, double letterSpacing, const QColor &color,
                           double lineHeight = 0);

// The theme for a palette and a brightness. Without `accent` it takes the current accent (AppColors::accent(),
// accentDim(), accentText()); with it, the given colour is the accent, the dim accent is it at alpha 38 and the
// accent text colour is the colour itself.
AppTheme buildAppTheme(const AppColors &colors, AppBrightness brightness, std::optional<QColor> accent = std::nullopt);
AppTheme buildLightAppTheme();
AppTheme buildDarkAppTheme();
AppTheme buildBlackAppTheme();
AppTheme buildEinkAppTheme();

// The light and dark themes the application root hands on for the current switches: e-ink gives the e-ink
// theme for both; otherwise light, and black or dark by the black-dark switch.
struct AppThemePair {
    AppTheme light;
    AppTheme dark;
};

// Keeps the pair until the accent choice or one of the two switches differs from what it was built for.
class AppThemePairCache
{
public:
    const AppThemePair &themesFor(const AccentChoice &accent, bool eink, bool amoled);
    int buildCount() const { return m_builds; }

private:
    std::optional<AppThemePair> m_pair;
    AccentChoice m_accent;
    bool m_eink = false;
    bool m_amoled = false;
    int m_builds = 0;
};
