#pragma once

#include <QColor>
#include <QConicalGradient>
#include <QPainterPath>
#include <QPointF>

#include <vector>

// Small drawing helpers shared by the frame and name-effect painters. Angles are in degrees, measured from
// 3 o'clock and growing clockwise on screen (y grows downwards).
namespace paint_support {

// A colour from an #AARRGGBB value.
inline QColor argb(quint32 value) { return QColor::fromRgba(value); }

// The colour with its opacity replaced.
inline QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

// Evenly spaced stops for n colours: i / (n - 1), and the single stop 0 for one colour.
std::vector<double> evenStops(std::size_t n);

// A gradient sweeping clockwise once round `centre` through `colours` (at `stops`, evenly spaced when empty),
// its stop 0 at `rotate` degrees.
QConicalGradient sweepGradient(QPointF centre, const std::vector<QColor> &colours,
                               const std::vector<double> &stops, double rotate);

// An open stretch of the ellipse of radii (rx, ry) about `centre`, from `start` sweeping `sweep` degrees
// clockwise.
QPainterPath arcPath(QPointF centre, double rx, double ry, double start, double sweep);

} // namespace paint_support
