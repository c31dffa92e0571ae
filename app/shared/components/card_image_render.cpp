#include "shared/components/card_image_render.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <cmath>
#include <qcoro/qcorosignal.h>

QCoro::Task<QImage> renderItemImage(QPointer<QQuickItem> item, qreal pixelRatio)
{
    if (!item || !item->window())
        co_return QImage();
    QQuickWindow *window = item->window();
    window->update();
    co_await qCoro(window, &QQuickWindow::afterFrameEnd, std::chrono::milliseconds(1000));
    if (!item)
        co_return QImage();
    const QSize size(int(std::ceil(item->width() * pixelRatio)), int(std::ceil(item->height() * pixelRatio)));
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage(size);
    if (!grab)
        co_return QImage();
    const auto ready = co_await qCoro(grab.data(), &QQuickItemGrabResult::ready, std::chrono::milliseconds(5000));
    if (!ready)
        co_return QImage();
    co_return grab->image();
}
