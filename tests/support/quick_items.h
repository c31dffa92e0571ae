#pragma once

#include <QQuickItem>
#include <QString>

// The first item in `item`'s tree (itself included) with that object name, or null.
inline QQuickItem *findItemByName(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItemByName(child, name))
            return found;
    return nullptr;
}

// Whether the item and every item above it are visible and not fully transparent.
inline bool shownOnScreen(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() == 0)
            return false;
    return true;
}
