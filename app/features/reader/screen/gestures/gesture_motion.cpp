/*
 * Turns a loop time t into one painted frame of a gesture demonstration, and answers lookups for
 * the guide's tap zones and two-finger action labels. The curves in GestureMotion hold no state,
 * so a frame depends on t, the kind, the item's size and its colours alone. A change of kind, t or
 * colour on GestureDemoItem schedules a repaint; paint then fills and clips the page, lets a Scene
 * draw text lines, highlights and finger marks from the curves, and strokes the outline last.
 * GestureMotionQml hands tracks and zones to QML in variant form.
 */
#include "features/reader/screen/gestures/gesture_motion.h"

#include "l10n/gen/keys/reader.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace GestureMotion {

// Finds the first point at or after t and blends from the point before it, so the points must be
// in rising time order. With {0, 0}, {0.12, 0.95}, t = 0.06 lies halfway through the span and
// gives 0.475.
double track(const Track &points, double t)
{
    if (points.isEmpty())
        return 0;
    // Settling this case first lets the loop start at 1 and look back one point.
    if (t <= points.first().first)
        return points.first().second;
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (points[i].first >= t) {
            const double span = points[i].first - points[i - 1].first;
            if (span > 0)
                return points[i - 1].second + (points[i].second - points[i - 1].second) * (t - points[i - 1].first) / span;
            return points[i].second;
        }
    }
    // The last value holds to the end of the loop, so a mark whose track ends at 0 stays hidden
    // until t starts over.
    return points.last().second;
}

// A tap's finger mark shrinks to normal size while it fades in, is pressed down to 0.72 by 0.22,
// and has gone by 0.34.
double tapOpacity(double t) { return track({{0, 0}, {0.12, 0.95}, {0.22, 0.95}, {0.34, 0}}, t); }
double tapScale(double t) { return track({{0, 1.8}, {0.12, 1}, {0.22, 0.72}, {1, 0.72}}, t); }
// The ripple starts at 0.2, just before the press is deepest, and fades out as it widens.
double rippleOpacity(double t) { return track({{0, 0}, {0.2, 0}, {0.23, 0.85}, {0.46, 0}}, t); }
double rippleScale(double t) { return track({{0, 1}, {0.2, 1}, {0.46, 3.2}, {1, 3.2}}, t); }
// The finger is at its full 0.95 for the whole of its travel, 0.1 to 0.4, and fades only once it
// has stopped.
double swipeOpacity(double t) { return track({{0, 0}, {0.1, 0.95}, {0.4, 0.95}, {0.48, 0}}, t); }
double swipeX(double t) { return track({{0, 0.8}, {0.1, 0.8}, {0.4, 0.22}, {1, 0.22}}, t); }
double holdOpacity(double t) { return track({{0, 0}, {0.1, 0.95}, {0.7, 0.95}, {0.8, 0}}, t); }
double holdRingScale(double t) { return track({{0, 1}, {0.1, 1}, {0.4, 2.3}, {1, 2.3}}, t); }
double holdRingOpacity(double t) { return track({{0, 0}, {0.1, 0}, {0.4, 0.9}, {0.7, 0.9}, {0.8, 0}}, t); }
double selectOpacity(double t) { return track({{0, 1}, {0.82, 1}, {0.94, 0}}, t); }
// The reveal never goes back to 0; the selection leaves by fading through selectOpacity, not by
// shrinking.
double selectReveal(double t) { return track({{0, 0}, {0.32, 0}, {0.52, 1}, {1, 1}}, t); }
double wordOpacity(double t) { return track({{0, 0}, {0.29, 0}, {0.35, 1}, {0.82, 1}, {0.94, 0}}, t); }
double doubleTapOpacity(double t)
{
    // The dip to 0.35 at 0.19 separates the two presses; the mark is dimmed there, not hidden.
    return track({{0, 0}, {0.08, 0.95}, {0.13, 0.95}, {0.19, 0.35}, {0.25, 0.95}, {0.3, 0.95}, {0.4, 0}}, t);
}
double pinchOpacity(double t) { return track({{0, 0}, {0.1, 0.95}, {0.5, 0.95}, {0.62, 0}}, t); }
double pinchSpread(double t) { return track({{0, 0}, {0.1, 0}, {0.5, 1}, {1, 1}}, t); }
// The text returns to normal size between 0.8 and 0.96, after the fingers have gone at 0.62, so
// the loop restarts without a jump.
double pinchGrowth(double t) { return track({{0, 0}, {0.1, 0}, {0.5, 1}, {0.8, 1}, {0.96, 0}}, t); }
double dimOpacity(double t) { return track({{0, 0.5}, {0.1, 0.5}, {0.5, 0}, {0.8, 0}, {0.96, 0.5}}, t); }
double twoUpOpacity(double t) { return track({{0, 0}, {0.1, 0.95}, {0.5, 0.95}, {0.6, 0}}, t); }
double twoUpY(double t) { return track({{0, 0.8}, {0.1, 0.8}, {0.5, 0.26}, {1, 0.26}}, t); }

