// The eleven seal frames: a thick metal ring with a medallion at the bottom that carries an emblem.
#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/paint_support.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

using namespace paint_support;

namespace {

// The three tones of one metal as 0xAARRGGBB: base for the body, light for highlights and dark for
// shaded parts.
struct MetalColours {
    quint32 base, light, dark;
};

// The index is the numeric value of a Metal, so the rows must stay in the order of that enum, and
// a new metal needs its row at the matching place. The index must be 0 to 9. The table is built
// once, so the returned reference stays valid.
const MetalColours &metalColours(int index)
{
    static const MetalColours table[] = {
        {0xFFA8714A, 0xFFECB88D, 0xFF5E3A22}, {0xFF9BA4AE, 0xFFF3F6F9, 0xFF596069},
        {0xFFBF9143, 0xFFF7DC98, 0xFF77571F}, {0xFF4F8A7A, 0xFFC4EBDD, 0xFF24463D},
        {0xFFA88A4A, 0xFFECD9A2, 0xFF5C4A22}, {0xFF5F7EA6, 0xFFD6E4F5, 0xFF2C3D55},
        {0xFF2C3838, 0xFF6F8584, 0xFF121818}, {0xFF3F7F86, 0xFFBFE6EA, 0xFF1D3E42},
        {0xFFA8322B, 0xFFF0A08F, 0xFF5A1612}, {0xFFC48B7A, 0xFFF6D3C6, 0xFF7A4A3E},
    };
    return table[index];
}

} // namespace

// Paints from back to front: metal ring, thin lines, glint, laurel, medallion and finally the
// emblem. The medallion has to follow the ring and the laurel because it lies over the bottom of
// the ring.
void CosmeticFramePainter::_sealFrame(const _Seal &seal)
{
    const MetalColours &m = metalColours(static_cast<int>(seal.metal));
    const QColor base = argb(m.base), light = argb(m.light), dark = argb(m.dark);
    // The seal ring keeps its exact width at every size.
    QPen ringPen(QBrush(ink(base)), 6.8, Qt::SolidLine, Qt::FlatCap);
    if (!m_eInk)
        ringPen.setBrush(sweepGradient(QPointF(50, 50), {base, light, base, dark, base, light, base}, {}, 210));
    _c->setPen(ringPen);
    _c->setBrush(Qt::NoBrush);
    _c->drawEllipse(QPointF(50, 50), 46.6, 46.6);
    if (seal.metal == Metal::staff)
        _ring(argb(0xFFD4A574), 50, 0.8);
    _ring(argb(0x59000000), 37, 0.8);
    if (seal.glint)
        _glint(argb(0xFFFFF4DE), 46.6, 6.8, 40);
    if (seal.laurel)
        _laurel();
    const QPointF centre(50, 93);
    _c->setPen(Qt::NoPen);
    if (m_eInk) {
        _c->setBrush(QBrush(Qt::black));
    } else {
        // The centre of the gradient lies 3.25 units up and to the left of the medallion's, as if
        // lit from there. The opposite edge is then up to 9.75 units away, past the radius of 6.5,
        // where the gradient continues with its last colour, dark.
        QRadialGradient g(QPointF(48.05, 90.4), 6.5);
        g.setColorAt(0, light);
        g.setColorAt(0.6, base);
        g.setColorAt(1.0, dark);
        _c->setBrush(g);
    }
    _c->drawEllipse(centre, 6.5, 6.5);
    // The rim is stroked separately without a brush, so its translucent black darkens the edge and
    // leaves the filled face as it is.
    _c->setPen(_stroke(argb(0x4D000000), 0.6));
    _c->setBrush(Qt::NoBrush);
    _c->drawEllipse(centre, 6.5, 6.5);
    _pipSign(seal.pip, seal.metal);
}

