// The twelve seasonal and festival frames, and the small flowers, hearts and fireworks they share.
#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/paint_support.h"

#include <QPainter>

#include <cmath>

using namespace paint_support;

namespace {

// One petal with its base at the origin and its tip at (0, -5.8), so that _flower5 can make a
// whole flower by rotating it. The path is built on the first call and reused.
const QPainterPath &petalPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(0, 0));
        p.cubicTo(-2.2, -1.8, -1.8, -5, 0, -5.8);
        p.cubicTo(1.8, -5, 2.2, -1.8, 0, 0);
        p.closeSubpath();
        return p;
    }();
    return path;
}

// The lower point is at (0, 3) and the notch at (0, -3), so the origin lies midway between them
// and a change of scale makes the heart beat in place.
const QPainterPath &heartPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(0, 3));
        p.cubicTo(-5, -1, -4, -6, 0, -3);
        p.cubicTo(4, -6, 5, -1, 0, 3);
        p.closeSubpath();
        return p;
    }();
    return path;
}

// Symmetric about x = 0, with both wing tips on y = 0. _halloween scales the height alone, so the
// wings flap while the tips keep their level.
const QPainterPath &batPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(-6, 0));
        p.quadTo(-4, -4, -1.5, -1);
        p.lineTo(0, -2.5);
        p.lineTo(1.5, -1);
        p.quadTo(4, -4, 6, 0);
        p.quadTo(4, -1.5, 2.5, 0.5);
        p.quadTo(1.2, -0.5, 0, 1.5);
        p.quadTo(-1.2, -0.5, -2.5, 0.5);
        p.quadTo(-4, -1.5, -6, 0);
        p.closeSubpath();
        return p;
    }();
    return path;
}

// A polyline of relative steps from a start point.
QPainterPath relativeLines(QPointF start, std::initializer_list<QPointF> steps, bool close)
{
    QPainterPath p(start);
    // lineTo takes absolute points, so the steps are summed here. From (-6, -2), the steps (2.2,
    // -3) and (2.2, 3) lead to (-3.8, -5) and (-1.6, -2); with close set, a last edge returns to
    // the start and makes a triangle.
    QPointF at = start;
    for (const QPointF &d : steps) {
        at += d;
        p.lineTo(at);
    }
    if (close)
        p.closeSubpath();
    return p;
}

} // namespace

// The pulse enlarges the whole flower by up to 15 percent at a pulse of 1, while 0 leaves it at
// the given scale. The heart is painted last and hides the point where the five petals meet.
void CosmeticFramePainter::_flower5(QPointF centre, QColor petal, QColor heart, double pulse, double scale)
{
    _at(
        centre,
        [&] {
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(petal));
            for (int i = 0; i < 5; ++i) {
                // Each petal starts from the saved state, so the angle is 72 * i from the start
                // and not on top of the previous one.
                _c->save();
                _c->rotate(72 * i);
                _c->drawPath(petalPath());
                _c->restore();
            }
            disc(QPointF(0, 0), 1.1, heart);
        },
        0, scale * (1 + 0.15 * pulse));
}

// Five discs of radius 2, set 2.6 from the centre, overlap into a rounded blossom about 4.6 units
// in radius before scaling. The -90 puts the first petal straight up. The pulse acts as in
// _flower5. Besides _tet, the blossom emblem in _pipSign uses it.
void CosmeticFramePainter::_mai(QPointF centre, QColor c, double pulse, double scale)
{
    _at(
        centre,
        [&] {
            for (int i = 0; i < 5; ++i) {
                const double a = (72 * i - 90) * M_PI / 180;
                disc(QPointF(2.6 * std::cos(a), 2.6 * std::sin(a)), 2, c);
            }
            disc(QPointF(0, 0), 0.9, argb(0xFFC96A1B));
        },
        0, scale * (1 + 0.15 * pulse));
}

void CosmeticFramePainter::_burst(QPointF centre, QColor c, double size, double seed)
{
    // With no particle for this seed there is no burst to draw now.
    const auto p = _particle(seed);
    if (!p)
        return;
    const double u = p->first;
    // Up to 0.65 of its life the burst grows at full opacity; after that it keeps its size and
    // fades. At u = 0.325 g is 0.5 and the rays run from 1 to 3.5 units; at u = 0.825 the rays are
    // full length and the opacity is 0.5. A still frame shows the full size at 0.9.
    const double g = m_still ? 1 : (u < 0.65 ? u / 0.65 : 1);
    const double o = m_still ? 0.9 : (u < 0.65 ? 1 : 1 - (u - 0.65) / 0.35);
    _at(
        centre,
        [&] {
            _c->setPen(_stroke(withAlpha(c, o), 1.1));
            for (int i = 0; i < 8; ++i) {
                const double a = 45 * i * M_PI / 180;
                const QPointF dir(std::cos(a), std::sin(a));
                _c->drawLine(dir * 2 * g, dir * 7 * g);
            }
        },
        0, size);
}

