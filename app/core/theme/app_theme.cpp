/*
 * Expands a palette, a brightness and an accent into a complete theme: colour scheme, text styles
 * and a table of values for each component. The four build functions pair a palette with its
 * brightness and leave the accent to the current-accent slot, and AppThemePairCache keeps the last
 * light and dark result so that an unchanged state costs no rebuild. A theme is a snapshot: its
 * accent colours are copied in while it is built, so a new accent needs a new theme. The slot must
 * therefore be up to date before a build starts.
 */
#include "core/theme/app_theme.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

// Replaces the alpha instead of scaling it, so the colour's earlier transparency is lost.
QColor withAlpha(const QColor &c, int alpha)
{
    QColor out = c;
    out.setAlpha(alpha);
    return out;
}

// Flattens a style into a map, so that a component table can hold it as one nested value.
QVariantMap styleMap(const AppTextStyle &style)
{
    return QVariantMap{{QStringLiteral("font"), style.font},
                       {QStringLiteral("color"), style.color},
                       {QStringLiteral("lineHeight"), style.lineHeight}};
}
} // namespace

// These names are also the keys that buildAppTheme inserts into textStyles. A name added here
// needs a style there, and the reverse.
const QStringList &appTextStyleNames()
{
    static const QStringList names = {
        QStringLiteral("displayLarge"),  QStringLiteral("displayMedium"),  QStringLiteral("displaySmall"),
        QStringLiteral("headlineLarge"), QStringLiteral("headlineMedium"), QStringLiteral("headlineSmall"),
        QStringLiteral("titleLarge"),    QStringLiteral("titleMedium"),    QStringLiteral("titleSmall"),
        QStringLiteral("bodyLarge"),     QStringLiteral("bodyMedium"),     QStringLiteral("bodySmall"),
        QStringLiteral("labelLarge"),    QStringLiteral("labelMedium"),    QStringLiteral("labelSmall")};
    return names;
}

namespace {
double logicalDpi()
{
    // Without a screen, or with a density of zero or less, 96 is used, which keeps the division in
    // pointsFromPixels valid.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96;
    return dpi > 0 ? dpi : 96;
}
} // namespace

double pointsFromPixels(double pixels)
{
    // At 96 dots per inch, 12.5 pixels become 9.375 points; pixelsFromPoints turns that back into
    // 12.5.
    return pixels * 72 / logicalDpi();
}

double pixelsFromPoints(double points)
{
    return points * logicalDpi() / 72;
}

double trackingFor(double letterSpacing, QStringView text)
{
    for (const QChar c : text) {
        // This range is the Unicode Thai block. A single such character removes the spacing for
        // the whole text, while an empty text keeps the given spacing.
        if (c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F)
            return 0;
    }
    return letterSpacing;
}

AppTextStyle makeTextStyle(const QString &family, double size, int weight, double letterSpacing, const QColor &color,
                           double lineHeight)
{
    QFont font(family);
    // Sizes are logical pixels, as QML's font.pixelSize takes them. A pixel size is whole, so a size between
    // two (12.5) is set in points at the screen's logical density instead of rounded to the next pixel.
    if (size == std::floor(size) || size <= 0) {
        font.setPixelSize(qRound(size));
    } else {
        // The conversion uses the density at the time of the call, so a style built earlier keeps
        // its point size if the density changes.
        font.setPointSizeF(pointsFromPixels(size));
    }
    // A weight of 0 stands for the normal 400, which is why many styles below pass 0.
    font.setWeight(static_cast<QFont::Weight>(weight > 0 ? weight : 400));
    // The spacing is in pixels, not a percentage of the character width, and may be negative to
    // tighten a heading.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // QFont has no line height, so it travels beside the font.
    return AppTextStyle{font, color, lineHeight};
}

