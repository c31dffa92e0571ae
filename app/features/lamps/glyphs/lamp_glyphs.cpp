/*
 * Draws two oil lamp glyphs with QPainter and wraps each in a painted item for QML. Theme colours
 * and state flags are first resolved into a plain look value, and the paint functions draw from
 * that value and a size alone. In the items, a property change emits a signal that leads to a
 * refresh, which builds the new look and asks for a repaint when it differs from the one last
 * painted. Painting stores the look it used, so the next comparison is against what is on screen.
 * Size changes request a repaint directly, because size is not part of a look.
 */
#include "features/lamps/glyphs/lamp_glyphs.h"

#include "features/lamps/globe/globe_geo.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// A circle filled from `inner` at its centre to `outer` at its rim.
void softCircle(QPainter &painter, QPointF centre, double radius, const QColor &inner, const QColor &outer)
{
    // The gradient's radius equals the circle's, so `outer` is reached exactly at the rim; a fully
    // transparent `outer` therefore leaves no visible edge.
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

// The radial fill of a flame: centred at alignment (0, 0.6) of its box, the radius a share of the box's
// shorter side, the box's colours at the given stops.
QRadialGradient flameGradient(const QRectF &box, double radiusShare, std::initializer_list<std::pair<double, QRgb>> stops)
{
    // The alignment runs from -1 to 1 across the box, so 0.6 moves the centre down by 0.6 of half
    // the height. For the small flame's box, 8 by 13 from (30, 7), the centre is (34, 17.4), and a
    // share of 0.5 gives radius 4.
    const QPointF centre(box.center().x(), box.center().y() + 0.6 * box.height() / 2);
    QRadialGradient gradient(centre, radiusShare * std::min(box.width(), box.height()));
    for (const auto &[at, rgba] : stops)
        gradient.setColorAt(at, QColor::fromRgba(rgba));
    return gradient;
}

QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The ease-out cubic of the bloom (control points (0.33, 1) and (0.68, 1)).
double easeOutCubic(double t)
{
    // Built once on the first call and reused, since the curve never changes between frames.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.33, 1), QPointF(0.68, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(t);
}
} // namespace

MiniLampLook MiniLampLook::of(bool lit, bool ember, bool eink, const LampThemeColors &theme)
{
    MiniLampLook look;
    look.lit = lit;
    // A flame wins over an ember, so asking for both gives the same look as asking for lit alone.
    look.ember = ember && !lit;
    look.eink = eink;
    // The order is the priority: e-ink takes the solid text colour whatever the state, then lit,
    // then ember, then the faint unlit outline.
    if (eink)
        look.outlineColor = theme.text;
    else if (lit)
        look.outlineColor = withAlpha(theme.accent, 0.75);
    else if (look.ember)
        look.outlineColor = QColor::fromRgba(0xB3E39A52);
    else
        look.outlineColor = withAlpha(theme.text, 0.22);
    look.bodyColor = eink ? theme.background : theme.surface;
    look.inkColor = theme.text;
    return look;
}

bool MiniLampLook::differsFrom(const MiniLampLook &other) const
{
    // In e-ink the outline is the text colour itself, so comparing outlines also catches a change
    // of the ink that fills the flame there.
    return lit != other.lit || ember != other.ember || eink != other.eink || outlineColor != other.outlineColor
           || bodyColor != other.bodyColor;
}

void paintMiniLamp(QPainter &painter, const MiniLampLook &look, qreal size)
{
    // Besides having nothing to draw, a zero size would make the scale zero and the outline width
    // below a division by zero.
    if (size <= 0)
        return;
    const double s = size / 40.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(s, s);
    const QColor light = QColor::fromRgba(LampInkColors::light);
    if (look.lit && !look.eink)
        softCircle(painter, QPointF(33, 14), 14, withAlpha(light, 0.45), withAlpha(light, 0));
    if (look.ember && !look.eink)
        softCircle(painter, QPointF(33, 21), 6, QColor::fromRgba(0xE6E3823C), QColor::fromRgba(0x00E3823C));

    QPainterPath body(QPointF(4, 25));
    body.cubicTo(5, 33, 16, 36, 22, 33);
    body.cubicTo(27, 31, 31, 27, 34, 23);
    body.cubicTo(30, 21.5, 24, 21.5, 19, 21.5);
    body.cubicTo(11, 21.5, 5, 22.5, 4, 25);
    body.closeSubpath();
    painter.setBrush(look.bodyColor);
    // The painter is already scaled by s, so dividing by it keeps the line one logical pixel wide:
    // at size 20, s is 0.5 and the pen is 2 units, which scales back to 1.
    painter.setPen(QPen(look.outlineColor, 1.0 / s));
    painter.drawPath(body);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(QColor::fromRgba(LampInkColors::wick), 1.4));
    painter.drawLine(QPointF(32, 22.5), QPointF(34, 19));

    // Drawn after the wick so that the flame, which reaches down to y 19.5, covers the wick's tip
    // at y 19.
    if (look.lit) {
        QPainterPath flame(QPointF(34, 7));
        flame.cubicTo(37, 11, 38, 15, 34, 19.5);
        flame.cubicTo(30, 15, 31, 11, 34, 7);
        flame.closeSubpath();
        painter.setPen(Qt::NoPen);
        if (look.eink) {
            painter.setBrush(look.inkColor);
        } else {
            painter.setBrush(flameGradient(QRectF(QPointF(30, 7), QPointF(38, 20)), 0.5,
                                           {{0, 0xFFFFF6E6}, {0.5, 0xFFF6D29C}, {1, 0xFFE39A52}}));
            // Multiplies the opacity already set on the painter instead of replacing it, so a
            // translucent text colour dims the flame along with the rest; the final restore undoes
            // it.
            painter.setOpacity(painter.opacity() * look.inkColor.alphaF());
        }
        painter.drawPath(flame);
    }
    painter.restore();
}