// ---- first group ----

void CosmeticFramePainter::_autumn()
{
    _ring(argb(0xFFC8762F), 46, 1.8);
    _ring(argb(0x99E3B06A), 42.5, 0.5);
    // Draws one leaf at the local origin, fill first and vein on top. The caller places, turns and
    // scales it through _at, so the resting and the falling leaves share the same shape.
    const auto leaf = [&](QColor c, double opacity) {
        _c->setPen(Qt::NoPen);
        _c->setBrush(_fill(withAlpha(c, opacity)));
        _c->drawPath(frameLeafPath());
        _c->setPen(_stroke(argb(0x806E2412), 0.4));
        _c->drawLine(QPointF(0, -4.5), QPointF(0, 6));
    };
    _at(QPointF(14, 82), [&] { leaf(argb(0xFFD9622B), 1); }, -30);
    _at(QPointF(21, 89), [&] { leaf(argb(0xFFE9A23B), 1); }, 25);
    _at(QPointF(8, 73), [&] { leaf(argb(0xFFB8452A), 1); }, -65, 0.8);
    _at(QPointF(29, 93), [&] {
        _c->setPen(Qt::NoPen);
        _c->setBrush(_fill(argb(0xFFA06A3A)));
        _c->drawEllipse(QRectF(QPointF(-2.4, -1.5), QPointF(2.4, 4.5)));
        QPainterPath cap(QPointF(-3, -0.5));
        cap.quadTo(0, -3.5, 3, -0.5);
        cap.closeSubpath();
        // The cap is painted after the nut and overlaps its top, which hides the upper edge of the
        // ellipse.
        _c->setBrush(_fill(argb(0xFF6B4422)));
        _c->drawPath(cap);
    });
    // The starting point, colour and seed of a falling leaf; the different seeds spread the leaves
    // over time.
    struct Falling {
        double x, y;
        quint32 colour;
        double seed;
    };
    for (const Falling &f : {Falling{70, 4, 0xFFE9A23B, 0.0}, Falling{86, 18, 0xFFD9622B, 0.25},
                             Falling{92, 42, 0xFFB8452A, 0.46}, Falling{58, -2, 0xFFE9A23B, 0.66}}) {
        const auto p = _particle(f.seed);
        if (!p)
            continue;
        const double u = p->first;
        // Over its life a leaf drifts 5 units right, sinks 20 and turns 200 degrees: the one at
        // (70, 4) goes from (70, 0) to (75, 20). The falling pieces in _hanami, _newYear and _xmas
        // follow the same path.
        _at(QPointF(f.x + 5 * u, f.y - 4 + 20 * u), [&] { leaf(argb(f.colour), p->second); }, 200 * u, 0.65);
    }
}

void CosmeticFramePainter::_diwali()
{
    // Rotates the wreath about the middle of the frame, (50, 50). The matching restore comes
    // before the dots and lamps, so the lamps stay upright at the bottom.
    _c->save();
    _c->translate(50, 50);
    _c->rotate(180 * t0());
    _c->translate(-50, -50);
    for (int i = 0; i < 16; ++i) {
        _at(
            _polar(45.5, 22.5 * i - 90),
            [&] {
                _c->setPen(Qt::NoPen);
                // Sixteen petals, 22.5 degrees apart, close the circle, and because the number is
                // even the two colours also alternate where the last petal meets the first.
                _c->setBrush(_fill(argb(i % 2 == 0 ? 0xFFE0457B : 0xFFF2A33A)));
                _c->drawEllipse(QRectF(QPointF(-2.2, -3.8), QPointF(2.2, 3.8)));
            },
            22.5 * i);
    }
    _c->restore();
    _dots(100, argb(0xFFF7D27A), 41.5, 0.5);
    const std::pair<QPointF, double> lamps[] = {{{38, 87}, 0.0}, {{50, 90}, 0.2}, {{62, 87}, 0.4}};
    for (const auto &[point, delay] : lamps) {
        // A structured binding cannot be captured directly by a lambda in C++17, so delay is
        // copied into a capture of its own.
        _at(point, [&, delay = delay] {
            _glow(QPointF(0, -3.5), argb(0x80FFC85A), 4.5, 0.6 + 0.4 * _phasePulse(delay));
            QPainterPath bowl(QPointF(-4.2, 0));
            bowl.quadTo(0, 4.2, 4.2, 0);
            bowl.closeSubpath();
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFC9733A)));
            _c->drawPath(bowl);
            // The flame flickers four times per unit of time, and the delay keeps the lamps out of
            // step. The factor stays between 0.88 and 1.12, so it can be divided by below.
            const double f = _t ? 1 + 0.12 * std::sin(8 * M_PI * (*_t + delay)) : 1;
            _c->save();
            // Stretching by f in height and by 1 / f in width keeps the flame's area the same: it
            // grows thinner as it grows taller. The scale is undone before the next drawing.
            _c->scale(1 / f, f);
            QPainterPath flame(QPointF(0, -0.5));
            flame.quadTo(-1.7, -3.1, 0, -5.9);
            flame.quadTo(1.7, -3.1, 0, -0.5);
            flame.closeSubpath();
            _c->setBrush(_fill(argb(0xFFFFCF5A)));
            _c->drawPath(flame);
            _c->restore();
        });
    }
}

