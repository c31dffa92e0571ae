#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QQuickItem>

// The render step of a shared picture card: the item drawn into an image at `pixelRatio` times its size, once
// the window's next frame is drawn (so that pictures that started loading are painted). A null image when the
// item has no window or the render does not come back.
QCoro::Task<QImage> renderItemImage(QPointer<QQuickItem> item, qreal pixelRatio);
