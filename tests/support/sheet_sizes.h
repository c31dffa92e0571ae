#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QVariantMap>

// A sheet standing on the bottom edge: its share of the height now, and the least and most it is dragged to
// ({} for a sheet shown as a centred dialog).
inline QList<double> sheetSizes(const QObject *popup)
{
    if (!popup || !popup->property("draggable").toBool())
        return {};
    const QVariantMap sizes = popup->property("dragSizes").toMap();
    return {popup->property("heightShare").toDouble(), sizes.value("min").toDouble(), sizes.value("max").toDouble()};
}

// The sheet that shows `item` (its content's scope names it).
inline QObject *sheetShowing(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (QObject *popup = at->property("sheetPopup").value<QObject *>())
            return popup;
    return nullptr;
}
