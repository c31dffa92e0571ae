#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>
#include <utility>

class QQmlEngine;
class QQuickItem;

// Tooltips go away when the user acts: a press, a key, the wheel or a touch in a window closes the tooltip
// shown there, as desktop tooltips do, and the tooltip of the item that was pressed stays away until the pointer
// has left that item. Without it, the tooltip of a button that opened a sheet stays on screen over the sheet,
// and comes back over the page as soon as the sheet closes, though the pointer never moved.
class TooltipDismissal : public QObject
{
    Q_OBJECT
public:
    // Watches every window of the application for the tooltips made by `engine`'s views.
    static void install(QQmlEngine *engine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TooltipDismissal(QQmlEngine *engine);
    void dismiss(const QPointF *scenePoint);

private slots:
    // The shared tooltip is about to show: not for the item it was just put away from.
    void tipAboutToShow();
    void tipClosed();

private:

    QPointer<QQmlEngine> m_engine;
    QPointer<QObject> m_tip;
    // The item whose tooltip was put away, until the pointer leaves it.
    QPointer<QQuickItem> m_dismissedOn;
    // The tooltip's own transitions while one is put away unseen.
    std::optional<std::pair<QVariant, QVariant>> m_restore;
};
