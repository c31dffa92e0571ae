/*
 * Turns scroll positions into reading percents and back, and decides what taps, overscroll and
 * auto-scroll frames amount to, all from plain values without touching the view.
 * continuousPiecePercent() and pieceIdxFromPercent() are inverses of each other, and both fall
 * back to the paragraph versions when the piece list is empty or doesn't match paragraphOf. For
 * auto-scroll, countWords() feeds autoScrollWordsPerPixel(), whose ratio autoScrollWpm() turns
 * into a speed. Only AutoScrollStepper keeps changing state between calls.
 */
#include "features/reader/surfaces/continuous/scroll_rules.h"

#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/layout/paragraph_slice.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

double continuousScrollPercent(bool atEnd, int paragraphCount, int topParagraphIdx)
{
    if (paragraphCount < 1)
        return 0;
    if (atEnd)
        return 1;
    return std::clamp(double(topParagraphIdx) / paragraphCount, 0.0, 1.0);
}

int paragraphIdxFromPercent(int paragraphCount, double percent)
{
    if (paragraphCount < 1)
        return 0;
    // Without the addend 0.29 × 100 comes out just under 29 in floating point and would floor to
    // 28. The clamp maps percent 1 to the last paragraph.
    return std::clamp(int(std::floor(percent * paragraphCount + 0.000001)), 0, paragraphCount - 1);
}

namespace {
// The pieces [first, last] of the paragraph that piece `piece` belongs to.
std::pair<int, int> piecesOfParagraph(const QList<int> &paragraphOf, int piece)
{
    // Searching outwards from the piece works because the pieces of one paragraph stand next to
    // each other.
    const int p = paragraphOf.at(piece);
    int first = piece;
    while (first > 0 && paragraphOf.at(first - 1) == p)
        --first;
    int last = piece;
    while (last + 1 < paragraphOf.size() && paragraphOf.at(last + 1) == p)
        ++last;
    return {first, last};
}

// How far into its paragraph's text a piece starts, 0..1 (0 for a paragraph that was not cut).
double shareBefore(const QList<ParagraphSlice> &pieces, const QList<int> &paragraphOf, int piece)
{
    const auto [first, last] = piecesOfParagraph(paragraphOf, piece);
    const int from = pieces.at(first).start;
    const int to = pieces.at(last).end;
    if (first == last || to <= from)
        return 0;
    return std::clamp(double(pieces.at(piece).start - from) / (to - from), 0.0, 1.0);
}
} // namespace

double continuousPiecePercent(bool atEnd, const QList<ParagraphSlice> &pieces, const QList<int> &paragraphOf,
                              int topPiece)
{
    if (pieces.isEmpty() || paragraphOf.size() != pieces.size())
        return continuousScrollPercent(atEnd, int(pieces.size()), topPiece);
    if (atEnd)
        return 1;
    const int piece = std::clamp(topPiece, 0, int(pieces.size()) - 1);
    // The last entry holds the highest paragraph number, as the numbers never decrease.
    const int count = paragraphOf.last() + 1;
    // With paragraphOf 0, 1, 1, 2 and paragraph 1 covering 100–300, a top piece starting at 200
    // gives (1 + 0.5) / 3 = 0.5.
    return std::clamp((paragraphOf.at(piece) + shareBefore(pieces, paragraphOf, piece)) / count, 0.0, 1.0);
}

int pieceIdxFromPercent(const QList<ParagraphSlice> &pieces, const QList<int> &paragraphOf, double percent)
{
    if (pieces.isEmpty() || paragraphOf.size() != pieces.size())
        return paragraphIdxFromPercent(int(pieces.size()), percent);
    const int count = paragraphOf.last() + 1;
    const int p = paragraphIdxFromPercent(count, percent);
    // A binary search, which needs paragraphOf in ascending order.
    const int first = int(std::lower_bound(paragraphOf.begin(), paragraphOf.end(), p) - paragraphOf.begin());
    if (first >= pieces.size())
        return int(pieces.size()) - 1;
    const auto [from, last] = piecesOfParagraph(paragraphOf, first);
    // What is left of the percent inside its paragraph. At 0.5 with three paragraphs p is 1 and
    // the share 0.5, so a piece starting halfway through paragraph 1 is chosen.
    const double share = percent * count - p;
    const int start = pieces.at(from).start;
    const int length = pieces.at(last).end - start;
    int best = first;
    for (int i = first + 1; i <= last && length > 0; ++i)
        if (double(pieces.at(i).start - start) / length <= share + 0.000001)
            best = i;
    return best;
}

