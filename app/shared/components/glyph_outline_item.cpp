/*
 * Turns a ligature name into a vector path in the icon font and strokes it without a fill. The
 * setters store a changed value, signal it and ask for a repaint, and painting rebuilds the path
 * from the current name and size. contourBounds builds its path the same way, so its box matches
 * what is drawn before the pen width is added.
 */
#include "shared/components/glyph_outline_item.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

GlyphOutlineItem::GlyphOutlineItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GlyphOutlineItem::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void GlyphOutlineItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void GlyphOutlineItem::setStrokeWidth(double width)
{
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    // The strokeWidth property names colorChanged as its notify signal, so its bindings refresh
    // through this one.
    emit colorChanged();
    update();
}

QPainterPath GlyphOutlineItem::contourOf(const QString &name, int pixelSize)
{
    QPainterPath path;
    if (name.isEmpty() || pixelSize <= 0)
        return path;
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    // The icon font lays the glyph in an em square: its top sits at the ascent above the baseline.
    const QFontMetricsF metrics(font);
    // addText puts the baseline at the given point, so moving down by the ascent brings the em
    // box's top to y = 0.
    path.addText(QPointF(0, metrics.ascent()), font, name);
    return path;
}

QRectF GlyphOutlineItem::contourBounds() const
{
    const int side = int(std::lround(std::min(width(), height())));
    return contourOf(m_name, side).boundingRect();
}

void GlyphOutlineItem::paint(QPainter *painter)
{
    const int side = int(std::lround(std::min(width(), height())));
    const QPainterPath path = contourOf(m_name, side);
    if (path.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}
