/*
 * Computes how each animated onboarding stage looks at a given moment, as maps of named values,
 * with nothing remembered between calls. The scene functions take a fraction t of the scene's
 * length and cut the resulting seconds into steps with stageIv, which eases a step from 0 to 1;
 * putRise and putPop turn a step into opacity plus offset or scale. The entrance functions do the
 * same through entrance, on a progress that already runs from 0 to 1. The rest is sizing and
 * geometry: stage and lock heights held within bounds, the seal's measures and the drawn part of
 * the swash.
 */
#include "features/onboarding/domain/stage_scenes.h"

#include "features/onboarding/domain/onboarding_layout.h"

#include <QEasingCurve>
#include <QPointF>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace StageScenes {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Scene times arrive as t × total: a step that lands on a boundary must not fall just short of it.
constexpr double kEpsilon = 1e-9;

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

// The enum's value is the index, so the array must keep the order of Curve, and a new curve needs
// its entry at the same position.
const QEasingCurve &curveOf(Curve curve)
{
    static const std::array<QEasingCurve, 9> curves{
        QEasingCurve(QEasingCurve::Linear),      bezier(0.42, 0, 1, 1),           bezier(0, 0, 0.58, 1),
        bezier(0.42, 0, 0.58, 1),                bezier(0.55, 0.055, 0.675, 0.19), bezier(0.215, 0.61, 0.355, 1),
        bezier(0.645, 0.045, 0.355, 1),          bezier(0.175, 0.885, 0.32, 1.275), bezier(0.2, 0.8, 0.2, 1.0)};
    return curves[static_cast<size_t>(curve)];
}

double rise(double v, double dy)
{
    return dy * (1.0 - v);
}

// A popped element's opacity and scale under one name.
void putPop(QVariantMap &frame, const QString &name, double v)
{
    frame.insert(name + QLatin1String("Opacity"), unit(v));
    frame.insert(name + QLatin1String("Scale"), popScale(v));
}

// A risen element: opacity v, moved down by dy × (1 − v).
void putRise(QVariantMap &frame, const QString &name, double v, double dy = 10)
{
    frame.insert(name + QLatin1String("Opacity"), unit(v));
    frame.insert(name + QLatin1String("Y"), rise(v, dy));
}

} // namespace

double ease(Curve curve, double x)
{
    // The ends are returned exactly, since scenes compare results with 0 and 1. In between, a
    // curve with overshoot may give more than 1.
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return curveOf(curve).valueForProgress(x);
}

double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double stageIv(double t, double total, double from, double to, Curve curve)
{
    const double s = t * total;
    // A step holds 0 before it starts and 1 after it ends. From 0.10 to 0.40, second 0.25 gives
    // 0.15 / 0.30 = 0.5 before easing. The two returns also keep a step of no length away from the
    // division.
    if (s <= from + kEpsilon)
        return 0;
    if (s >= to - kEpsilon)
        return 1;
    return ease(curve, (s - from) / (to - from));
}

double popScale(double v)
{
    // Goes from 0.88 to 1, passing slightly above 1 on the way. It applies its own easing, so a
    // step cut with Curve::Linear is eased once and one cut with the default curve twice.
    return 0.88 + 0.12 * ease(Curve::EaseOutBack, unit(v));
}

int typedCount(int length, double progress)
{
    // Rounding can leave a product just under a whole number: 100 × 0.29 comes out below 29, and
    // the epsilon still gives 29. The inner max keeps the clamp's bounds in order for a negative
    // length.
    return std::clamp(static_cast<int>(std::floor(length * progress + kEpsilon)), 0, std::max(0, length));
}