// Fades the old page out over 0.28 to 0.44 and the new one in over 0.45 to 0.64, in step with
// pageSlide. At t = 0.36 the opacity is 0.5.
double turnOpacity(double t)
{
    if (t < 0.28 || t >= 0.64)
        return 1;
    if (t < 0.44)
        return 1 - (t - 0.28) / 0.16;
    // The clamp gives 0 between 0.44 and 0.45, which hides the jump pageSlide makes from the left
    // side to the right.
    return std::clamp(t - 0.45, 0.0, 0.19) / 0.19;
}

// The old page leaves to the left and the new one enters from the right: -0.4 at t = 0.36, 0.8 at
// 0.44, 0.4 at 0.545, then 0 at rest.
double pageSlide(double t)
{
    if (t < 0.28)
        return 0;
    if (t < 0.44)
        return -0.8 * (t - 0.28) / 0.16;
    if (t < 0.45)
        return 0.8;
    if (t < 0.64)
        return 0.8 * (1 - (t - 0.45) / 0.19);
    return 0;
}

// Each time is picked from the kind's own tracks so that the still shows the gesture's effect or
// its finger: at 0.5 the pinch is fully spread and the toolbars are fully in. Retiming a track
// means checking its still here.
double stillFrame(GestureDemoKind kind)
{
    switch (kind) {
    case GestureDemoKind::swipe:
    case GestureDemoKind::swipeSideways: return 0.3;
    case GestureDemoKind::pinch:
    case GestureDemoKind::doubleTap:
    case GestureDemoKind::tapMiddle: return 0.5;
    case GestureDemoKind::longPress:
    case GestureDemoKind::image: return 0.6;
    case GestureDemoKind::twoFingerSwipe: return 0.4;
    case GestureDemoKind::pullPastEnd: return 0.45;
    // For the plain taps, 0.12 is when the finger mark first reaches full opacity and normal size.
    default: return 0.12;
    }
}

} // namespace GestureMotion

std::optional<GestureDemoKind> gestureDemoKindFromName(const QString &name)
{
    // The index in this list is cast straight to the enum, so the names must keep the order of
    // GestureDemoKind.
    static const QStringList names{"tapEdge", "swipe", "tapBottom", "swipeSideways", "pullPastEnd", "tapMiddle",
                                   "longPress", "doubleTap", "image", "pinch", "twoFingerTap", "twoFingerSwipe", "ttsTap"};
    const qsizetype i = names.indexOf(name);
    return i < 0 ? std::nullopt : std::optional<GestureDemoKind>(GestureDemoKind(i));
}

