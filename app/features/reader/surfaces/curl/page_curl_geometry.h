#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <optional>

// Where the paper folds: a point on the fold line, the unit normal from the grabbed corner towards the anchor
// and the radius of the cylinder the paper wraps around (at least 0.5). Leaf coordinates: origin at the leaf's
// top-left, the spine on the left edge.
struct CurlFold {
    QPointF point;
    QPointF normal;
    double radius = 0.5;

    // The area on one side of the fold line (towards the anchor, or towards the corner), far larger than size.
    QPainterPath halfPlane(QSizeF size, bool towardsAnchor) const;
    bool operator==(const CurlFold &o) const = default;
};

std::optional<CurlFold> curlFold(QSizeF leaf, QPointF anchor, QPointF corner);
// The corner moved to where the paper can reach (no farther from either spine end than the anchor is).
QPointF clampCurlCorner(QSizeF leaf, QPointF anchor, QPointF corner);
// 0 flat, 0.5 on the spine, 1 turned over.
double curlProgress(QSizeF leaf, QPointF corner);
// Largest radius for a leaf width: 0.075 × width within 14..40.
double maxCurlRadius(double leafWidth);
// The back of a page: a light page mixed 4 % towards black, a dark one (luminance ≤ 0.5) 8 % towards white.
QColor curlBackColor(const QColor &background);
double relativeLuminance(const QColor &c);