VesselLook VesselLook::colouredFor(bool eink, bool lite, const LampThemeColors &theme)
{
    VesselLook look;
    look.eink = eink;
    // Only colours and the halo are settled here. Flame, flicker, hold and bloom keep their
    // defaults until the caller fills them in.
    look.halo = !eink && !lite;
    look.outlineColor = eink ? theme.text : withAlpha(theme.accent, 0.55);
    look.bodyColor = eink ? theme.background : theme.surface;
    look.trackColor = withAlpha(theme.text, 0.08);
    look.inkColor = theme.text;
    return look;
}

bool VesselLook::differsFrom(const VesselLook &other) const
{
    // The flicker is left out because its own signal already repaints. An empty hold and a hold of
    // 0 compare as different, so the ring's appearing is noticed before any progress.
    return flame != other.flame || hold != other.hold || bloom != other.bloom || eink != other.eink
           || halo != other.halo || outlineColor != other.outlineColor || bodyColor != other.bodyColor;
}

void paintLampVessel(QPainter &painter, const VesselLook &look, const QSizeF &size)
{
    constexpr double pi = std::numbers::pi;
    // Only the width is taken from the size, to centre the lamp; vertical positions and all
    // lengths are fixed units, so the vessel does not scale with its box.
    const double cx = size.width() / 2;
    const double f = std::clamp(look.flame, 0.0, 1.0);
    const QColor light = QColor::fromRgba(LampInkColors::light);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (look.halo && f > 0) {
        const double r = 70 * f + 30;
        softCircle(painter, QPointF(cx, 98), r, withAlpha(light, 0.3 * f + 0.1), withAlpha(light, 0));
    }
    // Both ends mean no bloom. In between, the radius grows from 24 to 114 while the strength
    // falls from 0.9 to 0, so it vanishes without a jump.
    if (look.halo && look.bloom > 0 && look.bloom < 1) {
        const double t = easeOutCubic(look.bloom);
        const double r = 90 * t + 24;
        softCircle(painter, QPointF(cx, 94), r, withAlpha(QColor::fromRgba(0xFFFFECCE), 0.9 * (1 - t)),
                   withAlpha(light, 0));
    }
    if (look.hold) {
        const QRectF ring(cx - 64, 90 - 64, 128, 128);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.trackColor, 1.2));
        painter.drawEllipse(ring);
        // Progress above 1 stops at a full circle, and 0 leaves just the faint track. A hold of
        // 0.25 spans -1440 sixteenths, ending at three o'clock.
        const double hold = std::min(*look.hold, 1.0);
        if (hold > 0) {
            painter.setPen(roundPen(look.eink ? look.inkColor : withAlpha(QColor::fromRgba(LampInkColors::hotCore), 0.95), 2.0));
            // Qt's arcs turn counter-clockwise from three o'clock in sixteenths of a degree: start at the top and
            // run clockwise.
            painter.drawArc(ring, 90 * 16, -qRound(hold * 360 * 16));
        }
    }
    if (f > 0.02) {
        // The sines complete one and two whole turns per loop, so the value 1 joins 0 seamlessly.
        // Flicker 0 is not the steady shape: s2 is then sin(1), about 0.84, which makes the flame
        // some 4% taller.
        const double s1 = look.flicker ? std::sin(2 * pi * *look.flicker) : 0;
        const double s2 = look.flicker ? std::sin(4 * pi * *look.flicker + 1) : 0;
        const double xt = cx + 1.6 * s1 * f;
        // Height and width move in opposite directions, so the flame narrows as it stretches. At
        // full flame they rest at 38 and 16; the base stays fixed at (cx, 104) and only the tip
        // sways.
        const double h = (30 * f + 8) * (1 + 0.05 * s2);
        const double w = (11 * f + 5) * (1 - 0.04 * s2);
        QPainterPath flame(QPointF(xt, 104 - h));
        flame.cubicTo(cx + 0.55 * w, 104 - 0.55 * h, cx + 0.62 * w, 104 - 0.1 * h, cx, 104);
        flame.cubicTo(cx - 0.62 * w, 104 - 0.1 * h, cx - 0.55 * w, 104 - 0.55 * h, xt, 104 - h);
        flame.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.save();
        if (look.eink) {
            painter.setBrush(look.inkColor);
        } else {
            painter.setBrush(flameGradient(QRectF(QPointF(cx - w, 104 - h), QPointF(cx + w, 104)), 0.9,
                                           {{0, 0xFFFFF6E6}, {0.35, 0xFFF6D29C}, {0.72, 0xFFE39A52}, {1, 0x00D6783C}}));
            // Half a flame is drawn at 0.7 opacity. The inner save and restore keep this from
            // fading the body and wick drawn afterwards.
            painter.setOpacity(painter.opacity() * std::clamp(0.6 * f + 0.4, 0.0, 1.0));
        }
        painter.drawPath(flame);
        painter.restore();
    }

    // The bowl is placed around c, 30 units left of the flame, while the spout's points use cx so
    // that it ends under the wick. In a box 180 wide, c is 60 and the body runs from x 20 to 93.
    const double c = cx - 30;
    QPainterPath body(QPointF(c - 40, 111));
    body.cubicTo(c - 39, 130, c - 12, 137, c + 10, 131);
    body.cubicTo(c + 20, 128, cx - 8, 118, cx + 3, 110);
    body.cubicTo(cx - 6, 106, c + 24, 103, c + 4, 103);
    body.cubicTo(c - 18, 103, c - 38, 105, c - 40, 111);
    body.closeSubpath();
    const QPen outline = roundPen(look.outlineColor, 1.0);
    painter.setBrush(look.bodyColor);
    painter.setPen(outline);
    painter.drawPath(body);

    QColor mouthLine = look.outlineColor;
    mouthLine.setAlphaF(mouthLine.alphaF() * 0.6);
    painter.setBrush(withAlpha(look.inkColor, look.eink ? 0 : 0.06));
    painter.setPen(QPen(mouthLine, 0.8));
    painter.drawEllipse(QRectF(QPointF(c - 33, 105), QPointF(c + 20, 113)));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(outline);
    painter.drawLine(QPointF(c - 14, 139), QPointF(c + 8, 139));

    // Drawn last, over the body and the flame, with its upper end exactly on the flame's base
    // point.
    painter.setPen(roundPen(QColor::fromRgba(LampInkColors::wick), 2.0));
    painter.drawLine(QPointF(cx - 5, 110), QPointF(cx, 104));
    painter.restore();
}

