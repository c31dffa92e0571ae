#pragma once

#include <QAtomicInt>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The picture an `Image` (`imageItem`) has loaded, drawn cut to rounded corners. The Image does the loading (its
// decode size, its cache, its status and failures) and stays hidden; this item paints its picture once into a
// texture of its own size, antialiased at the corners, and paints again only when the picture, the size or a
// setting changes. It uses no shader, so it shows (and renders into an image) on every scene graph backend, the
// software one too.
//
// The picture is scaled to cover the box, cropped (`crop`), or to fit inside it, times `zoom`, centred across;
// `alignY` places it down the box (-1 its top, 0 its middle, 1 its bottom). `blur` > 0 draws it softened.
class RoundedPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *imageItem READ imageItem WRITE setImageItem NOTIFY imageItemChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool crop READ crop WRITE setCrop NOTIFY cropChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(double alignY READ alignY WRITE setAlignY NOTIFY alignYChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)
public:
    explicit RoundedPicture(QQuickItem *parent = nullptr);

    QQuickItem *imageItem() const { return m_image; }
    void setImageItem(QQuickItem *image);
    double radius() const { return m_radius; }
    void setRadius(double value);
    bool crop() const { return m_crop; }
    void setCrop(bool value);
    double zoom() const { return m_zoom; }
    void setZoom(double value);
    double alignY() const { return m_alignY; }
    void setAlignY(double value);
    double blur() const { return m_blur; }
    void setBlur(double value);
    // How many times the picture has been painted (nothing paints at rest).
    int paints() const { return m_paints.loadRelaxed(); }

    void paint(QPainter *painter) override;

signals:
    void imageItemChanged();
    void radiusChanged();
    void cropChanged();
    void zoomChanged();
    void alignYChanged();
    void blurChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void repaint();

    QPointer<QQuickItem> m_image;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_sourceConnection;
    double m_radius = 0;
    bool m_crop = true;
    double m_zoom = 1;
    double m_alignY = 0;
    double m_blur = 0;
    QAtomicInt m_paints;
};
