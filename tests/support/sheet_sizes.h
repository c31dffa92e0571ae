#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>
#include <QWheelEvent>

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

// The lowest scene line at which `item` is still seen: the window's bottom, or higher where an item around it
// clips what it holds.
inline qreal seenBottom(const QQuickItem *item)
{
    qreal bottom = item->window() ? item->window()->height() : 1e9;
    for (const QQuickItem *at = item->parentItem(); at; at = at->parentItem())
        if (at->clip())
            bottom = std::min(bottom, at->mapToScene(QPointF(0, at->height())).y());
    return bottom;
}

// One turn of a mouse wheel at `at` (a scene point): a positive `angle` away from the user.
inline void turnWheel(QQuickWindow *window, QPointF at, int angle)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    QWheelEvent wheel(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
    // A real wheel's events carry the time they were turned: the scroller measures its speed by it.
    wheel.setTimestamp(quint64(clock.elapsed()) + 1000);
    QCoreApplication::sendEvent(window, &wheel);
    QTest::qWait(50);
}