QVariantMap pasteScene(double t)
{
    const double total = kPasteSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    const double s = t * total;
    // The press (p) and the ripple (r) start together at 0.45. At 0.62 the chip leaves (l) while
    // the hint fades (h) and the address rises (a), so these times have to move together.
    const double e = iv(0.10, 0.40), p = iv(0.45, 0.66, Curve::Linear), r = iv(0.45, 0.90, Curve::EaseOut);
    const double l = iv(0.62, 0.86, Curve::EaseIn), h = iv(0.62, 0.72), a = iv(0.62, 0.95);
    const double i = iv(0.90, 1.00), o = iv(1.50, 1.62), g = iv(0.90, 1.50, Curve::EaseInOut), f = iv(1.55, 1.72);
    QVariantMap frame;
    frame.insert(QStringLiteral("hintOpacity"), 1 - h);
    putRise(frame, QStringLiteral("address"), a, 8);
    // A fade-in times the inverse of a fade-out: 0 until 0.90, full from 1.00 to 1.50, gone at
    // 1.62.
    frame.insert(QStringLiteral("spinnerOpacity"), i * (1 - o));
    frame.insert(QStringLiteral("spinnerAngle"), std::fmod(s * 360.0 / 0.7, 360.0));
    frame.insert(QStringLiteral("lineFraction"), g);
    frame.insert(QStringLiteral("lineOpacity"), 1 - f);
    frame.insert(QStringLiteral("chipOpacity"), (1 - l) * e);
    frame.insert(QStringLiteral("chipY"), (1 - e) * 10 - 34 * l);
    // The sine is 0 at both ends of the press, so the chip dips to 0.88 halfway and recovers;
    // leaving then takes it to 0.9.
    frame.insert(QStringLiteral("chipScale"), (1 - 0.12 * std::sin(kPi * p)) * (1 - 0.1 * l));
    frame.insert(QStringLiteral("rippleScale"), 0.4 + 1.8 * r);
    frame.insert(QStringLiteral("rippleOpacity"), (1 - r) * 0.6);
    putPop(frame, QStringLiteral("card"), iv(1.50, 2.00, Curve::Linear));
    putPop(frame, QStringLiteral("done"), iv(2.20, 2.60, Curve::Linear));
    return frame;
}

QVariantMap searchScene(double t)
{
    const double total = kSearchSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    const double s = t * total;
    QVariantMap frame;
    frame.insert(QStringLiteral("typed"), iv(0.20, 1.10, Curve::Linear));
    // The caret: half a second on, half off, on at 0.
    frame.insert(QStringLiteral("caret"), static_cast<int>(std::floor(s * 2 + kEpsilon)) % 2 == 0);
    QVariantList chips;
    for (int chip = 0; chip < 4; ++chip)
        chips.append(iv(1.15 + 0.2 * chip, 1.40 + 0.2 * chip));
    frame.insert(QStringLiteral("chipsOn"), chips);
    putRise(frame, QStringLiteral("first"), iv(1.70, 2.15), 12);
    putRise(frame, QStringLiteral("second"), iv(1.90, 2.35), 12);
    // One value drives both parts: the add button loses the opacity that the added mark gains,
    // from 3.20, just before the press ends.
    const double swap = iv(3.20, 3.45);
    frame.insert(QStringLiteral("addScale"), 1 - 0.12 * std::sin(kPi * iv(3.00, 3.22, Curve::Linear)));
    frame.insert(QStringLiteral("addOpacity"), 1 - swap);
    putPop(frame, QStringLiteral("added"), swap);
    return frame;
}

QVariantMap customSourceScene(double t)
{
    const double total = kCustomSourceSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    const double s = t * total;
    const double b = iv(0.10, 0.50), c = iv(2.00, 2.35, Curve::EaseIn), p = iv(1.55, 1.85, Curve::Linear);
    const double g = iv(2.80, 3.80, Curve::EaseOut);
    QVariantMap frame;
    frame.insert(QStringLiteral("formOpacity"), (1 - c) * b);
    frame.insert(QStringLiteral("formY"), (1 - b) * 10 - 8 * c);
    frame.insert(QStringLiteral("formScale"), 1 - 0.08 * c);
    frame.insert(QStringLiteral("typed"), iv(0.50, 1.30, Curve::Linear));
    frame.insert(QStringLiteral("caret"), static_cast<int>(std::floor(s * 2 + kEpsilon)) % 2 == 0);
    frame.insert(QStringLiteral("saveScale"), 1 - 0.12 * std::sin(kPi * p));
    putPop(frame, QStringLiteral("newChip"), iv(2.35, 2.80, Curve::Linear));
    // Exactly 0 and exactly 1 are no glow: the ring shows only while it is growing.
    const bool glowing = g > 0 && g < 1;
    frame.insert(QStringLiteral("glowing"), glowing);
    frame.insert(QStringLiteral("glowSpread"), glowing ? 8 * g : 0.0);
    frame.insert(QStringLiteral("glowOpacity"), glowing ? 0.45 * (1 - g) : 0.0);
    putRise(frame, QStringLiteral("site"), iv(2.60, 3.05), 12);
    putPop(frame, QStringLiteral("addPill"), iv(3.20, 3.60, Curve::Linear));
    return frame;
}

