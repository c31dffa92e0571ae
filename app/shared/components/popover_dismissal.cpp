#include "shared/components/popover_dismissal.h"

#include "shared/navigation/navigation_requests.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVector>

namespace {
// The press policies of a popup (outside it or outside its parent, on press or on release).
constexpr int kClosesOnAPressOutside = 0x01 | 0x02 | 0x04 | 0x08;

bool isTransient(const QObject *popup);

// The popups declared in `object` (an item or a popup) and in what those declare in turn.
void collectPopups(const QObject *object, QVector<QPointer<QObject>> &open)
{
    for (QObject *child : object->children()) {
        if (!child->inherits("QQuickPopup"))
            continue;
        if (isTransient(child) && !open.contains(child))
            open.append(child);
        collectPopups(child, open);
    }
}

// Every item of the tree: a popup is a child of the item it was declared in or made for (a root view's item
// has no object parent, so the walk goes through the items, not the window's children). A popup found twice is
// kept once.
void collectInTree(const QQuickItem *item, QVector<QPointer<QObject>> &open)
{
    collectPopups(item, open);
    // A popup's own item on the overlay: its popup, also when the item it was declared in is out of the tree.
    QObject *owner = item->parent();
    if (owner && owner->inherits("QQuickPopup") && isTransient(owner) && !open.contains(owner))
        open.append(owner);
    for (const QQuickItem *child : item->childItems())
        collectInTree(child, open);
}

bool isTransient(const QObject *popup)
{
    if (!popup->property("visible").toBool() || popup->inherits("QQuickToolTip"))
        return false;
    if (popup->inherits("QQuickMenu"))
        return true;
    return !popup->property("modal").toBool() && (popup->property("closePolicy").toInt() & kClosesOnAPressOutside);
}
} // namespace

PopoverDismissal::PopoverDismissal(QQmlEngine *engine) : QObject(engine)
{
    connect(&NavigationRequests::instance(), &NavigationRequests::currentLocationChanged, this,
            [] { closeTransientPopups(); });
}

void PopoverDismissal::install(QQmlEngine *engine)
{
    if (!engine || engine->findChild<PopoverDismissal *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new PopoverDismissal(engine);
}

void PopoverDismissal::closeTransientPopups()
{
    QVector<QPointer<QObject>> open;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        // From the top of the scene: the popups' overlay need not lie under the content item.
        QQuickItem *top = quick->contentItem();
        while (top && top->parentItem())
            top = top->parentItem();
        if (top)
            collectInTree(top, open);
    }
    // Closed after the walk: closing one may make or destroy others.
    for (const QPointer<QObject> &popup : open) {
        if (popup)
            QMetaObject::invokeMethod(popup, "close");
    }
}
