/*
 * Loads one chapter picture and shows it either as a decoded image painted by the item or as a
 * child strip of tiles. A new path or url goes through restart, which clears the old picture and
 * defers load to the event loop; load then finds the source, gets the bytes, picks the mode and
 * settles status, height and badge. A serial number ties each load to the inputs it was started
 * for, so a superseded one changes nothing. Resizing repeats only the layout, never the load.
 */
#include "features/reader/surfaces/images/chapter_image_item.h"

#include "core/network/service_endpoints.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "shared/components/image_viewer_logic.h"
#include "shared/components/painted_texture.h"
#include "shared/components/tiled_strip_image.h"
#include "shared/utils/cover_url_fetcher.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>

Q_LOGGING_CATEGORY(lcChapterImage, "velmora.reader.images")

namespace {
constexpr double kPlaceholderHeight = 160;
constexpr double kScreenShare = 0.82;
constexpr qint64 kLongPressMs = 500;
constexpr int kSpinMs = 1000;

// An unreadable, oversized or empty file gives the same empty array. For a web image that means a
// cache miss; for an asset or stored file it ends in Failed.
QByteArray readCapped(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > CoverUrlFetcher::maxBytes)
        return {};
    return f.readAll();
}
} // namespace

// The order matters: a url that names an asset or a bundled picture wins even when a path is set.
ChapterImageSource resolveChapterImage(const QString &path, const QString &url, const QString &cdnOrigin)
{
    if (const auto asset = assetCoverPath(url))
        return {ChapterImageSource::asset, QStringLiteral(":/") + *asset};
    if (const auto bundled = bundledFallbackForImageUrl(url.trimmed(), cdnOrigin))
        return {ChapterImageSource::asset, QStringLiteral(":/") + *bundled};
    // Once a path is given it decides the outcome: if it can't be resolved the image is refused,
    // and the url is not tried as a web address.
    if (!path.isEmpty()) {
        if (!BookStorage::hasRoot())
            return {};
        try {
            const QString resolved = BookStorage::resolve(path);
            return resolved.isEmpty() ? ChapterImageSource{} : ChapterImageSource{ChapterImageSource::file, resolved};
        } catch (const StorageError &) {
            return {}; // a stored path that leads outside the book root
        }
    }
    const QUrl web(url.trimmed(), QUrl::StrictMode);
    const QString scheme = web.scheme().toLower();
    if (web.isValid() && !web.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return {ChapterImageSource::web, web.toString()};
    return {};
}

ChapterImageMode chapterImageMode(std::optional<QSize> probed, bool allowTallImages, bool isAsset)
{
    const bool flowTall = allowTallImages && !isAsset;
    // Without a readable header size the mode is capped, even if the picture decodes later.
    if (!probed)
        return ChapterImageMode::capped;
    if (flowTall && isTallImage(QSizeF(*probed))) {
        // A 1000 × 5000 strip is tiled. At 1000 × 4096 the strict comparison leaves it at full
        // length.
        if (probed->width() > 0 && probed->height() > 4096 && double(probed->height()) / probed->width() >= 2)
            return ChapterImageMode::tiles;
        return ChapterImageMode::fullLength;
    }
    return ChapterImageMode::capped;
}

// Gives 0 for an empty image or width, which also guards the division. A 1000 × 1500 image at
// width 600 is 900 high; on an 800 px screen the capped mode cuts that to 656.
double chapterImageHeight(QSize image, double width, double screenHeight, ChapterImageMode mode)
{
    if (image.width() <= 0 || image.height() <= 0 || width <= 0)
        return 0;
    const double natural = width * image.height() / image.width();
    if (mode == ChapterImageMode::capped)
        return std::min(natural, kScreenShare * screenHeight);
    return natural;
}

ChapterImageItem::ChapterImageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitHeight(kPlaceholderHeight);
    m_spinner.setStartValue(0.0);
    m_spinner.setEndValue(360.0);
    m_spinner.setDuration(kSpinMs);
    // Loops until stopped, so syncSpinner has to end it, or update() would go on being called for
    // a loaded or hidden item.
    m_spinner.setLoopCount(-1);
    connect(&m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_spinAngle = angle.toDouble();
        update();
    });
    connect(this, &ChapterImageItem::statusChanged, this, &ChapterImageItem::syncSpinner);
    connect(this, &QQuickItem::visibleChanged, this, &ChapterImageItem::syncSpinner);
}