QVariantMap importScene(double t, double width)
{
    const double total = kImportSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    // Centres five tiles set 62 apart: four steps of 62 plus a tile's 54 make 302.
    const double x0 = (width - 302) / 2;
    const double z = iv(0.50, 0.80), zo = iv(2.90, 3.20), m = iv(1.00, 1.30), u = iv(1.10, 1.45);
    const double q = iv(1.45, 2.00, Curve::EaseInCubic), v = iv(1.85, 2.00);
    QVariantMap frame;
    QVariantList tiles;
    for (int i = 0; i < 5; ++i) {
        const double e = iv(0.05 + 0.1 * i, 0.40 + 0.1 * i);
        const double k = i == 0 ? 1 - v : 1 - 0.75 * m;
        double x = x0 + 62 * i, y = 18 + (1 - e) * 10, scale = 1;
        if (i == 0) {
            // First a lift of 6 with 8% growth (u), then from 1.45 a fall of 130 while shrinking
            // by half (q). The lift is not undone, so the tile ends at y 142 and scale 0.54.
            y += 130 * q - 6 * u;
            // Brings the tile's middle, 27 from its left edge, to the middle of the width: for
            // width 362, x0 is 30 and x ends at 154, which is 181 − 27.
            x += (width / 2 - (x0 + 27)) * q;
            scale = (1 + 0.08 * u) * (1 - 0.5 * q);
        }
        tiles.append(QVariantMap{{QStringLiteral("x"), x},
                                 {QStringLiteral("y"), y},
                                 {QStringLiteral("opacity"), unit(e * k)},
                                 {QStringLiteral("scale"), scale}});
    }
    frame.insert(QStringLiteral("tiles"), tiles);
    frame.insert(QStringLiteral("zoneX"), width / 2 - 64);
    frame.insert(QStringLiteral("zoneOpacity"), z * (1 - zo));
    frame.insert(QStringLiteral("captionOpacity"), iv(1.80, 2.00) * (1 - iv(2.90, 3.10)));
    frame.insert(QStringLiteral("progress"), iv(1.85, 2.85, Curve::EaseInOut));
    putPop(frame, QStringLiteral("cover"), iv(2.95, 3.45, Curve::Linear));
    putRise(frame, QStringLiteral("done"), iv(3.40, 3.80));
    return frame;
}

QVariantMap offlineScene(double t)
{
    const double total = kOfflineSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    QVariantMap frame;
    putRise(frame, QStringLiteral("card"), iv(0.05, 0.45));
    frame.insert(QStringLiteral("progress"), iv(0.25, 1.65, Curve::EaseInOut));
    putPop(frame, QStringLiteral("saved"), iv(1.65, 1.90));
    putPop(frame, QStringLiteral("toggle"), iv(2.00, 2.40, Curve::Linear));
    putRise(frame, QStringLiteral("page"), iv(2.50, 3.00), 14);
    return frame;
}

int spokenWord(double seconds)
{
    if (seconds < 0.6 - kEpsilon)
        return -1;
    // Words start at 0.6 and last 0.3 each: second 2.1 gives 1.5 / 0.3 = 5. The epsilon keeps such
    // a boundary from falling back to word 4.
    const int word = static_cast<int>(std::floor((seconds - 0.6) / 0.3 + kEpsilon));
    // Word 10 ends at 3.9; from then on, as before 0.6, the result is −1 for no word.
    return word <= 10 ? word : -1;
}

