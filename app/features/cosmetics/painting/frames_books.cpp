// The nine quiet frames on reading and ornament themes.
#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/paint_support.h"

#include <QPainter>

#include <cmath>

using namespace paint_support;

namespace {

// Built once, on the first call, and then shared by reference. The leaf's base is at the origin
// and its tip at (0, -5.5), so a rotation swings it about its base.
const QPainterPath &ivyLeafPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(0, 0));
        p.cubicTo(-2.5, -1, -3, -4.5, 0, -5.5);
        p.cubicTo(3, -4.5, 2.5, -1, 0, 0);
        p.closeSubpath();
        return p;
    }();
    return path;
}

} // namespace

// The three stars share one turn angle and so keep fixed gaps: offsets of -90, 35 and 145 leave
// 125, 110 and 125 degrees between them. One unit of t0() is a full circle.
void CosmeticFramePainter::_starfield()
{
    const QColor c = argb(m_dark ? 0x99D0D7F0 : 0x8C3C486E);
    _ring(c, 46, 1);
    // The factor scales the colour's own alpha, so the dashed ring stays fainter than the solid
    // one in both themes: 0x99 is 0.6 and gives 0.33, while 0x8C is about 0.55 and gives 0.30.
    _dashedRing(withAlpha(c, c.alphaF() * 0.55), 53, 0.5);
    const double turn = 360 * t0();
    const QPointF p = _polar(53, turn - 90);
    _glow(p, argb(0xE6C8D7FF), 6, m_dark ? 1.0 : 0.4);
    disc(p, 3.5, argb(m_dark ? 0xFFEEF2FF : 0xFF4A5A8A));
    const QColor s = argb(m_dark ? 0xFFCFD8F5 : 0xFF4A5A8A);
    disc(_polar(52, turn + 145), 1.4, withAlpha(s, _twinkle(0.1)));
    disc(_polar(52, turn + 35), 1.4, withAlpha(s, _twinkle(0.4)));
}

void CosmeticFramePainter::_pages()
{
    _ring(argb(m_dark ? 0x73EDE2C8 : 0x80786446), 46, 0.8);
    const double turn = 360 * t0();
    // Each pair holds a sheet's place on the ring and its own tilt. The turn is added to both, so
    // a sheet keeps its lean against the ring as it travels. The first tilt is its angle plus 90;
    // the other two are 15 degrees less than that.
    for (auto [angle, tilt] : {std::pair{-90.0, 0.0}, std::pair{35.0, 110.0}, std::pair{155.0, 230.0}}) {
        const double w = _sway(10);
        _at(
            _polar(49, angle + turn),
            [&] {
                const QRectF sheet(QPointF(-3.5, -4.5), QPointF(3.5, 4.5));
                _c->setPen(Qt::NoPen);
                _c->setBrush(_fill(argb(0xFFF1EAD8)));
                _c->drawRoundedRect(sheet, 0.6, 0.6);
                // The light theme outlines the pale sheet. The outline has no brush, so the fill
                // beneath is not painted a second time.
                if (!m_dark) {
                    _c->setPen(_stroke(argb(0x80786446), 0.4));
                    _c->setBrush(Qt::NoBrush);
                    _c->drawRoundedRect(sheet, 0.6, 0.6);
                }
                // This pen must be set in both themes: in the dark theme the block above is
                // skipped and the painter still has Qt::NoPen, which would make the text lines
                // vanish.
                _c->setPen(_stroke(argb(0x733C3228), 0.4));
                _c->drawLine(QPointF(-2.2, -2), QPointF(2.2, -2));
                _c->drawLine(QPointF(-2.2, 0), QPointF(2.2, 0));
                _c->drawLine(QPointF(-2.2, 2), QPointF(0.8, 2));
            },
            tilt + turn + w);
    }
}

