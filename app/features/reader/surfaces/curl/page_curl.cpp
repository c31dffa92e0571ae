/*
 * The curl controller is joined to QML here, together with what a turn needs around it: taking a
 * sheet's picture out of a grab, drawing the fold without a shader, and deciding whether the
 * shader can be used. Controller signals pass straight through `PageCurl`, and `PageCurlCrease`
 * repaints on each `changed` from the fold of that moment. A reported shader failure is shared by
 * the whole process and turns `shaderAvailable` off for good.
 */
#include "features/reader/surfaces/curl/page_curl.h"
#include <QHash>
#include <QFile>

#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>

bool isGrab(const QVariant &picture)
{
    // A variant that holds no object yields a null pointer, which the cast passes on, so plain
    // pictures give false.
    return qobject_cast<QQuickItemGrabResult *>(picture.value<QObject *>()) != nullptr;
}

QImage takeGrabbedPicture(const QVariant &picture)
{
    if (auto *grab = qobject_cast<QQuickItemGrabResult *>(picture.value<QObject *>())) {
        // QImage shares its pixels by reference count, so this copy outlives the grab.
        QImage image = grab->image();
        grab->deleteLater();
        return image;
    }
    return picture.value<QImage>();
}

PageCurl::PageCurl(QObject *parent)
    : QObject(parent), m_controller([this](int sheet) { emit settled(sheet); })
{
    connect(&m_controller, &PageCurlController::changed, this, &PageCurl::changed);
    connect(&m_controller, &PageCurlController::turnChanged, this, &PageCurl::turnChanged);
}

void PageCurl::begin(bool forward, int sheet, double leafW, double leafH, double leafLeft, double grabY)
{
    m_controller.begin(forward, sheet, {leafW, leafH}, leafLeft, grabY);
}

void PageCurl::beginGone(bool forward, int sheet, double leafW, double leafH, double leafLeft, double grabY,
                         bool startGone)
{
    // `begin` lets the direction choose the start: flat for forward, turned away for backward.
    // Here the caller chooses it independently.
    m_controller.begin(forward, sheet, {leafW, leafH}, leafLeft, grabY, startGone);
}

void PageCurl::animate(bool forward, int sheet, double leafW, double leafH, double leafLeft, double grabY)
{
    m_controller.animate(forward, sheet, {leafW, leafH}, leafLeft, grabY);
}

PageCurlCrease::PageCurlCrease(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void PageCurlCrease::setCurl(PageCurl *curl)
{
    if (curl == m_curl)
        return;
    if (m_curl)
        disconnect(m_curl, nullptr, this, nullptr);
    m_curl = curl;
    if (m_curl)
        connect(m_curl, &PageCurl::changed, this, [this] { update(); });
    emit curlChanged();
    update();
}

void PageCurlCrease::paint(QPainter *painter)
{
    const QSizeF size(width(), height());
    if (!m_curl || m_image.isNull())
        return;
    const auto fold = m_curl->controller().fold();
    const QRectF target(QPointF(0, 0), size);
    // With no turn under way the page lies flat and the whole snapshot is shown.
    if (!fold) {
        painter->drawImage(target, m_image);
        return;
    }
    const double left = m_curl->leafLeft();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The fold is in leaf coordinates, so the path is moved right by the leaf's offset in the
    // item.
    const QPainterPath flat = fold->halfPlane(size, false).translated(left, 0);
    QPainterPath clip;
    // Everything left of the leaf, such as the facing page of a spread, stays visible; with an
    // offset of 0 this adds nothing.
    clip.addRect(QRectF(0, 0, left, size.height()));
    painter->setClipPath(flat.united(clip));
    painter->drawImage(target, m_image);
    // The back of the leaf: its rectangle mirrored across the line a quarter circumference beyond the fold.
    const double nx = fold->normal.x(), ny = fold->normal.y();
    // Twice the mirror line's distance from the origin along the normal, which must have unit
    // length. With normal (1, 0), fold x 300 and radius 20, k is about 662.8, so a leaf edge at x
    // 600 lands at about 62.8.
    const double k = 2 * (fold->point.x() * nx + fold->point.y() * ny) + M_PI * fold->radius;
    const QTransform reflect(1 - 2 * nx * nx, -2 * nx * ny, -2 * nx * ny, 1 - 2 * ny * ny, nx * k, ny * k);
    // The mirror works in leaf coordinates and the shift comes after it. The clip set earlier does
    // not move with them, so the back shows only over the flat part and the area left of the leaf.
    painter->translate(left, 0);
    painter->setTransform(reflect, true);
    painter->fillRect(QRectF(QPointF(0, 0), m_curl->controller().leafSize()),
                      left > 0 ? m_paper : curlBackColor(m_paper));
    painter->restore();
}

bool &CurlSupport::failed()
{
    // One flag for the process, returned by reference so that the static getter and the reporter
    // share it.
    static bool failed = false;
    return failed;
}

void CurlSupport::reportShaderFailure()
{
    if (failed())
        return;
    failed() = true;
    emit shaderFailedChanged();
}

bool CurlSupport::shaderAvailable(QQuickItem *item, const QUrl &program) const
{
    if (!item || !item->window() || failed())
        return false;
    // Failures are remembered too, so a program that becomes readable later is not noticed in this
    // run.
    static QHash<QUrl, bool> readable;
    auto known = readable.constFind(program);
    if (known == readable.constEnd()) {
        // QFile names resources with a leading colon: `qrc:/a/b` becomes `:/a/b`.
        const QString path = program.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + program.path()
                                                                       : program.toLocalFile();
        QFile file(path);
        known = readable.insert(program, file.open(QIODevice::ReadOnly) && file.size() > 0);
    }
    if (!*known)
        return false;
    return item->window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
}