QString listenParagraphMarkup(int spoken, const QString &accentRgb)
{
    static const QString sentence =
        QStringLiteral("The wind blew hard and joggled the water of the ocean, sending ripples across its surface.");
    static const QString rest = QStringLiteral(" Then the wind pushed the edges of the ripples until they became waves.");
    // accentRgb goes straight into rgba(), so it has to be three colour parts with commas between
    // them, such as "200,80,40".
    const QString band = QStringLiteral("background-color:rgba(%1,0.18)").arg(accentRgb);
    const QString marked = QStringLiteral("background-color:rgba(%1,0.9);color:#1A1714").arg(accentRgb);
    const QStringList words = sentence.split(QLatin1Char(' '));
    QString out;
    for (int j = 0; j < words.size(); ++j) {
        const QString word = words[j].toHtmlEscaped();
        // The band covers words 0 to 10, up to "ocean,", and this limit must agree with the one in
        // spokenWord. A spoken of −1 equals no index, so no word is marked.
        if (j <= 10)
            out += QStringLiteral("<span style=\"%1\">%2</span>").arg(j == spoken ? marked : band, word);
        else
            out += word;
        // Spaces inside the band are coloured too, which leaves no gaps; the one after word 10
        // stays plain.
        if (j + 1 < words.size())
            out += j <= 9 ? QStringLiteral("<span style=\"%1\"> </span>").arg(band) : QStringLiteral(" ");
    }
    return out + rest.toHtmlEscaped();
}

QVariantMap listenScene(double t)
{
    const double total = kListenSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    const double s = t * total;
    QVariantMap frame;
    putRise(frame, QStringLiteral("page"), iv(0.05, 0.45));
    putRise(frame, QStringLiteral("bar"), iv(0.30, 0.70));
    frame.insert(QStringLiteral("spoken"), spokenWord(s));
    QVariantList bars;
    // Heights stay between 6 + 16 × 0.3 = 10.8 and 22. Neighbours are 0.37 of a cycle apart, and
    // the pattern repeats every 1 / 1.6 = 0.625 seconds.
    for (int i = 0; i < 18; ++i)
        bars.append(6 + 16 * (0.3 + 0.7 * std::abs(std::sin(kPi * (0.37 * i + 1.6 * s)))));
    frame.insert(QStringLiteral("bars"), bars);
    return frame;
}

double revealLineX(double contentWidth, double reveal)
{
    return contentWidth * reveal - 1;
}

QVariantMap translateScene(double t, double contentWidth)
{
    const double total = kTranslateSeconds;
    const auto iv = [&](double a, double b, Curve c = Curve::EaseOutCubic) { return stageIv(t, total, a, b, c); };
    const double v = iv(1.10, 2.00, Curve::EaseInOutCubic);
    QVariantMap frame;
    putRise(frame, QStringLiteral("row"), iv(0.00, 0.30));
    putPop(frame, QStringLiteral("english"), iv(0.50, 0.85, Curve::Linear));
    putRise(frame, QStringLiteral("page"), iv(0.10, 0.50));
    frame.insert(QStringLiteral("sourceOpacity"), 1 - 0.65 * iv(1.00, 1.40));
    frame.insert(QStringLiteral("reveal"), v);
    frame.insert(QStringLiteral("revealWidth"), contentWidth * v);
    // stageIv gives exactly 0 and 1 outside the step, so the line does not rest at either edge.
    frame.insert(QStringLiteral("lineShown"), v > 0 && v < 1);
    frame.insert(QStringLiteral("lineX"), revealLineX(contentWidth, v));
    return frame;
}

QVariantMap primingScene(double t)
{
    static constexpr std::array<std::pair<double, double>, 3> windows{{{0.25, 0.8}, {1.05, 1.6}, {1.85, 2.4}}};
    QVariantList drops;
    for (const auto &[from, to] : windows) {
        const double p = stageIv(t, kPrimingSeconds, from, to);
        // p is already eased and is eased again with overshoot, so a drop passes its place before
        // settling: an e of 1.1 would give y 2.6 and scale 1.004.
        const double e = ease(Curve::EaseOutBack, p);
        drops.append(QVariantMap{{QStringLiteral("opacity"), unit(p)},
                                 {QStringLiteral("scale"), 0.96 + 0.04 * e},
                                 {QStringLiteral("y"), -26 * (1 - e)}});
    }
    return QVariantMap{{QStringLiteral("drops"), drops}};
}