void CosmeticFramePainter::_halloween()
{
    _ring(argb(0xFFE8792B), 46, 2);
    _dashedRing(argb(0xFF7A52A3), 43, 1, 77);
    const QColor web = argb(0x80E6E6F0);
    _c->setPen(_stroke(web, 0.5));
    _c->setBrush(Qt::NoBrush);
    // The spokes of the web run from the corner (92, 8). The two cross threads below touch them at
    // 0.4 and at about three quarters of their length, so moving a spoke means recalculating those
    // points.
    for (QPointF end : {QPointF(70, 8), QPointF(75, 20), QPointF(85, 27), QPointF(92, 30)})
        _c->drawLine(QPointF(92, 8), end);
    const QPointF across1[] = {{83.2, 8}, {85.2, 12.8}, {89.2, 15.6}, {92, 16.8}};
    const QPointF across2[] = {{75.5, 8}, {79.25, 17}, {86.75, 22.75}, {92, 24.5}};
    _c->drawPolyline(across1, 4);
    _c->drawPolyline(across2, 4);
    // The thread's end and the spider share this offset, so the spider stays attached as it moves
    // up to 3 units either way. Without a time it hangs at rest.
    const double b = _t ? 3 * std::sin(2 * M_PI * *_t) : 0;
    _c->setPen(_stroke(web, 0.4));
    _c->drawLine(QPointF(80, 14), QPointF(80, 25 + b));
    _c->setPen(_stroke(argb(0xFFA58FC0), 0.4));
    _c->setBrush(_fill(argb(0xFF1A1520)));
    _c->drawEllipse(QPointF(80, 26.5 + b), 1.8, 1.8);
    struct Bat {
        QPointF at;
        double scale, delay;
    };
    for (const Bat &bat : {Bat{{20, 16}, 1.0, 0.0}, Bat{{33, 6}, 0.7, 0.3}}) {
        // The wings beat five times per unit of time, and their height goes between 0.35 and 1 of
        // the full shape, so it never collapses to nothing. Without a time they are fully open.
        // The delay shifts both the beat and the slower bobbing, so the two bats differ.
        const double flap = _t ? 0.35 + 0.65 * (0.5 + 0.5 * std::cos(10 * M_PI * (*_t + bat.delay))) : 1;
        const double bob = _t ? -3 * std::sin(2 * M_PI * (*_t + bat.delay)) : 0;
        _at(
            bat.at + QPointF(0, bob),
            [&] {
                _c->scale(1, flap);
                _c->setPen(_stroke(argb(0xFFA58FC0), 0.4));
                _c->setBrush(_fill(argb(0xFF2A1F35)));
                _c->drawPath(batPath());
            },
            0, bat.scale);
    }
    _at(QPointF(80, 82), [&] {
        _c->setPen(Qt::NoPen);
        _c->setBrush(_fill(argb(0xFFE8792B)));
        _c->drawEllipse(QRectF(QPointF(-10, -8), QPointF(10, 8)));
        _c->setPen(_stroke(argb(0xFFB9541A), 0.8));
        _c->setBrush(Qt::NoBrush);
        _c->drawEllipse(QRectF(QPointF(-5, -8), QPointF(5, 8)));
        QPainterPath stem(QPointF(0, -8));
        stem.quadTo(1, -11, 3, -12);
        _c->setPen(_stroke(argb(0xFF4F7A3A), 1.6));
        // The stem is an open curve and relies on the Qt::NoBrush set for the rib above; with a
        // brush its inside would be filled.
        _c->drawPath(stem);
        // Both eyes and the mouth are collected in one path, so they light up with one fill and
        // one opacity. The right eye, from 1.6 to 6, mirrors the left one.
        QPainterPath face = relativeLines({-6, -2}, {{2.2, -3}, {2.2, 3}}, true);
        face.addPath(relativeLines({1.6, -2}, {{2.2, -3}, {2.2, 3}}, true));
        QPainterPath mouth(QPointF(-5, 2.5));
        mouth.quadTo(0, 6.5, 5, 2.5);
        // The curve above is the lower lip. From its right end these steps run back in a zigzag
        // that forms the teeth, ending at (-3.5, 3.1), and closing the path joins that to the left
        // corner.
        QPointF at(5, 2.5);
        for (QPointF d : {QPointF(-1.5, 0.6), QPointF(-1, -1), QPointF(-1.2, 1.2), QPointF(-1.3, -1.2),
                          QPointF(-1.3, 1.2), QPointF(-1.2, -1.2), QPointF(-1, 1)}) {
            at += d;
            mouth.lineTo(at);
        }
        mouth.closeSubpath();
        face.addPath(mouth);
        // The light inside flickers between 0.6 and 1. A still frame, or one without a time, uses
        // 0.85.
        const double g = (m_still || !_t) ? 0.85 : 0.6 + 0.4 * (0.5 + 0.5 * std::sin(9 * M_PI * *_t));
        _c->setPen(Qt::NoPen);
        _c->setBrush(_fill(withAlpha(argb(0xFFFFD36B), g)));
        _c->drawPath(face);
    });
}

