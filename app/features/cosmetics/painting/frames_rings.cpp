// The seven frames whose ornament is the ring itself.
#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/paint_support.h"
#include "shared/components/image_blur.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

using namespace paint_support;

// The order of the layers shapes the picture: the corona first, then the bright ring, then the
// black one. The black ring spans radii 42 to 45 and hides the inner part of the corona, so the
// light seems to come from behind. E-ink skips the corona.
void CosmeticFramePainter::_eclipse()
{
    if (!m_eInk) {
        // The corona: brightest on the ring, fading out towards radii 42 and 50.
        QRadialGradient g(QPointF(50, 50), 50);
        // Stops are fractions of the gradient radius 50, so 0.84, 0.92 and 1.0 stand for radii 42,
        // 46 and 50. If the radius changes, the stops must follow.
        g.setColorAt(0.84, argb(0x00FFE7B3));
        g.setColorAt(0.92, withAlpha(argb(0xFFFFE7B3), 0.35 + 0.45 * _pulse()));
        g.setColorAt(1.0, argb(0x00FFE7B3));
        _c->setPen(QPen(QBrush(g), 7));
        _c->setBrush(Qt::NoBrush);
        _c->drawEllipse(QPointF(50, 50), 46, 46);
    }
    _ring(argb(0xFFFFF3D6), 46, 0.8);
    _ring(argb(0xFF0A0A0C), 43.5, 3);
    // One value drives both the glow and its core, so they flare together. The point (82.5, 17.5)
    // is about 46 units from the centre and therefore sits on the bright ring.
    const double w = _twinkle(0);
    _glow(QPointF(82.5, 17.5), argb(0xFFFFFAF0), 6, w);
    disc(QPointF(82.5, 17.5), 1.4, withAlpha(Qt::white, w));
}

void CosmeticFramePainter::_frost()
{
    const QColor main = argb(m_dark ? 0xFFBFE3FF : 0xFF6FA8D6);
    const QColor accent = argb(m_dark ? 0xFFDFF1FF : 0xFF5B95C6);
    _ring(main, 46, 1.4);
    _ring(withAlpha(main, 0.5), 42.5, 0.5);
    // Steps of 60 degrees with 300 left out; the large snowflake at (82, 16) fills that gap.
    const double angles[] = {0, 60, 120, 180, 240};
    for (int i = 0; i < 5; ++i) {
        // A still frame, or one without a time, uses a fixed 0.7, and the test comes first so that
        // an unset _t is not read. Otherwise the opacity moves between 0.35 and 1, twice per unit
        // of time. The 0.17 per crystal sets each about a third of a cycle from the one before.
        const double o = (m_still || !_t) ? 0.7 : 0.35 + 0.65 * (0.5 + 0.5 * std::sin(4 * M_PI * (*_t + 0.17 * i)));
        _at(
            _polar(46, angles[i]),
            [&] {
                _c->setPen(_stroke(withAlpha(accent, o), 0.8));
                _c->drawLine(QPointF(0, 0), QPointF(0, -6));
                _c->drawLine(QPointF(0, -3), QPointF(-2, -5));
                _c->drawLine(QPointF(0, -3), QPointF(2, -5));
            },
            angles[i] + 90);
    }
    _at(
        QPointF(82, 16),
        [&] {
            _c->setPen(_stroke(m_dark ? argb(0xFFEAF6FF) : accent, 0.9));
            // Three bars through the centre make six arms. The save and restore around each bar
            // keep the rotations from adding up, which would put the third bar at 180 instead of
            // 120.
            for (double bar : {0.0, 60.0, 120.0}) {
                _c->save();
                _c->rotate(bar);
                _c->drawLine(QPointF(0, -6), QPointF(0, 6));
                for (double y : {-6.0, 6.0}) {
                    // The sign points the two ticks away from the centre at both ends of the bar:
                    // from y = 6 they run to 7.6, and from -6 to -7.6.
                    const double sign = y < 0 ? -1 : 1;
                    _c->drawLine(QPointF(0, y), QPointF(-1.4, y + 1.6 * sign));
                    _c->drawLine(QPointF(0, y), QPointF(1.4, y + 1.6 * sign));
                }
                _c->restore();
            }
        },
        _turn() * 0.5);
}

// Draws two tilted orbits that show only outside a central circle, which leaves the middle of the
// frame free. The outer ring is drawn before the clip is set, so the clip does not touch it.
void CosmeticFramePainter::_armillary()
{
    _ring(argb(0xFFD4A574), 46, 1.3);
    _c->save();
    QPainterPath clip;
    // With the odd-even rule the circle inside the rectangle counts twice and becomes a hole of
    // radius 33. The rectangle extends well past the frame so that it cuts nothing off outside.
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(QRectF(-20, -20, 140, 140));
    clip.addEllipse(QPointF(50, 50), 33, 33);
    // The clip is set before the translate and rotate, so the hole stays in place while the orbits
    // turn.
    _c->setClipPath(clip);
    _c->translate(50, 50);
    _c->rotate(180 * t0());
    struct Orbit {
        double tilt;
        quint32 colour;
        double width, bead;
    };
    for (const Orbit &o : {Orbit{-25, 0xFFE9C48F, 0.8, 1.8}, Orbit{35, 0xA6E9C48F, 0.6, 1.3}}) {
        _c->save();
        _c->rotate(o.tilt);
        _c->setPen(_stroke(argb(o.colour), o.width));
        _c->setBrush(Qt::NoBrush);
        _c->drawEllipse(QRectF(-50, -15, 100, 30));
        // The bead sits at the end of the orbit's long axis, 50 units out. It is drawn under the
        // same rotation as the ellipse and so stays on the line.
        disc(QPointF(50, 0), o.bead, argb(0xFFF7DC98));
        _c->restore();
    }
    _c->restore();
}

