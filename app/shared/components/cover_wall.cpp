#include "shared/components/cover_wall.h"

#include "shared/components/component_rules.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGGeometry>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QSet>
#include <QTransform>
#include <QtConcurrent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// A rectangle with corners of `left` on its left side and `right` on its right side.
QPainterPath bookOutline(const QRectF &r, double left, double right)
{
    QPainterPath path;
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(r.right(), r.bottom() - right);
    path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
    path.lineTo(r.left() + left, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(r.left(), r.top() + left);
    path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    return path;
}

QImage decodePicture(const QString &source, int decodeWidth)
{
    if (source.isEmpty())
        return {};
    const QUrl url(source);
    const QString path = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path()
                         : url.isLocalFile()                   ? url.toLocalFile()
                                                               : source;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (decodeWidth > 0 && size.isValid() && size.width() > decodeWidth)
        reader.setScaledSize(QSize(decodeWidth, qMax(1, qRound(double(size.height()) * decodeWidth / size.width()))));
    return reader.read();
}

// The point on the device pixel grid nearest to `p`.
QPointF onPixels(QPointF p, double dpr)
{
    return QPointF(std::round(p.x() * dpr), std::round(p.y() * dpr)) / dpr;
}

QTransform turn(double degrees)
{
    QTransform t;
    t.rotate(degrees);
    return t;
}

} // namespace

QImage paintCoverTile(const QImage &picture, QSizeF tile, double tilt, double dpr, const QColor &base)
{
    if (tile.isEmpty() || dpr <= 0)
        return {};
    const QRectF box(QPointF(-tile.width() / 2, -tile.height() / 2), tile);
    const QRectF bounds = turn(tilt).mapRect(box);
    const QSize pixels(qCeil(bounds.width() * dpr) + 2, qCeil(bounds.height() * dpr) + 2);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.translate(pixels.width() / 2.0, pixels.height() / 2.0);
    p.scale(dpr, dpr);
    p.rotate(tilt);
    const QPainterPath outline = bookOutline(box, 2, 5);
    p.fillPath(outline, base);
    if (!picture.isNull()) {
        const QRectF crop = coverCrop(picture.width(), picture.height(), tile.width(), tile.height());
        const QRectF from(crop.x() * picture.width(), crop.y() * picture.height(), crop.width() * picture.width(),
                          crop.height() * picture.height());
        QBrush brush(picture);
        QTransform place;
        place.translate(box.left(), box.top());
        place.scale(tile.width() / from.width(), tile.height() / from.height());
        place.translate(-from.x(), -from.y());
        brush.setTransform(place);
        p.fillPath(outline, brush);
    }
    // The spine's shadow: black at 56/255 over the first five pixels.
    QPainterPath spine;
    spine.addRect(QRectF(box.left(), box.top(), std::min(5.0, tile.width()), tile.height()));
    p.fillPath(outline.intersected(spine), QColor(0, 0, 0, 56));
    return image;
}

double DriftWall::tileWidth() const
{
    return (wall().width() - (columns - 1) * kGap) / std::max(1, columns);
}

QPointF DriftWall::columnOrigin(int column, double v) const
{
    const double tw = tileWidth();
    const QPointF inWall(column * (tw + kGap) + tw / 2,
                         driftColumnShift(column, v, tw, loopLength()) + tileHeight() / 2);
    const QPointF centre(wall().width() / 2, wall().height() / 2);
    return QPointF(item.width() / 2, item.height() / 2) + turn(tilt).map(inWall - centre);
}

QPointF DriftWall::tileStep() const
{
    return turn(tilt).map(QPointF(0, tileHeight() + kGap));
}

bool DriftWall::edgesCrossItem() const
{
    const QTransform back = turn(-tilt);
    const QPointF half(item.width() / 2, item.height() / 2);
    const QSizeF box = wall();
    const QPointF corners[] = {{-half.x(), -half.y()}, {half.x(), -half.y()}, {-half.x(), half.y()},
                               {half.x(), half.y()}};
    for (const QPointF &corner : corners) {
        const QPointF inWall = back.map(corner);
        if (std::abs(inWall.y()) > box.height() / 2 || std::abs(inWall.x()) > box.width() / 2)
            return true;
    }
    return false;
}

