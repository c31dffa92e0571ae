#pragma once

#include "features/reader/domain/reader_theme.h"

#include <QColor>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// One of the six colours a reader can pick for the focus letter, the page's current word and the stage's
// highlights, with a shade for light and one for dark backgrounds.
struct RsvpAccent {
    QString id;
    QColor onLight;
    QColor onDark;
    QColor on(const QColor &background) const;
};

const QList<RsvpAccent> &rsvpAccents();
std::optional<RsvpAccent> rsvpAccentById(const QString &id);
// Dark in the toolkit's sense: (relative luminance + 0.05)² ≤ 0.15.
bool rsvpColorIsDark(const QColor &color);
// What is drawn on an accent fill: white on a dark accent, an opaque near-black on a light one.
QColor rsvpOnAccent(const QColor &accent);
// The reader's colours with the picked accent in place of the theme's (unchanged for an id that names none).
ReaderColors rsvpColorsFor(const ReaderColors &colors, const QString &accentId);

// The flash's font size: a setting above 0 clamped to 24..72, else 1.6 × the body size within 24..72.
double rsvpLensFontSize(double bodyFontSize, double setting);

// Where the focus letter stands: 38 % of the band from the left, 62 % for right-to-left text.
double rsvpLensAnchor(double bandWidth, bool rtl);
// The scale that keeps 16 px free at both ends for a flash of width `width` whose focus letter is centred at
// `pivotCentre` (both at scale 1): at most 1; the caller lays out again, at no less than 0.55, when it is less.
double rsvpLensFit(double pivotCentre, double width, double bandWidth, bool rtl);
inline constexpr double kRsvpLensMinScale = 0.55;

// Stage geometry from the stage height: the band's height and top, and one line of body text.
struct RsvpStageGeometry {
    double lensHeight = 0;
    double lensTop = 0;
    double bodyLine = 0;
};
RsvpStageGeometry rsvpStageGeometry(double stageHeight, double lensFontSize, double bodyFontSize, double bodyLineHeight);

// The rate a vertical drag reaches: 25 wpm for every whole 36 px upwards (negative dy), clamped.
int rsvpDragRate(int startRate, double dragDy);
// A horizontal release: +1 (a sentence on) leftwards at 200 px/s or more, −1 (back) rightwards, else 0.
int rsvpFlingStep(double velocityX);

// The chapter-end card's reading figures.
struct RsvpChapterFigures {
    bool shown = false;
    int words = 0;
    int minutes = 0;
    int rate = 0;
};
RsvpChapterFigures rsvpChapterFigures(int wordsShown, std::chrono::microseconds played);
