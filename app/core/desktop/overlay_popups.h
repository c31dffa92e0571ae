#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickWindow;
class QWheelEvent;

// The popups shown on a window's overlay (sheets, dialogs, side panels, menus, players), as the user sees them
// stacked, and the one Escape closes. Qt Quick's own rule lets Escape reach a popup only while it has the
// keyboard focus, which many of ours never take: the window's Escape closes the topmost one instead.
namespace OverlayPopups {

// The window's overlay item, or null before anything opened on it.
QQuickItem *overlayOf(const QQuickWindow &window);
// The visible popups, bottom to top (higher z above, then the one shown later).
QList<QObject *> stack(const QQuickWindow &window);
// The popup's own item on the overlay (the popup is that item's QObject parent).
QQuickItem *itemOf(const QQuickWindow &window, const QObject *popup);
// The popup Escape closes now: the topmost popup that is not a tooltip and not a passing notice (a non-modal
// popup that never closes by itself), when its close policy lets Escape close it; null when there is none or
// the topmost one keeps itself open (a progress dialog).
QObject *escapeTarget(const QQuickWindow &window);
// The topmost popup that holds the window (not a tooltip, not a passing notice), whether or not it lets itself be
// closed; null when none is open.
QObject *topmostBlocking(const QQuickWindow &window);
// Whether the item lies inside one of the overlay's popups.
bool insidePopup(const QQuickWindow &window, const QQuickItem *item);
// Closes the popup as its own Escape would (a dialog is rejected).
void closeByEscape(QObject *popup);
// Closes every popover and menu anchored on the page (a menu, or a non-modal popup, that a press outside it
// would close, whose anchor is not inside another popup): a move to another screen made without a press (a
// shortcut, the command palette, a link handed over) leaves the screen it belonged to. Sheets, dialogs,
// notices and popups opened from inside another popup stay.
void closePagePopovers(const QQuickWindow &window);
// Hides every tooltip shown for an item the pointer is no longer over (the item went away under a resting
// pointer, a page was pushed over it, the pointer left the window: the item's hover never ended), or every
// tooltip at all when `pointer` is none (a press: the tooltip's moment is over).
void hideStrayToolTips(const QQuickWindow &window, std::optional<QPointF> pointer);
// Follows a new overlay for `owner`: the old one's connections to `owner` go, and `changed` runs on each change
// of the new one's children, queued, once the popup whose item entered has settled. False when `next` is the
// overlay already followed.
bool followOverlay(QObject *owner, QPointer<QQuickItem> &followed, QQuickItem *next, std::function<void()> changed);

} // namespace OverlayPopups

// Every modal popup's scrim dark, in a dark theme too: the control style dims a dark window with a light grey
// (its dark theme's scrim), which reads as a light sheet over the page. A popup that names its own scrim keeps
// it; the style's is replaced by black at 54 %, the scrim of the application's own sheets.
class OverlayScrims : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
public:
    using QObject::QObject;
    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);
    // The style's own light scrim (its dark theme's background dim colour).
    static bool isStyleLightScrim(const QColor &color);

signals:
    void overlayChanged();

private:
    void darken();
    QPointer<QQuickItem> m_overlay;
};

// While a modal popup is open, a press reaches only what lies on the window's overlay. Qt Quick stops the press
// at the popup for items, but still hands it to the pointer handlers of every item under the point (a row's tap
// handler beneath a sheet), so a choice made in a sheet also pressed the row under it. After the window has
// delivered a press, the grabs that handlers outside the overlay took are let go.
class ModalPopupInput : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
public:
    using QObject::QObject;
    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);

signals:
    void overlayChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool relayWheel(QWheelEvent *wheel);
    QPointer<QQuickItem> m_overlay;
    QPointer<QQuickWindow> m_window;
    bool m_delivering = false;
};
