/*
 * Turns one paragraph spec into placed lines, then answers painting and hit-test questions from
 * them. The constructor runs build() once; it shapes the text with QTextLayout, sets each line's
 * position itself and records a ParagraphLine beside it. Entry i of m_lines and line i of the
 * layout describe the same line, and the later methods rely on that pairing. Vertical positions
 * come from the recorded line boxes, horizontal ones from QTextLine.
 */
#include "features/reader/layout/paragraph_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

// The full-quote test comes first because it looks only at the ends of the text: "Yes," he said,
// "now" begins and ends with a mark, so it becomes one run that includes the words between the two
// passages.
QList<std::pair<int, int>> quoteRunsFor(const QString &text)
{
    if (isFullQuote(text))
        return {{0, int(text.size())}};
    return quotedRanges(text);
}

ParagraphLayout::ParagraphLayout(ParagraphSpec spec) : m_spec(std::move(spec))
{
    build();
}

// The destructor and moves are defaulted here, not in the header, because QTextLayout is only
// forward-declared there and unique_ptr needs the complete type to delete it.
ParagraphLayout::~ParagraphLayout() = default;
ParagraphLayout::ParagraphLayout(ParagraphLayout &&) noexcept = default;
ParagraphLayout &ParagraphLayout::operator=(ParagraphLayout &&) noexcept = default;

static QTextCharFormat charFormat(const ParagraphTextStyle &style)
{
    QTextCharFormat f;
    f.setFont(style.font(), QTextCharFormat::FontPropertiesAll);
    f.setForeground(style.color);
    return f;
}

void ParagraphLayout::build()
{
    const ParagraphSpec &s = m_spec;
    const QFont body = s.style.font();
    // The layout gets the same device the fonts are resolved against; another resolution would
    // give other widths and so other line breaks.
    m_layout = std::make_unique<QTextLayout>(s.text, body, const_cast<QPaintDevice *>(readerLayoutDevice()));
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(s.direction);
    Qt::Alignment align = Qt::AlignLeft;
    switch (s.align) {
    // Left here means the start of the line, so it becomes the right edge in a right-to-left
    // paragraph.
    case ParagraphAlign::left: align = s.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft; break;
    case ParagraphAlign::right: align = Qt::AlignRight; break;
    case ParagraphAlign::center: align = Qt::AlignHCenter; break;
    case ParagraphAlign::justify: align = Qt::AlignJustify; break;
    }
    // The switch has already settled the physical side. Without AlignAbsolute Qt would mirror left
    // and right again for right-to-left text.
    option.setAlignment(align | Qt::AlignAbsolute);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);

    // Formats: quote passages in the quote style (so they are measured as painted), the drop cap, links.
    QList<QTextLayout::FormatRange> formats;
    const bool fullQuote = isFullQuote(s.text);
    m_dropCapLength = 0;
    // A paragraph that is wholly a quotation gets no drop cap, even when the spec asks for one.
    if (s.dropCap && !fullQuote && !s.text.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.text);
        finder.toNextBoundary();
        // The length is in UTF-16 units and may exceed one: a letter followed by a combining
        // accent gives 2, so the accent is enlarged with its letter.
        m_dropCapLength = std::max<int>(1, finder.position());
    }
    const QTextCharFormat bodyFormat = charFormat(s.style);
    const QTextCharFormat quoteFormat = charFormat(s.quoteStyle);
    if (!(s.style == s.quoteStyle)) {
        for (const auto &[a, b] : quoteRunsFor(s.text))
            formats.append({a, b - a, quoteFormat});
    } else {
        Q_UNUSED(bodyFormat);
    }
    if (m_dropCapLength > 0) {
        ParagraphTextStyle cap = s.style;
        cap.fontSize = s.style.fontSize * 2.6;
        cap.weight = 500;
        cap.italic = false;
        cap.color = s.accent;
        formats.append({0, m_dropCapLength, charFormat(cap)});
    }
    // Link formats carry only colour and underline, no font, which keeps the line breaks the same
    // with or without them.
    for (const ParagraphRun &run : s.runs) {
        if (!run.link || run.end <= run.start)
            continue;
        QTextCharFormat f;
        f.setForeground(s.accent);
        f.setFontUnderline(true);
        QColor underline = s.accent;
        underline.setAlphaF(0.5f);
        f.setUnderlineColor(underline);
        formats.append({run.start, run.end - run.start, f});
    }
    if (!formats.isEmpty())
        m_layout->setFormats(formats);

    const QFontMetricsF metrics(body, readerLayoutDevice());
    const double box = s.style.lineBox();
    // Centres the body font's ascent and descent in the line box. With a box of 35, ascent 15 and
    // descent 5, the baseline lies 7.5 + 15 = 22.5 below the top, leaving 12.5 under it.
    const double baselineInBox = (box - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    const double belowBaseline = box - baselineInBox;
    // A later piece of a cut paragraph is not a new beginning, and a drop cap already marks one,
    // so neither is indented.
    const bool indented = s.indent > 0 && !s.continued && !s.dropCap && !s.text.isEmpty();
    const double width = std::max(1.0, s.width);

    m_lines.clear();
    double y = 0;
    // Lines can be created only between beginLayout() and endLayout(); an invalid line means that
    // the text is used up.
    m_layout->beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        const bool first = i == 0;
        const double lineWidth = first && indented ? std::max(1.0, width - s.indent) : width;
        line.setLineWidth(lineWidth);
        // Only left-to-right text is shifted. In right-to-left text the narrower line still starts
        // at x 0, so the gap falls at its right end, where reading begins.
        const double x = first && indented && s.direction != Qt::RightToLeft ? s.indent : 0;
        double lineBox = box;
        if (first && m_dropCapLength > 0)
            lineBox = std::max(box, s.style.fontSize * 2.6 * 0.85 + belowBaseline);
        const double baseline = y + lineBox - belowBaseline;
        // setPosition() takes the top of the line, so its own ascent is subtracted from the
        // baseline. Lines with a larger or different font therefore keep the same distance from
        // baseline to box bottom.
        line.setPosition(QPointF(x, baseline - line.ascent()));
        m_lines.append({line.textStart(), line.textLength(), y, lineBox});
        y += lineBox;
    }
    m_layout->endLayout();
    m_height = y;
}

