#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>



// Reports the modal sheets and dialogs opened from pages of the tab branches to the shared open-sheet count.
// Sheets show on the window's overlay; a modal popup counts while it is open when the item that opened it
// (its owner) lies inside a branch navigator. Popups opened from the root navigator do not count.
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
    static bool ownedByBranch(const QObject *popup);

signals:
    void overlayChanged();

private:
    void scan();
    void release(QObject *popup);

    QPointer<QQuickItem> m_overlay;
    QSet<QObject *> m_counted;
};
