/*
 * Keeps the last pointer press in the application scope and turns it, or an item's laid-out
 * rectangle, into the place a menu opens at; it also works out how far a wheel turn moves a
 * horizontal strip. The QML object forwards to the free functions and gives NaN where they give no
 * wheel target.
 */
#include "core/desktop/desktop_menu.h"

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QQuickItem>

#include <cmath>
#include <limits>

namespace {
struct PointerRecord
{
    std::optional<QPointF> last;
};
} // namespace

namespace DesktopMenus {

std::optional<QPointF> lastPointerDown()
{
    return AppScope::instance().get<PointerRecord>().last;
}

void recordPointerDown(const QPointF &windowPosition)
{
    AppScope::instance().get<PointerRecord>().last = windowPosition;
}

QRectF anchorOf(const QQuickItem *item)
{
    if (!item || item->width() <= 0 || item->height() <= 0)
        return {};
    return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
}

QRectF pointerAnchor()
{
    return QRectF(lastPointerDown().value_or(QPointF(0, 0)), QSizeF(0, 0));
}

std::optional<qreal> wheelTarget(qreal position, qreal minimum, qreal maximum, qreal dx, qreal dy)
{
    if (std::abs(dy) <= std::abs(dx))
        return std::nullopt;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow: 0 and -40 become [0, 0]. Within [0, 300], position 100 and dy -130 give 0.
    return std::clamp(position + dy, minimum, std::max(minimum, maximum));
}

} // namespace DesktopMenus

std::unique_ptr<DesktopMenuAnchors> DesktopMenuAnchors::create(AppScope &)
{
    return std::unique_ptr<DesktopMenuAnchors>(new DesktopMenuAnchors());
}

DesktopMenuAnchors *DesktopMenuAnchors::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(AppScope::instance().get<DesktopMenuAnchors>());
}

qreal DesktopMenuAnchors::wheelTarget(qreal position, qreal minimum, qreal maximum, qreal dx, qreal dy) const
{
    return DesktopMenus::wheelTarget(position, minimum, maximum, dx, dy).value_or(std::numeric_limits<qreal>::quiet_NaN());
}