void CosmeticFramePainter::_lantern()
{
    // The glow goes down first so that the ring and beads stay crisp on top. A pulse of 0 still
    // leaves 0.35 of its strength and a pulse of 1 gives the whole.
    _glow(QPointF(50, 50), argb(0x8CE6A35C), 56, 0.35 + 0.65 * _pulse());
    _ring(argb(0xFFE3A05A), 46, 1.5);
    for (double angle : {-90.0, 140.0, 35.0}) {
        const QPointF p = _polar(49, angle + 360 * t0());
        _glow(p, argb(0xCCFFBE6E), 4, 1);
        disc(p, 1.6, argb(0xFFFFD29A));
    }
}

void CosmeticFramePainter::_quill()
{
    // E-ink takes precedence over the theme and forces black; _bookmark picks its ring colour by
    // the same rule.
    const QColor q = m_eInk ? QColor(Qt::black) : argb(m_dark ? 0xFFEDEAE3 : 0xFF1A1714);
    _ring(withAlpha(q, 0.3), 46, 0.8);
    // Moving to (17, 92), rotating and moving back makes that point the pivot. It lies at the foot
    // of the feather, so the foot stays put while the tip sways.
    _c->save();
    _c->translate(17, 92);
    _c->rotate(_sway(4));
    _c->translate(-17, -92);
    QPainterPath vane(QPointF(16, 90));
    vane.cubicTo(5, 62, 9, 30, 31, 5);
    vane.cubicTo(27, 33, 25, 60, 16, 90);
    vane.closeSubpath();
    _c->setPen(Qt::NoPen);
    _c->setBrush(_fill(argb(0xE6ECE4D2)));
    _c->drawPath(vane);
    if (!m_dark) {
        _c->setPen(_stroke(argb(0x99786446), 0.5));
        _c->setBrush(Qt::NoBrush);
        _c->drawPath(vane);
    }
    // The shaft ends at the same tip as the vane, (31, 5), but starts at y = 94, four units below
    // the vane, which leaves a bare point to write with.
    QPainterPath shaft(QPointF(17, 94));
    shaft.cubicTo(12, 62, 15, 30, 31, 5);
    _c->setPen(_stroke(argb(0xFF8A7A60), 0.6));
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(shaft);
    _c->setPen(_stroke(argb(0x808A7A60), 0.4));
    const QLineF barbs[] = {{14, 70, 9, 66},  {14, 60, 8, 55},  {15, 50, 10, 44}, {18, 40, 13, 33},
                            {15, 70, 20, 64}, {16, 59, 22, 52}, {18, 48, 24, 41}};
    for (const QLineF &barb : barbs)
        _c->drawLine(barb);
    // The restore has to come before the ink drop, or the drop would sway with the feather.
    _c->restore();
    disc(QPointF(80, 86), 2.2, withAlpha(argb(0xFF2D3B66), _twinkle(0)));
}

void CosmeticFramePainter::_ink()
{
    const QColor k = argb(m_dark ? 0xFF96AACD : 0xFF34466E);
    // Builds one colour per opacity, all of the same hue. Each list must be as long as the stop
    // list passed with it: seven and seven, then five and five. Both lists begin and end at 0, so
    // no edge shows where the sweep closes.
    const auto at = [&](std::initializer_list<double> opacities) {
        std::vector<QColor> colours;
        for (double o : opacities)
            colours.push_back(withAlpha(k, o));
        return colours;
    };
    _sweepRing(at({0, 0.85, 0.2, 0.7, 0.05, 0.6, 0}), 45, 7, 360 * t0() + 10,
               {0, 0.11, 0.28, 0.47, 0.64, 0.83, 1.0});
    // The inner pattern of strokes runs against the outer one and at 0.8 of its speed, since 288
    // is 0.8 of 360.
    _sweepRing(at({0, 0.55, 0, 0.45, 0}), 47.5, 3, 200 - 288 * t0(), {0, 0.17, 0.39, 0.67, 1.0});
}

