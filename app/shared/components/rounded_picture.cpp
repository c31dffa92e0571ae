#include "shared/components/rounded_picture.h"

#include "shared/components/painted_texture.h"

#include <QPainter>
#include <QPainterPath>
#include <QtQuick/private/qquickimagebase_p.h>

#include <algorithm>

namespace {

// Draws `picture` into `box`, cut to `radius`.
void drawRounded(QPainter &painter, const QImage &picture, const QRectF &box, double radius, bool crop, double zoom,
                 double alignY, double blur)
{
    if (picture.isNull() || box.isEmpty())
        return;
    const double iw = picture.width(), ih = picture.height();
    const double s = (crop ? std::max(box.width() / iw, box.height() / ih)
                            : std::min(box.width() / iw, box.height() / ih))
                     * zoom;
    const QSizeF drawn(iw * s, ih * s);
    const QPointF at(box.left() + (box.width() - drawn.width()) / 2,
                     box.top() + (box.height() - drawn.height()) * (1 + alignY) / 2);
    painter.save();
    const QRectF where(at, drawn);
    if (blur <= 0) {
        painter.drawImage(where, picture);
    } else {
        // Softened: the picture laid over itself at offsets across the blur's reach, each fainter.
        constexpr int steps = 4;
        for (int i = 0; i <= steps; ++i) {
            for (int j = 0; j <= steps; ++j) {
                painter.setOpacity(i == 0 && j == 0 ? 1.0 : 1.0 / (1 + i * (steps + 1) + j));
                painter.drawImage(where.translated((double(i) / steps - 0.5) * 2 * blur,
                                                   (double(j) / steps - 0.5) * 2 * blur),
                                  picture);
            }
        }
    }
    // Then the corners outside the frame's curve are taken out again, antialiased (a clip path is not). The item
    // paints into a picture of its own, so only what was just drawn is cut. A picture fitted inside the box (or
    // zoomed out) is smaller than it: its own corners are the ones cut, so none stands square inside the frame.
    // The cut takes whole pixels at the picture's edges, so a half-covered edge row leaves no faint corner.
    const QRectF shape = QRectF(where.intersected(box).toAlignedRect()).intersected(box);
    const double r = std::min({radius, shape.width() / 2, shape.height() / 2});
    if (r > 0) {
        QPainterPath frame;
        frame.addRoundedRect(shape, r, r);
        QPainterPath corners;
        corners.addRect(shape);
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(corners.subtracted(frame), Qt::black);
    }
    painter.restore();
}

} // namespace

RoundedPicture::RoundedPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedPicture::setImageItem(QQuickItem *image)
{
    if (m_image == image)
        return;
    disconnect(m_statusConnection);
    disconnect(m_sourceConnection);
    m_image = image;
    // A new picture shows through a status change, or (one already in the pixmap cache) through its source.
    if (auto *loader = qobject_cast<QQuickImageBase *>(image)) {
        m_statusConnection = connect(loader, &QQuickImageBase::statusChanged, this, &RoundedPicture::repaint);
        m_sourceConnection = connect(loader, &QQuickImageBase::sourceChanged, this, &RoundedPicture::repaint);
    }
    emit imageItemChanged();
    repaint();
}

#define VM_PICTURE_SETTER(name, member, type, signal)                                                        \
    void RoundedPicture::name(type value)                                                                    \
    {                                                                                                        \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        emit signal();                                                                                       \
        repaint();                                                                                           \
    }
VM_PICTURE_SETTER(setRadius, m_radius, double, radiusChanged)
VM_PICTURE_SETTER(setCrop, m_crop, bool, cropChanged)
VM_PICTURE_SETTER(setZoom, m_zoom, double, zoomChanged)
VM_PICTURE_SETTER(setAlignY, m_alignY, double, alignYChanged)
VM_PICTURE_SETTER(setBlur, m_blur, double, blurChanged)
#undef VM_PICTURE_SETTER

void RoundedPicture::repaint()
{
    update();
}

void RoundedPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void RoundedPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        repaint();
}

QSGNode *RoundedPicture::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // The texture is painted here, on a change, and held by the node: at rest nothing is drawn again.
    return paintIntoTexture(*this, oldNode);
}

void RoundedPicture::paint(QPainter *painter)
{
    auto *loader = qobject_cast<QQuickImageBase *>(m_image.data());
    if (!loader || loader->status() != QQuickImageBase::Ready)
        return;
    m_paints.fetchAndAddRelaxed(1);
    drawRounded(*painter, loader->image(), QRectF(0, 0, width(), height()), m_radius, m_crop, m_zoom, m_alignY,
                m_blur);
}
