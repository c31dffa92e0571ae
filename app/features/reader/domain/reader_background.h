#pragma once

#include <QColor>
#include <QGradient>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>

class QPainter;

// The kind of a `bgImage` value: "" none, "preset:<id>" a built-in background, "file:<name>" a picture in
// the background folder; anything else is none. Prefixes are compared case-sensitively.
enum class ReaderBgKind { none, preset, file };

ReaderBgKind readerBgKind(const QString &value);
// The name after "file:" (possibly empty); none for any other value.
std::optional<QString> readerBgFileName(const QString &value);
// The picture's path in the background folder for a "file:" value with a name; none otherwise. The file is not
// opened here: a missing one shows up only when the picture is decoded (the page colour shows instead).
std::optional<QString> readerBgFilePath(const QString &value);

// Paper grain: the base fill and round grains at fixed places (a fixed-seed generator), at most 8,000.
struct PaperGrainPainter {
    QColor baseColor;
    QColor grainColor;
    double density; // grains per square logical pixel

    // The grain positions for an area, x first; the same area always gets the same grains.
    QList<QPointF> grains(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;
};

// Linen: the base fill crossed by thin vertical and horizontal lines `spacing` apart, from 0 to the far edge.
struct LinenPainter {
    QColor baseColor;
    QColor lineColor;
    double spacing;

    // Where the lines go: x positions of the vertical lines, y positions of the horizontal ones.
    QList<double> verticalLines(const QSizeF &size) const;
    QList<double> horizontalLines(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;
};

// One built-in background: a gradient, or a painter when it has none.
struct ReaderBackground {
    QString id;
    QString label;
    std::optional<QGradient> gradient; // stops set; start and end are fractions of the area (ObjectMode)
    std::variant<std::monostate, PaperGrainPainter, LinenPainter> painter;

    // Fills the whole area with the preset's drawing.
    void paint(QPainter &painter, const QSizeF &size) const;
};

// The eleven presets in offer order, built once.
const QList<ReaderBackground> &readerBackgrounds();
// The preset a "preset:<id>" value names (first with that id); none for any other value or an unknown id.
const ReaderBackground *readerBgPreset(const QString &value);
