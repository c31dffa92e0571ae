/*
 * Loads a tall picture off the GUI thread and paints it as a vertical stack of textured nodes.
 * Changing the source or target width starts a load, which raises a generation counter, has a
 * worker read and slice the file, and turns the result into images once the watcher reports back
 * on the item's thread. Those images feed both the implicit height and the scene graph nodes, and
 * a dirty flag tells the paint step when the nodes no longer match them.
 */
#include "shared/components/tiled_strip_image.h"

#include "core/logging/log.h"

#include <QFile>
#include <QFutureWatcher>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtConcurrent>

TiledStripImage::TiledStripImage(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

TiledStripImage::~TiledStripImage() = default;

void TiledStripImage::setSource(const QUrl &url)
{
    if (m_source == url)
        return;
    m_source = url;
    emit sourceChanged();
    // Before completion the value is only stored, so a source and a width set together at creation
    // cost one load, from componentComplete().
    if (isComponentComplete())
        load();
}

void TiledStripImage::setTargetWidth(int w)
{
    if (m_targetWidth == w)
        return;
    m_targetWidth = w;
    emit targetWidthChanged();
    if (isComponentComplete())
        load();
}

void TiledStripImage::componentComplete()
{
    QQuickItem::componentComplete();
    load();
}

void TiledStripImage::setStatus(Status s)
{
    if (m_status == s)
        return;
    m_status = s;
    emit statusChanged();
}

void TiledStripImage::load()
{
    // Every load takes a new number, even one with an empty source, so a worker still running for
    // the previous request finds a mismatch and its tiles are dropped.
    const quint64 generation = ++m_generation;
    m_tiles.clear();
    m_tilesDirty = true;
    setStatus(Loading);
    update();
    if (m_source.isEmpty())
        return;
    // A qrc URL becomes a resource path: qrc:/a/b.png gives :/a/b.png. Other schemes give an empty
    // path, which ends as an empty list and Failed.
    const QString path = m_source.isLocalFile() ? m_source.toLocalFile()
                         : m_source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + m_source.path()
                                                                     : QString();
    const int target = m_targetWidth;
    auto *watcher = new QFutureWatcher<QList<StripTile>>(this);
    connect(watcher, &QFutureWatcher<QList<StripTile>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // a newer source replaced this one: drop the stale tiles
        const QList<StripTile> tiles = watcher->result();
        if (tiles.isEmpty()) {
            logLine(QStringLiteral("TiledStripImage"), QStringLiteral("undecodable strip"));
            setStatus(Failed);
            return;
        }
        for (const StripTile &tile : tiles) {
            // Wrap the RGBA rows in an image; copy() detaches it from the tile's byte buffer.
            m_tiles.append(QImage(reinterpret_cast<const uchar *>(tile.pixels.constData()), tile.width,
                                  tile.height, tile.width * 4, QImage::Format_RGBA8888)
                               .copy());
        }
        m_tilesDirty = true;
        updateImplicitHeight();
        setStatus(Ready);
        update();
    });
    // The worker captures copies of the path and width and not the item, so it may outlive the
    // item.
    watcher->setFuture(QtConcurrent::run([path, target] {
        if (path.isEmpty())
            return QList<StripTile>();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QList<StripTile>();
        return sliceStripTiles(file.readAll(), target);
    }));
}

void TiledStripImage::updateImplicitHeight()
{
    double h = 0;
    for (const QImage &tile : std::as_const(m_tiles))
        h += width() * tile.height() / std::max(1, tile.width());
    setImplicitHeight(h);
}

void TiledStripImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        updateImplicitHeight();
        update();
    }
}

QSGNode *TiledStripImage::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Runs while the GUI thread is blocked, which is what lets the render thread read m_tiles.
    // Deleting the old root also frees its children and the textures they own.
    if (m_tilesDirty || !oldNode) {
        delete oldNode;
        oldNode = new QSGNode;
        for (const QImage &tile : std::as_const(m_tiles)) {
            QSGImageNode *node = window()->createImageNode();
            node->setTexture(window()->createTextureFromImage(tile));
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
            oldNode->appendChildNode(node);
        }
        m_tilesDirty = false;
    }
    double y = 0;
    int i = 0;
    for (QSGNode *child = oldNode->firstChild(); child; child = child->nextSibling(), ++i) {
        // Children were appended in m_tiles order, so index i pairs them. At width 400, an 800 x
        // 2048 tile gets height 1024 and the next starts at y 1024.
        const QImage &tile = m_tiles.at(i);
        const double h = width() * tile.height() / std::max(1, tile.width());
        static_cast<QSGImageNode *>(child)->setRect(QRectF(0, y, width(), h));
        y += h;
    }
    return oldNode;
}
