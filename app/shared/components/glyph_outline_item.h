#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// An icon font glyph drawn as its contour only: the outlined face of an icon whose outline the bundled paths
// lack. The glyph is laid out by its ligature name in the icon font, fitted to the item's square and stroked.
class GlyphOutlineItem : public QQuickPaintedItem
{
    Q_OBJECT

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY colorChanged)
    // The contour's box within the item, for tests: empty when the font has no glyph for the name.
    Q_PROPERTY(QRectF contourBounds READ contourBounds NOTIFY nameChanged)
public:
    explicit GlyphOutlineItem(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    QRectF contourBounds() const;

    // The contour of a ligature in the icon font at a pixel size, with its origin at the glyph box's top left.
    static QPainterPath contourOf(const QString &name, int pixelSize);

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    double m_strokeWidth = 1.5;
};