double scrollOffsetForChapterStart(double obstruction, double revealOffset, double maxExtent, double minExtent)
{
    const double target = revealOffset - obstruction - 12;
    // NaN fails both comparisons and would otherwise be returned as the offset. As an ordinary
    // case, a reveal offset of 500 under a 60 px bar gives 428.
    if (std::isnan(target) || target > maxExtent)
        return maxExtent;
    if (target < minExtent)
        return minExtent;
    return target;
}

double appendTriggerDistance(std::optional<double> viewportHeight)
{
    return viewportHeight ? 1.5 * *viewportHeight : 1200;
}

double pullProgressFor(double overscroll)
{
    return overscroll <= 0 ? 0 : std::clamp(overscroll / 100, 0.0, 1.0);
}

ContinuousTapAction continuousTapAction(QPointF p, QSizeF view, const QString &mode)
{
    if (mode != QLatin1String("off")) {
        // The bottom band is tested first and spans the full width, so its corners scroll too. In
        // a 400 × 800 view, y above 576 goes forward, y below 160 goes back with "topBottom", and
        // between them x below 100 or above 300 does nothing.
        if (p.y() > 0.72 * view.height())
            return ContinuousTapAction::forward;
        if (mode == QLatin1String("topBottom") && p.y() < 0.2 * view.height())
            return ContinuousTapAction::back;
        if (p.x() < 0.25 * view.width() || p.x() > 0.75 * view.width())
            return ContinuousTapAction::nothing;
    }
    return ContinuousTapAction::toggleBars;
}

void AutoScrollStepper::reset()
{
    m_lastTick = 0;
    m_carry = 0;
}

int AutoScrollStepper::step(qint64 elapsedMs, double pixelsPerSecond, bool userScrolling)
{
    // A last tick of 0 means no frame has been seen yet, so the first one only sets the time.
    const qint64 dt = m_lastTick == 0 ? 0 : elapsedMs - m_lastTick;
    m_lastTick = elapsedMs;
    if (dt <= 0)
        return 0;
    // The tick was already updated, so time spent dragging isn't made up for in a leap afterwards.
    if (userScrolling) {
        m_carry = 0;
        return 0;
    }
    // At 40 px/s a 16 ms frame is worth 0.64 px: the first returns 0 and carries 0.64, the next
    // reaches 1.28, returns 1 and carries 0.28.
    const double b = pixelsPerSecond * dt / 1000.0 + m_carry;
    const double whole = std::trunc(b);
    m_carry = b - whole;
    return whole <= 0 ? 0 : int(whole);
}

int countWords(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const int words = int(text.split(blanks, Qt::SkipEmptyParts).size());
    int cjk = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0x0E00 && u <= 0x0E7F))
            ++cjk;
    }
    // Splitting at blanks finds too few words in text written without spaces. Once over a third of
    // the characters fall in the ranges above, two of them count as one word, rounded up: 5 give
    // 3.
    if (cjk > text.size() / 3.0)
        return (cjk + 1) / 2;
    return words;
}

std::optional<double> autoScrollWordsPerPixel(const QString &text, const ParagraphTextStyle &style, double width,
                                              double paragraphSpacing)
{
    if (width <= 0)
        return std::nullopt;
    const QString sample = text.left(4000);
    int words = 0;
    double height = 0;
    bool any = false;
    for (const QString &line : sample.split(QLatin1Char('\n'))) {
        const QString paragraph = trimReaderWhiteSpace(line);
        if (paragraph.isEmpty())
            continue;
        any = true;
        ParagraphSpec spec;
        spec.text = paragraph;
        spec.style = style;
        spec.quoteStyle = style;
        spec.width = width;
        // Words and height are summed over the same paragraphs, spacing included, so blank lines
        // affect neither.
        words += countWords(paragraph);
        height += ParagraphLayout(spec).height() + paragraphSpacing;
    }
    // Also keeps the division below from running with a height of zero.
    if (!any || words <= 0 || height <= 0)
        return std::nullopt;
    return words / height;
}

int autoScrollWpm(double pixelsPerSecond, double wordsPerPixel)
{
    // Dividing by 10 before rounding gives the tens: 35 px/s at 0.11 words per pixel is 231 a
    // minute and returns 230.
    return int(std::round(pixelsPerSecond * wordsPerPixel * 60 / 10)) * 10;
}
