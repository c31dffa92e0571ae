/*
 * Renders an item's `paint` into a temporary image at device resolution and returns a node showing
 * it, reusing the node from the previous call.
 */
#include "shared/components/painted_texture.h"

#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

QSGNode *paintIntoTexture(QQuickPaintedItem &item, QSGNode *oldNode)
{
    QQuickWindow *window = item.window();
    const QSize size(qRound(item.width()), qRound(item.height()));
    const QSize pixels = window ? size * window->effectiveDevicePixelRatio() : QSize();
    // A width of 0.4 rounds to 0 and leaves nothing to draw. The old node is this function's to
    // delete once it answers null.
    if (size.isEmpty() || pixels.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        if (item.antialiasing())
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // Taken from the rounded sizes, not the pixel ratio: 33 units at 1.5 make 50 pixels, so
        // the scale is 50/33 and the drawing fills the last pixel.
        painter.scale(qreal(pixels.width()) / size.width(), qreal(pixels.height()) / size.height());
        item.paint(&painter);
    }
    // The texture takes the picture until it is uploaded, then lets it go.
    QSGTexture *texture = window->createTextureFromImage(picture);
    picture = QImage();
    auto *node = static_cast<QSGSimpleTextureNode *>(oldNode);
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
    }
    node->setFiltering(item.smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    node->setTexture(texture); // the node owns it, and deletes the one it held
    node->setRect(QRectF(QPointF(0, 0), QSizeF(size)));
    return node;
}