MiniLampPainter::MiniLampPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &MiniLampPainter::lookChanged, this, &MiniLampPainter::refresh);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

MiniLampLook MiniLampPainter::look() const
{
    return MiniLampLook::of(m_lit, m_ember, m_eink, {m_background, m_surface, m_text, m_accent});
}

void MiniLampPainter::refresh()
{
    const MiniLampLook next = look();
    // Until the first paint the stored look is only a default value, so it must not be compared.
    // Afterwards changes with no visible effect, such as setting the ember while lit, cost no
    // repaint.
    if (!m_hasPainted || next.differsFrom(m_painted))
        update();
}

void MiniLampPainter::paint(QPainter *painter)
{
    m_painted = look();
    m_hasPainted = true;
    paintMiniLamp(*painter, m_painted, std::min(width(), height()));
}

LampVesselPainter::LampVesselPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &LampVesselPainter::lookChanged, this, &LampVesselPainter::refresh);
    // The flicker repaints on every tick, without the comparison.
    connect(this, &LampVesselPainter::flickerChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

VesselLook LampVesselPainter::look() const
{
    VesselLook look = VesselLook::colouredFor(m_eink, m_lite, {m_background, m_surface, m_text, m_accent});
    look.flame = m_flame;
    // Negative numbers stand for "none" on the QML side and become empty optionals here. Zero is a
    // real value: a hold of 0 still shows the ring's track.
    if (m_flicker >= 0)
        look.flicker = m_flicker;
    if (m_hold >= 0)
        look.hold = m_hold;
    look.bloom = m_bloom;
    return look;
}

void LampVesselPainter::refresh()
{
    const VesselLook next = look();
    if (!m_hasPainted || next.differsFrom(m_painted))
        update();
}

void LampVesselPainter::paint(QPainter *painter)
{
    m_painted = look();
    m_hasPainted = true;
    // Shifts the lamp inward and takes the margin off both sides: an item of 220 by 200 with an
    // overflow of 20 leaves the 180 by 160 box. The full glow, radius 100 around x 90, needs such
    // room.
    painter->translate(m_overflow, m_overflow);
    paintLampVessel(*painter, m_painted, QSizeF(width() - 2 * m_overflow, height() - 2 * m_overflow));
}
