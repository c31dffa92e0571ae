#pragma once

#include "features/lamps/domain/lamp_grid.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

// One reading-circle member's lamp on the globe, placed by its country.
struct GlobeLamp {
    QString label;
    QString country;
    bool lit = false;
    bool operator==(const GlobeLamp &) const = default;
};

namespace LampPlacement {
// Jenkins's one-at-a-time hash over UTF-16 code units, low 30 bits, never 0.
quint32 textHash(const QString &text);
// The seed of a shuffle: 17, then s * 31 + unit for every code unit, in 31 bits.
quint32 seedOf(const QString &text);
QList<int> shuffled(const QList<int> &indexes, const QString &seed);
// Most populous first, inert dots last, ties in the order of the seeded shuffle.
QList<int> byPopulation(const DotGrid &grid, const QList<int> &indexes, const QString &seed);
} // namespace LampPlacement

// The dot a place's lamps and home marker stand on: its most populous dot.
std::optional<int> homeDot(const DotGrid &grid, const QString &place);

// A glow 0..1 for every dot: each place lights as many of its usable dots as it has lamps, brighter from four
// lamps per dot on; `spread` lights that many further unlit dots of the whole grid.
std::vector<double> lampGlow(const DotGrid &grid, const LampCounts &counts, int spread = 0);

// Everything about one globe that does not depend on the view: per-dot trigonometry, heat and twinkle phase,
// the lit dots, the countries ranked by count and the buffers a frame is projected into.
class GlobeData
{
public:
    GlobeData(WorldDots world, LampCounts counts);

    const WorldDots &world() const { return m_world; }
    const DotGrid &grid() const { return m_world.grid; }
    const LampCounts &counts() const { return m_counts; }

    std::vector<double> sinLat, cosLat, lon, heat, phase;
    std::vector<int> litDots;                 // ascending
    LampCounts ranked;        // counts above 0, highest first
    std::vector<int> poolOrder;               // lit dots, hottest first
    std::vector<float> xs, ys, zs;            // the projection of the current frame

    // The home dot's (longitude, latitude) of a country (any case), cached per code as given.
    std::optional<QPointF> lonLatOf(const QString &code);
    // The country of a dot at that point or in one of the eight cells around it; columns wrap.
    std::optional<QString> countryAt(double longitude, double latitude) const;
    // Depth of dot i for a view centred on (longitude λ, tilt φ), in radians.
    double z(int i, double viewLon, double viewTilt) const;

private:
    WorldDots m_world;
    LampCounts m_counts;
    QHash<QString, std::optional<QPointF>> m_homeCache;
};
