/*
 * Builds one globe picture as coloured triangles plus texts and chip rectangles, and can paint the
 * triangles with QPainter. build() clears the frame, projects the dots into the buffers of
 * GlobeData, then appends shapes from back to front: halo, sphere, land, lamps and their labels,
 * home marker. Each shape helper adds its vertices at the end and indexes them from its own base,
 * so the order of calls is the stacking order. The projection in GlobeData is overwritten by each
 * build, so one such object serves one view at a time.
 */
#include "features/lamps/globe/globe_frame.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kFramePi = std::numbers::pi;
constexpr double kFrameRad = kFramePi / 180.0;

GlobeVertex vertex(double x, double y, const QColor &c, double alpha = 1, bool additive = false)
{
    // Colour channels are multiplied by alpha here, so blending must treat them as premultiplied.
    // An additive vertex keeps its scaled colour but stores alpha 0: white at alpha 0.4 becomes
    // 102, 102, 102 with alpha 102, or with alpha 0 when additive.
    const double a = std::clamp(c.alphaF() * alpha, 0.0, 1.0);
    const auto ch = [a](float v) { return static_cast<unsigned char>(std::lround(std::clamp(double(v), 0.0, 1.0) * a * 255)); };
    return GlobeVertex{float(x), float(y), ch(c.redF()), ch(c.greenF()), ch(c.blueF()),
                       static_cast<unsigned char>(additive ? 0 : std::lround(a * 255))};
}

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor lerp(const QColor &a, const QColor &b, double f)
{
    const auto l = [f](float x, float y) { return float(x + (y - x) * f); };
    return QColor::fromRgbF(l(a.redF(), b.redF()), l(a.greenF(), b.greenF()), l(a.blueF(), b.blueF()),
                            l(a.alphaF(), b.alphaF()));
}

// Expects at least one stop, in ascending order; t outside the stops takes the nearest end colour.
// With stops at 0.82 and 0.88, t = 0.85 mixes the two halfway.
QColor gradientAt(const std::vector<std::pair<double, QColor>> &stops, double t)
{
    if (t <= stops.front().first)
        return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first) {
            const double span = stops[i].first - stops[i - 1].first;
            return lerp(stops[i - 1].second, stops[i].second, span > 0 ? (t - stops[i - 1].first) / span : 1);
        }
    return stops.back().second;
}

bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

double defaultWidth(const QString &text)
{
    // Font metrics need a QGuiApplication; without one the width is estimated at 6.2 pixels per
    // UTF-16 unit, so ten units give 62.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 6.2 * text.size();
    static const QFontMetricsF metrics([] {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        return font;
    }());
    return metrics.horizontalAdvance(text);
}

const QColor kCore(0xFFF6DDB8);
} // namespace

GlobeFrameBuilder::GlobeFrameBuilder(const GlobeInk &ink, TextWidth width)
    : m_ink(ink), m_width(width ? std::move(width) : TextWidth(defaultWidth))
{
    for (int i = 0; i < 8; ++i)
        m_unit.emplace_back(std::cos(i * kFramePi / 4), std::sin(i * kFramePi / 4));
}

void GlobeFrameBuilder::disc(GlobeFrame &f, QPointF c, double r, QColor colour, int segments)
{
    const quint32 base = quint32(f.vertices.size());
    f.vertices.push_back(vertex(c.x(), c.y(), colour));
    for (int i = 0; i < segments; ++i) {
        const double cs = segments == 8 ? m_unit[size_t(i)].first : std::cos(2 * kFramePi * i / segments);
        const double sn = segments == 8 ? m_unit[size_t(i)].second : std::sin(2 * kFramePi * i / segments);
        f.vertices.push_back(vertex(c.x() + r * cs, c.y() + r * sn, colour));
    }
    for (int i = 0; i < segments; ++i) {
        f.indices.push_back(base);
        f.indices.push_back(base + 1 + quint32(i));
        f.indices.push_back(base + 1 + quint32((i + 1) % segments));
    }
}

