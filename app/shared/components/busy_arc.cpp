/*
 * Draws a busy indicator's arc for a given elapsed time. It has no timer: the owner moves it by
 * setting elapsed, which asks for a repaint, and paint() takes the angles from at(), which depends
 * on the milliseconds alone.
 */
#include "shared/components/busy_arc.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPen>
#include <cmath>

namespace {
constexpr double kPhaseMs = 700;
constexpr double kTurnMs = 6 * kPhaseMs;
constexpr double kMinSpan = 10;
constexpr double kMaxSpan = 300;
} // namespace

BusyArc::BusyArc(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BusyArc::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
    update();
}

void BusyArc::setElapsed(double ms)
{
    if (ms == m_elapsed)
        return;
    m_elapsed = ms;
    emit changed();
    update();
}

BusyArc::Span BusyArc::at(double ms)
{
    const double t = std::max(0.0, ms);
    // At 1050 ms the cycle is 0 and p is 0.5 in the shrinking phase: the tail is 0.25 * 290 =
    // 72.5, the span 227.5, and the start 72.5 + 180 = 252.5.
    const double cycle = std::floor(t / (2 * kPhaseMs));
    const double p = std::fmod(t, kPhaseMs) / kPhaseMs;
    const bool growing = static_cast<long long>(std::floor(t / kPhaseMs)) % 2 == 0;
    Span s{cycle * (kMaxSpan - kMinSpan), 0};
    if (growing) {
        s.span = kMinSpan + QEasingCurve(QEasingCurve::OutQuad).valueForProgress(p) * (kMaxSpan - kMinSpan);
    } else {
        const double tail = QEasingCurve(QEasingCurve::InQuad).valueForProgress(p) * (kMaxSpan - kMinSpan);
        // The start gains what the span loses, so the tail closes up on the head; at the end it
        // meets the next cycle's start.
        s.start += tail;
        s.span = kMaxSpan - tail;
    }
    // Meanwhile the whole turns the same way, twice a turn's time.
    s.start += t / kTurnMs * 720;
    s.start = std::fmod(s.start, 360);
    return s;
}

void BusyArc::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color);
    pen.setWidth(static_cast<int>(std::ceil(side / 12)));
    painter->setPen(pen);
    const int halfPen = pen.width() / 2;
    // With a side of 48 the pen is 4 wide, and bounds of 44 set in by 2 keep the stroke inside the
    // item.
    const QRectF bounds((width() - side) / 2 + halfPen, (height() - side) / 2 + halfPen, side - pen.width(),
                        side - pen.width());
    const Span s = at(m_elapsed);
    // drawArc takes sixteenths of a degree.
    painter->drawArc(bounds, static_cast<int>(s.start * 16), static_cast<int>(s.span * 16));
}