TourLayout tourLayout(double width, double height)
{
    TourLayout layout;
    layout.wide = OnboardingLayout::isWide(width, height);
    // Follows the height only between about 508 and 778: 600 gives 222, but 500 gives 185, raised
    // to 188.
    layout.stageHeight = std::clamp(0.37 * height, 188.0, 288.0);
    layout.topGap = 0.015 * height;
    layout.gapAfterStage = height < 600 ? 14 : 20;
    layout.headingSize = !layout.wide && height < 600 ? 28 : 31;
    return layout;
}

double wideStageHeight(double height, double paneWidth)
{
    // The floor of 188 is applied last and wins over the fit: height 700 with pane 520 gives 400,
    // height 200 gives 188 rather than 168.
    return std::max(188.0, std::min(height - 32, paneWidth / 1.3));
}

namespace {
// The counterpart of stageIv for a progress from 0 to 1, with no length and no epsilon; a window
// must end at 1 or earlier to be complete at enter 1.
double entrance(double enter, double from, double to, Curve curve = Curve::EaseOutCubic)
{
    if (enter <= from)
        return 0;
    if (enter >= to)
        return 1;
    return ease(curve, (enter - from) / (to - from));
}
} // namespace

double tourStageIn(double enter)
{
    return entrance(enter, 0, 0.55);
}

QVariantMap welcomeEntrance(double enter)
{
    const auto part = [enter](double from, double to, Curve curve = Curve::EaseOutCubic) {
        return entrance(enter, from, to, curve);
    };
    return {{QStringLiteral("library"), part(0, 0.45, Curve::EaseOut)},
            {QStringLiteral("ring"), part(0, 0.60, Curve::Settle)},
            {QStringLiteral("disc"), part(0.07, 0.67, Curve::Settle)},
            {QStringLiteral("mark"), part(0.16, 0.70, Curve::Settle)},
            {QStringLiteral("swash"), part(0.42, 0.88, Curve::EaseOut)},
            {QStringLiteral("eyebrow"), part(0.50, 0.78)},
            {QStringLiteral("title"), part(0.56, 0.86)},
            {QStringLiteral("subtitle"), part(0.64, 0.92)},
            {QStringLiteral("proof"), part(0.74, 1.00)},
            {QStringLiteral("language"), part(0.80, 1.00)}};
}

QVariantMap themeEntrance(double enter)
{
    const auto part = [enter](double from, double to) {
        // The card windows are computed, and rounding could push an end just past 1. Clamped, the
        // last reader card (0.86 to 1.00) is fully in at enter 1.
        return entrance(enter, std::clamp(from, 0.0, 1.0), std::clamp(to, 0.0, 1.0));
    };
    QVariantList appCards, readerCards;
    for (int i = 0; i < 3; ++i)
        appCards.append(part(0.24 + 0.07 * i, 0.48 + 0.05 * i));
    for (int i = 0; i < 5; ++i)
        readerCards.append(part(0.66 + 0.05 * i, 0.86 + 0.035 * i));
    return {{QStringLiteral("title"), part(0, 0.32)},
            {QStringLiteral("subtitle"), part(0.12, 0.42)},
            {QStringLiteral("appCards"), appCards},
            {QStringLiteral("accentHeader"), part(0.42, 0.64)},
            {QStringLiteral("accentRow"), part(0.48, 0.72)},
            {QStringLiteral("readerHeader"), part(0.58, 0.78)},
            {QStringLiteral("readerCards"), readerCards}};
}

double tourTitleIn(double enter)
{
    return entrance(enter, 0.2, 0.7);
}

double tourRowIn(double enter, int row)
{
    // Row 0 runs from 0.35 to 0.75 and row 4 from 0.75 to 0.99, so rows 0 to 4 are complete by
    // enter 1.
    return entrance(enter, 0.35 + 0.1 * row, 0.75 + 0.06 * row);
}

PrimingLayout primingLayout(double width, double height)
{
    PrimingLayout layout;
    layout.wide = OnboardingLayout::isWide(width, height);
    layout.lockHeight = layout.wide ? std::clamp(height - 32, 268.0, 340.0) : std::clamp(0.56 * height, 268.0, 372.0);
    const bool low = !layout.wide && height < 600;
    layout.gapAfterLock = low ? 16 : 22;
    layout.titleSize = low ? 28 : 31;
    return layout;
}

