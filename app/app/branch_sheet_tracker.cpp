#include "app/branch_sheet_tracker.h"

#include "core/desktop/overlay_popups.h"
#include "core/router/branch_sheets.h"

#include <QQuickItem>
#include <QQuickWindow>

void BranchSheetTracker::setOverlay(QQuickItem *overlay)
{
    if (!OverlayPopups::followOverlay(this, m_overlay, overlay, [this] { scan(); }))
        return;
    emit overlayChanged();
    scan();
}

namespace {
// The item that opened `popup` and its visual ancestors, up to the first that bears `marker`; null without one.
QQuickItem *ownerMarked(const QObject *popup, const QString &marker)
{
    for (QObject *o = popup ? popup->parent() : nullptr; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            for (QQuickItem *i = item; i; i = i->parentItem()) {
                if (i->objectName() == marker)
                    return i;
            }
            return nullptr;
        }
    }
    return nullptr;
}
} // namespace

bool BranchSheetTracker::ownedByBranch(const QObject *popup)
{
    return ownerMarked(popup, branchMarker()) != nullptr;
}

QQuickItem *BranchSheetTracker::ownerPage(const QObject *popup)
{
    return ownerMarked(popup, pageMarker());
}

QQuickItem *BranchSheetTracker::shownPage(const QQuickWindow *window)
{
    if (!window || !window->contentItem())
        return nullptr;
    // A page over the shell is in front of the shell's own; of those shown, the last in the stack is on top. Only
    // shown items are walked: a hidden tab's pages are not in front.
    QQuickItem *overShell = nullptr;
    QQuickItem *inBranch = nullptr;
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == pageMarker()) {
            (item->property("overShell").toBool() ? overShell : inBranch) = item;
            continue;
        }
        pending << item->childItems();
    }
    return overShell ? overShell : inBranch;
}

void BranchSheetTracker::adopt(QObject *popup)
{
    QQuickItem *page = m_overlay ? shownPage(m_overlay->window()) : nullptr;
    if (!popup || !page)
        return;
    popup->setParent(page);
    follow(popup, page);
}

void BranchSheetTracker::follow(QObject *popup, QQuickItem *page)
{
    const auto found = m_pageOf.constFind(popup);
    if (found != m_pageOf.cend() && found.value() == page)
        return;
    if (found == m_pageOf.cend())
        connect(popup, &QObject::destroyed, this, [this, popup] { m_pageOf.remove(popup); });
    else if (found.value())
        disconnect(found.value(), nullptr, popup, nullptr);
    m_pageOf.insert(popup, page);
    // Only a page that goes from shown to hidden takes its sheets along: one that stepped aside for a page pushed
    // above it is closed already, and opens again once its page is back.
    const auto leave = [popup] {
        if (popup->property("visible").toBool())
            QMetaObject::invokeMethod(popup, "close");
    };
    connect(page, &QQuickItem::visibleChanged, popup, [page, leave] {
        if (!page->isVisible())
            leave();
    });
    connect(page, &QObject::destroyed, popup, leave, Qt::QueuedConnection);
}

void BranchSheetTracker::scan()
{
    if (!m_overlay)
        return;
    for (QQuickItem *child : m_overlay->childItems()) {
        // A popup's own item is shown in the overlay; the popup is its QObject parent.
        QObject *popup = child->parent();
        if (!popup || !popup->inherits("QQuickPopup"))
            continue;
        if (!popup->property("modal").toBool() || !popup->property("visible").toBool())
            continue;
        if (QQuickItem *page = ownerPage(popup))
            follow(popup, page);
        if (m_counted.contains(popup) || !ownedByBranch(popup))
            continue;
        m_counted.insert(popup);
        BranchSheetObserver().didPush(BranchRouteKind::modalSheet);
        connect(popup, &QObject::destroyed, this, [this, popup] { release(popup); });
    }
    // A closed popup leaves the overlay, which brings us here again.
    const QSet<QObject *> counted = m_counted;
    for (QObject *popup : counted) {
        if (!popup->property("opened").toBool() && !popup->property("visible").toBool())
            release(popup);
    }
}

void BranchSheetTracker::release(QObject *popup)
{
    if (m_counted.remove(popup))
        BranchSheetObserver().didPop(BranchRouteKind::modalSheet);
}