void GlobeFrameBuilder::ring(GlobeFrame &f, QPointF c, double r, double w, QColor colour, int segments)
{
    const quint32 base = quint32(f.vertices.size());
    // The band is centred on r, and the inner radius stops at 0: r = 0.3 with w = 1 covers 0 to
    // 0.8.
    const double inner = std::max(0.0, r - w / 2), outer = r + w / 2;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * kFramePi * i / segments;
        f.vertices.push_back(vertex(c.x() + inner * std::cos(a), c.y() + inner * std::sin(a), colour));
        f.vertices.push_back(vertex(c.x() + outer * std::cos(a), c.y() + outer * std::sin(a), colour));
    }
    for (int i = 0; i < segments; ++i) {
        const quint32 a = base + quint32(2 * i), b = base + quint32(2 * ((i + 1) % segments));
        f.indices.insert(f.indices.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
}

void GlobeFrameBuilder::glow(GlobeFrame &f, QPointF c, double r, double strength)
{
    // The 64 x 64 glow sprite: a radial gradient 0xE6F0B46E, 0x59E8A866 at 0.35, clear at the edge, added.
    constexpr int segments = 12;
    const quint32 base = quint32(f.vertices.size());
    f.vertices.push_back(vertex(c.x(), c.y(), QColor::fromRgba(0xE6F0B46E), strength, true));
    for (int ringIndex = 0; ringIndex < 2; ++ringIndex) {
        const double rr = ringIndex == 0 ? 0.35 * r : r;
        const QColor colour = QColor::fromRgba(ringIndex == 0 ? 0x59E8A866 : 0x00E8A866);
        for (int i = 0; i < segments; ++i) {
            const double a = 2 * kFramePi * i / segments;
            f.vertices.push_back(vertex(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a), colour, strength, true));
        }
    }
    for (int i = 0; i < segments; ++i) {
        const quint32 a = base + 1 + quint32(i), b = base + 1 + quint32((i + 1) % segments);
        f.indices.insert(f.indices.end(), {base, a, b});
        f.indices.insert(f.indices.end(), {a, a + segments, b, b, a + segments, b + segments});
    }
}

void GlobeFrameBuilder::radial(GlobeFrame &f, QPointF c, double r, QPointF gc, double gr,
                               const std::vector<std::pair<double, QColor>> &stops, int rings, int segments)
{
    const quint32 base = quint32(f.vertices.size());
    // The gradient is sampled at the vertices only, by distance from gc rather than from c, so
    // rings must lie close enough for the blend between them to pass for the gradient.
    const auto colourAt = [&](double x, double y) { return gradientAt(stops, std::hypot(x - gc.x(), y - gc.y()) / gr); };
    f.vertices.push_back(vertex(c.x(), c.y(), colourAt(c.x(), c.y())));
    // Rings at the stops' radii where the gradient is centred on the disc, else evenly spaced.
    std::vector<double> fractions;
    if (gc == c) {
        // Rings at the stops and every 0.02 between them, so the colour changes little from one ring to the next.
        double last = 0;
        // With the halo's stops 0.82, 0.88 and 1.0 and equal radii, the rings fall at 0.82, 0.84
        // and so on up to 1.0. Nothing is inserted before the first stop, because the gradient has
        // a single colour there. The 1e-9 margin keeps rounding from adding a ring right beside a
        // stop's own.
        for (const auto &s : stops) {
            const double at = std::min(s.first * gr / r, 1.0);
            if (last > 0)
                for (double f = last + 0.02; f < at - 1e-9; f += 0.02)
                    fractions.push_back(f);
            if (at > last)
                fractions.push_back(at);
            last = at;
        }
        // The last ring must lie at r, or the disc would come out too small when the stops end
        // earlier.
        if (fractions.empty() || fractions.back() < 1)
            fractions.push_back(1);
    } else {
        // Off centre, rings must be at least 1, since the innermost fan below indexes the first
        // ring's vertices.
        for (int k = 1; k <= rings; ++k)
            fractions.push_back(double(k) / rings);
    }
    for (double fr : fractions)
        for (int i = 0; i < segments; ++i) {
            const double a = 2 * kFramePi * i / segments;
            const double x = c.x() + fr * r * std::cos(a), y = c.y() + fr * r * std::sin(a);
            f.vertices.push_back(vertex(x, y, colourAt(x, y)));
        }
    for (int i = 0; i < segments; ++i)
        f.indices.insert(f.indices.end(), {base, base + 1 + quint32(i), base + 1 + quint32((i + 1) % segments)});
    for (size_t k = 1; k < fractions.size(); ++k) {
        const quint32 in = base + 1 + quint32((k - 1) * size_t(segments)), out = in + quint32(segments);
        for (int i = 0; i < segments; ++i) {
            const quint32 j = quint32((i + 1) % segments);
            f.indices.insert(f.indices.end(), {in + quint32(i), out + quint32(i), in + j, in + j, out + quint32(i), out + j});
        }
    }
}

