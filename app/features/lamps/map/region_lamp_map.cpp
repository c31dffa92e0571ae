/*
 * Paints a region as a grid of dots whose size and opacity follow a glow value, and keeps the
 * computed glow lists for reuse. A painter value carries the grid, glow list, colours and view;
 * paint() draws the dots first and the home marker over them. shouldRepaint() compares grid and
 * glow by pointer, which works because LampGlowCache hands back the same list for the same grid,
 * counts object and spread.
 */
#include "features/lamps/map/region_lamp_map.h"

#include "features/lamps/domain/lamps.h"
#include "features/lamps/globe/globe_geo.h"
#include "features/lamps/glyphs/lamp_glyphs.h"

#include <QPainter>
#include <QRadialGradient>
#include <QRectF>
#include <algorithm>

namespace {
void fillCircle(QPainter &painter, QPointF centre, double radius, const QBrush &brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}
} // namespace

size_t qHash(const LampMapView &view, size_t seed)
{
    return qHashMulti(seed, view.scale, view.offset.x(), view.offset.y());
}

LampInk LampInk::of(const AppColors &colors, bool eink)
{
    // E-ink is tested first, so it wins over a dark background, and its land dots use the muted
    // text colour without thinning it.
    if (eink)
        return {colors.textMuted, colors.text, colors.text, withAlpha(colors.text, 0.6)};
    if (colorEstimatedDark(colors.background))
        return {withAlpha(colors.text, 0.11), QColor::fromRgba(LampInkColors::light),
                QColor::fromRgba(LampInkColors::hotCore), withAlpha(colors.text, 0.6)};
    return {withAlpha(colors.text, 0.13), QColor::fromRgba(0xFFC07A2C), QColor::fromRgba(0xFFB0661A),
            withAlpha(colors.text, 0.6)};
}

void paintLampHome(QPainter &painter, QPointF centre, bool glow, const LampInk &ink, double dotRadius,
                   double ringRadius)
{
    painter.save();
    if (glow) {
        QRadialGradient soft(centre, 1.4 * ringRadius);
        soft.setColorAt(0, withAlpha(ink.core, 0.55));
        // Fading to full transparency at the rim keeps the glow from ending in a visible edge; a
        // ring radius of 10 gives a glow radius of 14.
        soft.setColorAt(1, withAlpha(ink.core, 0.0));
        fillCircle(painter, centre, 1.4 * ringRadius, soft);
    }
    fillCircle(painter, centre, std::max(2.2 * dotRadius, 2.6), ink.core);
    QPen ring(withAlpha(ink.light, 0.85));
    ring.setWidthF(1.0);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ringRadius, ringRadius);
    painter.restore();
}

// A cell of 10 gives 2.6; a cell of 2 would give 0.52 and is raised to 0.6, and a cell of 20 would
// give 5.2 and is cut to 3.4.
double LampGridPainter::dotRadius(double cell) { return std::clamp(0.26 * cell, 0.6, 3.4); }

double LampGridPainter::ringRadius(double cell) { return std::max(1.7 * cell, 7.0); }

void LampGridPainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (!grid)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = dotRadius(cell);
    const double margin = 2 * cell;
    // Dots are culled by their centre, so the two extra cells on each side keep those whose disc
    // or halo still reaches into view.
    const QRectF visible(-margin, -margin, size.width() + 2 * margin, size.height() + 2 * margin);
    const auto inside = [&visible](QPointF p) {
        return p.x() >= visible.left() && p.x() < visible.right() && p.y() >= visible.top() && p.y() < visible.bottom();
    };
    const QList<GridDot> &dots = grid->dots;
    for (int i = 0; i < dots.size(); ++i) {
        const QPointF centre = view.toScreen(dots[i].centre() * cell);
        if (!inside(centre))
            continue;
        // Without a glow list, or past the end of a shorter one, a dot counts as unlit.
        const double g = glow && i < int(glow->size()) ? (*glow)[i] : 0.0;
        if (g > 0) {
            if (halo && g > 0.8)
                fillCircle(painter, centre, 3.2 * r, withAlpha(ink.light, 0.16 * g));
            // A glow of 0.5 gives 1.3 times the base radius at opacity 0.725; a glow of 1 gives
            // 1.5 times at full opacity.
            fillCircle(painter, centre, (1.1 + 0.4 * g) * r, withAlpha(ink.light, 0.45 + 0.55 * g));
        } else {
            fillCircle(painter, centre, r, ink.land);
        }
    }
    if (home && *home >= 0 && *home < dots.size())
        paintLampHome(painter, view.toScreen(dots[*home].centre() * cell), halo, ink, r, ringRadius(cell));
    painter.restore();
}

bool LampGridPainter::shouldRepaint(const LampGridPainter &old) const
{
    return grid != old.grid || glow != old.glow || cell != old.cell || !(view == old.view) || home != old.home
           || halo != old.halo || ink.light != old.ink.light || ink.land != old.ink.land;
}

LampGlowCache &LampGlowCache::instance()
{
    static LampGlowCache cache;
    return cache;
}

std::shared_ptr<const std::vector<double>> LampGlowCache::of(const std::shared_ptr<const DotGrid> &grid,
                                                             const std::shared_ptr<const LampCounts> &counts,
                                                             int spread)
{
    if (!grid)
        return nullptr;
    auto found = m_entries.find(grid.get());
    // The key is a bare address, which a new grid may reuse after the old one is freed; locking
    // the weak pointer proves that the entry belongs to this very grid. The entry owns its counts,
    // so their address cannot be reused while it is compared.
    if (found != m_entries.end() && found->grid.lock() == grid && found->counts == counts && found->spread == spread)
        return found->glow;
    auto glow = std::make_shared<const std::vector<double>>(lampGlow(*grid, counts ? *counts : LampCounts(), spread));
    m_entries.insert(grid.get(), Entry{grid, counts, spread, glow});
    return glow;
}