void CosmeticFramePainter::_midAutumn()
{
    _ring(argb(0xFF3D4A7A), 46, 2.6);
    _ring(argb(0xFFD4A574), 42.5, 0.6);
    // The glow comes before the moon so that it shows as a halo around the disc. The three darker
    // spots lie wholly inside the radius of 10.
    _glow(QPointF(81, 18), argb(0x52F6DC9A), 16, 0.6 + 0.4 * _pulse());
    disc(QPointF(81, 18), 10, argb(0xFFF6DC9A));
    disc(QPointF(78, 15), 2, argb(0x59C8A05A));
    disc(QPointF(84.5, 21), 1.4, argb(0x59C8A05A));
    disc(QPointF(83, 13.5), 1, argb(0x59C8A05A));
    _at(
        QPointF(17, 64),
        [&] {
            _c->setPen(_stroke(argb(0xFFD4A574), 0.5));
            _c->drawLine(QPointF(0, 0), QPointF(0, 5));
            // The origin is the top of the cord, so the whole lantern swings from there. The star
            // is centred 12 units down with a radius of 7 and so reaches up to the cord's end at
            // 5. The shift is undone so that the tassel can again be measured from the top.
            _c->save();
            _c->translate(0, 12);
            _c->setPen(_stroke(argb(0xFFFFD36B), 0.6));
            _c->setBrush(_fill(argb(0xFFE8463A)));
            _c->drawPath(_star(7, 2.8));
            _c->restore();
            _c->setPen(_stroke(argb(0xFFFFD36B), 0.7));
            _c->drawLine(QPointF(0, 15), QPointF(0, 21));
        },
        _sway(9));
    // Half a sine wave: the wisp drifts 4 units left by the middle of the cycle and is back at its
    // place at the end.
    const double d = _t ? -4 * std::sin(M_PI * *_t) : 0;
    QPainterPath wisp(QPointF(62 + d, 92));
    QPointF at(62 + d, 92);
    // Each pair gives a control point and an end point relative to where the previous curve ended.
    // Both must be used before the position moves on.
    for (auto [c, e] : {std::pair{QPointF(3, -4), QPointF(7, -1)}, std::pair{QPointF(3, -3), QPointF(6, 1)},
                        std::pair{QPointF(3, 0), QPointF(3, 3)}}) {
        wisp.quadTo(at + c, at + e);
        at += e;
    }
    _c->setPen(_stroke(argb(0xFFD4A574), 0.8));
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(wisp);
}

