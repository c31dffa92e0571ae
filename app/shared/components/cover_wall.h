#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// One cover tile as the drifting wall shows it, turned by `tilt` degrees about its centre, in device pixels: the
// picture scaled to cover the tile and centred (the plain `base` colour without one), the spine's shadow along
// the left edge, corners of 2 at the spine and 5 at the fore-edge. `tile` is in logical pixels. The image is the
// turned tile's bounding box with a clear margin of one device pixel, its centre the tile's centre.
QImage paintCoverTile(const QImage &picture, QSizeF tile, double tilt, double devicePixelRatio, const QColor &base);

// Where the drifting wall's tiles stand. The wall is `widthFactor` and `heightFactor` times the item, centred on
// it and turned by `tilt` degrees; its `columns` columns of tiles (each 1.5 times as tall as wide, 12 apart) slide
// along themselves, alternate ones in opposite directions, one loop of eight tiles per turn of the drift value.
struct DriftWall {
    static constexpr double kGap = 12;
    static constexpr int kSlots = 8;
    // Two loops of the eight covers down each column, so a shift of up to one loop leaves no gap.
    static constexpr int kTilesPerColumn = 2 * kSlots;

    QSizeF item;
    int columns = 6;
    double tilt = -11;
    double widthFactor = 1.6;
    double heightFactor = 1.5;

    QSizeF wall() const { return {item.width() * widthFactor, item.height() * heightFactor}; }
    double tileWidth() const;
    double tileHeight() const { return 1.5 * tileWidth(); }
    double loopLength() const { return kSlots * (tileHeight() + kGap); }
    // The centre of the first tile of `column` at drift value `v`, in the item's coordinates.
    QPointF columnOrigin(int column, double v) const;
    // From one tile's centre to the next one's down a column.
    QPointF tileStep() const;
    // Whether the turned wall's top or bottom edge crosses the item (a window far wider than tall, or the other
    // way round): the columns, which reach past those edges, are then cut there.
    bool edgesCrossItem() const;
};

// The decorative wall of tilted cover columns sliding endlessly, drawn from pictures made once: every distinct
// cover is painted, already turned, into an image of its own in a background worker and kept as a texture, and a
// column is a translation of its tiles. A new drift value only moves the columns, so a frame paints nothing and
// turns nothing (the software scene graph copies the textures straight, without resampling them).
class CoverWall : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY layoutChanged)
    Q_PROPERTY(double tilt READ tilt WRITE setTilt NOTIFY layoutChanged)
    Q_PROPERTY(double widthFactor READ widthFactor WRITE setWidthFactor NOTIFY layoutChanged)
    Q_PROPERTY(double heightFactor READ heightFactor WRITE setHeightFactor NOTIFY layoutChanged)
    Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY layoutChanged)
public:
    explicit CoverWall(QQuickItem *parent = nullptr);
    ~CoverWall() override;

    double progress() const { return m_progress; }
    void setProgress(double v);
    int columns() const { return m_wall.columns; }
    void setColumns(int n);
    double tilt() const { return m_wall.tilt; }
    void setTilt(double degrees);
    double widthFactor() const { return m_wall.widthFactor; }
    void setWidthFactor(double f);
    double heightFactor() const { return m_wall.heightFactor; }
    void setHeightFactor(double f);
    QColor baseColor() const { return m_base; }
    void setBaseColor(const QColor &c);

signals:
    void progressChanged();
    void layoutChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void paintTiles();

    DriftWall m_wall;
    double m_progress = 0;
    QColor m_base{0x2D, 0x38, 0x46};
    // Each column's cover per slot ("" for a plain tile).
    QList<QStringList> m_sources;
    // The painted tiles by cover until the scene graph takes them; the textures then hold them.
    QHash<QString, QImage> m_pictures;
    bool m_picturesDirty = false;
    bool m_hasTiles = false;
    quint64 m_generation = 0;
};