void ChapterImageItem::syncSpinner()
{
    const bool turning = m_status == Loading && isVisible();
    if (turning && m_spinner.state() != QAbstractAnimation::Running)
        m_spinner.start();
    else if (!turning)
        m_spinner.stop();
}

QString ChapterImageItem::webCacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/reader_images");
}

void ChapterImageItem::setPath(const QString &p)
{
    if (p == m_path)
        return;
    m_path = p;
    emit sourceChanged();
    restart();
}

void ChapterImageItem::setUrl(const QString &u)
{
    if (u == m_url)
        return;
    m_url = u;
    emit sourceChanged();
    restart();
}

void ChapterImageItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    restart();
}

void ChapterImageItem::restart()
{
    if (!isComponentComplete())
        return; // created from QML: starts once all properties are set
    // Bytes are read once per input set: a late answer for an earlier set is dropped by its serial.
    const quint64 serial = ++m_serial;
    m_probed.reset();
    m_image = QImage();
    m_mode = ChapterImageMode::placeholder;
    m_status = Loading;
    // m_tiles is a QPointer and turns null with this delete, so the layout code stops seeing the
    // old strip at once.
    delete m_tiles;
    placeBadge();
    if (m_path.isEmpty() && m_url.isEmpty()) {
        m_status = Failed; // no picture asked for
        setImplicitHeight(0);
        emit statusChanged();
        return;
    }
    setImplicitHeight(kPlaceholderHeight);
    emit statusChanged();
    // Setting path and then url restarts twice, but the first timer finds its serial outdated and
    // only the second loads. The timer is bound to this item and does not fire after its
    // destruction.
    QTimer::singleShot(0, this, [this, serial] {
        if (serial == m_serial)
            load(serial); // finishes on its own
    });
}

