#pragma once

#include "features/reader/layout/text_style.h"

struct ParagraphSlice;

#include <QList>
#include <QString>
#include <optional>

// Reading position of the continuous reader, by paragraph: 0 with no paragraphs, 1 at the very end of the last
// loaded chapter, else index ÷ count.
double continuousScrollPercent(bool atEnd, int paragraphCount, int topParagraphIdx);
// The paragraph of a percent; the small addend maps index ÷ count back to the same index.
int paragraphIdxFromPercent(int paragraphCount, double percent);
// The same position for a column whose long paragraphs were cut into pieces (`paragraphOf`: per piece, its
// paragraph, never decreasing): still in paragraphs, the top piece's paragraph plus the share of that paragraph's
// text before the piece, so a cut chapter reports what its uncut text would and a one-paragraph chapter still
// moves from 0 to 1.
double continuousPiecePercent(bool atEnd, const QList<ParagraphSlice> &pieces, const QList<int> &paragraphOf,
                              int topPiece);
// The piece a percent in paragraph terms falls in: the last piece of its paragraph starting at or before it.
int pieceIdxFromPercent(const QList<ParagraphSlice> &pieces, const QList<int> &paragraphOf, double percent);
// The offset that puts a chapter's first paragraph 12 px below a pinned bar, within the scroll extents.
double scrollOffsetForChapterStart(double obstruction, double revealOffset, double maxExtent, double minExtent);
// Appending starts this close to the end: 1.5 viewports, or 1,200 px before a position exists.
double appendTriggerDistance(std::optional<double> viewportHeight);
// Pull-to-next: progress 0..1 over 100 px of overscroll; armed at 100 px.
double pullProgressFor(double overscroll);
inline bool pullArmedFor(double overscroll) { return overscroll >= 100; }

enum class ContinuousTapAction { forward, back, toggleBars, nothing };
// Where a tap lands: bottom 28 % scrolls forward, with "topBottom" the top 20 % back, the side quarters do
// nothing and the middle counts towards the bars; "off" sends every tap to the bars.
ContinuousTapAction continuousTapAction(QPointF local, QSizeF view, const QString &tapZoneMode);

// Auto-scroll by whole pixels, the fraction carried from frame to frame.
class AutoScrollStepper
{
public:
    // Starts afresh: the next frame only takes the time.
    void reset();
    // Whole pixels to move this frame (0 on the first frame or while the user drags).
    int step(qint64 elapsedMs, double pixelsPerSecond, bool userScrolling);
    double carry() const { return m_carry; }

private:
    qint64 m_lastTick = 0;
    double m_carry = 0;
};

int countWords(const QString &text);
// Words per pixel of laid-out height from the first 4,000 characters; none when nothing can be measured.
std::optional<double> autoScrollWordsPerPixel(const QString &text, const ParagraphTextStyle &style, double width,
                                              double paragraphSpacing);
// Words per minute rounded to tens.
int autoScrollWpm(double pixelsPerSecond, double wordsPerPixel);
