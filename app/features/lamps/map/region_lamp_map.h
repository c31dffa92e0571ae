#pragma once

#include "core/theme/app_colors.h"
#include "features/lamps/domain/lamp_grid.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// Where the map's cells land on screen: point × scale + offset. The map is always painted with the identity
// view; zooming and panning belong to the viewer around it.
struct LampMapView {
    double scale = 1.0;
    QPointF offset;

    QPointF toScreen(QPointF point) const { return point * scale + offset; }
    bool operator==(const LampMapView &) const = default;
};
size_t qHash(const LampMapView &view, size_t seed = 0);

// The four colours of a region map, from the palette it is shown on: unlit land, lit dots (with their halo and
// the home ring), the home marker's core and glow, and place labels.
struct LampInk {
    QColor land;
    QColor light;
    QColor core;
    QColor label;

    static LampInk of(const AppColors &colors, bool eink);
    bool operator==(const LampInk &) const = default;
};

// The home marker: a soft glow (with `glow`), a filled core and a thin ring of `ringRadius`.
void paintLampHome(QPainter &painter, QPointF centre, bool glow, const LampInk &ink, double dotRadius,
                   double ringRadius);

// One region map's dots: unlit land dots, lit ones sized and brightened by their glow (a halo for the
// brightest when soft lights are on), and the home marker last.
struct LampGridPainter {
    std::shared_ptr<const DotGrid> grid;
    std::shared_ptr<const std::vector<double>> glow;
    double cell = 1;
    LampMapView view;
    LampInk ink;
    bool halo = true;
    std::optional<int> home;

    static double dotRadius(double cell);
    static double ringRadius(double cell);

    void paint(QPainter &painter, const QSizeF &size) const;
    // Whether what `old` painted may differ from what this one paints.
    bool shouldRepaint(const LampGridPainter &old) const;
};

// The glow of each grid for the counts it was last shown with: computed again only for a new counts object or
// another spread, so rebuilding a map with the same counts hands back the same list. One entry per grid.
class LampGlowCache
{
public:
    static LampGlowCache &instance();

    std::shared_ptr<const std::vector<double>> of(const std::shared_ptr<const DotGrid> &grid,
                                                  const std::shared_ptr<const LampCounts> &counts, int spread);
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        std::weak_ptr<const DotGrid> grid;
        std::shared_ptr<const LampCounts> counts;
        int spread = 0;
        std::shared_ptr<const std::vector<double>> glow;
    };
    QHash<const DotGrid *, Entry> m_entries;
};
