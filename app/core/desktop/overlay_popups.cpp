#include "core/desktop/overlay_popups.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointerEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Popup.ClosePolicy's CloseOnEscape; the type is a plugin's with no public header.
constexpr int kCloseOnEscape = 0x10;
// CloseOnPressOutside and CloseOnPressOutsideParent.
constexpr int kCloseOnPressOutsideAny = 0x01 | 0x02;

bool isPopup(const QObject *object) { return object && object->inherits("QQuickPopup"); }

QList<QQuickItem *> popupItemsInPaintOrder(const QQuickWindow &window)
{
    QQuickItem *overlay = OverlayPopups::overlayOf(window);
    if (!overlay)
        return {};
    QList<QQuickItem *> items;
    for (QQuickItem *child : overlay->childItems()) {
        // A modal popup's scrim lies on the overlay too, without being the popup's item.
        if (isPopup(child->parent()) && child->inherits("QQuickPopupItem") && child->isVisible())
            items << child;
    }
    // Children paint in list order within one z; a higher z paints above.
    std::stable_sort(items.begin(), items.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return items;
}

} // namespace

QQuickItem *OverlayPopups::overlayOf(const QQuickWindow &window)
{
    const QQuickItem *content = window.contentItem();
    if (!content)
        return nullptr;
    for (QQuickItem *child : content->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

QList<QObject *> OverlayPopups::stack(const QQuickWindow &window)
{
    QList<QObject *> popups;
    for (QQuickItem *item : popupItemsInPaintOrder(window))
        popups << item->parent();
    return popups;
}

QQuickItem *OverlayPopups::itemOf(const QQuickWindow &window, const QObject *popup)
{
    for (QQuickItem *item : popupItemsInPaintOrder(window)) {
        if (item->parent() == popup)
            return item;
    }
    return nullptr;
}

QObject *OverlayPopups::topmostBlocking(const QQuickWindow &window)
{
    const QList<QObject *> popups = stack(window);
    for (auto it = popups.crbegin(); it != popups.crend(); ++it) {
        QObject *popup = *it;
        if (popup->inherits("QQuickToolTip"))
            continue;
        // A notice laid over the page (a snack bar) neither blocks the page nor answers Escape.
        if (!popup->property("modal").toBool() && popup->property("closePolicy").toInt() == 0)
            continue;
        return popup;
    }
    return nullptr;
}

QObject *OverlayPopups::escapeTarget(const QQuickWindow &window)
{
    QObject *popup = topmostBlocking(window);
    return popup && (popup->property("closePolicy").toInt() & kCloseOnEscape) ? popup : nullptr;
}

bool OverlayPopups::insidePopup(const QQuickWindow &window, const QQuickItem *item)
{
    if (!item)
        return false;
    for (QQuickItem *popupItem : popupItemsInPaintOrder(window)) {
        if (popupItem == item || popupItem->isAncestorOf(item))
            return true;
    }
    return false;
}

void OverlayPopups::closePagePopovers(const QQuickWindow &window)
{
    const QQuickItem *overlay = overlayOf(window);
    // Bottom to top, so a popover is decided before the menus opened inside it.
    QList<const QQuickItem *> closing;
    QList<QObject *> toClose;
    for (QQuickItem *item : popupItemsInPaintOrder(window)) {
        QObject *popup = item->parent();
        // A menu may be modal to hold the page still beneath it; it is still the page's.
        const bool pageKind = !popup->property("modal").toBool() || popup->inherits("QQuickMenu");
        if (popup->inherits("QQuickToolTip") || !pageKind
            || !(popup->property("closePolicy").toInt() & kCloseOnPressOutsideAny))
            continue;
        const auto *anchor = popup->property("parent").value<QQuickItem *>();
        // One opened inside a sheet stays with the sheet; one opened inside a closing popover goes with it.
        if (anchor && overlay && (anchor == overlay || overlay->isAncestorOf(anchor))) {
            const bool insideClosing = std::any_of(closing.cbegin(), closing.cend(), [anchor](const QQuickItem *host) {
                return host == anchor || host->isAncestorOf(anchor);
            });
            if (!insideClosing)
                continue;
        }
        closing << item;
        toClose << popup;
    }
    for (QObject *popup : toClose)
        QMetaObject::invokeMethod(popup, "close");
}

void OverlayPopups::hideStrayToolTips(const QQuickWindow &window, std::optional<QPointF> pointer)
{
    for (QObject *popup : stack(window)) {
        if (!popup->inherits("QQuickToolTip"))
            continue;
        const auto *owner = popup->property("parent").value<QQuickItem *>();
        const bool stillOver = pointer && owner && owner->isVisible() && owner->window() == &window
                               && owner->contains(owner->mapFromScene(*pointer));
        if (!stillOver)
            QMetaObject::invokeMethod(popup, "close");
    }
}

void OverlayPopups::closeByEscape(QObject *popup)
{
    if (!isPopup(popup))
        return;
    if (popup->inherits("QQuickDialog"))
        QMetaObject::invokeMethod(popup, "reject");
    else
        QMetaObject::invokeMethod(popup, "close");
}

bool OverlayPopups::followOverlay(QObject *owner, QPointer<QQuickItem> &followed, QQuickItem *next,
                                  std::function<void()> changed)
{
    if (followed == next)
        return false;
    if (followed)
        QObject::disconnect(followed, nullptr, owner, nullptr);
    followed = next;
    if (next)
        QObject::connect(next, &QQuickItem::childrenChanged, owner, std::move(changed), Qt::QueuedConnection);
    return true;
}

void OverlayScrims::setOverlay(QQuickItem *overlay)
{
    // Once the scrim is made: it enters the overlay while its popup opens, its colour bound after.
    if (!OverlayPopups::followOverlay(this, m_overlay, overlay, [this] { darken(); }))
        return;
    emit overlayChanged();
    darken();
}

bool OverlayScrims::isStyleLightScrim(const QColor &color)
{
    return color.rgba() == 0x99fafafa;
}

void OverlayScrims::darken()
{
    if (!m_overlay)
        return;
    for (QQuickItem *child : m_overlay->childItems()) {
        if (child->inherits("QQuickPopupItem"))
            continue;
        const QVariant color = child->property("color");
        if (color.metaType() == QMetaType::fromType<QColor>() && isStyleLightScrim(color.value<QColor>()))
            child->setProperty("color", QColor(0, 0, 0, 138));
    }
}

void ModalPopupInput::setOverlay(QQuickItem *overlay)
{
    if (overlay == m_overlay)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_overlay = overlay;
    m_window = overlay ? overlay->window() : nullptr;
    if (m_window)
        m_window->installEventFilter(this);
    emit overlayChanged();
}

namespace {

// What lies under a scene point inside `item`, as the window picks wheel targets: the topmost child first, a
// child's own children before it, an item that clips its children ending the search at its edge.
void wheelTargets(QQuickItem *item, const QPointF &scenePoint, QList<QQuickItem *> &targets)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (item->clip() && !inside)
        return;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        wheelTargets(*it, scenePoint, targets);
    if (inside)
        targets << item;
}

} // namespace

bool ModalPopupInput::relayWheel(QWheelEvent *wheel)
{
    // With one modal popup open the window delivers the wheel itself. With two or more, Qt Quick 6.4 measures
    // the wheel against the lowest of them and eats what turns over the ones above it: a sheet opened over a
    // sheet never scrolled. So the wheel is handed, here, to what lies under it in the topmost popup that holds
    // the point; under a modal popup it reaches nothing.
    const QList<QQuickItem *> items = popupItemsInPaintOrder(*m_window);
    const auto modal = [](const QQuickItem *item) { return item->parent()->property("modal").toBool(); };
    if (std::count_if(items.begin(), items.end(), modal) < 2)
        return false;
    const QPointF at = wheel->scenePosition();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QQuickItem *popupItem = *it;
        if (!popupItem->contains(popupItem->mapFromScene(at))) {
            if (modal(popupItem))
                return true;
            continue;
        }
        QList<QQuickItem *> targets;
        wheelTargets(popupItem, at, targets);
        for (QQuickItem *target : targets) {
            QWheelEvent relayed(target->mapFromScene(at), wheel->globalPosition(), wheel->pixelDelta(),
                                wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                                wheel->inverted(), wheel->source(), wheel->pointingDevice());
            // A list measures the wheel's speed from the events' times: a relayed turn without one counts as no
            // time after the last and is dropped, so after the first turn the sheet stood still.
            relayed.setTimestamp(wheel->timestamp());
            relayed.setAccepted(true);
            QCoreApplication::sendEvent(target, &relayed);
            if (relayed.isAccepted())
                break;
        }
        return true;
    }
    return true;
}