// Only the web branch can suspend. During that wait the item may be destroyed or given other
// inputs, so up to the check after the switch the code works on locals and touches no member
// without testing self.
QCoro::Task<> ChapterImageItem::load(quint64 serial)
{
    QPointer<ChapterImageItem> self(this);
    const ChapterImageSource source = resolveChapterImage(m_path, m_url, ServiceEndpoints::chapterCdnOrigin());
    QByteArray bytes;
    QString file;
    switch (source.kind) {
    case ChapterImageSource::refused:
        qCWarning(lcChapterImage) << "image refused:" << (m_path.isEmpty() ? m_url : m_path);
        break;
    case ChapterImageSource::asset:
    case ChapterImageSource::file:
        file = source.location;
        bytes = readCapped(file);
        break;
    case ChapterImageSource::web: {
        const QString dir = webCacheDir();
        // Hashing the address gives a fixed-length name with no characters a file system would
        // reject, and the same address finds its file again.
        file = dir + QLatin1Char('/')
               + QString::fromLatin1(QCryptographicHash::hash(source.location.toUtf8(), QCryptographicHash::Sha1).toHex());
        bytes = readCapped(file);
        if (bytes.isEmpty()) {
            try {
                CoverUrlFetcher fetcher;
                auto download = fetcher.fetch(source.location);
                const CoverUrlResult result = co_await download;
                bytes = result.bytes;
                QDir().mkpath(dir);
                // QSaveFile replaces the target only on commit, so an interrupted write leaves no
                // partial file to be read as a cached picture. If saving fails, the bytes in
                // memory are still shown.
                QSaveFile out(file);
                if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
                    out.commit();
            } catch (const std::exception &e) {
                if (self)
                    qCWarning(lcChapterImage) << "image download failed:" << e.what();
                // Empty bytes carry the failure on: nothing decodes below, and the status becomes
                // Failed.
                bytes.clear();
            }
        }
        break;
    }
    }
    // self is tested first because reading m_serial needs a living item. A finished download has
    // been cached by now, even if its picture is no longer wanted here.
    if (!self || serial != m_serial)
        co_return;
    m_probed = readImageHeaderSize(bytes);
    m_mode = chapterImageMode(m_probed, m_allowTall, source.kind == ChapterImageSource::asset);
    // Asset locations start with ":/", so putting "qrc" in front makes a "qrc:/" address the
    // viewer can open.
    if (!file.isEmpty())
        m_viewerSource = source.kind == ChapterImageSource::asset ? QUrl(QStringLiteral("qrc") + file)
                                                                  : QUrl::fromLocalFile(file);
    // The strip gets the file rather than the bytes, which served only for the header probe, and
    // m_image stays null. Assets never come here, since chapterImageMode gives them no tiles.
    if (m_mode == ChapterImageMode::tiles && !file.isEmpty() && source.kind != ChapterImageSource::asset) {
        auto *tiles = new TiledStripImage(this);
        tiles->setSource(QUrl::fromLocalFile(file));
        m_tiles = tiles;
    } else {
        QImage image = QImage::fromData(bytes);
        // Decoded at most at the screen's width in physical pixels.
        const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // In an 800 px wide window at a pixel ratio of 2, a picture wider than 1600 px is scaled
        // down to that; smaller ones are never enlarged. Without a window the item's own width is
        // used.
        const int decodeWidth = int(std::lround((window() ? window()->width() : width()) * dpr));
        if (!image.isNull() && decodeWidth >= 1 && image.width() > decodeWidth)
            image = image.scaledToWidth(decodeWidth, Qt::SmoothTransformation);
        m_image = image;
        if (!m_probed && !image.isNull())
            m_probed = image.size();
    }
    // Refused sources, failed reads and undecodable bytes all meet here as a null image without
    // tiles.
    m_status = (m_image.isNull() && !m_tiles) ? Failed : Ready;
    // The order counts: ensureBadge needs the Ready status, placeBadge needs the new height, and
    // statusChanged comes after them so that listeners find everything settled.
    updateHeight();
    ensureBadge();
    placeBadge();
    emit statusChanged();
    update();
}

QRectF ChapterImageItem::pictureRect() const
{
    if (m_image.isNull())
        return QRectF(0, 0, width(), height()); // tiles fill the item
    // The 1e9 screen height has no effect, as fullLength ignores it. A 1000 × 1500 image in a 600
    // × 656 item gets height 656, width about 437 and a left margin of about 81.
    const double h = std::min(height(), chapterImageHeight(m_image.size(), width(), 1e9, ChapterImageMode::fullLength));
    const double w = h * m_image.width() / m_image.height();
    return QRectF((width() - w) / 2, 0, w, h);
}

void ChapterImageItem::ensureBadge()
{
    // The badge is made once and kept across restarts; placeBadge hides it while no picture is
    // ready.
    if (m_badge || m_status != Ready)
        return;
    // The badge is a view of the reader's QML module; images built without a QML scene (tests) have none.
    QQmlEngine *engine = nullptr;
    QQmlContext *context = nullptr;
    // An item created from C++ may have no engine of its own, so the nearest ancestor that has one
    // supplies engine and context.
    for (QQuickItem *item = this; item && !engine; item = item->parentItem()) {
        engine = qmlEngine(item);
        context = qmlContext(item);
    }
    if (!engine)
        return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Surfaces/qml/ImageZoomBadge.qml")));
    auto *badge = qobject_cast<QQuickItem *>(component.create(context ? context : engine->rootContext()));
    if (!badge) {
        qCWarning(lcChapterImage) << "zoom badge:" << component.errorString();
        return;
    }
    // The QObject parent owns the badge and deletes it with this item; the parent item is what
    // puts it in the scene. Both are needed.
    badge->setParent(this);
    badge->setParentItem(this);
    badge->setZ(1);
    // These signals are declared in QML and have no C++ member pointers, so they are connected by
    // name. The two methods must stay invokable under these names.
    connect(badge, SIGNAL(pressed()), this, SLOT(badgePressed()));
    connect(badge, SIGNAL(tapped()), this, SLOT(openViewer()));
    connect(badge, &QQuickItem::widthChanged, this, &ChapterImageItem::placeBadge);
    connect(badge, &QQuickItem::heightChanged, this, &ChapterImageItem::placeBadge);
    m_badge = badge;
}