CoverWall::CoverWall(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

CoverWall::~CoverWall() = default;

void CoverWall::setProgress(double v)
{
    if (m_progress == v)
        return;
    m_progress = v;
    emit progressChanged();
    update();
}

void CoverWall::setColumns(int n)
{
    n = std::max(1, n);
    if (m_wall.columns == n)
        return;
    m_wall.columns = n;
    emit layoutChanged();
    paintTiles();
}

void CoverWall::setTilt(double degrees)
{
    if (m_wall.tilt == degrees)
        return;
    m_wall.tilt = degrees;
    emit layoutChanged();
    paintTiles();
}

void CoverWall::setWidthFactor(double f)
{
    if (m_wall.widthFactor == f)
        return;
    m_wall.widthFactor = f;
    emit layoutChanged();
    paintTiles();
}

void CoverWall::setHeightFactor(double f)
{
    if (m_wall.heightFactor == f)
        return;
    m_wall.heightFactor = f;
    emit layoutChanged();
    paintTiles();
}

void CoverWall::setBaseColor(const QColor &c)
{
    if (m_base == c)
        return;
    m_base = c;
    emit layoutChanged();
    paintTiles();
}

void CoverWall::componentComplete()
{
    QQuickItem::componentComplete();
    paintTiles();
}

void CoverWall::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        paintTiles();
}

void CoverWall::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // The tiles are painted at the window's pixel ratio.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        paintTiles();
}

void CoverWall::paintTiles()
{
    if (!isComponentComplete())
        return;
    const quint64 generation = ++m_generation;
    m_wall.item = size();
    const QSizeF tile(m_wall.tileWidth(), m_wall.tileHeight());
    if (tile.isEmpty() || !window())
        return;
    m_sources.clear();
    QSet<QString> distinct;
    for (int column = 0; column < m_wall.columns; ++column) {
        m_sources.append(ComponentRules::driftColumnCovers(column));
        for (const QString &source : std::as_const(m_sources.last()))
            distinct.insert(source);
    }
    const double dpr = window()->effectiveDevicePixelRatio();
    // The pictures carry no more detail than this across a tile.
    const int decodeWidth = std::min(qRound(dpr * tile.width()), 200);
    auto *watcher = new QFutureWatcher<QHash<QString, QImage>>(this);
    connect(watcher, &QFutureWatcher<QHash<QString, QImage>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // the wall changed meanwhile: a newer painting replaces this one
        m_pictures = watcher->result();
        m_picturesDirty = true;
        update();
    });
    watcher->setFuture(QtConcurrent::run([sources = distinct.values(), tile, tilt = m_wall.tilt, dpr, base = m_base,
                                          decodeWidth] {
        QHash<QString, QImage> painted;
        for (const QString &source : sources)
            painted.insert(source, paintCoverTile(decodePicture(source, decodeWidth), tile, tilt, dpr, base));
        return painted;
    }));
}

