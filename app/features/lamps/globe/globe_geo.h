#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cmath>
#include <optional>

// The colour with its opacity replaced by `a` (clamped to 0..1), as every lamp drawing takes its tints.
QColor withAlpha(QColor c, double a);

// One orthographic projection of the globe for a box and a view (centre longitude and tilt in degrees, zoom).
// North is up; depth is 1 at the view's centre, 0 on the outline and negative on the far side.
struct GlobeGeo {
    double radius = 0;
    QPointF centre;
    double lonRad = 0;
    double sinTilt = 0;
    double cosTilt = 1;

    GlobeGeo(QSizeF box, double lonDeg, double tiltDeg, double zoom);

    // The unzoomed radius: 0.45 of the box's shorter side.
    static double radiusFor(QSizeF box);

    struct Point {
        QPointF at;
        double z = 0;
    };
    Point projectTrig(double sinLat, double cosLat, double lon) const
    {
        const double d = lon - lonRad;
        const double cd = std::cos(d);
        return {QPointF(centre.x() + radius * cosLat * std::sin(d),
                        centre.y() - radius * (cosTilt * sinLat - sinTilt * cosLat * cd)),
                sinTilt * sinLat + cosTilt * cosLat * cd};
    }
    Point project(double latDeg, double lonDeg) const;
    // (longitude, latitude) in degrees under a point, longitude in [-180, 180); none off the sphere. The exact
    // centre gives the view's own longitude unchanged.
    std::optional<QPointF> unproject(QPointF p) const;

private:
    double m_lonDeg = 0;
    double m_tiltDeg = 0;
};

// The colours of one globe, from the page's foreground and background.
struct GlobeInk {
    bool eink = false;
    bool dark = false;
    QColor land, lamp, bright, sphereLight, sphereDark, rim, text, chip, backdrop, accent;

    GlobeInk(QColor bg, bool dark, bool eink, QColor muted, QColor fg, QColor accent = QColor(0xFFE39A52));
    // Dark when (L + 0.05)^2 <= 0.15 for the background's relative luminance L.
    static bool isDark(QColor bg);
};

// A chip's count: digits grouped by three with commas (1,234,567).
QString globeCount(qint64 count);