void ChapterImageItem::placeBadge()
{
    if (!m_badge)
        return;
    const QRectF picture = pictureRect();
    m_badge->setVisible(m_status == Ready && m_viewerSource.isValid());
    m_badge->setPosition(QPointF(picture.right() - 8 - m_badge->width(), picture.bottom() - 8 - m_badge->height()));
}

void ChapterImageItem::badgePressed()
{
    // The reader's tap handling sees this press too; marked like a press on a link, its release is no tap.
    ReaderPointerSerial::setLastLinkPointer(ReaderPointerSerial::current());
}

void ChapterImageItem::openViewer()
{
    if (m_status == Ready && m_viewerSource.isValid())
        emit viewerRequested(m_viewerSource);
}

// Safe to call in any state: load uses it once the picture is settled and geometryChange on each
// new width.
void ChapterImageItem::updateHeight()
{
    if (m_status == Failed) {
        setImplicitHeight(0);
        return;
    }
    if (m_tiles) {
        m_tiles->setWidth(width());
        m_tiles->setProperty("targetWidth", int(std::lround(width() * (window() ? window()->effectiveDevicePixelRatio() : 1.0))));
        setImplicitHeight(m_probed ? chapterImageHeight(*m_probed, width(), m_screenHeight, m_mode) : kPlaceholderHeight);
        // The strip does not size itself here; it takes the height just worked out from the probed
        // size.
        m_tiles->setHeight(implicitHeight());
        return;
    }
    if (m_image.isNull()) {
        setImplicitHeight(kPlaceholderHeight);
        return;
    }
    setImplicitHeight(chapterImageHeight(m_image.size(), width(), m_screenHeight, m_mode));
}

void ChapterImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The height follows from the width, so a change of height alone, often caused by updateHeight
    // itself, needs no new calculation. The badge depends on both and is placed each time.
    if (newGeometry.width() != oldGeometry.width())
        updateHeight();
    placeBadge();
}

QSGNode *ChapterImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return paintIntoTexture(*this, oldNode);
}

void ChapterImageItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_status == Loading) {
        // A 24 px progress ring, stroke 2: three quarters of a circle turning once a second.
        QPen pen(m_placeholderColor, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(pen);
        // The 2 px stroke adds 1 px on each side of this 22 px square, which makes the ring 24 px
        // across.
        const QRectF ring(width() / 2 - 11, height() / 2 - 11, 22, 22);
        // QPainter counts sixteenths of a degree, anticlockwise when positive, so the minus sign
        // turns the ring clockwise: 90° becomes −1440.
        painter->drawArc(ring, int(std::lround(-m_spinAngle * 16)), 270 * 16);
        return;
    }
    if (m_image.isNull())
        return;
    // Fit contain across the width (a capped image is centred at its reduced width).
    painter->drawImage(pictureRect(), m_image);
}

void ChapterImageItem::mousePressEvent(QMouseEvent *event)
{
    // The reader watches presses of its children, so a tap on an image still counts as a reader tap; held
    // long enough, the press opens the viewer.
    m_pressAt = event->timestamp();
    event->accept();
    // The timer is not cancelled on release. It compares the stamp it captured with m_pressAt,
    // which a release sets to −1 and a later press overwrites, so a short press opens nothing.
    QTimer::singleShot(kLongPressMs, this, [this, at = m_pressAt] {
        if (m_pressAt == at && m_status == Ready && m_viewerSource.isValid())
            emit viewerRequested(m_viewerSource);
    });
}

void ChapterImageItem::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressAt = -1;
    event->accept();
}