void CosmeticFramePainter::_ember()
{
    _ring(argb(0xFF5E1A12), 46, 3.2);
    // A narrower bright ring over the middle of the dark band reads as its glowing core; the
    // opacity goes from 0.45 at pulse 0 to 1 at pulse 1.
    _ring(withAlpha(argb(0xFFFF7A3A), 0.45 + 0.55 * _pulse()), 46, 1.1);
    _c->setPen(_stroke(argb(0x73FF9A4A), 0.8));
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(arcPath(QPointF(50, 50), 40, 40, 27, 126));
    struct Spark {
        double x, y, r;
        quint32 colour;
        double seed;
    };
    for (const Spark &s : {Spark{40, 7, 1.1, 0xFFFFB36B, 0.0}, Spark{55, 4, 0.9, 0xFFFFD29A, 0.2},
                           Spark{64, 8, 1.0, 0xFFFF9A4A, 0.4}, Spark{47, 10, 0.8, 0xFFFFD29A, 0.6}}) {
        // An empty result means this spark has nothing to show now, and the others still get their
        // turn. The first value moves the spark and the second is its opacity. The spark at y = 7
        // starts at 10 and has risen to -5 when the first value reaches 1.
        const auto p = _particle(s.seed);
        if (!p)
            continue;
        disc(QPointF(s.x, s.y + 3 - 15 * p->first), s.r, withAlpha(argb(s.colour), p->second));
    }
}

void CosmeticFramePainter::_aurora()
{
    // The first colour is repeated at the end so that the sweep closes without an edge. The veil
    // is built from the same list and uses the same turn, which keeps it aligned with the sharp
    // ring on top.
    const std::vector<QColor> colours = {argb(0xFF5FE0C0), argb(0xFF6C9DFF), argb(0xFFC38CFF), argb(0xFFFF9FC2),
                                         argb(0xFF5FE0C0)};
    const double turn = 360 * t0();
    if (!m_eInk) {
        std::vector<QColor> veil;
        for (const QColor &c : colours)
            veil.push_back(withAlpha(c, 0.4));
        // At the small size the veil is stroked directly with the same pen and radius, without the
        // cost of an off-screen image and a blur.
        if (_small) {
            _c->setPen(QPen(QBrush(sweepGradient(QPointF(50, 50), veil, {}, turn)), 9));
            _c->setBrush(Qt::NoBrush);
            _c->drawEllipse(QPointF(50, 50), 48, 48);
        } else {
            // The soft veil: the stroke drawn apart at the canvas's own pixel size and blurred by a normal blur of
            // sigma 3 units, then laid on the canvas. The piece reaches three sigmas past the stroke on every side.
            const double reach = 48 + 4.5 + 9;
            const QRectF area(50 - reach, 50 - reach, 2 * reach, 2 * reach);
            const QImage piece = blurredPiece(area, devicePixelsPerUnit(*_c), 3, [&](QPainter &g) {
                g.setPen(QPen(QBrush(sweepGradient(QPointF(50, 50), veil, {}, turn)), 9));
                g.setBrush(Qt::NoBrush);
                g.drawEllipse(QPointF(50, 50), 48, 48);
            });
            _c->drawImage(area, piece);
        }
    }
    _sweepRing(colours, 47.5, 2.5, turn);
}

// The first colour closes the list again so that the sweep has no seam while it turns. The glint
// is drawn last and a little wider than the band, 3.4 against 3, so it covers the band's full
// width.
void CosmeticFramePainter::_holo()
{
    _sweepRing({argb(0xFFFF9AD5), argb(0xFF9AD1FF), argb(0xFFB6FFD8), argb(0xFFFFF4A8), argb(0xFFFFB38A),
                argb(0xFFFF9AD5)},
               47, 3, 140 * t0());
    _ring(argb(0x59FFFFFF), 42, 0.5);
    _glint(Qt::white, 47, 3.4);
}

// The same build as _holo, but the sweep gets no turn argument, so the metal shading takes no
// angle from t0(). The list starts and ends on the same dark tone to hide the seam.
void CosmeticFramePainter::_gilded()
{
    _sweepRing({argb(0xFF8A6A45), argb(0xFFD4A574), argb(0xFFF3DDB5), argb(0xFFD4A574), argb(0xFF8A6A45),
                argb(0xFFC89A68), argb(0xFF8A6A45)},
               47.5, 2.5);
    _ring(argb(0x80D4A574), 42, 0.5);
    _glint(argb(0xFFFFF4DE), 47.5, 3);
}