void GlobeFrameBuilder::chipShape(GlobeFrame &f, QRectF rect, QColor fill, QColor outline)
{
    // A stadium: the rectangle with its short sides rounded (corner radius half the height).
    constexpr int arc = 8;
    // Expects a rectangle at least as wide as it is high, otherwise the centres of the two arcs
    // change places.
    const double rad = rect.height() / 2;
    std::vector<QPointF> outlinePts;
    for (int i = 0; i <= arc; ++i) { // right end, top to bottom
        const double a = -kFramePi / 2 + kFramePi * i / arc;
        outlinePts.emplace_back(rect.right() - rad + rad * std::cos(a), rect.center().y() + rad * std::sin(a));
    }
    for (int i = 0; i <= arc; ++i) { // left end, bottom to top
        const double a = kFramePi / 2 + kFramePi * i / arc;
        outlinePts.emplace_back(rect.left() + rad + rad * std::cos(a), rect.center().y() + rad * std::sin(a));
    }
    const quint32 base = quint32(f.vertices.size());
    const QPointF c = rect.center();
    f.vertices.push_back(vertex(c.x(), c.y(), fill));
    for (const QPointF &p : outlinePts)
        f.vertices.push_back(vertex(p.x(), p.y(), fill));
    // The arcs have 9 points each; joining the end of one to the start of the other gives the
    // straight top and bottom. The shape is convex, so one fan from the centre fills it.
    const quint32 n = quint32(outlinePts.size());
    for (quint32 i = 0; i < n; ++i)
        f.indices.insert(f.indices.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
    // The 1-pixel outline: a band from half a pixel inside to half a pixel outside.
    const quint32 band = quint32(f.vertices.size());
    for (const QPointF &p : outlinePts) {
        const QPointF d = p - c;
        const double len = std::hypot(d.x(), d.y());
        const QPointF unit = len > 0 ? d / len : QPointF();
        const QPointF inwards = p - unit * 0.5, outwards = p + unit * 0.5;
        f.vertices.push_back(vertex(inwards.x(), inwards.y(), outline));
        f.vertices.push_back(vertex(outwards.x(), outwards.y(), outline));
    }
    for (quint32 i = 0; i < n; ++i) {
        const quint32 a = band + 2 * i, b = band + 2 * ((i + 1) % n);
        f.indices.insert(f.indices.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
}

void GlobeFrameBuilder::pill(GlobeFrame &f, QPointF topLeft, const QString &text, bool gold, double opacity)
{
    if (opacity <= 0)
        return;
    const double o = std::clamp(opacity, 0.0, 1.0);
    // Eight pixels of padding on each side and a height of 20; build() works out the same size for
    // the country chips' overlap tests, so the two must change together.
    const QRectF rect(topLeft, QSizeF(width(text) + 16, 20));
    QColor fill = m_ink.chip;
    fill.setAlphaF(float(fill.alphaF() * o));
    const QColor outline = gold ? alpha(m_ink.accent, 0.55 * o) : alpha(m_ink.text, 0.16 * o);
    chipShape(f, rect, fill, outline);
    const QColor colour = gold ? (m_ink.eink ? m_ink.text : m_ink.bright) : alpha(m_ink.text, 0.85);
    f.texts.append(GlobeText{QPointF(rect.left() + 8, rect.top() + (20 - textHeight()) / 2), text, colour, o});
}

void GlobeFrameBuilder::project(GlobeData &data, const GlobeGeo &geo)
{
    // The sines and cosines of the latitudes come ready from GlobeData. Its buffers must already
    // have one place per dot, and dots on the far side are projected too, so readers have to test
    // zs.
    const size_t n = data.sinLat.size();
    for (size_t i = 0; i < n; ++i) {
        const GlobeGeo::Point p = geo.projectTrig(data.sinLat[i], data.cosLat[i], data.lon[i]);
        data.xs[i] = float(p.at.x());
        data.ys[i] = float(p.at.y());
        data.zs[i] = float(p.z);
    }
}

void GlobeFrameBuilder::build(GlobeData &data, const GlobeFrameInput &in, GlobeFrame &f)
{
    f.vertices.clear();
    f.indices.clear();
    f.texts.clear();
    f.chips.clear();
    f.landDots = f.lampDots = f.glows = 0;
    const GlobeGeo geo(in.size, in.lon, in.tilt, in.zoom);
    const double R = geo.radius;
    const QPointF c = geo.centre;
    // Sizes below are given for a sphere radius of 170 at zoom 1. Dividing by a power of the zoom
    // makes marks grow more slowly than the sphere: R = 340 at zoom 2 gives k = 2 / 1.27 = 1.57.
    const double k = R / 170 / std::pow(in.zoom, 0.35);
    const QRectF bounds = QRectF(QPointF(0, 0), in.size).adjusted(-12, -12, 12, 12);
    const bool sprites = in.sprites && !m_ink.eink;
    // Members' lamps replace the country lamps, chips and ignitions altogether; the two kinds are
    // never mixed in one frame.
    const bool lampsMode = !in.lamps.isEmpty();
    const auto inside = [](const QRectF &b, double x, double y) {
        return x >= b.left() && x < b.right() && y >= b.top() && y < b.bottom();
    };
    const double t = in.time;
    const DotGrid &grid = data.grid();

    f.clip = in.zoom > 1.02;
    if (!m_ink.eink) {
        const QColor warm(0xFFE8BE8C);
        // Brightest at 0.88 * 1.12 = 0.986 R, just inside the rim, and clear at 1.12 R; drawn
        // first so that the sphere goes over its inner part.
        radial(f, c, 1.12 * R, c, 1.12 * R,
               {{0.82, alpha(warm, 0)}, {0.88, alpha(warm, m_ink.dark ? 0.10 : 0.14)}, {1.0, alpha(warm, 0)}}, 0);
    }
    // The light sits up and to the left, 0.53 R from the disc's centre. The far rim, 1.53 R from
    // it, is beyond the 1.3 R gradient and takes the plain dark colour.
    radial(f, c, R, QPointF(c.x() - 0.35 * R, c.y() - 0.4 * R), 1.3 * R, {{0, m_ink.sphereLight}, {1, m_ink.sphereDark}}, 6);
    ring(f, c, R, 1, m_ink.rim, 96);

    // The passes below read xs, ys and zs, which still hold the previous view until this call.
    project(data, geo);
    const size_t n = data.xs.size();

    // Land dots in four depth bands, far ones smaller and fainter.
    for (size_t i = 0; i < n; ++i) {
        const double z = data.zs[i];
        // Dots with heat are left to the lamp pass, except in members' mode, where that pass does
        // not run and they would leave holes in the land.
        if (z < 0.02 || !inside(bounds, data.xs[i], data.ys[i]) || (data.heat[i] > 0 && !lampsMode))
            continue;
        // z = 0.6 falls in band 2, with width 2.37 k and 0.76 of the land colour's opacity. The
        // min() keeps z = 1 in band 3.
        const int b = std::min(int(std::floor(4 * z)), 3);
        const double w = (2.1 + 0.4 * b / 3) * k;
        disc(f, QPointF(data.xs[i], data.ys[i]), w / 2, alpha(m_ink.land, m_ink.land.alphaF() * (0.35 + 0.65 * (b + 0.5) / 4)), 6);
        ++f.landDots;
    }

    if (lampsMode) {
        QHash<QString, int> seen;
        QList<QRectF> placed;
        const bool crowd = in.lamps.size() > 12;
        for (int i = 0; i < in.lamps.size(); ++i) {
            const GlobeLamp &lamp = in.lamps[i];
            const std::optional<QPointF> home = data.lonLatOf(lamp.country);
            if (!home)
                continue;
            // Counted before the visibility test, so a member keeps the same spot beside the
            // others of its country while the globe turns.
            const int j = seen.value(lamp.country, 0);
            seen.insert(lamp.country, j + 1);
            QPointF at = *home;
            if (j > 0) {
                // Lamps after the first circle the home dot by the golden angle, about 137.5
                // degrees. The integer division widens the circle by 0.6 degrees for every six
                // lamps, so j = 1 to 5 lie 2.6 away and j = 6 to 11 lie 3.2.
                const double angle = j * 2.399963, distance = 2.6 + 0.6 * (j / 6);
                at += QPointF(distance * std::cos(angle), distance * std::sin(angle));
            }
            const GlobeGeo::Point p = geo.project(at.y(), at.x());
            if (p.z < 0.08)
                continue;
            const double a = std::clamp(p.z / 0.3, 0.0, 1.0);
            if (lamp.lit) {
                if (sprites) {
                    const double s = (crowd ? 9 : 16) + (in.still ? 0 : 3 * std::sin(i + 1.6 * t));
                    glow(f, p.at, s * k, a * (crowd ? 0.45 : 1));
                }
                disc(f, p.at, (crowd ? 2.2 : 3.2) * k, alpha(m_ink.bright, a));
            } else {
                ring(f, p.at, 3.2 * k, 1, alpha(m_ink.text, 0.55 * a), 16);
            }
            if (crowd)
                continue;
            const double w = width(lamp.label), h = textHeight();
            const double x = p.at.x(), y = p.at.y();
            // Tried in turn to the right, below, to the left and above. If all four collide with
            // earlier labels the name is left out and the lamp stays, so members earlier in the
            // list win.
            const QPointF corners[] = {{x + 6 * k, y - h / 2}, {x - w / 2, y + 5 * k}, {x - 6 * k - w, y - h / 2}, {x - w / 2, y - 5 * k - h}};
            for (const QPointF &corner : corners) {
                const QRectF rect(corner, QSizeF(w, h));
                const QRectF grown = rect.adjusted(-2, -2, 2, 2);
                if (std::any_of(placed.begin(), placed.end(), [&](const QRectF &o) { return overlaps(grown, o); }))
                    continue;
                placed.append(rect);
                f.texts.append(GlobeText{corner, lamp.label, lamp.lit ? m_ink.bright : m_ink.text, lamp.lit ? a : 0.5 * a});
                break;
            }
        }
    } else {
        // Glows, hottest first, at most 140 and 14 a country; none in the lite tier.
        if (sprites && !in.lite) {
            const double pulse = in.still ? 0.8 : 0.65 + 0.35 * std::sin(1.15 * t);
            const QRectF wide = bounds.adjusted(-40, -40, 40, 40);
            QHash<QString, int> perCountry;
            for (int d : data.poolOrder) {
                if (data.heat[size_t(d)] < 0.3 || f.glows >= 140)
                    break;
                const double z = data.zs[size_t(d)];
                if (z < 0.05 || !inside(wide, data.xs[size_t(d)], data.ys[size_t(d)]))
                    continue;
                // Only dots that passed the view test count towards a country's 14, so hidden ones
                // take no share.
                int &taken = perCountry[grid.dots[d].place];
                if (taken >= 14)
                    continue;
                ++taken;
                const double heat = data.heat[size_t(d)];
                const double radius = (34 * heat + 13) * k * (0.6 + 0.4 * z);
                glow(f, QPointF(data.xs[size_t(d)], data.ys[size_t(d)]), radius,
                     std::clamp((0.3 * heat + 0.16) * pulse * z, 0.0, 1.0));
                ++f.glows;
            }
        }
        // Lamp dots: hotter ones larger, the back ones smaller and dimmer, four quarters twinkling apart.
        for (int d : data.litDots) {
            const size_t i = size_t(d);
            const double z = data.zs[i];
            if (z < 0.02 || !inside(bounds, data.xs[i], data.ys[i]))
                continue;
            const bool back = z < 0.35;
            const double heat = data.heat[i];
            const int tier = heat > 0.66 ? 2 : heat > 0.33 ? 1 : 0;
            const bool brightDot = heat > 0.55;
            // The phase covers one turn, so it splits into quarters 0 to 3, and each quarter's
            // sine is shifted by about a quarter period from the one before.
            const int quarter = int(std::floor(data.phase[i] / (2 * kFramePi) * 4)) & 3;
            const double w = in.still ? 1 : 0.72 + 0.28 * std::sin(quarter * 1.57 + 1.9 * t);
            const double a = (brightDot ? 1.0 : 0.7) * w * (back ? 0.45 : 1);
            const double width = (2.6 + 1.5 * tier) * k * (back ? 0.6 : 1);
            disc(f, QPointF(data.xs[i], data.ys[i]), width / 2, alpha(brightDot ? m_ink.bright : m_ink.lamp, a), 8);
            ++f.lampDots;
        }
        // Country chips, most lamps first.
        if (in.labels) {
            // Limits the ranks examined, not the chips drawn: at zoom 1.5 the first 15 countries
            // are tried, and those hidden or overlapping are not replaced by lower ranks.
            const int limit = int(std::lround(10 * in.zoom));
            for (int r = 0; r < std::min<int>(limit, int(data.ranked.size())); ++r) {
                const auto &[code, count] = data.ranked[r];
                const std::optional<QPointF> home = data.lonLatOf(code);
                if (!home)
                    continue;
                const GlobeGeo::Point p = geo.project(home->y(), home->x());
                if (p.z < 0.5)
                    continue;
                const QString text = data.world().countryName(code, in.language) + QStringLiteral(" · ") + globeCount(count);
                const bool gold = in.home && code == *in.home;
                const double lift = gold && in.homeLit ? 18 : 0;
                const QRectF rect(p.at.x() - 20, p.at.y() - 10 - lift, width(text) + 16, 20);
                // The chip accepted first keeps its room, so countries with more lamps win; a gap
                // of 3 pixels is kept between chips.
                if (std::any_of(f.chips.begin(), f.chips.end(), [&](const QRectF &o) { return overlaps(rect, o.adjusted(-3, -3, 3, 3)); })
                    || rect.right() > c.x() + 1.08 * R || rect.right() > in.size.width() || rect.top() < 0)
                    continue;
                f.chips.append(rect);
                pill(f, rect.topLeft(), text, gold, std::clamp((p.z - 0.5) / 0.15, 0.0, 1.0));
            }
        }
        // Ignitions: a ring running out, a core and a short "+1" chip.
        for (const GlobeIgnition &ig : in.ignitions) {
            // A negative dot becomes a huge size_t and is turned away by the same test as one past
            // the end.
            const size_t i = size_t(ig.dot);
            if (i >= n || data.zs[i] < 0)
                continue;
            // At e = 0.55 the ring is halfway, with radius 8 k + 2 and opacity 0.45. After 1.1 s
            // it has faded out, while the core stays at 0.4 for as long as the ignition remains in
            // the input.
            const double e = t - ig.start, q = std::min(e / 1.1, 1.0);
            const QPointF p(data.xs[i], data.ys[i]);
            ring(f, p, 16 * k * q + 2, 1.2, alpha(kCore, 0.9 * (1 - q)), 32);
            disc(f, p, 2.2 * k, alpha(kCore, 1 - 0.6 * q));
            if (e < 2.2) {
                const QRectF rect(QPointF(p.x() + 8, p.y() - 22), QPointF(p.x() + 118, p.y() - 2));
                if (std::none_of(f.chips.begin(), f.chips.end(), [&](const QRectF &o) { return overlaps(rect, o); })) {
                    const double o = e < 0.25 ? e / 0.25 : e > 1.7 ? (2.2 - e) / 0.5 : 1;
                    pill(f, rect.topLeft(), data.world().countryName(grid.dots[ig.dot].place, in.language) + QStringLiteral(" +1"),
                         true, o * 0.95);
                }
            }
        }
    }

    // The home marker: a pulse ring every 2.4 s, a glow, a core and the landing ripple.
    if (in.home && in.homeLit) {
        if (const std::optional<QPointF> home = data.lonLatOf(*in.home)) {
            const GlobeGeo::Point p = geo.project(home->y(), home->x());
            if (p.z > 0) {
                // A still frame freezes the pulse halfway, at radius 11 k and opacity 0.4.
                const double m = in.still ? 0.5 : std::fmod(t, 2.4) / 2.4;
                ring(f, p.at, (5 + 12 * m) * k, 1.2, alpha(m_ink.bright, 0.8 * (1 - m)), 32);
                if (sprites)
                    glow(f, p.at, 20 * k, 1);
                disc(f, p.at, 3.4 * k, m_ink.bright, 12);
                const double v = in.ripple;
                if (v > 0 && v < 1)
                    for (int r = 0; r < 2; ++r) {
                        // The second ring starts 0.18 later, and each takes 0.82 to run out: at v
                        // = 0.59 the first is at 0.72 and the second at 0.5.
                        const double o = std::clamp((v - 0.18 * r) / 0.82, 0.0, 1.0);
                        if (o > 0)
                            ring(f, p.at, 46 * k * o + 4, 1.6 - 0.6 * r, alpha(m_ink.bright, 0.95 * (1 - o)), 48);
                    }
            }
        }
    }
}

void paintGlobeFrame(QPainter &painter, const GlobeFrame &frame)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each triangle gets one flat colour, the mean of its three corners. Only the triangles are
    // drawn; the frame's texts are not read here.
    const auto &v = frame.vertices;
    for (size_t i = 0; i + 2 < frame.indices.size(); i += 3) {
        const GlobeVertex &a = v[frame.indices[i]], &b = v[frame.indices[i + 1]], &c = v[frame.indices[i + 2]];
        const int r = (a.r + b.r + c.r) / 3, g = (a.g + b.g + c.g) / 3, bl = (a.b + b.b + c.b) / 3, al = (a.a + b.a + c.a) / 3;
        // A fully transparent ordinary triangle also has alpha 0 at all corners, but its colour is
        // 0 too, so the peak test drops it.
        const bool additive = a.a == 0 && b.a == 0 && c.a == 0;
        if (additive) {
            const int peak = std::max({r, g, bl});
            if (peak == 0)
                continue;
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            // Splits the colour into a full-strength hue and an alpha, which are multiplied
            // together again when painted: 100, 80, 40 becomes 255, 204, 102 at alpha 100.
            painter.setBrush(QColor(r * 255 / peak, g * 255 / peak, bl * 255 / peak, peak));
        } else {
            if (al == 0)
                continue;
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // QColor expects channels that are not premultiplied, so alpha is divided out: 64 at
            // alpha 128 becomes 127.
            painter.setBrush(QColor(std::min(255, r * 255 / al), std::min(255, g * 255 / al), std::min(255, bl * 255 / al), al));
        }
        const QPointF points[3] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
        painter.drawConvexPolygon(points, 3);
    }
    painter.restore();
}