void CosmeticFramePainter::_pearls()
{
    // The index of the pearl that catches the light. At *_t = 0.5 it is 12, so pearls 11, 12 and
    // 13 shine, with 12 the brightest. Without a time it is -10, which is more than one step from
    // every index, so no pearl shines.
    const int k = _t ? static_cast<int>(std::floor(24 * *_t)) : -10;
    for (int i = 0; i < 24; ++i) {
        const QPointF p = _polar(46, 15 * i - 90);
        // The darker disc is larger and slightly offset, and it is painted first, so it shows as a
        // shaded rim around the pearl.
        disc(p + QPointF(0.25, 0.35), 1.9, argb(0xFF9C917E));
        disc(p, 1.6, argb(0xFFEFE7DA));
        if (!m_dark) {
            _c->setPen(_stroke(argb(0x59786446), 0.35));
            _c->setBrush(Qt::NoBrush);
            _c->drawEllipse(p, 1.6, 1.6);
        }
        if (!m_eInk && std::abs(i - k) <= 1) {
            const bool main = i == k;
            disc(p - QPointF(0.4, 0.4), main ? 0.9 : 0.6, withAlpha(Qt::white, main ? 0.95 : 0.6));
        }
    }
}

// Seven leaves stand at 120 to 300 degrees in steps of 30. The stem is stroked first so that the
// leaf bases cover it.
void CosmeticFramePainter::_ivy()
{
    _c->setPen(_stroke(argb(0xFF4F7A4A), 1.2));
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(arcPath(QPointF(50, 50), 46, 46, 100, 230));
    for (int k = 0; k < 7; ++k) {
        const double b = 120 + 30 * k;
        // Even and odd leaves are turned half a circle apart, so neighbours grow on opposite sides
        // of the stem: leaf 0 at 120 gets 210, leaf 1 at 150 gets 60. The second argument to _sway
        // differs per leaf, so they don't move as one.
        const double rotation = (k % 2 == 0 ? b + 90 : b - 90) + _sway(12, 0.08 * k);
        _at(
            _polar(46, b),
            [&] {
                _c->setPen(Qt::NoPen);
                _c->setBrush(_fill(argb(k % 2 == 0 ? 0xFF6FA36A : 0xFF4F8A4C)));
                _c->drawPath(ivyLeafPath());
            },
            rotation);
    }
}

void CosmeticFramePainter::_bookmark()
{
    const QColor q = m_eInk ? QColor(Qt::black) : argb(m_dark ? 0xFFEDEAE3 : 0xFF1A1714);
    _ring(withAlpha(q, 0.34), 46, 1);
    _ring(withAlpha(q, 0.16), 42.5, 0.5);
    _at(
        QPointF(77, 82),
        [&] {
            // The ribbon's top edge runs through the local origin, so it swings from where it is
            // attached. The point at (0, 14) cuts a notch three units deep between the two tails.
            QPainterPath ribbon(QPointF(-3, 0));
            ribbon.lineTo(3, 0);
            ribbon.lineTo(3, 17);
            ribbon.lineTo(0, 14);
            ribbon.lineTo(-3, 17);
            ribbon.closeSubpath();
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFB8564D)));
            _c->drawPath(ribbon);
        },
        -30 + _sway(9));
}

void CosmeticFramePainter::_paper()
{
    const QColor f = argb(m_dark ? 0x99E8DCC3 : 0x80786446);
    _ring(f, 46, 0.9);
    // Half of the outer ring's own alpha: 0.6 becomes 0.3 in the dark theme, and about 0.5 becomes
    // 0.25 in the light one.
    _ring(withAlpha(f, f.alphaF() / 2), 42.5, 0.4);
    for (double a : {0.0, 90.0, 180.0, 270.0}) {
        _at(
            _polar(46, a),
            [&] {
                _c->setPen(Qt::NoPen);
                // The corner marks reuse the ring's hue at full opacity, so the ring does not show
                // through them. The 45-degree turn passed to _at stands each square on its corner.
                _c->setBrush(_fill(withAlpha(f, 1)));
                _c->drawRect(QRectF(QPointF(-1.4, -1.4), QPointF(1.4, 1.4)));
            },
            45);
    }
}
