#pragma once

#include "features/lamps/map/region_lamp_map.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <qqmlregistration.h>

class LampsCountryModel;

// The region map's dots for the country screen: the country's grid lit by its counts (the glow from the
// process-wide cache), the user's home marker, in the ink of the palette bound by the view. Cells are square:
// one cell is the item's width over the grid's columns. It repaints only when what it paints changed.
class RegionLampMapPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LampsCountryModel *model READ model WRITE setModel NOTIFY lookChanged)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY lookChanged)
    Q_PROPERTY(bool lite MEMBER m_lite NOTIFY lookChanged)
    Q_PROPERTY(QColor backgroundColor MEMBER m_background NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor MEMBER m_text NOTIFY lookChanged)
    Q_PROPERTY(QColor textMutedColor MEMBER m_textMuted NOTIFY lookChanged)
    Q_PROPERTY(int paints READ paints NOTIFY painted)
public:
    explicit RegionLampMapPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    LampsCountryModel *model() const { return m_model; }
    void setModel(LampsCountryModel *model);
    const LampGridPainter &painter() const { return m_painter; }
    int paints() const { return m_paints; }

signals:
    void lookChanged();
    void painted();

private:
    void refresh();
    QPointer<LampsCountryModel> m_model;
    bool m_eink = false, m_lite = false;
    QColor m_background, m_text, m_textMuted;
    LampGridPainter m_painter;
    bool m_hasPainter = false;
    int m_paints = 0;
};
