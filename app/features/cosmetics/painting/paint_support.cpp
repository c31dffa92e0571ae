#include "features/cosmetics/painting/paint_support.h"

#include <algorithm>

namespace paint_support {

std::vector<double> evenStops(std::size_t n)
{
    std::vector<double> stops;
    if (n == 1)
        return {0.0};
    for (std::size_t i = 0; i < n; ++i)
        stops.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
    return stops;
}

QConicalGradient sweepGradient(QPointF centre, const std::vector<QColor> &colours,
                               const std::vector<double> &stops, double rotate)
{
    // Qt's conical gradient runs counter-clockwise on screen; a clockwise sweep is its mirror: the clockwise
    // stop s sits at the counter-clockwise stop 1 - s from the angle -rotate.
    const std::vector<double> at = stops.size() == colours.size() ? stops : evenStops(colours.size());
    QConicalGradient g(centre, -rotate);
    for (std::size_t i = 0; i < colours.size(); ++i)
        g.setColorAt(std::clamp(1.0 - at[i], 0.0, 1.0), colours[i]);
    return g;
}

QPainterPath arcPath(QPointF centre, double rx, double ry, double start, double sweep)
{
    const QRectF box(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);
    QPainterPath p;
    p.arcMoveTo(box, -start);
    p.arcTo(box, -start, -sweep);
    return p;
}

} // namespace paint_support
