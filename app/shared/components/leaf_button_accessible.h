#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

// A leaf button as screen readers meet it, for an item that speaks for a view it does not draw (its icon and label
// are not read apart): its window, the nearest enclosing item screen readers see (else the window) as its parent,
// no children, the item's place on the screen, and its actions. The item's own interface adds its name, state and
// what its actions are called and do.
class LeafButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit LeafButtonAccessible(QQuickItem *item) : QAccessibleObject(item) {}

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return item()->window(); }
    QAccessibleInterface *parent() const override
    {
        for (QQuickItem *up = item()->parentItem(); up && up->parentItem(); up = up->parentItem())
            if (QAccessibleInterface *found = QAccessible::queryAccessibleInterface(up))
                return found;
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QRect rect() const override
    {
        QQuickWindow *win = item()->window();
        if (!win)
            return {};
        const QRectF inScene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        return QRect(win->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QString localizedActionDescription(const QString &name) const override { return localizedActionName(name); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};
