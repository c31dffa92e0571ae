#pragma once

#include <QColor>
#include <QDate>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The statistics charts, painted from their values; the geometry comes from the chart rules.

// The activity bars: one bar per value, bottom-aligned, the current one in the accent colour.
class StatsActivityBars : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList values MEMBER m_values NOTIFY changed)
    Q_PROPERTY(int currentIndex MEMBER m_current NOTIFY changed)
    Q_PROPERTY(int selectedIndex MEMBER m_selected NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER m_accent NOTIFY changed)
    Q_PROPERTY(QColor ink MEMBER m_ink NOTIFY changed)
    Q_PROPERTY(QColor hairline MEMBER m_hairline NOTIFY changed)
public:
    explicit StatsActivityBars(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
signals:
    void changed();

private:
    QVariantList m_values;
    int m_current = -1;
    int m_selected = -1;
    QColor m_accent, m_ink, m_hairline;
};

// The calendar grid of the long windows: a cell per day from `start` to `end`, by the day's seconds.
class StatsHeatmapGrid : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDate start MEMBER m_start NOTIFY changed)
    Q_PROPERTY(QDate end MEMBER m_end NOTIFY changed)
    Q_PROPERTY(QVariantMap seconds MEMBER m_seconds NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER m_accent NOTIFY changed)
    Q_PROPERTY(QColor empty MEMBER m_empty NOTIFY changed)
    Q_PROPERTY(qreal gridHeight READ gridHeight NOTIFY changed)
public:
    explicit StatsHeatmapGrid(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    qreal gridHeight() const;
signals:
    void changed();

private:
    QDate m_start, m_end;
    QVariantMap m_seconds;
    QColor m_accent, m_empty;
};

// Twelve month columns of reading with listening stacked on top.
class StatsMonthColumns : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList read MEMBER m_read NOTIFY changed)
    Q_PROPERTY(QVariantList listen MEMBER m_listen NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER m_accent NOTIFY changed)
    Q_PROPERTY(QColor listening MEMBER m_listening NOTIFY changed)
    Q_PROPERTY(QColor hairline MEMBER m_hairline NOTIFY changed)
public:
    explicit StatsMonthColumns(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
signals:
    void changed();

private:
    QVariantList m_read, m_listen;
    QColor m_accent, m_listening, m_hairline;
};

// The 24 hourly bars with the two peak hours in the accent colour.
class StatsHourBars : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList heights MEMBER m_heights NOTIFY changed)
    Q_PROPERTY(int peak MEMBER m_peak NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER m_accent NOTIFY changed)
    Q_PROPERTY(QColor ink MEMBER m_ink NOTIFY changed)
public:
    explicit StatsHourBars(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
signals:
    void changed();

private:
    QVariantList m_heights;
    int m_peak = -1;
    QColor m_accent, m_ink;
};
