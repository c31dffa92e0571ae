#pragma once

#include <QObject>
#include <QQuickItem>

// The first object named `name` at or below `root`, through visual children (delegates, loaded items) and plain
// children alike; nullptr when there is none.
inline QObject *findNamed(QObject *root, const char *name)
{
    if (root->objectName() == QLatin1String(name))
        return root;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findNamed(child, name))
                return found;
    for (QObject *child : root->children())
        if (QObject *found = findNamed(child, name))
            return found;
    return nullptr;
}