// Mode "off" wins over pages, and pages wins over "topBottom", so a paginated reader gets its
// three columns for any other mode. The labels are catalogue keys, not text.
QList<GestureZone> gestureZones(const QString &tapZoneMode, bool pages, int toolbarTapCount)
{
    const QString menu = toolbarTapCount == 2 ? QStringLiteral("readerGesturesZoneMenuDouble")
                                              : QStringLiteral("readerGesturesZoneMenu");
    const QString menuIcon = QStringLiteral("menu");
    if (tapZoneMode == QLatin1String("off"))
        return {{0, 0, 1, 1, menu, menuIcon}};
    if (pages)
        return {{0, 0, 0.3, 1, QStringLiteral("readerGesturesZoneBack"), QStringLiteral("chevron_left")},
                {0.3, 0, 0.7, 1, menu, menuIcon},
                {0.7, 0, 1, 1, QStringLiteral("readerGesturesZoneNext"), QStringLiteral("chevron_right")}};
    // The strips beside the menu zone, left of 0.25 and right of 0.75 between the two bands,
    // belong to no zone.
    if (tapZoneMode == QLatin1String("topBottom"))
        return {{0, 0, 1, 0.2, QStringLiteral("readerGesturesZoneBackScreen"), {}},
                {0.25, 0.2, 0.75, 0.72, menu, menuIcon},
                {0, 0.72, 1, 1, QStringLiteral("readerGesturesZoneNextScreen"), {}}};
    return {{0.25, 0, 0.75, 0.72, menu, menuIcon}, {0, 0.72, 1, 1, QStringLiteral("readerGesturesZoneNextScreen"), {}}};
}

namespace {

// Ties a stored setting value to one label in two forms: the key's name for QML and the callable
// key for C++. Both must refer to the same catalogue entry.
struct ActionLabel {
    const char *value;
    const char *keyName;
    L10nKey<> key;
};
const ActionLabel kOff{"off", "readerTwoFingerOff", L10n::readerTwoFingerOff};
const ActionLabel kTapLabels[]{{"tts", "readerActionListen", L10n::readerActionListen},
                               {"toolbar", "readerTwoFingerToolbar", L10n::readerTwoFingerToolbar},
                               {"bookmark", "readerActionBookmark", L10n::readerActionBookmark},
                               {"nightDay", "readerTwoFingerNightDay", L10n::readerTwoFingerNightDay},
                               {"rsvp", "readerActionSpeedRead", L10n::readerActionSpeedRead}};
const ActionLabel kSwipeLabels[]{{"brightness", "readerTwoFingerBrightness", L10n::readerTwoFingerBrightness},
                                 {"chapter", "readerTwoFingerChapter", L10n::readerTwoFingerChapter}};

// Takes the table by reference so that its length is deduced. An action the table lacks, such as
// "chapter" among the tap labels, falls back to kOff; the result refers to file-level data and
// stays valid.
template <std::size_t N>
const ActionLabel &labelOf(const ActionLabel (&table)[N], const QString &action)
{
    for (const ActionLabel &l : table)
        if (action == QLatin1String(l.value))
            return l;
    return kOff;
}

} // namespace

QString twoFingerTapActionLabel(const QString &action)
{
    return labelOf(kTapLabels, action).key();
}

QString twoFingerSwipeActionLabel(const QString &action)
{
    return labelOf(kSwipeLabels, action).key();
}

QString twoFingerTapActionLabelKey(const QString &action)
{
    return QString::fromLatin1(labelOf(kTapLabels, action).keyName);
}

QString twoFingerSwipeActionLabelKey(const QString &action)
{
    return QString::fromLatin1(labelOf(kSwipeLabels, action).keyName);
}

// The colours are MEMBER properties with no setter of their own, so their shared change signal is
// what brings about the repaint.
GestureDemoItem::GestureDemoItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(52, 64);
    setAntialiasing(true);
    connect(this, &GestureDemoItem::kindChanged, this, [this] { update(); });
    connect(this, &GestureDemoItem::tChanged, this, [this] { update(); });
    connect(this, &GestureDemoItem::colorsChanged, this, [this] { update(); });
}

