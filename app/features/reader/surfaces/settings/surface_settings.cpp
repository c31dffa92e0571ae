/*
 * Turns the reader's preferences into the flat record that the reading surfaces apply. Values that
 * need resolving go through ReaderTheme, while plain switches and numbers are copied as they are.
 * The two small functions at the end serve callers that hold a settings map or know the actual
 * viewport width.
 */
#include "features/reader/surfaces/settings/surface_settings.h"

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/reader_theme.h"

SurfaceSettings surfaceSettingsFor(const ReaderPrefs &prefs)
{
    SurfaceSettings s;
    s.fontFamily = ReaderTheme::baseStyleFor(prefs.fontFamily).family;
    s.fontSize = prefs.fontSize;
    s.lineHeight = ReaderTheme::lineHeightValueFor(prefs.lineHeight);
    s.paragraphSpacing = ReaderTheme::paragraphSpacingFor(prefs.paragraphSpacing);
    // Taken from the same preset as the paragraph spacing; no preference of its own feeds it.
    s.pairSpacing = ReaderTheme::bilingualPairSpacingFor(prefs.paragraphSpacing);
    const ReaderTextStyle translation = ReaderTheme::translationStyleFor(prefs);
    // The scale is relative to the body size: a translation size of 17 with a body size of 20
    // gives 0.85. Without a translation size, or with a body size of zero, nothing is divided and
    // the field keeps its default.
    if (translation.fontSize && prefs.fontSize > 0)
        s.translationScale = *translation.fontSize / prefs.fontSize;
    s.translationColor = translation.color;
    s.margin = prefs.margin;
    // No viewport width is known here; surfaceSidePadding takes one into account.
    s.sidePadding = ReaderTheme::paddingFor(prefs.margin).left;
    s.italicQuotes = ReaderTheme::quoteStyleFor(prefs).italic;
    s.dropCap = prefs.dropCap;
    s.paragraphIndent = prefs.paragraphIndent;
    // Anything but "justify" (an older "right" or "center" included) starts each line at the text's start.
    s.textAlign = ReaderTheme::textAlignFor(prefs.textAlign) == ReaderTextAlign::justify ? QStringLiteral("justify")
                                                                                        : QStringLiteral("left");
    s.spreadMode = prefs.spreadMode;
    s.showPageHeader = prefs.showPageHeader;
    s.showPageNumber = prefs.showPageNumber;
    s.dimInactiveText = prefs.ttsDimInactiveText;
    const ReaderColors colors = ReaderTheme::colorsForPrefs(prefs);
    s.paperColor = colors.bg;
    s.textColor = colors.text;
    s.accentColor = colors.accent;
    s.eink = ReaderTheme::isEink(prefs);
    // E-ink is tested first, so it wins over a dark theme.
    s.gutterStyle = s.eink ? QStringLiteral("eink") : ReaderTheme::isDark(prefs) ? QStringLiteral("dark") : QStringLiteral("shade");
    s.dividerColor = colors.divider;
    s.turnStyle = prefs.pageTurnStyle;
    s.tapZoneMode = prefs.tapZoneMode;
    s.swipeChapterNav = prefs.swipeChapterNav;
    s.tapScrollPercent = prefs.tapScrollPercent;
    s.toolbarTapCount = prefs.toolbarTapCount;
    s.seamlessScroll = prefs.seamlessScroll;
    s.twoFingerGestures = prefs.twoFingerGesturesOn();
    s.showChapterEndNote = prefs.showChapterEndNote;
    s.showChapterEndComments = prefs.showChapterEndComments;
    return s;
}

ReaderPrefs readerPrefsFromMap(const QVariantMap &map)
{
    return ReaderPrefs::fromVariantMap(map);
}

double surfaceSidePadding(const QString &margin, double viewportWidth)
{
    // A width of zero or less counts as unknown and is passed on as no width at all.
    return ReaderTheme::paddingFor(margin, viewportWidth > 0 ? std::optional<double>(viewportWidth) : std::nullopt)
        .left;
}
