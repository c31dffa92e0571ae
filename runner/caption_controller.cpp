/*
 * Mouse events reach the filter, which scales them to physical pixels and hands them to the
 * controller. The controller tests them against the last reported rectangle, and its bool tells Qt
 * whether the event stops here or goes on to the window. Hover and pressed change only in
 * setState, which calls the sink.
 */
#include "caption_controller.h"

#include <QCborMap>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>

namespace {

double numberOrZero(const QCborMap &map, const char *key)
{
    const QCborValue value = map.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

int truncated(double v)
{
    // The cast to int is undefined for NaN, infinity and values outside int's range, so the first
    // two become 0 and the rest are clamped. 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

} // namespace

CaptionController::CaptionController(StateSink sendState, Toggle toggleMaximized)
    : m_sendState(std::move(sendState)), m_toggle(std::move(toggleMaximized))
{
}

void CaptionController::setMaximizeButton(const QCborValue &argument)
{
    m_rect = QRect();
    if (argument.isMap()) {
        const QCborMap map = argument.toMap();
        const double x = numberOrZero(map, "x");
        const double y = numberOrZero(map, "y");
        const double w = numberOrZero(map, "w");
        const double h = numberOrZero(map, "h");
        const int left = truncated(x);
        const int top = truncated(y);
        // The far edge is truncated rather than the width: x 10.6 with w 20.6 ends at 31, so the
        // rectangle is 21 pixels wide, where truncating w alone would give 20.
        const int right = truncated(x + w);
        const int bottom = truncated(y + h);
        if (right > left && bottom > top)
            m_rect = QRect(QPoint(left, top), QSize(right - left, bottom - top));
    }
    // With no rectangle left there is nothing to hover, so a state from the old one is cleared. A
    // new non-empty rectangle leaves the state alone until the next pointer event.
    if (m_rect.isEmpty())
        setState(false, false);
}

bool CaptionController::isOver(QPoint p) const
{
    // QRect::contains treats right()/bottom() as inclusive of the last pixel, which is exactly
    // left + width - 1: the exclusive right edge of the reported rectangle.
    return !m_rect.isEmpty() && m_rect.contains(p);
}

bool CaptionController::pointerMoved(QPoint p)
{
    if (isOver(p)) {
        setState(true, m_pressed);
        return true;
    }
    // Sliding off drops the press too: press, slide off, slide back and release does not toggle.
    setState(false, false);
    return false;
}

bool CaptionController::pointerPressed(QPoint p)
{
    if (!isOver(p))
        return false;
    setState(true, true);
    return true;
}

bool CaptionController::pointerReleased(QPoint p)
{
    if (!isOver(p)) {
        setState(m_hover, false);
        return false;
    }
    // Read before setState clears it; a release whose press began elsewhere is still kept from the
    // view but does not toggle.
    const bool wasPressed = m_pressed;
    setState(true, false);
    if (wasPressed && m_toggle)
        m_toggle();
    return true;
}

void CaptionController::pointerLeft()
{
    setState(false, false);
}

void CaptionController::setState(bool hover, bool pressed)
{
    if (hover == m_hover && pressed == m_pressed)
        return;
    m_hover = hover;
    m_pressed = pressed;
    if (m_sendState)
        m_sendState(hover, pressed);
}

CaptionEventFilter::CaptionEventFilter(QWindow *window, CaptionController *controller)
    : QObject(window), m_window(window), m_controller(controller)
{
    window->installEventFilter(this);
}

bool CaptionEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    const auto physical = [this](const QMouseEvent *e) {
        // At a ratio of 1.5 a logical 10.5 becomes 15.75 and lands on pixel 15. Floor, unlike a
        // plain cast, puts -0.4 on pixel -1, outside a rectangle that starts at 0.
        const QPointF p = e->position() * m_window->devicePixelRatio();
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    };
    switch (event->type()) {
    case QEvent::MouseMove:
        return m_controller->pointerMoved(physical(static_cast<QMouseEvent *>(event)));
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a double-click as this type, so without it the second release
    // would find no press to complete.
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        return e->button() == Qt::LeftButton && m_controller->pointerPressed(physical(e));
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        return e->button() == Qt::LeftButton && m_controller->pointerReleased(physical(e));
    }
    case QEvent::Leave:
        m_controller->pointerLeft();
        return false;
    default:
        return false;
    }
}