bool ModalPopupInput::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel && !m_delivering && watched == m_window && m_overlay)
        return relayWheel(static_cast<QWheelEvent *>(event));
    // Mouse presses only: the press is delivered again from here, and the window's touch watchers installed after
    // this one (the reader's two-finger gestures) would see a touch begin twice.
    if (m_delivering || watched != m_window || !m_overlay
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
        return false;
    const QList<QObject *> popups = OverlayPopups::stack(*m_window);
    if (std::none_of(popups.begin(), popups.end(), [](const QObject *p) { return p->property("modal").toBool(); }))
        return false;
    // The window delivers the press itself here, then what watches it from under the overlay lets it go.
    m_delivering = true;
    QCoreApplication::sendEvent(m_window, event);
    m_delivering = false;
    auto *pointer = static_cast<QPointerEvent *>(event);
    const auto outside = [this](QObject *grabber) {
        if (!grabber || qobject_cast<QQuickItem *>(grabber))
            return false;
        auto *item = qobject_cast<QQuickItem *>(grabber->parent());
        return !item || !m_overlay || !m_overlay->isAncestorOf(item);
    };
    // Each is told its grab was cancelled, as when a flick takes a press over: a tap handler merely let go would
    // still count itself pressed and tap at the release.
    const QPointingDevice *device = pointer->pointingDevice();
    for (const QEventPoint &point : pointer->points()) {
        for (QObject *grabber : pointer->passiveGrabbers(point)) {
            if (!outside(grabber))
                continue;
            if (device)
                emit device->grabChanged(grabber, QPointingDevice::CancelGrabPassive, pointer, point);
            pointer->removePassiveGrabber(point, grabber);
        }
        if (QObject *grabber = pointer->exclusiveGrabber(point); outside(grabber)) {
            if (device)
                emit device->grabChanged(grabber, QPointingDevice::CancelGrabExclusive, pointer, point);
            pointer->setExclusiveGrabber(point, nullptr);
        }
    }
    return true;
}
