#pragma once

#include "features/lamps/domain/lamps.h"
#include "features/lamps/globe/globe_geo.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <vector>

// One vertex of the globe's mesh: position and a premultiplied colour (an alpha of 0 adds the colour to what
// lies below, which is how glows and sprites blend additively in one mesh).
struct GlobeVertex {
    float x, y;
    unsigned char r, g, b, a;
};

struct GlobeIgnition {
    int dot = 0;
    double start = 0;
};

// A text the view lays over the mesh: a country chip's or ignition's text, or a circle lamp's label.
struct GlobeText {
    QPointF at; // top-left of the text
    QString text;
    QColor colour;
    double opacity = 1;
};

// Everything one frame reads.
struct GlobeFrameInput {
    QSizeF size;
    double lon = 105;
    double tilt = 12;
    double zoom = 1;
    double time = 0;
    std::vector<GlobeIgnition> ignitions;
    std::optional<QString> home;
    bool homeLit = false;
    double ripple = 0;
    bool labels = false;
    QList<GlobeLamp> lamps;
    bool lite = false;
    bool still = false;
    bool sprites = true; // the glow sprite exists (never in e-ink)
    QString language = QStringLiteral("en");
};

// The mesh of one frame, its clip and the texts over it. Buffers are reused from frame to frame.
struct GlobeFrame {
    std::vector<GlobeVertex> vertices;
    std::vector<quint32> indices;
    bool clip = false;
    QList<GlobeText> texts;
    QList<QRectF> chips; // placed country chips
    int landDots = 0;
    int lampDots = 0;
    int glows = 0;
};

// Paints a frame's mesh with QPainter, a triangle at a time in its vertices' mean colour, for the software
// scene graph, which draws no custom geometry.
void paintGlobeFrame(QPainter &painter, const GlobeFrame &frame);

// Builds one frame of the globe: halo, shaded sphere, rim, land dots in four depth bands, circle lamps with
// labels or glows, lamp dots, country chips, ignitions and the home marker.
class GlobeFrameBuilder
{
public:
    using TextWidth = std::function<double(const QString &)>;
    GlobeFrameBuilder(const GlobeInk &ink, TextWidth width = {});

    void build(GlobeData &data, const GlobeFrameInput &in, GlobeFrame &out);
    // Only the projection into the data's xs/ys/zs (what a painter of plain points would also need).
    static void project(GlobeData &data, const GlobeGeo &geo);

    static double textHeight() { return 14; }

private:
    void disc(GlobeFrame &f, QPointF c, double r, QColor colour, int segments = 8);
    void ring(GlobeFrame &f, QPointF c, double r, double width, QColor colour, int segments = 48);
    void glow(GlobeFrame &f, QPointF c, double r, double alpha);
    void radial(GlobeFrame &f, QPointF c, double r, QPointF gradientCentre, double gradientRadius,
                const std::vector<std::pair<double, QColor>> &stops, int rings, int segments = 64);
    void pill(GlobeFrame &f, QPointF topLeft, const QString &text, bool gold, double opacity);
    void chipShape(GlobeFrame &f, QRectF rect, QColor fill, QColor outline);
    double width(const QString &text) const { return m_width(text); }

    GlobeInk m_ink;
    TextWidth m_width;
    std::vector<std::pair<double, double>> m_unit; // cos, sin per segment count 8
};