SealGeometry sealGeometry(double size)
{
    // The measures are set for a size of 250 and scale with b: 250 gives 134, 218, 330 and 108,
    // and 125 gives half of each.
    const double b = size / 250;
    return {size - 2 * 58 * b, size - 2 * 16 * b, size + 2 * 40 * b, 108 * b};
}

double emblemSize(double windowHeight)
{
    return std::min(0.27 * windowHeight, 230.0);
}

// Returns the first part of a quadratic curve as x and y of its start, control and end. With w and
// h 100, progress 0.5 gives (3, 17), (26.5, 75) and (50, 75).
QVariantList swashPiece(double w, double h, double progress)
{
    const QPointF p0(0.03 * w, 0.17 * h), c(0.5 * w, 1.33 * h), p1(0.97 * w, 0.17 * h);
    const auto point = [&](double u) { return (1 - u) * (1 - u) * p0 + 2 * (1 - u) * u * c + u * u * p1; };
    const double p = unit(progress);
    // The parameter at that share of the curve's length, by a fine polyline.
    constexpr int kSteps = 256;
    // lengths[i] is the distance along the curve up to step i. Equal steps of u cover unequal
    // distances, so going by length makes the stroke grow evenly.
    std::array<double, kSteps + 1> lengths{};
    for (int i = 1; i <= kSteps; ++i) {
        const QPointF d = point(double(i) / kSteps) - point(double(i - 1) / kSteps);
        lengths[i] = lengths[i - 1] + std::hypot(d.x(), d.y());
    }
    const double target = p * lengths[kSteps];
    double u = 1;
    for (int i = 1; i <= kSteps; ++i) {
        if (lengths[i] >= target) {
            // The target lies between two samples, so u is interpolated. Progress 0 gives u = 0, a
            // piece shrunk to its start; a curve of no size has span 0 and skips the division.
            const double span = lengths[i] - lengths[i - 1];
            u = (i - 1 + (span > 0 ? (target - lengths[i - 1]) / span : 0)) / kSteps;
            break;
        }
    }
    // De Casteljau: the first piece of a quadratic split at u.
    const QPointF control = (1 - u) * p0 + u * c;
    const QPointF end = point(u);
    return {p0.x(), p0.y(), control.x(), control.y(), end.x(), end.y()};
}

QVariantMap sealFrame(double size, double ring, double disc, double mark, double swash, double sweep, double orbit,
                      double breathe)
{
    const double b = size / 250;
    const double m = unit(mark);
    // The band's progress, with the ends of the crossing snapped so that 0.85 itself shows nothing.
    double across = unit((sweep - 0.55) / 0.3);
    if (across < kEpsilon || across > 1 - kEpsilon)
        across = across < 0.5 ? 0 : 1;
    const double glint = ease(Curve::EaseInOut, across);
    const double sigma = 6 * (1 - m);
    QVariantMap frame;
    frame.insert(QStringLiteral("glowOpacity"), unit(ring) * (0.8 + 0.2 * ease(Curve::EaseInOut, unit(breathe))));
    frame.insert(QStringLiteral("outerOpacity"), unit(ring));
    frame.insert(QStringLiteral("outerScale"), 0.82 + 0.18 * ring);
    frame.insert(QStringLiteral("discOpacity"), unit(disc));
    frame.insert(QStringLiteral("discScale"), 0.82 + 0.18 * disc);
    frame.insert(QStringLiteral("dotOpacity"), unit(ring));
    frame.insert(QStringLiteral("dotAngle"), orbit * 360);
    frame.insert(QStringLiteral("glintShown"), glint > 0 && glint < 1);
    frame.insert(QStringLiteral("glintX"), 2 * glint - 1);
    frame.insert(QStringLiteral("markOpacity"), m);
    // The resting offset scales with size but the rise of 10 does not: at size 500 the mark goes
    // from 30 to 20.
    frame.insert(QStringLiteral("markY"), 10 * b + 10 * (1 - m));
    frame.insert(QStringLiteral("blur"), sigma >= 0.05 ? sigma : 0.0);
    frame.insert(QStringLiteral("swash"), unit(swash));
    return frame;
}

} // namespace StageScenes
