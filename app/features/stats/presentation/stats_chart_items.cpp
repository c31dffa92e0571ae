/*
 * Paints four bar and grid charts from lists and colours set as QML properties. Setting a property
 * emits the item's changed(), which repaintOnChange() ties to update(), as it does width and
 * height; paint() then works out the whole picture again from the members. Bars stand on the
 * bottom edge and share the width evenly after the gaps are taken off. An item without data paints
 * nothing.
 */
#include "features/stats/presentation/stats_chart_items.h"

#include "core/database/day_key.h"
#include "features/stats/domain/stats_charts.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void roundedBar(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(rect, radius, radius);
}

// Scales the colour's own opacity instead of replacing it: a colour at 0.5 with a of 0.4 ends at
// 0.2.
QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(c.alphaF() * a);
    return c;
}

template <class Item>
void repaintOnChange(Item *item)
{
    // update() only schedules a paint, so several properties set in a row cost one repaint. A
    // template, because changed() is a separate signal in each chart class.
    QObject::connect(item, &Item::changed, item, [item] { item->update(); });
    QObject::connect(item, &QQuickItem::widthChanged, item, [item] { item->update(); });
    QObject::connect(item, &QQuickItem::heightChanged, item, [item] { item->update(); });
}

} // namespace

StatsActivityBars::StatsActivityBars(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    repaintOnChange(this);
}

void StatsActivityBars::paint(QPainter *painter)
{
    const int n = int(m_values.size());
    if (n == 0)
        return;
    qint64 maximum = 0;
    for (const QVariant &v : m_values)
        maximum = std::max(maximum, v.toLongLong());
    const double gap = activityBarGap(n);
    const double barWidth = (width() - gap * (n - 1)) / n;
    painter->setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
        const qint64 value = m_values[i].toLongLong();
        const double h = activityBarHeight(value, maximum, height());
        // The order decides: an empty bar keeps the hairline colour even when selected, and
        // selected wins over current.
        const QColor color = value == 0          ? m_hairline
                             : i == m_selected   ? m_ink
                             : i == m_current    ? m_accent
                                                 : alpha(m_accent, 0.4);
        roundedBar(painter, QRectF(i * (barWidth + gap), height() - h, barWidth, h), 2.5, color);
    }
}

StatsHeatmapGrid::StatsHeatmapGrid(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    repaintOnChange(this);
    // gridHeight depends on the width, so QML has to read it again when the width changes.
    connect(this, &QQuickItem::widthChanged, this, &StatsHeatmapGrid::changed);
}

qreal StatsHeatmapGrid::gridHeight() const
{
    if (!m_start.isValid() || !m_end.isValid())
        return 0;
    return 7 * heatmapCellSize(width(), heatmapGrid(m_start, m_end).columns) + 9;
}

void StatsHeatmapGrid::paint(QPainter *painter)
{
    if (!m_start.isValid() || !m_end.isValid() || m_start > m_end)
        return;
    QHash<qint64, qint64> seconds;
    // QVariantMap keys are strings, so the day keys come back to numbers here.
    for (auto it = m_seconds.begin(); it != m_seconds.end(); ++it)
        seconds.insert(it.key().toLongLong(), it.value().toLongLong());
    const QColor levels[] = {m_empty, alpha(m_accent, 0.28), alpha(m_accent, 0.5), alpha(m_accent, 0.75), m_accent};
    painter->setRenderHint(QPainter::Antialiasing);
    // The clamp keeps a level outside 0 to 4 from reading past the array.
    for (const HeatmapCell &cell : heatmapCells(m_start, m_end, seconds, width()))
        roundedBar(painter, cell.rect, cell.rect.width() > 6 ? 2 : 1, levels[std::clamp(cell.level, 0, 4)]);
}

StatsMonthColumns::StatsMonthColumns(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    repaintOnChange(this);
}

void StatsMonthColumns::paint(QPainter *painter)
{
    // The two lists are set one after the other and can differ in length for a moment; the shorter
    // one counts.
    const int n = int(std::min(m_read.size(), m_listen.size()));
    if (n == 0)
        return;
    QList<MonthColumn> columns;
    qint64 maximum = 0;
    for (int i = 0; i < n; ++i) {
        columns.append(MonthColumn{0, 0, m_read[i].toLongLong(), m_listen[i].toLongLong()});
        // The parts are stacked, so the scale follows the largest sum of both.
        maximum = std::max(maximum, columns.last().readSeconds + columns.last().listenSeconds);
    }
    const double gap = 6;
    // With 12 columns in a width of 306, the gaps take 66 and each column is 20 wide.
    const double w = (width() - gap * (n - 1)) / n;
    painter->setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
        const MonthSegments s = monthSegments(columns[i], maximum, height());
        const double x = i * (w + gap);
        if (s.stub) {
            roundedBar(painter, QRectF(x, height() - 3, w, 3), 2, m_hairline);
            continue;
        }
        double bottom = height();
        if (s.readHeight > 0) {
            roundedBar(painter, QRectF(x, bottom - s.readHeight, w, s.readHeight), 2, m_accent);
            // Listening starts above the reading part, 1.5 higher so that a gap shows, or at the
            // bottom edge when there is no reading.
            bottom -= s.readHeight + (s.listenHeight > 0 ? 1.5 : 0);
        }
        if (s.listenHeight > 0)
            roundedBar(painter, QRectF(x, bottom - s.listenHeight, w, s.listenHeight), 2, m_listening);
    }
}

StatsHourBars::StatsHourBars(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    repaintOnChange(this);
}

void StatsHourBars::paint(QPainter *painter)
{
    const int n = int(m_heights.size());
    if (n == 0)
        return;
    const double gap = 2;
    const double w = (width() - gap * (n - 1)) / n;
    painter->setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
        // The heights arrive as finished pixel values and are not scaled here.
        const double h = m_heights[i].toDouble();
        // The peak is two hours long and wraps: 23 also marks bar 0, and -1 marks none.
        const bool peak = m_peak >= 0 && (i == m_peak || i == (m_peak + 1) % 24);
        roundedBar(painter, QRectF(i * (w + gap), height() - h, w, h), 1, peak ? m_accent : alpha(m_ink, 0.35));
    }
}
