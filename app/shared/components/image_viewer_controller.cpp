/*
 * Holds one pan-and-zoom transform and moves it in answer to gestures, picture sizes and window
 * sizes. A new source has its header read in the background, and the size found there either
 * switches on strip mode or sets the home view of a tall picture. Gestures compute a target that
 * is applied at once or through the animation, and both ways end in setTransform, which also keeps
 * the zoomed flag in step. While the view is neither zoomed nor a strip, one-finger movement
 * collects in a separate drag offset instead.
 */
#include "shared/components/image_viewer_controller.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <algorithm>

ImageViewerController::ImageViewerController(QObject *parent)
    : QObject(parent)
{
    m_zoomAnimation.setDuration(220);
    m_zoomAnimation.setEasingCurve(QEasingCurve::OutCubic);
    m_zoomAnimation.setStartValue(0.0);
    m_zoomAnimation.setEndValue(1.0);
    // Scale and translation run on the same eased 0..1 progress, so they arrive together.
    connect(&m_zoomAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        setTransform(ViewTransform{m_animFrom.scale + (m_animTo.scale - m_animFrom.scale) * t,
                                   m_animFrom.translation + (m_animTo.translation - m_animFrom.translation) * t});
    });
}

void ImageViewerController::setBytesSource(const QUrl &url)
{
    if (m_bytesSource == url)
        return;
    m_bytesSource = url;
    emit bytesSourceChanged();
    if (!bytesAtHand())
        return;
    // QFile knows resources by a leading colon: qrc:/a/b.png becomes :/a/b.png.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QLatin1Char(':') + url.path();
    // The header is read off the UI thread; a result that arrives after the viewer is gone is dropped.
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher] {
        watcher->deleteLater();
        applyHeaderBytes(watcher->result());
    });
    // The task captures just the path, so it touches no controller state from the worker thread. A
    // file that cannot be opened yields empty bytes, which applyHeaderBytes ignores.
    watcher->setFuture(QtConcurrent::run([path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
    }));
}

bool ImageViewerController::bytesAtHand() const
{
    return m_bytesSource.isLocalFile() || m_bytesSource.scheme() == QLatin1String("qrc");
}

void ImageViewerController::pictureDecoded(double width, double height)
{
    if (bytesAtHand())
        return;
    pictureSizeKnown(width, height);
}

void ImageViewerController::applyHeaderBytes(const QByteArray &bytes)
{
    const auto size = readImageHeaderSize(bytes);
    if (!size)
        return;
    // This test must come before the size step, since a strip also passes the tall test there and
    // would get a zoomed home view.
    if (wantsStripMode(QSizeF(*size))) {
        m_stripMode = true;
        emit stripModeChanged();
        return;
    }
    pictureSizeKnown(size->width(), size->height());
}

void ImageViewerController::setWindowSize(QSizeF size)
{
    if (m_window == size)
        return;
    m_window = size;
    emit windowSizeChanged();
    // The home view depends on the window, so a known tall picture goes through the size step
    // again.
    if (!m_pictureSize.isEmpty())
        pictureSizeKnown(m_pictureSize.width(), m_pictureSize.height());
}

void ImageViewerController::setContentHeight(double h)
{
    if (m_contentHeight == h)
        return;
    m_contentHeight = h;
    emit windowSizeChanged();
}

void ImageViewerController::pictureSizeKnown(double width, double height)
{
    const QSizeF picture(width, height);
    // Pictures that are not tall keep the identity home view and leave m_pictureSize as it was.
    if (m_stripMode || !isTallImage(picture))
        return;
    m_pictureSize = picture;
    m_home = tallImageHomeTransform(picture, m_window);
    emit homeChanged();
    // The user's own zoom is not disturbed.
    if (!m_zoomed)
        setTransform(m_home);
}

void ImageViewerController::setTransform(const ViewTransform &t)
{
    m_transform = t;
    emit transformChanged();
    const bool zoomed = t.scale > 1.01;
    if (zoomed != m_zoomed) {
        m_zoomed = zoomed;
        emit zoomedChanged();
    }
}

void ImageViewerController::animateTo(const ViewTransform &target)
{
    m_zoomAnimation.stop();
    if (!m_animationsEnabled) {
        setTransform(target);
        return;
    }
    // Starting from the transform shown now lets a new animation take over a stopped one without a
    // jump.
    m_animFrom = m_transform;
    m_animTo = target;
    m_zoomAnimation.start();
}

void ImageViewerController::doubleTap(double x, double y)
{
    animateTo(doubleTapTarget(m_transform, m_home, QPointF(x, y)));
}

// Keeps the content covering the window where it is large enough. In a 400 wide window at scale 2
// the content is 800 wide, so x stays within -400..0; content shorter than the window is pinned to
// 0.
ViewTransform ImageViewerController::clamped(const ViewTransform &t) const
{
    const double minScale = 1.0;
    const double maxScale = maxViewerScale(m_home.scale);
    ViewTransform out = t;
    out.scale = std::clamp(t.scale, minScale, maxScale);
    const double w = m_window.width(), h = contentHeight();
    const double minX = std::min(0.0, m_window.width() - out.scale * w);
    const double minY = std::min(0.0, m_window.height() - out.scale * h);
    out.translation.setX(std::clamp(out.translation.x(), minX, 0.0));
    out.translation.setY(std::clamp(out.translation.y(), minY, 0.0));
    return out;
}

void ImageViewerController::panBy(double dx, double dy, int pointerCount)
{
    if (!m_stripMode && !m_zoomed && pointerCount < 2) {
        m_drag += QPointF(dx, dy);
        emit dragChanged();
        return;
    }
    m_zoomAnimation.stop();
    setTransform(clamped(ViewTransform{m_transform.scale, m_transform.translation + QPointF(dx, dy)}));
}

void ImageViewerController::panEnd()
{
    // A pan that moved the transform leaves the drag at zero, so there is nothing to settle here.
    // A dismissing drag keeps its offset, while a shorter one snaps back to zero.
    if (m_drag.isNull())
        return;
    if (dragDismisses(m_drag)) {
        emit closeRequested();
        return;
    }
    m_drag = QPointF();
    emit dragChanged();
}

void ImageViewerController::zoomBy(double factor, double x, double y)
{
    m_zoomAnimation.stop();
    const double target = std::clamp(m_transform.scale * factor, 1.0, maxViewerScale(m_home.scale));
    // The ratio comes from the clamped target, so the point under the fingers holds still even at
    // the zoom limits. Doubling scale 1 about x = 100 gives translation 100 + 2 x (0 - 100) =
    // -100, and 2 x 100 - 100 is 100 again.
    const double k = target / m_transform.scale;
    const QPointF p(x, y);
    setTransform(clamped(ViewTransform{target, p + k * (m_transform.translation - p)}));
}
