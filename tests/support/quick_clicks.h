#pragma once

// Finding a control by the text it shows and clicking it, as a user does (view tests linking Qt Test).
#include "support/quick_items.h"

#include <QRectF>
#include <QTest>

// The first shown item under `from` whose `label` or `text` reads `text` and whose centre lies inside the
// window (a tab page slid aside holds items of the same text), or null.
inline QQuickItem *shownWithText(QQuickItem *from, const QString &text)
{
    if (!shownOnScreen(from))
        return nullptr;
    for (const char *name : {"label", "text"})
        if (from->property(name).toString() == text && from->width() > 0) {
            const QPointF centre = from->mapToScene(QPointF(from->width() / 2, from->height() / 2));
            if (from->window() && QRectF(QPointF(0, 0), from->window()->size()).contains(centre))
                return from;
        }
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = shownWithText(child, text))
            return found;
    return nullptr;
}

// A left click at the item's centre, through the window, as a user clicks.
inline void clickCentre(QQuickWindow &window, QQuickItem *item)
{
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
