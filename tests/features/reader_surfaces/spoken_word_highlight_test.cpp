// The spoken-word pill: its size from the font, one pill per line, and how it moves between words.
#include "features/reader/surfaces/paragraph/spoken_word_highlight.h"

#include <QEasingCurve>
#include <gtest/gtest.h>

namespace {
using Drawn = SpokenWordHighlight::Drawn;
const QColor kFill(200, 120, 40, 60);

// Word boxes of a 20 px font: 20 high with the baseline at 16 (share 0.8).
QRectF box(double x, double w, double line) { return QRectF(x, line * 30, w, 20); }
} // namespace

TEST(SpokenWordHighlight, PillsAreSizedByTheFontAndMergedPerLine)
{
    const double f = 20;
    const QList<QRectF> pills = SpokenWordHighlight::pillsFor({box(10, 30, 0), box(40, 12, 0), box(0, 0, 0), box(0, 25, 1)}, f, 0.8);
    ASSERT_EQ(pills.size(), 2) << "two runs on one line merge; the empty box is skipped; the next line is its own";
    EXPECT_DOUBLE_EQ(pills[0].height(), 1.32 * f);
    EXPECT_DOUBLE_EQ(pills[0].top(), 16 - f);
    EXPECT_DOUBLE_EQ(pills[0].left(), 10 - 0.16 * f);
    EXPECT_DOUBLE_EQ(pills[0].right(), 52 + 0.16 * f);
    EXPECT_DOUBLE_EQ(pills[1].top(), 30 + 16 - f);
    EXPECT_TRUE(SpokenWordHighlight::pillsFor({}, f, 0.8).isEmpty());
}

TEST(SpokenWordHighlight, SlidesOnALineCrossFadesAcrossLinesAndFadesOut)
{
    SpokenWordHighlight h;
    const QList<QRectF> first = SpokenWordHighlight::pillsFor({box(0, 40, 0)}, 20, 0.8);
    const QList<QRectF> nextOnLine = SpokenWordHighlight::pillsFor({box(60, 40, 0)}, 20, 0.8);
    const QList<QRectF> nextLine = SpokenWordHighlight::pillsFor({box(0, 40, 1)}, 20, 0.8);

    // The first word of a new highlight shows at once.
    ASSERT_TRUE(h.configure(0, 4, kFill));
    EXPECT_EQ(h.frame(first), (QList<Drawn>{{first[0], 1.0}}));

    // The next word on the line slides: half way, one pill between the two.
    ASSERT_TRUE(h.configure(5, 9, kFill));
    h.setRawProgressForTests(0.5);
    const QList<Drawn> sliding = h.frame(nextOnLine);
    ASSERT_EQ(sliding.size(), 1);
    EXPECT_GT(sliding[0].rect.left(), first[0].left());
    EXPECT_LT(sliding[0].rect.left(), nextOnLine[0].left());
    EXPECT_DOUBLE_EQ(sliding[0].opacity, 1.0);

    // Interrupted there, a word on the next line cross-fades from the interpolated pill.
    ASSERT_TRUE(h.configure(10, 14, kFill));
    h.setRawProgressForTests(0);
    const QList<Drawn> fadeStart = h.frame(nextLine);
    ASSERT_EQ(fadeStart.size(), 2);
    EXPECT_EQ(fadeStart[0].rect, sliding[0].rect);
    EXPECT_DOUBLE_EQ(fadeStart[0].opacity, 1.0);
    EXPECT_DOUBLE_EQ(fadeStart[1].opacity, 0.0);
    h.setRawProgressForTests(1);
    EXPECT_EQ(h.frame(nextLine).last(), (Drawn{nextLine[0], 1.0}));

    // Clearing the word (or an empty range) fades the last pill out.
    ASSERT_TRUE(h.configure(3, 3, kFill));
    EXPECT_FALSE(h.hasWord());
    h.setRawProgressForTests(0.5);
    const QList<Drawn> fading = h.frame(nextLine);
    ASSERT_EQ(fading.size(), 1);
    EXPECT_EQ(fading[0].rect, nextLine[0]);
    EXPECT_GT(fading[0].opacity, 0.0);
    EXPECT_LT(fading[0].opacity, 1.0);
}

TEST(SpokenWordHighlight, AWrappedWordCrossFadesAndColourChangesRepaintWithoutATransition)
{
    SpokenWordHighlight h;
    const QList<QRectF> wrapped = SpokenWordHighlight::pillsFor({box(300, 30, 0), box(0, 20, 1)}, 20, 0.8);
    ASSERT_EQ(wrapped.size(), 2) << "a word over a line break gives two pills";
    h.configure(0, 8, kFill);
    h.setRawProgressForTests(1);
    h.frame(wrapped);
    h.configure(9, 12, kFill);
    h.setRawProgressForTests(0.5);
    const QList<QRectF> single = SpokenWordHighlight::pillsFor({box(30, 20, 1)}, 20, 0.8);
    EXPECT_EQ(h.frame(single).size(), 3) << "two pills fading out, one fading in: no slide from two pills";

    EXPECT_FALSE(h.configure(9, 12, kFill)) << "the same word and colour change nothing";
    EXPECT_TRUE(h.configure(9, 12, QColor(Qt::red))) << "a new colour repaints";
    EXPECT_DOUBLE_EQ(h.progress(), QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5)) << "without a new transition";

    // Without a colour nothing is drawn and nothing is left to fade from.
    h.configure(9, 12, QColor());
    EXPECT_TRUE(h.frame(single).isEmpty());
    h.configure(20, 24, kFill);
    h.setRawProgressForTests(0.5);
    const QList<Drawn> after = h.frame(single);
    ASSERT_EQ(after.size(), 1);
    EXPECT_DOUBLE_EQ(after[0].opacity, QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5)) << "fades in from nothing";
}

TEST(SpokenWordHighlight, WithMotionReducedThePillJumps)
{
    SpokenWordHighlight h;
    h.setReduced(true);
    const QList<QRectF> first = SpokenWordHighlight::pillsFor({box(0, 40, 0)}, 20, 0.8);
    const QList<QRectF> second = SpokenWordHighlight::pillsFor({box(0, 40, 2)}, 20, 0.8);
    h.configure(0, 4, kFill);
    h.frame(first);
    h.configure(5, 9, kFill);
    EXPECT_DOUBLE_EQ(h.progress(), 1.0);
    const QList<Drawn> drawn = h.frame(second);
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_DOUBLE_EQ(drawn[0].opacity, 0.0) << "the old pill is gone at once";
    EXPECT_EQ(drawn[1], (Drawn{second[0], 1.0}));
}