// An unknown name leaves the current kind in place, which keeps the name and the enum value in
// step.
void GestureDemoItem::setKind(const QString &kind)
{
    const std::optional<GestureDemoKind> k = gestureDemoKindFromName(kind);
    if (!k || kind == m_kindName)
        return;
    m_kindName = kind;
    m_kind = *k;
    emit kindChanged();
}

// Values outside 0 to 1 are accepted, as the curves hold their end values there.
void GestureDemoItem::setT(double t)
{
    if (t == m_t)
        return;
    m_t = t;
    emit tChanged();
}

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(std::clamp(c.alphaF() * alpha, 0.0, 1.0));
    return c;
}

// Drawing helpers for one frame. Positions are shares of the width and height, and the sizes below
// scale with the item: at 52 × 64 the finger mark is 13 wide and the lines are 7.04 apart.
struct Scene {
    QPainter &p;
    double w, h, t;
    QColor lines, accent, blocks;
    double m() const { return 0.17 * w; }
    double lt() const { return 0.03 * h; }
    double lp() const { return 0.11 * h; }
    double f() const { return 0.25 * w; }

    struct Lines {
        double dx = 0, dy = 0, opacity = 1, scale = 1, top = 0.16, bottom = 0.84;
    };
    // Draws the page's text as rounded bars; the defaults give seven, from 0.16 to 0.82 of the
    // height.
    void textLines(Lines o) const
    {
        if (o.opacity <= 0)
            return;
        p.save();
        // Moving to the centre, scaling and moving back makes the text grow around the page's
        // middle; the offset is applied outside the scale.
        p.translate(w / 2 + o.dx * w, h / 2 + o.dy * h);
        p.scale(o.scale, o.scale);
        p.translate(-w / 2, -h / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(lines, o.opacity));
        // A vertical offset extends the lines by 0.6 of the height, so that scrolling does not run
        // out of text. Dividing the step by the scale keeps the spacing on screen constant while
        // the bars grow.
        for (double y = o.top * h; y <= o.bottom * h + 0.6 * h && (y <= o.bottom * h || o.dy != 0); y += lp() / o.scale)
            p.drawRoundedRect(QRectF(m(), y, w - 2 * m(), lt()), lt(), lt());
        p.restore();
    }
    // Leaves its pen and brush set on the painter, as dot and ring do, so whatever is drawn next
    // must set its own.
    void highlight(double x, double y, double width, double opacity) const
    {
        if (opacity <= 0 || width <= 0)
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.5 * opacity));
        p.drawRoundedRect(QRectF(x * w, y * h, width * w, 0.11 * h), 0.04 * w, 0.04 * w);
    }
    void dot(double x, double y, double opacity, double scale = 1) const
    {
        if (opacity <= 0)
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, opacity));
        const double r = f() / 2 * scale;
        p.drawEllipse(QPointF(x * w, y * h), r, r);
    }
    void ring(double x, double y, double opacity, double scale) const
    {
        if (opacity <= 0)
            return;
        p.setPen(QPen(withAlpha(accent, opacity), 0.03 * w));
        p.setBrush(Qt::NoBrush);
        const double r = f() / 2 * scale;
        p.drawEllipse(QPointF(x * w, y * h), r, r);
    }
    // The mark and its ripple read the same t, so several taps in one scene stay in step.
    void tap(double x, double y) const
    {
        using namespace GestureMotion;
        dot(x, y, tapOpacity(t), tapScale(t));
        ring(x, y, rippleOpacity(t), rippleScale(t));
    }
};

} // namespace