void CosmeticFramePainter::_summer()
{
    _ring(argb(0xFF4FB6C9), 46, 1.8);
    // The clip keeps the water inside the ring. It is removed before the sun and gull are drawn,
    // since the sun lies across the ring and would be cut.
    _c->save();
    QPainterPath clip;
    clip.addEllipse(QPointF(50, 50), 47, 47);
    _c->setClipPath(clip);
    const auto wave = [&](double y, double amplitude, double shift, QColor fillColour, QColor line) {
        QPainterPath crest(QPointF(shift - 20, y));
        // Curves of 10 units bend up and down in turn, so a full wave is 20 units long. Before the
        // shift the line covers -20 to 130, much wider than the clip's 3 to 97, so the ends stay
        // hidden as it slides. A quadratic curve reaches half its control height: an amplitude of
        // 3.5 gives 1.75.
        for (int x = -20; x <= 120; x += 10) {
            const bool even = (x / 10) % 2 == 0;
            crest.quadTo(x + 5 + shift, even ? y - amplitude : y + amplitude, x + 10 + shift, y);
        }
        // The body is a copy of the crest extended down to the bottom. The crest is kept apart so
        // that the line follows the water's surface and not the sides or the base.
        QPainterPath body = crest;
        body.lineTo(130, 100);
        body.lineTo(-20, 100);
        body.closeSubpath();
        _c->setPen(Qt::NoPen);
        _c->setBrush(_fill(fillColour));
        _c->drawPath(body);
        _c->setPen(_stroke(line, 1.0));
        _c->setBrush(Qt::NoBrush);
        _c->drawPath(crest);
    };
    // The two waves slide in opposite directions by one wavelength per unit of t0(), so each ends
    // on the shape it began with. The -10 sets the front one half a wave apart.
    wave(80, 3.5, -20 * t0(), argb(0x384FB6C9), argb(0xFF7FD3E6));
    wave(87, 3, 20 * t0() - 10, argb(0x66287AA0), argb(0xFF4FB6C9));
    _c->restore();
    _at(QPointF(83, 16), [&] {
        disc(QPointF(0, 0), 6, argb(0xFFFFCF5A));
        // Rays stand 45 degrees apart, so a quarter turn lands each one on another's place and the
        // sun looks the same at t0() of 0 and 1.
        _c->rotate(90 * t0());
        _c->setPen(_stroke(argb(0xFFFFCF5A), 1.2));
        for (int i = 0; i < 8; ++i) {
            const double a = 45 * i * M_PI / 180;
            const QPointF dir(std::cos(a), std::sin(a));
            _c->drawLine(dir * 8, dir * 11);
        }
    });
    // Every y of the gull carries this offset, so the bird moves up and down without changing
    // shape.
    const double b = _t ? -3 * std::sin(2 * M_PI * *_t) : 0;
    QPainterPath gull(QPointF(12, 22 + b));
    gull.quadTo(15, 19 + b, 18, 22 + b);
    gull.quadTo(21, 19 + b, 24, 22 + b);
    _c->setPen(_stroke(argb(0xFFDFE9EE), 0.9));
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(gull);
}

// ---- second group ----

void CosmeticFramePainter::_hanami()
{
    const QColor r = argb(m_dark ? 0xFFF2C6D3 : 0xFFDC97AB);
    _ring(r, 46, 1.2);
    _ring(withAlpha(r, 0.5), 43, 0.4);
    QPen branchPen = _stroke(argb(0xFF5A3A32), 1.4);
    QPainterPath branch(QPointF(-2, 48));
    branch.quadTo(6, 16, 38, 0);
    _c->setPen(branchPen);
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(branch);
    // The twig reuses the branch's pen with a smaller width. That width is set directly, so the
    // lower limit _min is applied here; _tet does the same.
    branchPen.setWidthF(std::max(1.0, _min));
    QPainterPath twig(QPointF(12, 23));
    twig.quadTo(20, 21, 24, 13);
    _c->setPen(branchPen);
    _c->drawPath(twig);
    // The three blossoms get different pulses so that they don't swell together; the smallest gets
    // 0 and keeps its size.
    _flower5(QPointF(7, 31), argb(0xFFF7C5D2), argb(0xFFE0758F), _pulse());
    _flower5(QPointF(24, 12), argb(0xFFFBD8E1), argb(0xFFE0758F), _phasePulse(0.2), 0.8);
    _flower5(QPointF(37, 1), argb(0xFFF7C5D2), argb(0xFFE0758F), 0, 0.65);
    for (auto [x, y, seed] : {std::tuple{70.0, 8.0, 0.0}, std::tuple{84.0, 22.0, 0.22},
                              std::tuple{91.0, 46.0, 0.45}, std::tuple{58.0, 0.0, 0.66}}) {
        const auto p = _particle(seed);
        if (!p)
            continue;
        // Petals fall on the same path and with the same 200-degree turn as the leaves in _autumn,
        // starting at the given point less 4 units in y.
        const double u = p->first;
        const double a = p->second;
        _at(
            QPointF(x + 5 * u, y - 4 + 20 * u),
            [&] {
                _c->setPen(Qt::NoPen);
                _c->setBrush(_fill(withAlpha(argb(0xFFF7C5D2), a)));
                _c->drawEllipse(QRectF(QPointF(-1.6, -1), QPointF(1.6, 1)));
            },
            200 * u);
    }
}

