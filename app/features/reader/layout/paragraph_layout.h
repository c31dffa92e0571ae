#pragma once

#include "features/reader/layout/text_style.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

// A styled run of a paragraph: [start, end) in the paragraph text.
struct ParagraphRun {
    int start = 0;
    int end = 0;
    bool link = false;
    QColor highlight; // invalid: none
};

// Everything that decides how one paragraph looks and breaks.
struct ParagraphSpec {
    QString text;
    ParagraphTextStyle style;
    ParagraphTextStyle quoteStyle;
    ParagraphAlign align = ParagraphAlign::left;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double width = 1;
    double indent = 0;   // first-line indent; applied only when not `continued`
    bool continued = false;
    bool dropCap = false; // first grapheme at 2.6× in the accent colour, weight 500
    QColor accent = QColor(0xD4, 0xA5, 0x74);
    QList<ParagraphRun> runs; // links and highlights (drawn; they never change the breaking)
};

struct ParagraphLine {
    int start = 0;  // offset in the paragraph text
    int length = 0;
    double top = 0;    // top of the line box
    double height = 0; // the line box
};

// The reader's one text engine. Measuring, cutting, painting and hit-testing all go through it, so a measured
// height is the painted height: every line box is fontSize × lineHeight (taller only for a drop-cap line),
// the indent is a narrower first line, quotes are measured in the style they are painted in and a
// right-to-left paragraph in its own direction.
class ParagraphLayout
{
public:
    explicit ParagraphLayout(ParagraphSpec spec);
    ~ParagraphLayout();
    ParagraphLayout(ParagraphLayout &&) noexcept;
    ParagraphLayout &operator=(ParagraphLayout &&) noexcept;

    const ParagraphSpec &spec() const { return m_spec; }
    double height() const { return m_height; }
    int lineCount() const { return m_lines.size(); }
    const QList<ParagraphLine> &lines() const { return m_lines; }
    int dropCapLength() const { return m_dropCapLength; }

    void draw(QPainter *painter, QPointF origin) const;
    // Rectangles (one per line touched) covering [start, end) of the text, in layout coordinates.
    QList<QRectF> rangeRects(int start, int end) const;
    // The tight glyph boxes (ascent to descent, no line spacing) of [start, end), one per line touched.
    QList<QRectF> glyphBoxes(int start, int end) const;
    // The text offset nearest to a point in layout coordinates.
    int offsetAt(QPointF point) const;
    // The character under a point as [start, end) (a whole grapheme); beside a line's glyphs, the boundary
    // nearest the point twice, so the character there is not taken.
    std::pair<int, int> characterAt(QPointF point) const;

private:
    void build();
    int lineIndexAt(double y) const;

    ParagraphSpec m_spec;
    std::unique_ptr<QTextLayout> m_layout;
    QList<ParagraphLine> m_lines;
    double m_height = 0;
    int m_dropCapLength = 0;
};

// The quote runs a paragraph is painted with: the whole text for a full quote, the quoted passages of mixed
// text, none otherwise.
QList<std::pair<int, int>> quoteRunsFor(const QString &text);
