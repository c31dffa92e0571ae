#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The onboarding's demonstration scenes as plain functions of time. A scene is a pure function of its progress
// t (0..1): every opacity, offset and scale comes from t, so a test can ask for any moment and the views only
// draw what these give. Coordinates are in a design space 288 units high; the stage scales it to its box.
namespace StageScenes {

enum class Curve { Linear, EaseIn, EaseOut, EaseInOut, EaseInCubic, EaseOutCubic, EaseInOutCubic, EaseOutBack, Settle };

// The standard cubic easings (easeOutBack overshoots above 1); Settle is (0.2, 0.8, 0.2, 1), a fast start
// that comes slowly to rest.
double ease(Curve curve, double x);

// An element's progress on a scene's timeline: with s = t × total seconds, 0 up to `from`, 1 from `to`, the
// curve in between. The test against `from` comes first.
double stageIv(double t, double total, double from, double to, Curve curve = Curve::EaseOutCubic);
// An element popping in: opacity v (clamped), scale from 88 % with a slight overshoot.
double popScale(double v);
double unit(double v);

// The lengths of the scenes, in seconds.
inline constexpr double kPasteSeconds = 3.2;
inline constexpr double kSearchSeconds = 3.8;
inline constexpr double kCustomSourceSeconds = 4.2;
inline constexpr double kImportSeconds = 4.0;
inline constexpr double kOfflineSeconds = 3.6;
inline constexpr double kListenSeconds = 4.6;
inline constexpr double kTranslateSeconds = 3.6;
inline constexpr double kPrimingSeconds = 3.2;

// The frames: named values for the view (opacities, offsets, scales, counts).
QVariantMap pasteScene(double t);
QVariantMap searchScene(double t);
QVariantMap customSourceScene(double t);
QVariantMap importScene(double t, double width);
QVariantMap offlineScene(double t);
QVariantMap listenScene(double t);
QVariantMap translateScene(double t, double contentWidth);
QVariantMap primingScene(double t);

// The characters of a typed text shown at a progress: floor(length × progress), within 0..length.
int typedCount(int length, double progress);
// The listen scene's spoken word at s seconds: none (−1) before 0.6 s, then one word every 0.3 s through word
// 10; none from 3.9 s on.
int spokenWord(double seconds);
// The translate scene's reveal line: its left edge for a revealed share of the content width.
double revealLineX(double contentWidth, double reveal);
// The listen scene's paragraph as rich text: the first clause tinted, the spoken word marked.
QString listenParagraphMarkup(int spoken, const QString &accentRgb);

// The tour's layout rules, by the tour's box (width w, height h).
struct TourLayout {
    bool wide = false;
    double stageHeight = 0; // narrow only; the wide stage follows its pane (wideStageHeight)
    double topGap = 0;
    double gapAfterStage = 0;
    double headingSize = 31;
};
TourLayout tourLayout(double width, double height);
double wideStageHeight(double height, double paneWidth);

// The entrance of a tour (one 900 ms run): the stage, the heading and each row.
double tourStageIn(double enter);
double tourTitleIn(double enter);
double tourRowIn(double enter, int row);

// The notification slide's lock screen height and title.
struct PrimingLayout {
    bool wide = false;
    double lockHeight = 0;
    double gapAfterLock = 22;
    double titleSize = 31;
};
PrimingLayout primingLayout(double width, double height);

// The welcome emblem on a 250-unit square of side S.
struct SealGeometry {
    double disc, innerRing, glow, letter;
};
SealGeometry sealGeometry(double size);
double emblemSize(double windowHeight);
// The emblem at one moment of the welcome slide's animations (entrances 0..1, loops 0..1): opacities, scales,
// the dot's turn, the glint band (shown only while it crosses), the letter group's drop and blur, and the
// swash drawn so far (its part of the curve as one quadratic piece in a 64 × 12 box, for a size of 250).
QVariantMap sealFrame(double size, double ring, double disc, double mark, double swash, double sweep, double orbit,
                      double breathe);
// The part of the swash curve from its start up to `progress` of its length, as start, control and end points
// (x0, y0, cx, cy, x1, y1) on a w × h surface.
QVariantList swashPiece(double w, double h, double progress);
// The welcome slide's one 2.2 s entrance at a point (0..1): the covers' fade ("library"), the emblem's four
// parts ("ring", "disc", "mark", "swash") and the rows ("eyebrow", "title", "subtitle", "proof", "language"),
// each 0..1 on its own stretch and curve.
inline constexpr int kWelcomeEntranceMs = 2200;
QVariantMap welcomeEntrance(double enter);
// The theme slide's 1.15 s entrance at a point (0..1): "title", "subtitle", "appCards" (three), "accentHeader",
// "accentRow", "readerHeader" and "readerCards" (five), staggered, each with an ease-out cubic.
inline constexpr int kThemeEntranceMs = 1150;
QVariantMap themeEntrance(double enter);

} // namespace StageScenes
