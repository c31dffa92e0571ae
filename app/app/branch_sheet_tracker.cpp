#include "app/branch_sheet_tracker.h"

#include "core/desktop/overlay_popups.h"
#include "core/router/branch_sheets.h"

#include <QQuickItem>

void BranchSheetTracker::setOverlay(QQuickItem *overlay)
{
    if (!OverlayPopups::followOverlay(this, m_overlay, overlay, [this] { scan(); }))
        return;
    emit overlayChanged();
    scan();
}

bool BranchSheetTracker::ownedByBranch(const QObject *popup)
{
    for (const QObject *o = popup ? popup->parent() : nullptr; o; o = o->parent()) {
        if (const auto *item = qobject_cast<const QQuickItem *>(o)) {
            for (const QQuickItem *i = item; i; i = i->parentItem()) {
                if (i->objectName() == branchMarker())
                    return true;
            }
            return false;
        }
    }
    return false;
}

void BranchSheetTracker::scan()
{
    if (!m_overlay)
        return;
    for (QQuickItem *child : m_overlay->childItems()) {
        // A popup's own item is shown in the overlay; the popup is its QObject parent.
        QObject *popup = child->parent();
        if (!popup || !popup->inherits("QQuickPopup") || m_counted.contains(popup))
            continue;
        if (!popup->property("modal").toBool() || !popup->property("visible").toBool() || !ownedByBranch(popup))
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
