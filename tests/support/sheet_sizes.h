#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cmath>
#include <string>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>
#include <QWheelEvent>

// Where a sheet stands: empty when it is the centred dialog (centred across and down the room under the
// caption strip, clear of the window's edges), else a line saying where it is instead.
inline std::string offCentre(const QObject *popup)
{
    if (!popup)
        return "no sheet";
    const auto *over = qobject_cast<const QQuickItem *>(popup->property("parent").value<QObject *>());
    const qreal x = popup->property("x").toReal(), y = popup->property("y").toReal();
    const qreal w = popup->property("width").toReal(), h = popup->property("height").toReal();
    const qreal inset = popup->property("captionInset").toReal(), room = popup->property("roomHeight").toReal();
    const qreal across = over ? over->width() : 0;
    if (std::abs(x - (across - w) / 2) > 1 || std::abs(y - inset - (room - h) / 2) > 1 || y <= inset ||
        y + h >= inset + room)
        return QStringLiteral("at %1,%2 %3x%4 in %5x%6").arg(x).arg(y).arg(w).arg(h).arg(across).arg(room).toStdString();
    return {};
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