// Emblems are drawn in local coordinates with the origin at the middle of the medallion, so they
// must fit within its radius of 6.5. The pen and brush set up front are the default for line
// emblems; cases that fill shapes replace them. A new Pip needs a case here, or its medallion
// stays empty.
void CosmeticFramePainter::_pipSign(Pip pip, Metal metal)
{
    const QColor e = argb(metal == Metal::staff ? 0xFFD4A574 : 0x99000000);
    _at(QPointF(50, 93), [&] {
        QPen pen = _stroke(e, 0.8);
        _c->setPen(pen);
        _c->setBrush(Qt::NoBrush);
        switch (pip) {
        case Pip::bulb:
            _c->drawEllipse(QPointF(0, -1.5), 3, 3);
            _c->drawLine(QPointF(-1.4, 2.6), QPointF(1.4, 2.6));
            _c->drawLine(QPointF(-1.1, 4.2), QPointF(1.1, 4.2));
            break;
        case Pip::magnifier:
            _c->drawEllipse(QPointF(-0.8, -0.8), 2.8, 2.8);
            // The handle is thicker than the lens. The width is changed directly on the pen, so
            // the lower limit _min is applied here too. The pen must then be set again, because
            // the painter holds its own copy.
            pen.setWidthF(std::max(1.1, _min));
            _c->setPen(pen);
            _c->drawLine(QPointF(1.2, 1.2), QPointF(3.6, 3.6));
            break;
        case Pip::book: {
            QPainterPath pages;
            // The same page is traced twice, mirrored by the sign of side; both halves meet at the
            // spine, x = 0, from y = -2.2 to 3.8.
            for (double side : {-1.0, 1.0}) {
                pages.moveTo(4.4 * side, -2.8);
                pages.quadTo(2.2 * side, -3.6, 0, -2.2);
                pages.lineTo(0, 3.8);
                pages.quadTo(2.2 * side, 2.4, 4.4 * side, 3.2);
                pages.closeSubpath();
            }
            _c->drawPath(pages);
            break;
        }
        case Pip::flask: {
            // The outline is left open at the neck, and the wider line below then forms the lip.
            // The count passed to drawPolyline must match the number of points.
            const QPointF outline[] = {{-1.5, -4.2}, {-1.5, -1}, {-4.1, 3.4}, {4.1, 3.4}, {1.5, -1}, {1.5, -4.2}};
            _c->drawPolyline(outline, 6);
            _c->drawLine(QPointF(-2.2, -4.2), QPointF(2.2, -4.2));
            break;
        }
        case Pip::diamond: {
            QPainterPath d(QPointF(0, -3.8));
            d.lineTo(3.4, 0.1);
            d.lineTo(0, 4);
            d.lineTo(-3.4, 0.1);
            d.closeSubpath();
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(argb(0xFFD4A574)));
            _c->drawPath(d);
            break;
        }
        case Pip::shield: {
            QPainterPath s(QPointF(0, -4.2));
            s.lineTo(3.6, -2.8);
            s.lineTo(3.6, 0);
            s.quadTo(3.6, 3, 0, 4.4);
            s.quadTo(-3.6, 3, -3.6, 0);
            s.lineTo(-3.6, -2.8);
            s.closeSubpath();
            _c->drawPath(s);
            break;
        }
        case Pip::star:
            _c->setPen(Qt::NoPen);
            _c->setBrush(_fill(e));
            _c->drawPath(_star(3.85, 1.54));
            break;
        case Pip::blossom:
            // Borrows the blossom of _tet at 0.6 of its size, with a pulse of 0 so that it keeps a
            // constant size.
            _mai(QPointF(0, 0), argb(0xFFF4C430), 0, 0.6);
            break;
        case Pip::one: {
            QFont font(QStringLiteral("Newsreader"));
            font.setItalic(true);
            font.setPixelSize(9);
            const QFontMetricsF metrics(font);
            const QString text = QStringLiteral("1");
            // The box takes the measured size of the text and is centred on the origin. The digit
            // therefore stays in the middle even if Qt substitutes another font.
            const double w = metrics.horizontalAdvance(text);
            const double h = metrics.height();
            _c->setFont(font);
            // Text is painted with the pen, not the brush, so the emblem colour goes there.
            _c->setPen(ink(e));
            _c->drawText(QRectF(-w / 2, -h / 2, w, h), Qt::AlignCenter, text);
            break;
        }
        }
    });
}

// Six leaves on each side, mirrored about the vertical axis: 120 pairs with 60, and 220 with -40.
// With y pointing down, 90 degrees is the bottom, and the gap from 60 to 120 leaves room for the
// medallion.
void CosmeticFramePainter::_laurel()
{
    const double angles[] = {120, 140, 160, 180, 200, 220, 60, 40, 20, 0, -20, -40};
    for (int k = 0; k < 12; ++k) {
        const double a = angles[k] * M_PI / 180;
        _at(
            QPointF(50 + 50 * std::cos(a), 50 + 50 * std::sin(a)),
            [&] {
                _c->setPen(Qt::NoPen);
                // Mirrored leaves are six indices apart, which keeps the parity, so both sides get
                // the same colour pattern.
                _c->setBrush(_fill(argb(k % 2 == 0 ? 0xFFD9B25E : 0xFFCFA752)));
                // The long side lies along the local y axis. Rotated by the leaf's own angle it
                // follows the ring instead of pointing away from it.
                _c->drawEllipse(QRectF(QPointF(-1.6, -3.4), QPointF(1.6, 3.4)));
            },
            angles[k]);
    }
}
