#pragma once

#include "shared/components/image_viewer_logic.h"

#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A very tall picture (a web comic strip) shown as a column of tiles: the bytes are decoded, scaled down to
// `targetWidth` and sliced into tiles of at most 2048 rows in a background worker, so no single texture ever
// exceeds what the GPU takes. Each tile is drawn at its own aspect ratio across the item's width; the item's
// implicit height is the column's height. Shows nothing when the picture cannot be decoded.
class TiledStripImage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int targetWidth READ targetWidth WRITE setTargetWidth NOTIFY targetWidthChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit TiledStripImage(QQuickItem *parent = nullptr);
    ~TiledStripImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &url);
    int targetWidth() const { return m_targetWidth; }
    void setTargetWidth(int w);
    Status status() const { return m_status; }
    int tileCount() const { return m_tiles.size(); }

signals:
    void sourceChanged();
    void targetWidthChanged();
    void statusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void load();
    void setStatus(Status s);
    void updateImplicitHeight();

    QUrl m_source;
    int m_targetWidth = 0;
    Status m_status = Loading;
    QList<QImage> m_tiles;
    bool m_tilesDirty = false;
    quint64 m_generation = 0;
};
