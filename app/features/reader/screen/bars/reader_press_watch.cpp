/*
 * Follows the item from window to window and reports each new mouse or touch press there as
 * `pressed`, letting the event travel on.
 */
#include "features/reader/screen/bars/reader_press_watch.h"

#include <QMouseEvent>
#include <QTouchEvent>

ReaderPressWatch::ReaderPressWatch(QQuickItem *parent) : QQuickItem(parent) {}

ReaderPressWatch::~ReaderPressWatch() = default;

void ReaderPressWatch::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves its scene.
    if (change == ItemSceneChange)
        m_watch.follow(value.window);
}

bool ReaderPressWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watch.window())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        emit pressed(static_cast<QMouseEvent *>(event)->scenePosition());
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        // A second finger can land in an update while the first rests, so only newly pressed
        // points are reported.
        for (const QEventPoint &p : static_cast<QTouchEvent *>(event)->points())
            if (p.state() == QEventPoint::Pressed)
                emit pressed(p.scenePosition());
        break;
    default:
        break;
    }
    return false;
}