// Highlights are filled before the text so that the glyphs stay on top. Runs with an invalid
// colour or an empty range paint nothing.
void ParagraphLayout::draw(QPainter *painter, QPointF origin) const
{
    for (const ParagraphRun &run : m_spec.runs) {
        if (!run.highlight.isValid() || run.end <= run.start)
            continue;
        for (const QRectF &r : rangeRects(run.start, run.end))
            painter->fillRect(r.translated(origin), run.highlight);
    }
    painter->save();
    // The pen colours the text that no format range covers; save and restore keep the change from
    // the caller's painter.
    painter->setPen(m_spec.style.color);
    m_layout->draw(painter, origin);
    painter->restore();
}

// Offsets outside the text are clamped, and an empty or reversed range gives no rectangles. The
// range is cut at each line: [20, 30) over lines [10, 25) and [25, 40) gives [20, 25) and [25,
// 30). Rectangles take the full line box, so those of neighbouring lines meet without a gap.
QList<QRectF> ParagraphLayout::rangeRects(int start, int end) const
{
    QList<QRectF> rects;
    start = std::clamp<int>(start, 0, m_spec.text.size());
    end = std::clamp<int>(end, 0, m_spec.text.size());
    if (end <= start)
        return rects;
    for (int i = 0; i < m_lines.size(); ++i) {
        const ParagraphLine &pl = m_lines.at(i);
        const int ls = pl.start;
        const int le = pl.start + pl.length;
        const int a = std::max(start, ls);
        const int b = std::min(end, le);
        if (a >= b)
            continue;
        const QTextLine line = m_layout->lineAt(i);
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        // In right-to-left text the later offset lies further left, so the two edges are put in
        // order first.
        rects.append(QRectF(QPointF(std::min(x1, x2), pl.top), QPointF(std::max(x1, x2), pl.top + pl.height)));
    }
    return rects;
}

// Cuts the range by line as rangeRects() does, but takes the vertical extent from the QTextLine
// instead of the line box.
QList<QRectF> ParagraphLayout::glyphBoxes(int start, int end) const
{
    QList<QRectF> boxes;
    start = std::clamp<int>(start, 0, m_spec.text.size());
    end = std::clamp<int>(end, 0, m_spec.text.size());
    for (int i = 0; i < m_lines.size() && end > start; ++i) {
        const ParagraphLine &pl = m_lines.at(i);
        const int a = std::max(start, pl.start);
        const int b = std::min(end, pl.start + pl.length);
        if (a >= b)
            continue;
        const QTextLine line = m_layout->lineAt(i);
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        boxes.append(QRectF(QPointF(std::min(x1, x2), line.y()),
                            QPointF(std::max(x1, x2), line.y() + line.ascent() + line.descent())));
    }
    return boxes;
}

// A point above the text falls to the first line and one below it to the last. A y equal to a
// line's bottom belongs to the next line. Without lines the result is -1, so callers check for
// that first.
int ParagraphLayout::lineIndexAt(double y) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (y < m_lines.at(i).top + m_lines.at(i).height)
            return i;
    return int(m_lines.size()) - 1;
}

int ParagraphLayout::offsetAt(QPointF point) const
{
    if (m_lines.isEmpty())
        return 0;
    return m_layout->lineAt(lineIndexAt(point.y())).xToCursor(point.x());
}

std::pair<int, int> ParagraphLayout::characterAt(QPointF point) const
{
    if (m_lines.isEmpty())
        return {0, 0};
    const QTextLine line = m_layout->lineAt(lineIndexAt(point.y()));
    const double left = line.x();
    const double right = line.x() + line.naturalTextWidth();
    if (point.x() < left || point.x() >= right) {
        const int boundary = line.xToCursor(point.x());
        return {boundary, boundary};
    }
    // CursorOnCharacter picks the character that contains x; the default would jump to the next
    // boundary past the glyph's middle. The end then comes from nextCursorPosition(), which steps
    // over a whole grapheme.
    const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    return {at, std::max(at, m_layout->nextCursorPosition(at))};
}