void CosmeticFramePainter::_easter()
{
    const quint32 colours[] = {0xFFF6C6D8, 0xFFBFE3C9, 0xFFC8D5F7};
    // Sixty beads, 6 degrees apart, fill the circle. Since 60 divides by three, the colour pattern
    // also fits where the ends meet.
    for (int i = 0; i < 60; ++i)
        disc(_polar(46, 6 * i - 90), 1.3, argb(colours[i % 3]));
    _ring(argb(0xFFE9E1F7), 42.5, 0.5);
    _at(
        QPointF(50, 99),
        [&] {
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFF3E2B3)));
            // The egg stands on the local origin, its lowest point, and so rocks on its base
            // instead of turning about its middle.
            _c->drawEllipse(QRectF(QPointF(-7, -18), QPointF(7, 0)));
            const QPointF zigzag[] = {{-6.6, -11}, {-4.4, -13}, {-2.2, -11}, {0, -13},
                                      {2.2, -11},  {4.4, -13},  {6.6, -11}};
            _c->setPen(_stroke(argb(0xFFE48AA8), 1.0));
            _c->setBrush(Qt::NoBrush);
            _c->drawPolyline(zigzag, 7);
            QPen band = _stroke(argb(0xFF8FB7E8), 1.6);
            // The band already reaches about to the shell's edge; a round or square cap would
            // stick out another 0.8, half its width. The stripe on the blue egg is capped flat in
            // the same way.
            band.setCapStyle(Qt::FlatCap);
            _c->setPen(band);
            _c->drawLine(QPointF(-6.8, -6.5), QPointF(6.8, -6.5));
        },
        _sway(8));
    _at(
        QPointF(80, 79),
        [&] {
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFBCD3F4)));
            _c->drawEllipse(QRectF(QPointF(-4.5, -6), QPointF(4.5, 6)));
            QPen stripe = _stroke(argb(0xFFF6C6D8), 1.2);
            stripe.setCapStyle(Qt::FlatCap);
            _c->setPen(stripe);
            _c->drawLine(QPointF(-4.3, 0), QPointF(4.3, 0));
        },
        20);
    _at(
        QPointF(19, 82),
        [&] {
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFCFE9D4)));
            _c->drawEllipse(QRectF(QPointF(-4, -5.4), QPointF(4, 5.4)));
            disc(QPointF(-1.2, -1), 0.9, argb(0xFFF3B3C1));
            disc(QPointF(1.4, 1.2), 0.9, argb(0xFFF3B3C1));
        },
        -15);
}

void CosmeticFramePainter::_valentine()
{
    _ring(argb(0xFFE8798F), 46, 1.8);
    _dots(70, argb(0xFFF3B3C1), 42.5, 0.5);
    const auto heart = [&](QColor c) {
        _c->setPen(Qt::NoPen);
        _c->setBrush(_fill(c));
        _c->drawPath(heartPath());
    };
    // The beat multiplies the base size: the large heart goes from 1.4 to about 1.65 at a pulse of
    // 1, the other from 1 to 1.18, and the latter follows a shifted pulse.
    _at(QPointF(83, 17), [&] { heart(argb(0xFFE8566F)); }, 0, 1.4 * (1 + 0.18 * _pulse()));
    _at(QPointF(14, 82), [&] { heart(argb(0xFFE8566F)); }, 0, 1 + 0.18 * _phasePulse(0.2));
    for (auto [x, y, scale, colour, seed] :
         {std::tuple{93.0, 37.0, 0.7, 0xFFF08AA0u, 0.0}, std::tuple{70.0, 6.0, 0.6, 0xFFF6B0C0u, 0.33},
          std::tuple{6.0, 66.0, 0.55, 0xFFF08AA0u, 0.66}}) {
        const auto p = _particle(seed);
        if (!p)
            continue;
        // The colour is worked out before the lambda, which then captures a plain variable and not
        // a structured binding. The heart rises 15 units over its life, as the sparks in _ember
        // do: from y = 37 it goes from 40 to 25.
        const QColor c = withAlpha(argb(colour), p->second);
        _at(QPointF(x, y + 3 - 15 * p->first), [&] { heart(c); }, 0, scale);
    }
}