AppTheme buildAppTheme(const AppColors &c, AppBrightness brightness, std::optional<QColor> accent)
{
    const bool dark = brightness == AppBrightness::dark;
    // An explicit accent bypasses the slot for all three colours and also serves as its own text
    // colour, with no lighter tint. Without one, the slot supplies the accent, its dim form and
    // its text colour.
    const QColor A = accent ? *accent : AppColors::accent();
    const QColor D = accent ? withAlpha(*accent, AppInk::accentDimAlpha) : AppColors::accentDim();
    const QColor T = accent ? *accent : AppColors::accentText();
    const QColor ink = rgba(AppInk::onAccent);

    AppTheme theme;
    theme.colors = c;
    theme.brightness = brightness;
    theme.accent = A;
    theme.accentDim = D;
    theme.accentText = T;

    AppColorScheme &s = theme.scheme;
    s.brightness = brightness;
    s.primary = s.secondary = A;
    // Content on the scheme's primary colour takes the palette background, whereas the filled
    // button, badge and floating button below use the fixed ink.
    s.onPrimary = s.onSecondary = c.background;
    s.error = rgba(AppInk::error);
    s.onError = c.text;
    s.surface = c.surface;
    s.onSurface = c.text;
    s.primaryContainer = D;
    s.onPrimaryContainer = T;
    // This is AppInk::green at alpha 35 of 255; a change to that green has to be repeated here.
    s.secondaryContainer = rgba(0x237FB77E);
    s.onSecondaryContainer = rgba(AppInk::green);
    // The tertiary colours depend on brightness alone, so the dark and black palettes share them,
    // as do light and e-ink.
    s.tertiary = rgba(dark ? 0xFF7FA8D4 : 0xFF1F7FD4);
    s.tertiaryContainer = rgba(dark ? 0x231F7FD4 : 0x331F7FD4);
    s.onTertiaryContainer = rgba(dark ? 0xFF7FA8D4 : 0xFF155591);
    s.surfaceContainerHighest = c.surfaceRaised;
    s.onSurfaceVariant = c.textSecondary;
    s.outline = c.textMuted;
    s.outlineVariant = c.hairline;
    // The shadow is opaque in dark themes and has alpha 66 of 255 in light ones. The scrim is also
    // heavier in dark themes, 221 against 115.
    s.shadow = dark ? rgba(0xFF000000) : rgba(0x42000000);
    s.scrim = dark ? rgba(0xDD000000) : rgba(0x73000000);
    // The scheme's background is a fixed colour, not the palette's; the palette background is in
    // scaffoldBackground and canvas.
    s.background = dark ? rgba(0xFF121212) : rgba(0xFFFFFFFF);
    s.onBackground = dark ? rgba(0xFFFFFFFF) : rgba(0xFF000000);

    using namespace AppFonts;
    // The numbers are size in pixels, weight and letter spacing. Only bodyLarge passes its own
    // line height, 1.75; the others take the default of makeTextStyle.
    auto &ts = theme.textStyles;
    ts.insert(QStringLiteral("displayLarge"), makeTextStyle(serif, 57, 0, 0, c.text));
    ts.insert(QStringLiteral("displayMedium"), makeTextStyle(serif, 45, 0, 0, c.text));
    ts.insert(QStringLiteral("displaySmall"), makeTextStyle(serif, 36, 0, -0.8, c.text));
    ts.insert(QStringLiteral("headlineLarge"), makeTextStyle(serif, 32, 0, -0.7, c.text));
    ts.insert(QStringLiteral("headlineMedium"), makeTextStyle(serif, 28, 400, -0.5, c.text));
    ts.insert(QStringLiteral("headlineSmall"), makeTextStyle(serif, 24, 0, -0.4, c.text));
    ts.insert(QStringLiteral("titleLarge"), makeTextStyle(serif, 22, 500, -0.3, c.text));
    ts.insert(QStringLiteral("titleMedium"), makeTextStyle(sans, 14, 0, 0, c.text));
    ts.insert(QStringLiteral("titleSmall"), makeTextStyle(sans, 12, 0, 0, c.textSecondary));
    ts.insert(QStringLiteral("bodyLarge"), makeTextStyle(serif, 17, 0, 0, c.text, 1.75));
    ts.insert(QStringLiteral("bodyMedium"), makeTextStyle(sans, 14, 0, 0, c.text));
    ts.insert(QStringLiteral("bodySmall"), makeTextStyle(sans, 12, 0, 0, c.textSecondary));
    ts.insert(QStringLiteral("labelLarge"), makeTextStyle(mono, 12, 500, 0, c.text));
    ts.insert(QStringLiteral("labelMedium"), makeTextStyle(mono, 10, 0, 0.8, c.textSecondary));
    ts.insert(QStringLiteral("labelSmall"), makeTextStyle(mono, 9, 0, 1.0, c.textMuted));

    theme.scaffoldBackground = c.background;
    theme.canvas = c.background;
    theme.card = c.surface;
    theme.divider = c.hairline;
    // 0.22 * 255 is 56.1, so the focus colour is the accent at alpha 56.
    theme.focus = withAlpha(A, qRound(0.22 * 255));

    // The family comes last here, unlike in makeTextStyle, so that the sans default can be left
    // out; serif and mono are named where needed.
    const auto style = [&](double size, int weight, double spacing, const QColor &color, const QString &family = sans) {
        return styleMap(makeTextStyle(family, size, weight, spacing, color));
    };
    // Held as a QColor because a bare Qt::transparent is an enum value, not a colour that a map
    // could store.
    const QColor transparent(Qt::transparent);
    // Component and property names are plain strings, so the compiler cannot catch a renamed or
    // misspelt key; whoever reads a value must use the same spelling.
    auto &k = theme.components;
    k.insert(QStringLiteral("appBar"),
             {{"background", c.background},
              {"foreground", c.text},
              {"elevation", 0},
              {"scrolledUnderElevation", 0},
              {"title", style(22, 500, -0.3, c.text, serif)},
              {"navigationBarColor", c.surface},
              {"lightStatusIcons", dark}});
    // Selection shows in the accent colour and in weight 600 against the normal 400, since the
    // indicator itself is transparent.
    k.insert(QStringLiteral("navigationBar"),
             {{"height", 64},
              {"background", c.surface},
              {"elevation", 0},
              {"indicator", transparent},
              {"selectedLabel", style(10, 600, 0.1, A)},
              {"label", style(10, 0, 0.1, c.textMuted)},
              {"iconSize", 22},
              {"selectedIcon", A},
              {"icon", c.textMuted}});
    k.insert(QStringLiteral("card"),
             {{"color", c.surface}, {"elevation", 0}, {"margin", 0}, {"radius", 14}, {"borderWidth", 0.5},
              {"borderColor", c.hairline}});
    k.insert(QStringLiteral("chip"),
             {{"background", c.surfaceRaised},
              {"selectedBackground", D},
              {"horizontalPadding", 8},
              {"borderWidth", 0.5},
              {"borderColor", c.hairline},
              {"radius", 999},
              {"label", style(10, 0, 0, c.textSecondary)}});
    // The label carries its own colour, so a change of foreground must be made in both places.
    k.insert(QStringLiteral("filledButton"),
             {{"background", A},
              {"foreground", ink},
              {"label", style(14, 500, -0.1, ink)},
              {"radius", 10},
              {"minimumHeight", 36}});
    k.insert(QStringLiteral("outlinedButton"),
             {{"foreground", c.text},
              {"borderWidth", 0.5},
              {"borderColor", c.border},
              {"label", style(13, 0, 0, c.text)},
              {"radius", 10},
              {"minimumHeight", 36}});
    // Text buttons use the accent's text colour instead of the accent itself, as the selected
    // segment below does.
    k.insert(QStringLiteral("textButton"), {{"foreground", T}, {"label", style(13, 0, 0, T)}});
    k.insert(QStringLiteral("input"),
             {{"fill", c.surfaceRaised},
              {"label", style(14, 0, 0, c.textSecondary)},
              {"hint", style(14, 0, 0, c.textMuted)},
              {"radius", 12},
              {"borderWidth", 0.5},
              {"borderColor", c.hairline},
              {"focusedBorderWidth", 1},
              {"focusedBorderColor", A},
              {"dense", false}});
    k.insert(QStringLiteral("slider"),
             {{"activeTrack", A}, {"inactiveTrack", c.hairline}, {"thumb", A}, {"overlay", D}});
    k.insert(QStringLiteral("progress"), {{"color", A}, {"linearTrack", c.hairline}});
    k.insert(QStringLiteral("divider"), {{"color", c.hairline}, {"space", 0}, {"thickness", 0.5}});
    k.insert(QStringLiteral("icon"), {{"color", c.textSecondary}});
    k.insert(QStringLiteral("listTile"),
             {{"iconColor", c.textSecondary},
              {"textColor", c.text},
              {"horizontalPadding", 20},
              {"verticalPadding", 4},
              {"tileColor", transparent}});
    k.insert(QStringLiteral("expansionTile"),
             {{"background", transparent},
              {"collapsedBackground", transparent},
              {"icon", A},
              {"collapsedIcon", c.textSecondary},
              {"text", c.text},
              {"collapsedText", c.textSecondary}});
    k.insert(QStringLiteral("bottomSheet"),
             {{"background", c.surface}, {"topRadius", 24}, {"bottomRadius", 0}, {"maxWidth", 640}});
    k.insert(QStringLiteral("dialog"),
             {{"background", c.surface},
              {"radius", 18},
              {"title", style(20, 500, -0.3, c.text, serif)},
              {"content", style(13, 0, 0, c.textSecondary)}});
    k.insert(QStringLiteral("snackBar"),
             {{"background", c.surfaceRaised}, {"content", style(12, 0, 0, c.text)}, {"radius", 10}, {"floating", true}});
    // A selected segment pairs the dim accent fill with the accent text colour, the same pair as
    // the scheme's primaryContainer and onPrimaryContainer.
    k.insert(QStringLiteral("segmentedButton"),
             {{"label", style(11, 0, 0, c.textSecondary)},
              {"background", c.surfaceRaised},
              {"foreground", c.textSecondary},
              {"selectedBackground", D},
              {"selectedForeground", T},
              {"borderWidth", 0.5},
              {"borderColor", c.hairline},
              {"minimumHeight", 34}});
    k.insert(QStringLiteral("tabBar"),
             {{"indicator", A},
              {"indicatorSize", QStringLiteral("label")},
              {"divider", c.hairline},
              {"selectedLabel", style(13, 600, 0, c.text)},
              {"label", style(13, 0, 0, c.textMuted)}});
    k.insert(QStringLiteral("badge"), {{"background", A}, {"label", style(9, 700, 0, ink, mono)}});
    k.insert(QStringLiteral("floatingActionButton"),
             {{"background", A}, {"foreground", ink}, {"elevation", 4}, {"radius", 18}});
    k.insert(QStringLiteral("switch"),
             {{"thumbSelected", A}, {"thumb", c.textMuted}, {"trackSelected", D}, {"track", c.hairline}});
    return theme;
}

