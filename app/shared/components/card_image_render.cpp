/*
 * Waits for the window to draw a frame, then grabs the item into an image.
 */
#include "shared/components/card_image_render.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <cmath>
#include "core/platform/signal_wait.h"

QCoro::Task<QImage> renderItemImage(QPointer<QQuickItem> item, qreal pixelRatio)
{
    if (!item || !item->window())
        co_return QImage();
    QQuickWindow *window = item->window();
    window->update();
    // The result of this wait is not looked at: the grab is tried even if no frame came in time.
    auto framed = signalWithin(window, &QQuickWindow::afterFrameEnd, std::chrono::milliseconds(1000));
    co_await framed;
    // The item may have been destroyed during the wait, which clears the QPointer.
    if (!item)
        co_return QImage();
    const QSize size(int(std::ceil(item->width() * pixelRatio)), int(std::ceil(item->height() * pixelRatio)));
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage(size);
    if (!grab)
        co_return QImage();
    auto grabbing = signalWithin(grab.data(), &QQuickItemGrabResult::ready, std::chrono::milliseconds(5000));
    const bool ready = co_await grabbing;
    if (!ready)
        co_return QImage();
    co_return grab->image();
}
