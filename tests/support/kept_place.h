#pragma once

#include "support/wait_until.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <cmath>

// Where a list view is scrolled to, measured from its first row (a header or a removed first row moves originY).
inline qreal listPlace(const QQuickItem *list)
{
    return list->property("contentY").toDouble() - list->property("originY").toDouble();
}

// Scrolls a list view `by` pixels down from its top once its rows reach that far past its height; false when they
// never do. The events the move posts are handled before it returns, as a reader's scroll would be before a click.
[[nodiscard]] inline bool scrollListDown(QQuickItem *list, qreal by)
{
    if (!list || !waitUntil([&] { return list->property("contentHeight").toDouble() >= list->height() + by + 60; }))
        return false;
    // A header still growing (a notice that comes with a later load) moves the rows under the list: scrolled
    // again until the place holds.
    if (!waitUntil([&] {
            if (std::abs(listPlace(list) - by) < 1)
                return true;
            list->setProperty("contentY", list->property("originY").toDouble() + by);
            return false;
        }))
        return false;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return std::abs(listPlace(list) - by) < 1;
}

// After a change of the list's rows: waits for the list to be back at `place` (a list thrown to its top never is)
// and leaves the verdict to the EXPECT_NEAR on listPlace() that follows.
inline void settleAtPlace(const QQuickItem *list, qreal place)
{
    settleUntil([&] { return std::abs(listPlace(list) - place) < 1; });
}
