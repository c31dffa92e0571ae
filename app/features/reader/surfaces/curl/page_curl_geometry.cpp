/*
 * Works out the fold of a page curl from the anchor, where the grabbed corner rests, and the place
 * it has been dragged to. clampCurlCorner pulls a dragged corner back within the paper's reach,
 * curlFold turns a corner into a fold line with a radius, and halfPlane splits the plane along
 * that line. Nothing here keeps state, so the results depend on the arguments alone.
 */
#include "features/reader/surfaces/curl/page_curl_geometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

double maxCurlRadius(double leafWidth)
{
    return std::clamp(0.075 * leafWidth, 14.0, 40.0);
}

std::optional<CurlFold> curlFold(QSizeF leaf, QPointF anchor, QPointF corner)
{
    const QPointF d = anchor - corner;
    const double dist = std::hypot(d.x(), d.y());
    // Under half a pixel there is no usable direction, and a zero distance would be divided by
    // below.
    if (dist < 0.5)
        return std::nullopt;
    const QPointF normal = d / dist;
    // The half turn around the cylinder takes up π × radius of paper, held here to 0.6 of the
    // drag. On a 400 wide leaf the limit is 30, but a 60 px drag gives only about 11.5.
    double radius = std::min(maxCurlRadius(leaf.width()), 0.6 * dist / M_PI);
    radius = std::max(0.5, radius);
    // The paper from fold to anchor is s long: π × radius goes round the cylinder and the rest
    // lies back beyond the fold, so dist = 2s − π × radius. With dist 100 and radius 10, s is
    // about 65.7.
    const QPointF point = anchor - normal * ((dist + M_PI * radius) / 2);
    return CurlFold{point, normal, radius};
}

QPointF clampCurlCorner(QSizeF leaf, QPointF anchor, QPointF corner)
{
    // x has no lower bound: a corner past the spine is negative, which curlProgress needs to pass
    // 0.5.
    QPointF c(std::min(corner.x(), leaf.width()), corner.y());
    const QPointF ends[] = {QPointF(0, 0), QPointF(0, leaf.height())};
    // Pulling the corner towards one spine end can alter its distance to the other, hence the
    // second pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QPointF &p : ends) {
            const double a = QLineF(p, c).length();
            const double b = QLineF(p, anchor).length();
            if (a > b && a > 0)
                c = p + (c - p) * (b / a);
        }
    }
    return c;
}

double curlProgress(QSizeF leaf, QPointF corner)
{
    if (leaf.width() <= 0)
        return 0;
    return std::clamp((leaf.width() - corner.x()) / (2 * leaf.width()), 0.0, 1.0);
}

QPainterPath CurlFold::halfPlane(QSizeF size, bool towardsAnchor) const
{
    const QPointF t(-normal.y(), normal.x());
    const double reach = 4 * (size.width() + size.height());
    const QPointF a = point + t * reach;
    const QPointF b = point - t * reach;
    const QPointF v = normal * (towardsAnchor ? reach : -reach);
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(b + v);
    path.lineTo(a + v);
    path.closeSubpath();
    return path;
}

double relativeLuminance(const QColor &c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor curlBackColor(const QColor &bg)
{
    // Luminance is linear, so a mid grey with channels of 0.5 comes to about 0.21 and counts as
    // dark.
    const bool light = relativeLuminance(bg) > 0.5;
    const QColor towards = light ? QColor(Qt::black) : QColor(Qt::white);
    const double f = light ? 0.04 : 0.08;
    return QColor::fromRgbF(float(bg.redF() + (towards.redF() - bg.redF()) * f),
                            float(bg.greenF() + (towards.greenF() - bg.greenF()) * f),
                            float(bg.blueF() + (towards.blueF() - bg.blueF()) * f), bg.alphaF());
}
