#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

struct ReaderPrefs;

// What the reading surfaces take from the reader settings, resolved once: the engine family of the font key,
// the line height factor and paragraph spacing of their presets, the side padding of the margin, the theme's
// colours and the behaviour switches. Both surfaces apply it through `applyPrefs`.
struct SurfaceSettings {
    QString fontFamily;
    double fontSize = 20;
    double lineHeight = 1.75;
    double paragraphSpacing = 16;
    QString margin;           // the margin setting (the padding depends on the viewport width)
    double sidePadding = 24;  // the margin's side padding without a viewport width
    bool italicQuotes = true;
    bool dropCap = true;
    bool paragraphIndent = false;
    QString textAlign;
    QString spreadMode;
    bool showPageHeader = true;
    bool showPageNumber = true;
    QColor paperColor;
    QColor textColor;
    QColor translationColor; // a bilingual view's translation lines
    QColor accentColor;
    bool eink = false;
    // The fold between the two pages of a spread: "eink" a one-pixel rule in the divider colour, "dark" a black
    // shadow, "shade" a shadow in the text colour.
    QString gutterStyle;
    QColor dividerColor;
    QString turnStyle;
    QString tapZoneMode;
    int tapScrollPercent = 90;
    int toolbarTapCount = 1;
    bool seamlessScroll = true;
    bool twoFingerGestures = true;
    bool swipeChapterNav = true;
    bool showChapterEndNote = true;
    bool showChapterEndComments = true;
    bool dimInactiveText = false; // while speech runs, the paragraphs not being read are dimmed
    bool operator==(const SurfaceSettings &) const = default;
};

SurfaceSettings surfaceSettingsFor(const ReaderPrefs &prefs);
// The settings record of a map as the settings notifier publishes it to QML (unknown keys are ignored).
ReaderPrefs readerPrefsFromMap(const QVariantMap &map);
// The side padding of a margin setting at a viewport width (a width-limited text column is centred).
double surfaceSidePadding(const QString &margin, double viewportWidth);
