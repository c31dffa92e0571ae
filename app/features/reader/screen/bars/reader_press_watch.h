#pragma once

#include "features/reader/screen/window_event_watch.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Tells of every press its window receives (a mouse button, a finger landing), before any item or handler
// of the window has seen it: what is moved in answer (bars sliding in, cut short) is where the press is then
// delivered. It only looks and never takes an event. The item itself has no size and draws nothing.
class ReaderPressWatch : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ReaderPressWatch(QQuickItem *parent = nullptr);
    ~ReaderPressWatch() override;

signals:
    // Handlers run at once, ahead of the press's delivery; the position is in the window's coordinates.
    void pressed(QPointF scenePosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    WindowEventWatch m_watch{this};
};
