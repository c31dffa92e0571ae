/*
 * Converts between coordinates and screen points for one view, derives the globe's palette from
 * the page's colours and formats counts. project() and unproject() are inverses on the near side,
 * so a tap lands on the place drawn there. Both read terms fixed in the constructor, so a changed
 * view needs a new GlobeGeo.
 */
#include "features/lamps/globe/globe_geo.h"

#include <algorithm>
#include <numbers>

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

namespace {
constexpr double kGeoRad = std::numbers::pi / 180.0;

QColor mix(QColor a, QColor b, double f)
{
    const auto l = [f](float x, float y) { return x + (y - x) * float(f); };
    return QColor::fromRgbF(l(a.redF(), b.redF()), l(a.greenF(), b.greenF()), l(a.blueF(), b.blueF()),
                            l(a.alphaF(), b.alphaF()));
}

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
} // namespace

GlobeGeo::GlobeGeo(QSizeF box, double lonDeg, double tiltDeg, double zoom)
    : radius(radiusFor(box) * zoom), centre(box.width() / 2, box.height() / 2), lonRad(lonDeg * kGeoRad),
      sinTilt(std::sin(tiltDeg * kGeoRad)), cosTilt(std::cos(tiltDeg * kGeoRad)), m_lonDeg(lonDeg), m_tiltDeg(tiltDeg)
{
}

double GlobeGeo::radiusFor(QSizeF box) { return 0.45 * std::min(box.width(), box.height()); }

GlobeGeo::Point GlobeGeo::project(double latDeg, double lonDeg) const
{
    return projectTrig(std::sin(latDeg * kGeoRad), std::cos(latDeg * kGeoRad), lonDeg * kGeoRad);
}

std::optional<QPointF> GlobeGeo::unproject(QPointF p) const
{
    if (radius <= 0)
        return std::nullopt;
    // Screen y grows downwards, hence the minus below. Measured in radii, rho is the sine of the
    // angle between the point and the view's centre, so asin gives that angle back.
    const double x = (p.x() - centre.x()) / radius;
    const double y = -(p.y() - centre.y()) / radius;
    const double rho = std::sqrt(x * x + y * y);
    if (rho > 1)
        return std::nullopt;
    // The formulas below divide by rho, so the centre is answered directly.
    if (rho < 1e-9)
        return QPointF(m_lonDeg, m_tiltDeg);
    const double c = std::asin(rho);
    const double lat = std::asin(std::clamp(std::cos(c) * sinTilt + y * std::sin(c) * cosTilt / rho, -1.0, 1.0));
    const double lon = lonRad + std::atan2(x * std::sin(c), rho * std::cos(c) * cosTilt - y * std::sin(c) * sinTilt);
    // fmod keeps the sign, so it is applied twice: -190 gives -10, then 350, and 170 after the
    // subtraction.
    const double lonDeg = std::fmod(std::fmod(lon / kGeoRad + 180, 360) + 360, 360) - 180;
    return QPointF(lonDeg, lat / kGeoRad);
}

GlobeInk::GlobeInk(QColor bg, bool dark_, bool eink_, QColor muted, QColor fg, QColor accent_)
    : eink(eink_), dark(dark_), accent(accent_)
{
    land = eink ? muted : withAlpha(fg, dark ? 0.27 : 0.22);
    lamp = eink ? fg : QColor(dark ? 0xFFE8BE8C : 0xFFC07A2C);
    bright = eink ? fg : QColor(dark ? 0xFFF6DDB8 : 0xFFB0661A);
    sphereLight = eink ? bg : mix(bg, fg, dark ? 0.06 : 0.035);
    sphereDark = eink ? bg : mix(bg, QColor(0xFF000000), dark ? 0 : 0.03);
    rim = eink ? withAlpha(fg, 0.5) : withAlpha(QColor(0xFFE8BE8C), dark ? 0.22 : 0.35);
    text = fg;
    chip = withAlpha(bg, 0.86);
    backdrop = bg;
}

bool GlobeInk::isDark(QColor bg)
{
    const double l = 0.2126 * channel(bg.redF()) + 0.7152 * channel(bg.greenF()) + 0.0722 * channel(bg.blueF());
    // The limit lies near L = 0.337: white gives 1.1025 and is light, black gives 0.0025 and is
    // dark.
    return (l + 0.05) * (l + 0.05) <= 0.15;
}

QString globeCount(qint64 count)
{
    const bool negative = count < 0;
    QString digits = QString::number(negative ? -count : count);
    // Works from the right: 1234567 becomes 1234,567 at 4, then 1,234,567 at 1. Three digits start
    // at 0 and get no comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}
