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
    s.margin = prefs.margin;
    s.sidePadding = ReaderTheme::paddingFor(prefs.margin).left;
    s.italicQuotes = prefs.italicQuotes;
    s.dropCap = prefs.dropCap;
    s.paragraphIndent = prefs.paragraphIndent;
    s.textAlign = prefs.textAlign;
    s.spreadMode = prefs.spreadMode;
    s.showPageHeader = prefs.showPageHeader;
    s.showPageNumber = prefs.showPageNumber;
    s.dimInactiveText = prefs.ttsDimInactiveText;
    const ReaderColors colors = ReaderTheme::colorsForPrefs(prefs);
    s.paperColor = colors.bg;
    s.textColor = colors.text;
    s.translationColor = ReaderTheme::translationStyleFor(prefs).color;
    s.accentColor = colors.accent;
    s.eink = ReaderTheme::isEink(prefs);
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
    return ReaderPrefs{}.withVariantChanges(map);
}

double surfaceSidePadding(const QString &margin, double viewportWidth)
{
    return ReaderTheme::paddingFor(margin, viewportWidth > 0 ? std::optional<double>(viewportWidth) : std::nullopt)
        .left;
}
