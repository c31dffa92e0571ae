/*
 * QPainter reports state changes to updateState, which keeps copies of pen, brush, transform and
 * opacity; the draw callbacks then append entries stamped with those copies. RecordingDevice owns
 * the engine, hands it to the painter and answers its size and resolution queries, and tests read
 * the list through ops(). Neither begin nor end clears that list, so two painting passes on one
 * device leave both sets of operations in it.
 */
#pragma once

// A paint device that draws nothing and records what a painter asked for: each shape with the pen, brush and
// transform in force, so tests can count dots and read colours and stroke widths in design units.

#include <QBrush>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <vector>

// The field order matters, because add() fills them by position from a braced list.
struct RecordedOp {
    enum Kind { Ellipse, Path, Rect, Line, Polygon, Text, Image } kind;
    QRectF rect;  // bounds in the painter's local units
    QPen pen;
    QBrush brush;
    QTransform transform;
    double opacity = 1;
    QPointF centre() const { return transform.map(rect.center()); }
    // A radius in the device's units, for a circle.
    double radius() const { return transform.mapRect(rect).width() / 2; }
};

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature stops QPainter from emulating transforms, brushes or opacity itself,
    // so shapes arrive in local units with the state reported apart.
    RecordingEngine() : QPaintEngine(AllFeatures) {}
    std::vector<RecordedOp> ops;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState &state) override
    {
        // The flags mark what changed since the last report, so a value whose flag is unset keeps
        // its earlier copy.
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyOpacity)
            m_opacity = state.opacity();
    }
    void drawEllipse(const QRectF &r) override { add(RecordedOp::Ellipse, r); }
    void drawPath(const QPainterPath &p) override { add(RecordedOp::Path, p.boundingRect()); }
    void drawRects(const QRectF *rects, int count) override
    {
        // One call may carry several rectangles; an entry apiece lets tests count shapes, not
        // calls.
        for (int i = 0; i < count; ++i)
            add(RecordedOp::Rect, rects[i]);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        // A line from (10, 0) to (0, 5) would give a width of -10; normalized() makes it (0, 0)
        // sized 10 by 5.
        for (int i = 0; i < count; ++i)
            add(RecordedOp::Line, QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    // The mode is dropped, so an open polyline and a filled polygon are recorded alike, as one
    // entry.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon(count);
        for (int i = 0; i < count; ++i)
            polygon[i] = points[i];
        add(RecordedOp::Polygon, polygon.boundingRect());
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { add(RecordedOp::Image, r); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        add(RecordedOp::Image, r);
    }
    // Text keeps its position alone, as a rectangle of no size.
    void drawTextItem(const QPointF &p, const QTextItem &) override { add(RecordedOp::Text, QRectF(p, p)); }

private:
    void add(RecordedOp::Kind kind, const QRectF &r)
    {
        ops.push_back({kind, r, m_pen, m_brush, m_transform, m_opacity});
    }
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    double m_opacity = 1;
};

class RecordingDevice : public QPaintDevice
{
public:
    RecordingDevice(int width, int height) : m_width(width), m_height(height) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    std::vector<RecordedOp> &ops() { return m_engine.ops; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_width;
        case PdmHeight: return m_height;
        // 254 / 960 is 25.4 mm over 96 dots. Multiplying first matters in integers: 960 dots give
        // 254 mm, while 254 / 960 alone would be 0.
        case PdmWidthMM: return m_width * 254 / 960;
        case PdmHeightMM: return m_height * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // This metric is the ratio in fixed point, so the scale factor itself stands for a ratio
        // of 1.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int m_width, m_height;
    // Mutable because paintEngine() is const yet must return a pointer the painter can write
    // through.
    mutable RecordingEngine m_engine;
};