void CosmeticFramePainter::_tet()
{
    _ring(argb(0xFFC8382F), 46, 2.6);
    _ring(argb(0xFFE9B949), 42.5, 0.6);
    QPen pen = _stroke(argb(0xFF6B4A2B), 1.5);
    QPainterPath branch(QPointF(2, 54));
    branch.quadTo(4, 22, 31, 4);
    _c->setPen(pen);
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(branch);
    pen.setWidthF(std::max(1.0, _min));
    QPainterPath twig(QPointF(9, 31));
    twig.quadTo(16, 27, 18, 19);
    _c->setPen(pen);
    _c->drawPath(twig);
    // The blossoms follow the branch and cover its line, so they must come after it. The one on
    // the twig is smaller and has a pulse of 0, so it stays closed to the beat of the others.
    _mai(QPointF(5, 42), argb(0xFFF4C430), _pulse());
    _mai(QPointF(12, 24), argb(0xFFF7CF45), _phasePulse(0.15));
    _mai(QPointF(18, 18), argb(0xFFF4C430), 0, 0.7);
    _mai(QPointF(27, 8), argb(0xFFF7CF45), _phasePulse(0.3));
    _at(
        QPointF(85, 77),
        [&] {
            _c->setPen(_stroke(argb(0xFFE9B949), 0.6));
            _c->drawLine(QPointF(0, 0), QPointF(0, 4));
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFD0342C)));
            // The packet starts at y = 4, where the cord ends, and both swing about the cord's top
            // at the origin. The disc at 10.5 is halfway between its edges at 4 and 17.
            _c->drawRoundedRect(QRectF(QPointF(-5, 4), QPointF(5, 17)), 1.2, 1.2);
            disc(QPointF(0, 10.5), 2.2, argb(0xFFF2C14E));
        },
        _sway(10));
}

void CosmeticFramePainter::_newYear()
{
    _ring(argb(0xFF2A3558), 46, 2.6);
    _dots(96, argb(0xFFD4A574), 46, 0.55);
    // The seeds differ so that the bursts open at different moments. A size of 1.0 gives rays out
    // to 7 units, and 0.6 out to 4.2.
    _burst(QPointF(16, 15), argb(0xFFF2C14E), 1.0, 0.0);
    _burst(QPointF(86, 20), argb(0xFFFF8FB1), 0.85, 0.17);
    _burst(QPointF(89, 76), argb(0xFF7FD3E6), 0.65, 0.35);
    _burst(QPointF(10, 78), argb(0xFFF2C14E), 0.6, 0.5);
    for (auto [x, y, colour, seed] : {std::tuple{30.0, 2.0, 0xFFFF8FB1u, 0.0}, std::tuple{60.0, -1.0, 0xFF7FD3E6u, 0.23},
                                      std::tuple{70.0, 5.0, 0xFFF2C14Eu, 0.45}, std::tuple{44.0, -2.0, 0xFFF4F1EAu, 0.63}}) {
        const auto p = _particle(seed, 1.5);
        if (!p)
            continue;
        const double u = p->first;
        const QColor c = withAlpha(argb(colour), p->second);
        // Confetti takes the same path as the leaves in _autumn but turns twice as far, 400
        // degrees.
        _at(
            QPointF(x + 5 * u, y - 4 + 20 * u),
            [&] {
                _c->setPen(Qt::NoPen);
                _c->setBrush(_fill(c));
                _c->drawRect(QRectF(QPointF(-0.8, -1.3), QPointF(0.8, 1.3)));
            },
            400 * u);
    }
}

