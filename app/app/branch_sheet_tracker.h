#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>



// Follows the modal sheets and dialogs opened from pages. Sheets show on the window's overlay; a popup's owner is
// the item that opened it (its QObject parent).
// - Those opened from pages of the tab branches count to the shared open-sheet count while open (popups opened
//   from the root navigator do not).
// - Each belongs to the routed page it was made in, and closes once that page is no longer shown: another tab put
//   in front, a page pushed over it, the route replaced by a shortcut, a link or the palette. A sheet the root
//   makes for the page in front (the add-novel and import sheets) is handed to that page with `adopt`. Popups the
//   root keeps for the whole window (the update prompts, the palette) belong to no page and stay.
class BranchSheetTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
public:
    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);

    // The object name that marks a branch navigator.
    static QString branchMarker() { return QStringLiteral("branchNavigator"); }
    // The object name that marks a routed page's host.
    static QString pageMarker() { return QStringLiteral("routedPage"); }
    static bool ownedByBranch(const QObject *popup);
    // The routed page a popup was made in, or null.
    static QQuickItem *ownerPage(const QObject *popup);
    // The page shown in front in `window` (a page over the shell before the shell's own), or null.
    static QQuickItem *shownPage(const QQuickWindow *window);
    // Makes `popup` the page's in front: it closes once that page is no longer shown, and goes with it.
    Q_INVOKABLE void adopt(QObject *popup);

signals:
    void overlayChanged();

private:
    void scan();
    void release(QObject *popup);
    void follow(QObject *popup, QQuickItem *page);

    QPointer<QQuickItem> m_overlay;
    QSet<QObject *> m_counted;
    QHash<QObject *, QPointer<QQuickItem>> m_pageOf;
};