QSGNode *CoverWall::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (!m_picturesDirty && !m_hasTiles) {
        delete oldNode;
        return nullptr;
    }
    if (!oldNode && !m_picturesDirty) {
        // The scene graph let the textures go (and with them the only pictures): paint them again.
        QMetaObject::invokeMethod(this, &CoverWall::paintTiles, Qt::QueuedConnection);
        return nullptr;
    }
    const double dpr = window()->effectiveDevicePixelRatio();
    if (m_picturesDirty) {
        delete oldNode;
        // Not a plain node: the software scene graph keeps the clip, opacity and place of a transform node only,
        // and a column moved later takes them from its parent.
        oldNode = new QSGTransformNode;
        // A clear rectangle over the whole wall, marked changed with every move: the software scene graph then
        // repaints one rectangle, not the staircase of the tiles' old and new places, and clips each tile to a
        // rectangle rather than to a region of many pieces (a frame of the wall costs about a quarter less).
        QSGRectangleNode *whole = window()->createRectangleNode();
        whole->setRect(boundingRect());
        whole->setColor(Qt::transparent);
        oldNode->appendChildNode(whole);
        // The columns stand in a window as tall as the wall and reach past it. Within the item that shows only
        // when the turned wall's top or bottom edge crosses it; then the columns hang under a clip turned with the
        // wall (turn, clip, turn back), and otherwise under nothing, so the usual frame costs no clip at all.
        QSGNode *columnsParent = oldNode;
        if (m_wall.edgesCrossItem()) {
            const QPointF centre(width() / 2, height() / 2);
            const QSizeF box = m_wall.wall();
            QMatrix4x4 turned;
            turned.translate(float(centre.x()), float(centre.y()));
            turned.rotate(float(m_wall.tilt), 0, 0, 1);
            auto *turnNode = new QSGTransformNode;
            turnNode->setMatrix(turned);
            auto *cut = new QSGClipNode;
            cut->setIsRectangular(true);
            // As wide as the wall and its outer gaps (nothing stands there), as tall as the wall.
            const QRectF windowRect(-box.width() / 2 - DriftWall::kGap, -box.height() / 2,
                                    box.width() + 2 * DriftWall::kGap, box.height());
            cut->setClipRect(windowRect);
            // Turned, the rectangle cannot be a scissor: the renderer draws this geometry into the stencil.
            auto *outline = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
            QSGGeometry::updateRectGeometry(outline, windowRect);
            cut->setGeometry(outline);
            cut->setFlag(QSGNode::OwnsGeometry);
            auto *turnBack = new QSGTransformNode;
            turnBack->setMatrix(turned.inverted());
            oldNode->appendChildNode(turnNode);
            turnNode->appendChildNode(cut);
            cut->appendChildNode(turnBack);
            columnsParent = turnBack;
        }
        // One texture per distinct cover, wherever it shows; the first node showing it owns it.
        QHash<QString, QSGTexture *> textures;
        const QPointF step = m_wall.tileStep();
        for (const QStringList &column : std::as_const(m_sources)) {
            auto *move = new QSGTransformNode;
            for (int k = 0; k < DriftWall::kTilesPerColumn && !column.isEmpty(); ++k) {
                const QString &source = column.at(k % column.size());
                const QImage picture = m_pictures.value(source);
                if (picture.isNull())
                    continue;
                QSGImageNode *node = window()->createImageNode();
                QSGTexture *&texture = textures[source];
                if (!texture) {
                    texture = window()->createTextureFromImage(picture);
                    node->setOwnsTexture(true);
                }
                node->setTexture(texture);
                // Texel for pixel: the tiles stand on whole device pixels, so the nearest texel is the exact one (and
                // much cheaper to fetch for a software rasteriser than a filtered one).
                node->setFiltering(QSGTexture::Nearest);
                const QSizeF size = QSizeF(picture.size()) / dpr;
                node->setRect(QRectF(onPixels(k * step - QPointF(size.width() / 2, size.height() / 2), dpr), size));
                move->appendChildNode(node);
            }
            columnsParent->appendChildNode(move);
        }
        m_picturesDirty = false;
        m_hasTiles = true;
        // The textures hold the pictures now.
        m_pictures.clear();
    }
    int column = 0;
    bool moved = false;
    QSGNode *whole = oldNode->firstChild();
    QSGNode *firstColumn = whole->nextSibling();
    // Under the turned clip when the wall's edges cross the item (turn, clip, turn back, then the columns).
    if (firstColumn && firstColumn->firstChild() && firstColumn->firstChild()->type() == QSGNode::ClipNodeType)
        firstColumn = firstColumn->firstChild()->firstChild()->firstChild();
    for (QSGNode *child = firstColumn; child; child = child->nextSibling(), ++column) {
        // On whole device pixels, like the tiles in a column: the textures are copied, never resampled between two
        // pixels.
        const QPointF origin = onPixels(m_wall.columnOrigin(column, m_progress), dpr);
        QMatrix4x4 matrix;
        matrix.translate(float(origin.x()), float(origin.y()));
        // A column that did not reach another pixel is left alone, so the software scene graph repaints only the
        // columns that moved.
        auto *move = static_cast<QSGTransformNode *>(child);
        if (move->matrix() != matrix) {
            move->setMatrix(matrix);
            moved = true;
        }
    }
    if (moved)
        whole->markDirty(QSGNode::DirtyMaterial);
    return oldNode;
}