void CosmeticFramePainter::_xmas()
{
    _ring(argb(0xFF2F6B4F), 46, 3);
    _dashedRing(argb(0xFF6FAE86), 46, 0.5, 58);
    // Steps of 30 degrees without 120, 150, 300 and 330; those gaps make room for the holly and
    // the cap.
    const double angles[] = {0, 30, 60, 90, 180, 210, 240, 270};
    const quint32 colours[] = {0xFFFF5A4E, 0xFFFFD36B, 0xFF6FD08C, 0xFF6FB4FF};
    for (int i = 0; i < 8; ++i) {
        const QPointF p = _polar(46, angles[i]);
        const QColor c = argb(colours[i % 4]);
        double o = 0.85;
        if (!m_still && _t) {
            // The light moves one bulb on with each eighth of the cycle, and every fourth bulb is
            // lit. The + 4 makes negative remainders positive: at time 0, bulb 1 gives -1, then 3,
            // and is dim. At 0.25, bulbs 2 and 6 are lit, and they share a colour because colours
            // repeat every four too.
            const int lit = ((static_cast<int>(std::floor(8 * *_t)) - i) % 4 + 4) % 4;
            o = lit == 0 ? 1 : 0.4;
        }
        // Of the possible opacities 1, 0.85 and 0.4, just the lit 1 passes, so a still frame has
        // no glows. The glow goes under the bulb.
        if (o > 0.9)
            _glow(p, c, 4.5, 0.7);
        disc(p, 2, withAlpha(c, o));
    }
    _at(
        QPointF(17, 82),
        [&] {
            QPainterPath leaf(QPointF(0, 0));
            leaf.cubicTo(3, -3, 8, -3, 11, 0);
            leaf.cubicTo(8, -1, 9, 2, 6, 2);
            leaf.cubicTo(4, 1, 3, 3, 0, 0);
            leaf.closeSubpath();
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFF3F8F5A)));
            _c->drawPath(leaf);
            _c->setBrush(_fill(argb(0xFF2F7A49)));
            // The second leaf is the first mirrored about x = 0. Both start at the origin, where
            // the berries then hide the join.
            _c->drawPath(QTransform::fromScale(-1, 1).map(leaf));
            disc(QPointF(0, -1), 2, argb(0xFFD7323A));
            disc(QPointF(2.4, 1.3), 1.8, argb(0xFFC22A32));
            disc(QPointF(-2.4, 1.4), 1.8, argb(0xFFE04048));
        },
        -30);
    _at(
        QPointF(79, 15),
        [&] {
            QPainterPath cap(QPointF(-9, 0));
            cap.quadTo(-2, -6, 3, -15);
            cap.quadTo(6, -8, 9, 0);
            cap.closeSubpath();
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFC8323A)));
            _c->drawPath(cap);
            _c->setBrush(_fill(argb(0xFFF4F1EA)));
            // The brim is painted over the lower edge of the cap and is wider than it, 10.5
            // against 9 on each side. The bobble sits on the cap's tip at (3, -15).
            _c->drawRoundedRect(QRectF(QPointF(-10.5, -1.5), QPointF(10.5, 3)), 2.2, 2.2);
            disc(QPointF(3, -15), 2.6, argb(0xFFF4F1EA));
        },
        32 + _sway(7));
    for (auto [x, y, seed] : {std::tuple{26.0, 6.0, 0.0}, std::tuple{58.0, -2.0, 0.27}, std::tuple{40.0, 2.0, 0.5},
                              std::tuple{66.0, 4.0, 0.75}}) {
        const auto p = _particle(seed, 1.5);
        if (!p)
            continue;
        const double u = p->first;
        // Snow follows the falling path of the leaves in _autumn without any turn, which would not
        // be visible on a round flake.
        disc(QPointF(x + 5 * u, y - 4 + 20 * u), 0.9, withAlpha(Qt::white, p->second));
    }
}

void CosmeticFramePainter::_fourSeasons()
{
    // The arcs and all four emblems are drawn inside one rotation about the middle, so each emblem
    // stays on its own arc.
    _c->save();
    _c->translate(50, 50);
    _c->rotate(_turn() * 0.5);
    _c->translate(-50, -50);
    const quint32 colours[] = {0xFFF2B6C8, 0xFF7CC48A, 0xFFE08A3C, 0xFFBCD8F2};
    for (int i = 0; i < 4; ++i) {
        QPen pen = _stroke(argb(colours[i]), 2.4);
        // Each arc spans 86 of 90 degrees, which leaves a gap of about 3.2 units at radius 46.
        // Round caps of half the width, 1.2 at each end, would nearly close it.
        pen.setCapStyle(Qt::FlatCap);
        _c->setPen(pen);
        _c->setBrush(Qt::NoBrush);
        _c->drawPath(arcPath(QPointF(50, 50), 46, 46, 90 * i + 2, 86));
    }
    // The emblems sit at 45, 135, 225 and 315 degrees, the middle of each arc, and follow the
    // order of the colours; reordering one means reordering the other.
    _flower5(_polar(46, 45), argb(0xFFF2B6C8), argb(0xFFD9708F), 0, 0.6);
    _at(_polar(46, 135), [&] {
        disc(QPointF(0, 0), 2.6, argb(0xFFFFCF5A));
        _c->setPen(_stroke(argb(0xFFFFCF5A), 0.7));
        for (int i = 0; i < 8; ++i) {
            const double a = 45 * i * M_PI / 180;
            const QPointF dir(std::cos(a), std::sin(a));
            _c->drawLine(dir * 4.2, dir * 5.6);
        }
    });
    _at(
        _polar(46, 225),
        [&] {
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFE08A3C)));
            _c->drawPath(frameLeafPath());
        },
        -40, 0.9);
    _at(_polar(46, 315), [&] {
        _c->setPen(_stroke(argb(0xFFDCEBF8), 0.8));
        // Three lines through the centre, 60 degrees apart, make the six arms of the snowflake.
        for (double deg : {90.0, 150.0, 210.0}) {
            const double a = deg * M_PI / 180;
            const QPointF dir(std::cos(a), std::sin(a));
            _c->drawLine(dir * -4.5, dir * 4.5);
        }
    });
    _c->restore();
}