AppTheme buildLightAppTheme()
{
    return buildAppTheme(AppColors::light(), AppBrightness::light);
}

AppTheme buildDarkAppTheme()
{
    return buildAppTheme(AppColors::dark(), AppBrightness::dark);
}

// Black counts as dark brightness, so it differs from the dark theme only in the colours taken
// from the palette.
AppTheme buildBlackAppTheme()
{
    return buildAppTheme(AppColors::black(), AppBrightness::dark);
}

// The e-ink palette has no colour of its own, but the accent is still taken from the slot.
AppTheme buildEinkAppTheme()
{
    return buildAppTheme(AppColors::eink(), AppBrightness::light);
}

// The accent argument serves only as a cache key, because the builders read the slot. It must
// equal the slot's current choice, as in ActiveTheme::refresh, or the pair is filed under the
// wrong accent. The returned reference points into the single cached entry, which the next rebuild
// overwrites, so a caller that keeps a theme must copy it.
const AppThemePair &AppThemePairCache::themesFor(const AccentChoice &accent, bool eink, bool amoled)
{
    if (m_pair && m_accent == accent && m_eink == eink && m_amoled == amoled)
        return *m_pair;
    // E-ink wins over the black switch and fills both halves alike, so the choice between light
    // and dark has no effect. The black switch is still part of the key, so changing it in e-ink
    // mode causes a rebuild.
    if (eink)
        m_pair = AppThemePair{buildEinkAppTheme(), buildEinkAppTheme()};
    else
        m_pair = AppThemePair{buildLightAppTheme(), amoled ? buildBlackAppTheme() : buildDarkAppTheme()};
    m_accent = accent;
    m_eink = eink;
    m_amoled = amoled;
    // Counts rebuilds only; a cache hit returns before this point.
    ++m_builds;
    return *m_pair;
}
