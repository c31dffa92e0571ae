#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

// Drags `handle` by `by` the way a hand does, through its window: a press at its centre, moves in small steps
// (so each drag threshold on the way is passed as it would be under a hand), and a release where the pointer
// stopped.
inline void dragByPointer(QQuickItem *handle, QPointF by, int steps = 12)
{
    QQuickWindow *window = handle->window();
    const QPointF start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, start.toPoint());
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, (start + by * i / steps).toPoint(), 16);
    QTest::mouseRelease(window, Qt::LeftButton, {}, (start + by).toPoint(), 16);
}

// The shown items of that object name under `root`, top to bottom on screen.
inline std::vector<QQuickItem *> shownTopToBottom(QQuickItem *root, const QString &name)
{
    std::vector<QQuickItem *> found;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == name && item->width() > 0)
            found.push_back(item);
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(root);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return found;
}

// The scene height of an item's centre.
inline double sceneCentreY(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).y();
}
