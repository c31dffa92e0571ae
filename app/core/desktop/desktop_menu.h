#pragma once

#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppScope;
class QQmlEngine;
class QJSEngine;


// Where desktop context menus open: below a view (its rectangle in window coordinates), or at the last
// pointer press (written by the shortcut host for every press), for callers that get no position of their own.
namespace DesktopMenus {

std::optional<QPointF> lastPointerDown();
void recordPointerDown(const QPointF &windowPosition);
// The view's rectangle in window coordinates; the zero rectangle when it is not laid out yet.
QRectF anchorOf(const QQuickItem *item);
// A zero-size rectangle at the last press, or at the origin before any press.
QRectF pointerAnchor();
// The position a horizontal strip scrolls to for a wheel turn: only mostly vertical turns (|dy| > |dx|) move
// it, by dy, kept within [minimum, maximum]. None when the turn is left to the strip itself.
std::optional<qreal> wheelTarget(qreal position, qreal minimum, qreal maximum, qreal dx, qreal dy);

} // namespace DesktopMenus

// The QML face of the above (`DesktopMenuAnchors`).
class DesktopMenuAnchors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static std::unique_ptr<DesktopMenuAnchors> create(AppScope &);
    static DesktopMenuAnchors *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE QRectF anchorOf(QQuickItem *item) const { return DesktopMenus::anchorOf(item); }
    Q_INVOKABLE QRectF pointerAnchor() const { return DesktopMenus::pointerAnchor(); }
    // NaN when the strip should handle the turn itself.
    Q_INVOKABLE qreal wheelTarget(qreal position, qreal minimum, qreal maximum, qreal dx, qreal dy) const;

private:
    DesktopMenuAnchors() = default;
};
