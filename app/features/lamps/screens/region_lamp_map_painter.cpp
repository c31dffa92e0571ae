/*
 * Rebuilds a complete candidate picture whenever the model, the look or the item's size changes,
 * and swaps it in with a repaint request only when it differs from the one kept. Painting draws
 * that kept picture and never touches the model.
 */
#include "features/lamps/screens/region_lamp_map_painter.h"

#include "features/lamps/domain/lamps.h"
#include "features/lamps/screens/lamps_country_model.h"

#include <QPainter>

RegionLampMapPainter::RegionLampMapPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &RegionLampMapPainter::lookChanged, this, &RegionLampMapPainter::refresh);
    connect(this, &QQuickItem::widthChanged, this, &RegionLampMapPainter::refresh);
    connect(this, &QQuickItem::heightChanged, this, &RegionLampMapPainter::refresh);
}

void RegionLampMapPainter::setModel(LampsCountryModel *model)
{
    if (m_model == model)
        return;
    // Otherwise the old model's changes would still trigger refreshes here.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &LampsCountryModel::changed, this, &RegionLampMapPainter::refresh);
    emit lookChanged();
}

void RegionLampMapPainter::refresh()
{
    LampGridPainter next;
    const auto map = m_model ? m_model->regionMap() : nullptr;
    if (map && map->grid.cols > 0) {
        // This pointer shares ownership of the whole region map, so the grid stays valid while the
        // picture holds it.
        next.grid = std::shared_ptr<const DotGrid>(map, &map->grid);
        next.glow = LampGlowCache::instance().of(next.grid, m_model->regionCounts(), int(m_model->unplaced()));
        next.cell = width() / map->grid.cols;
        if (const auto mine = m_model->myRegion())
            next.home = homeDot(map->grid, *mine);
    }
    AppColors colors;
    colors.background = m_background;
    colors.text = m_text;
    colors.textMuted = m_textMuted;
    next.ink = LampInk::of(colors, m_eink);
    next.halo = !m_lite && !m_eink;
    // The first refresh always goes through, since there is no earlier picture built from real
    // data to compare with.
    if (m_hasPainter && !next.shouldRepaint(m_painter))
        return;
    m_painter = std::move(next);
    m_hasPainter = true;
    update();
}

void RegionLampMapPainter::paint(QPainter *painter)
{
    m_painter.paint(*painter, size());
    ++m_paints;
    emit painted();
}