void GestureDemoItem::paint(QPainter *painter)
{
    using namespace GestureMotion;
    const double w = width(), h = height(), t = m_t;
    if (w <= 0 || h <= 0)
        return;
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const double m = 0.17 * w;
    QPainterPath page;
    page.addRoundedRect(QRectF(0, 0, w, h), m, m);
    p.fillPath(page, m_page);
    p.save();
    // Sliding pages, bars and ripples may run past the edge; the clip cuts them to the rounded
    // page.
    p.setClipPath(page);
    const Scene s{p, w, h, t, m_lines, m_accent, m_blocks};
    switch (m_kind) {
    case GestureDemoKind::tapEdge:
        s.textLines({.dx = pageSlide(t), .opacity = turnOpacity(t)});
        s.tap(0.8, 0.5);
        break;
    case GestureDemoKind::swipe:
    case GestureDemoKind::swipeSideways:
        s.textLines({.dx = pageSlide(t), .opacity = turnOpacity(t)});
        s.dot(swipeX(t), m_kind == GestureDemoKind::swipe ? 0.5 : 0.46, swipeOpacity(t));
        break;
    case GestureDemoKind::tapBottom:
        // The scroll of -0.33 is exactly three line spacings. The text has faded out by 0.92 and
        // jumps back at 0.93 while still invisible.
        s.textLines({.dy = track({{0, 0}, {0.24, 0}, {0.44, -0.33}, {0.92, -0.33}, {0.93, 0}}, t),
                     .opacity = track({{0, 1}, {0.84, 1}, {0.92, 0}, {0.93, 0}, {1, 1}}, t),
                     .bottom = 1.4});
        s.tap(0.5, 0.84);
        break;
    case GestureDemoKind::pullPastEnd:
        s.textLines({.bottom = 1.0});
        s.dot(0.5, track({{0, 0.8}, {0.1, 0.8}, {0.46, 0.5}, {1, 0.5}}, t),
              track({{0, 0}, {0.1, 0.95}, {0.46, 0.95}, {0.56, 0}}, t));
        // The ring grows at the page's end as the finger pulls up, reaching 0.7 of the finger
        // mark's size at 0.46.
        s.ring(0.5, 0.9, track({{0, 0}, {0.1, 0}, {0.46, 1}, {0.72, 1}, {0.86, 0}}, t),
               0.7 * track({{0, 0}, {0.1, 0}, {0.46, 1}, {1, 1}}, t));
        break;
    case GestureDemoKind::tapMiddle: {
        s.textLines({});
        const double k = track({{0, 0}, {0.22, 0}, {0.32, 1}, {0.78, 1}, {0.9, 0}}, t);
        const double bar = 0.16 * h;
        p.setPen(Qt::NoPen);
        p.setBrush(m_blocks);
        // At k = 0 both bars lie just outside the page and at k = 1 fully inside; at height 64 and
        // k = 0.5 the top bar starts at -5.12 and the bottom one at 58.88.
        p.drawRect(QRectF(0, (k - 1) * bar, w, bar));
        p.drawRect(QRectF(0, h - k * bar, w, bar));
        s.tap(0.5, 0.5);
        break;
    }
    case GestureDemoKind::longPress:
        s.textLines({});
        s.highlight(0.19, 0.42, 0.54 * selectReveal(t), selectOpacity(t));
        s.ring(0.4, 0.47, holdRingOpacity(t), holdRingScale(t));
        s.dot(0.4, 0.47, holdOpacity(t));
        break;
    case GestureDemoKind::doubleTap:
        s.textLines({});
        s.highlight(0.38, 0.42, 0.27, wordOpacity(t));
        s.dot(0.52, 0.49, doubleTapOpacity(t));
        break;
    case GestureDemoKind::image: {
        s.textLines({.top = 0.58});
        const double k = track({{0, 0}, {0.26, 0}, {0.44, 1}, {0.8, 1}, {0.96, 0}}, t);
        const QRectF from(m, 0.19 * h, 0.42 * w, 0.25 * h);
        const QRectF to(0, 0, w, h);
        // Blends each edge and size from the thumbnail to the whole page. At k = 0.5 the left edge
        // is 0.085 of the width and the picture is 0.71 wide.
        const QRectF r(from.left() + (to.left() - from.left()) * k, from.top() + (to.top() - from.top()) * k,
                       from.width() + (to.width() - from.width()) * k, from.height() + (to.height() - from.height()) * k);
        p.setPen(Qt::NoPen);
        p.setBrush(m_blocks);
        const double radius = 0.04 * w * (1 - k);
        p.drawRoundedRect(r, radius, radius);
        s.tap(0.38, 0.3);
        break;
    }
    case GestureDemoKind::pinch: {
        s.textLines({.scale = 1 + 0.42 * pinchGrowth(t)});
        const double spread = pinchSpread(t);
        // The fingers move apart on opposite sides of the centre: at t = 0.3 the spread is 0.5 and
        // they sit at (0.325, 0.345) and (0.675, 0.655).
        const double ox = 0.06 + (0.29 - 0.06) * spread;
        const double oy = 0.05 + (0.26 - 0.05) * spread;
        s.dot(0.5 - ox, 0.5 - oy, pinchOpacity(t));
        s.dot(0.5 + ox, 0.5 + oy, pinchOpacity(t));
        break;
    }
    case GestureDemoKind::twoFingerTap:
        s.textLines({});
        s.tap(0.35, 0.5);
        s.tap(0.65, 0.5);
        break;
    case GestureDemoKind::twoFingerSwipe:
        s.textLines({});
        // Drawn after the text and before the fingers, so the page brightens as they rise while
        // the marks keep their colour.
        p.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(0, 0, 0, std::clamp(dimOpacity(t), 0.0, 1.0)));
        s.dot(0.38, twoUpY(t), twoUpOpacity(t));
        s.dot(0.62, twoUpY(t), twoUpOpacity(t));
        break;
    case GestureDemoKind::ttsTap: {
        s.textLines({});
        const double alpha = track({{0, 1}, {0.88, 1}, {0.98, 0}, {1, 1}}, t);
        // The reading bar moves from the upper lines to the tapped place between 0.26 and 0.36,
        // once the finger has begun to lift.
        const double y = track({{0, 0.19}, {0.26, 0.19}, {0.36, 0.62}, {1, 0.62}}, t);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_accent, alpha));
        p.drawRoundedRect(QRectF(m, y * h, w - 2 * m, 1.6 * s.lt()), s.lt(), s.lt());
        s.tap(0.46, 0.66);
        break;
    }
    }
    // Ends the clip before the outline is drawn, which would otherwise be cut along the page's
    // edge.
    p.restore();
    QPainterPath outline;
    // The half-pixel inset keeps the one-wide stroke inside the item.
    outline.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), m, m);
    p.setPen(QPen(m_border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// Entries that are not two-element lists are skipped, and an empty result gives 0 like any empty
// track.
double GestureMotionQml::track(const QVariantList &points, double t) const
{
    GestureMotion::Track tr;
    for (const QVariant &point : points) {
        const QVariantList pair = point.toList();
        if (pair.size() == 2)
            tr.append({pair[0].toDouble(), pair[1].toDouble()});
    }
    return GestureMotion::track(tr, t);
}

// The map keys are what QML reads, so renaming one here breaks the views that use it.
QVariantList GestureMotionQml::zones(const QString &tapZoneMode, bool pages, int toolbarTapCount) const
{
    QVariantList out;
    for (const GestureZone &z : gestureZones(tapZoneMode, pages, toolbarTapCount))
        out.append(QVariantMap{{QStringLiteral("left"), z.left}, {QStringLiteral("top"), z.top},
                               {QStringLiteral("right"), z.right}, {QStringLiteral("bottom"), z.bottom},
                               {QStringLiteral("labelKey"), z.labelKey}, {QStringLiteral("icon"), z.icon}});
    return out;
}
