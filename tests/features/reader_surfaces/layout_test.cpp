/*
 * Exercises the reader's path from chapter text to pages. A chapter string is cut into paragraph
 * slices that carry offsets into it, a slice plus page styles becomes a spec that can be measured,
 * and the paginator spreads the slices over pages and notes where ads go. Those offsets tie the
 * steps together: tests use them to trace a page piece back to its paragraph and to count how
 * often a code unit is shown. Expected heights come from font size times line height, so they can
 * be worked out by hand.
 */
#include "features/reader/layout/inline_ad_planner.h"
#include "features/reader/layout/pagination.h"
#include "reader_fonts.h"
#include "support/run_task.h"

#include <QMap>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A line that begins with this character is a translation line; the character itself is left out
// of the slice's text.
const QChar kSep(0x2063);

PageStyles styles(double fontSize = 18, double lineHeight = 1.5)
{
    // The fonts are loaded here because the tests that measure text get their styles from this
    // helper; build the styles before the first layout.
    loadReaderTestFonts();
    PageStyles s;
    s.body.family = QStringLiteral("Newsreader");
    s.body.fontSize = fontSize;
    s.body.lineHeight = lineHeight;
    s.quote = s.body.withItalic(true);
    s.translation = s.body;
    s.translation.fontSize = fontSize * 0.9;
    s.translationQuote = s.translation.withItalic(true);
    return s;
}

// The text depends only on n and seed, so two calls with the same arguments give the same
// paragraph. Tests rely on this to compare line counts across styles.
QString words(int n, int seed = 1)
{
    static const QStringList pool = {QStringLiteral("river"), QStringLiteral("lantern"), QStringLiteral("a"),
                                     QStringLiteral("quiet"), QStringLiteral("of"), QStringLiteral("mountains"),
                                     QStringLiteral("and"), QStringLiteral("the"), QStringLiteral("whispered")};
    QRandomGenerator rng(seed);
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << pool.at(rng.bounded(pool.size()));
    return out.join(QLatin1Char(' '));
}

// Runs the pagination task to its end and returns the result. The input is taken by value, so the
// default set here does not reach the caller's copy, which tests go on changing between runs. A
// stillWanted that the caller has set is kept.
PaginationLayout paginate(PaginationInput in)
{
    if (!in.stillWanted)
        in.stillWanted = [] { return true; };
    return runTask(paginateSlicesWithAds(std::move(in)));
}

} // namespace

TEST(SliceParagraphs, OffsetsMarkersAndWhiteSpace)
{
    // The first line takes offsets 0 to 9 with its line feed and the blank line takes 10. The
    // marker is at 11 and two blanks follow, so "Hola" runs from 14 to 18, end exclusive. The
    // blank line gives no slice.
    const QString content = QStringLiteral("  Hello  \n\n") + kSep + QStringLiteral("  Hola\n");
    const auto slices = sliceParagraphs(content);
    ASSERT_EQ(slices.size(), 2);
    EXPECT_EQ(slices[0].text, QStringLiteral("Hello"));
    EXPECT_EQ(slices[0].start, 2);
    EXPECT_EQ(slices[0].end, 7);
    EXPECT_FALSE(slices[0].isTranslationLine);
    EXPECT_EQ(slices[1].text, QStringLiteral("Hola"));
    EXPECT_EQ(slices[1].start, 14);
    EXPECT_EQ(slices[1].end, 18);
    EXPECT_TRUE(slices[1].isTranslationLine);

    // U+FEFF and other non-ASCII blanks are trimmed; a carriage return before the line feed too.
    const auto bom = sliceParagraphs(QString(QChar(0xFEFF)) + QStringLiteral("Word") + QChar(0x3000)
                                     + QStringLiteral("\r\n") + QChar(0x2063) + QChar(0x00A0) + QStringLiteral("\n"));
    // The second line has only the marker and a no-break space, so nothing is left after trimming
    // and it yields no slice. The start is 1 because U+FEFF occupies offset 0.
    ASSERT_EQ(bom.size(), 1);
    EXPECT_EQ(bom[0].text, QStringLiteral("Word"));
    EXPECT_EQ(bom[0].start, 1);
}

TEST(SliceParagraphs, ImageLines)
{
    const auto slices = sliceParagraphs(QString(QChar(0xFFFC)) + QStringLiteral(" images/p1.png\n")
                                        + QChar(0xFFFC) + QStringLiteral("\n")
                                        + QStringLiteral(" <img class=\"x\" src='https://a.b/c.png' /> \n")
                                        + QStringLiteral("<img src=\"file:///etc/passwd\">"));
    // A line that fails to be an image still yields a slice, so the count stays at four.
    ASSERT_EQ(slices.size(), 4);
    EXPECT_EQ(slices[0].imageRef, QStringLiteral("images/p1.png"));
    EXPECT_FALSE(slices[0].imageUrl);
    // The object character alone, with no reference after it, does not make an image.
    EXPECT_FALSE(slices[1].isImage());
    EXPECT_EQ(slices[2].imageUrl, QStringLiteral("https://a.b/c.png"));
    EXPECT_FALSE(slices[3].isImage()) << "only http(s) and asset addresses are images";
}

TEST(SliceParagraphs, EveryCodeUnitOutsideWhiteSpaceLiesInOneSlice)
{
    // Random text from a fixed seed, drawn from a small alphabet so that blanks, markers, line
    // ends and letters meet in many orders.
    QString content;
    QRandomGenerator rng(7);
    const QList<QChar> alphabet = {QLatin1Char('a'), QLatin1Char(' '), QLatin1Char('\n'), QChar(0x2063),
                                   QChar(0xFEFF), QChar(0x05D0), QLatin1Char('\r'), QChar(0x3000)};
    for (int i = 0; i < 4000; ++i)
        content += alphabet.at(rng.bounded(alphabet.size()));
    const auto slices = sliceParagraphs(content);
    // Counts, for each code unit of the content, how many slices cover it; a value of 2 would mean
    // overlapping slices.
    QList<int> owner(content.size(), 0);
    for (const auto &s : slices) {
        EXPECT_EQ(content.mid(s.start, s.end - s.start), s.text);
        for (int i = s.start; i < s.end; ++i)
            ++owner[i];
    }
    for (int i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        if (c == QLatin1Char('\n'))
            continue;
        // White space may be trimmed at the edge of a line (0) or kept inside it (1). The same
        // bound serves the marker below, which is dropped at the start of a line but may also turn
        // up elsewhere. Other characters must be covered exactly once.
        if (isReaderWhiteSpace(c.unicode())) {
            EXPECT_LE(owner[i], 1);
        } else if (c == QChar(0x2063)) {
            EXPECT_LE(owner[i], 1);
        } else {
            EXPECT_EQ(owner[i], 1) << "code unit " << i;
        }
    }
}

TEST(ParagraphDirection, CountsOnlyTheFirst400Letters)
{
    const QString hebrew(QChar(0x05D0));
    // The share of right-to-left letters must exceed 40 %: 2 of 5 stays left-to-right, while 41 of
    // 100 turns. In the third case the first 400 letters are 399 Hebrew and one Latin; counted
    // over all 1399 letters the share would be about 29 % and the answer would flip. Text without
    // letters takes the fallback.
    struct Case {
        QString text;
        Qt::LayoutDirection fallback;
        Qt::LayoutDirection expected;
    } cases[] = {
        {hebrew.repeated(2) + QStringLiteral("abc"), Qt::LeftToRight, Qt::LeftToRight}, // exactly 40 %
        {hebrew.repeated(41) + QStringLiteral("a").repeated(59), Qt::LeftToRight, Qt::RightToLeft},
        {hebrew.repeated(399) + QStringLiteral("a").repeated(1000), Qt::LeftToRight, Qt::RightToLeft},
        {QStringLiteral("1234, 56!"), Qt::RightToLeft, Qt::RightToLeft},
        {QString(), Qt::LeftToRight, Qt::LeftToRight},
        {QString(QChar(0x00D7)) + hebrew, Qt::LeftToRight, Qt::RightToLeft}, // × is no letter
    };
    for (const auto &c : cases)
        EXPECT_EQ(paragraphDirection(c.text, c.fallback), c.expected) << c.text.left(20).toStdString();
}

TEST(ParagraphLayout, LineBoxesIndentAndDirection)
{
    const PageStyles s = styles(18, 1.5);
    ParagraphSpec spec;
    spec.text = words(120);
    spec.style = s.body;
    spec.quoteStyle = s.quote;
    spec.width = 300.5;
    ParagraphLayout plain(spec);
    ASSERT_GT(plain.lineCount(), 3);
    // Each line box is 18 * 1.5 = 27 px high, whatever the glyphs in it.
    EXPECT_DOUBLE_EQ(plain.height(), plain.lineCount() * 27.0);

    // The indent narrows the first line, so the text can need more lines but not fewer.
    spec.indent = 27;
    ParagraphLayout indented(spec);
    EXPECT_GE(indented.lineCount(), plain.lineCount());
    const auto rects = indented.rangeRects(0, 1);
    ASSERT_EQ(rects.size(), 1);
    EXPECT_NEAR(rects[0].left(), 27, 0.01);

    // A continued piece has no indent; right-to-left text keeps its indent on the right.
    spec.continued = true;
    EXPECT_NEAR(ParagraphLayout(spec).rangeRects(0, 1)[0].left(), 0, 0.01);
    spec.continued = false;
    // Offsets 0 to 2 are the first word, 3 is the space and 4 to 7 are the second word. The range
    // 4 to 5 used below is therefore the first letter of the second word.
    spec.text = QString(QChar(0x05D0)).repeated(3) + QLatin1Char(' ') + QString(QChar(0x05D1)).repeated(4);
    spec.direction = Qt::RightToLeft;
    const auto rtl = ParagraphLayout(spec).rangeRects(0, 1);
    ASSERT_EQ(rtl.size(), 1);
    // The first character of right-to-left text sits at the right, so the indent is taken from the
    // width: 300.5 - 27 = 273.5.
    EXPECT_NEAR(rtl[0].right(), 300.5 - 27, 0.5);

    // Hit-testing is the inverse of the geometry.
    ParagraphLayout hit(spec);
    const QRectF second = hit.rangeRects(4, 5)[0];
    // The point lies almost at the middle of the glyph, so the nearest offset may be on either
    // side of it. The integer division accepts 4 and 5 and rejects 3 and 6.
    EXPECT_EQ(hit.offsetAt(QPointF(second.center().x() + 0.1, second.center().y())) / 2 * 2, 4);
}

TEST(ParagraphLayout, QuotesAreMeasuredInTheirPaintedStyle)
{
    PageStyles s = styles(18, 1.5);
    s.quote.letterSpacing = 2.5; // a quote style that takes far more room than the body
    ParagraphSpec spec;
    spec.style = s.body;
    spec.quoteStyle = s.quote;
    spec.width = 240;
    spec.text = QString(QChar(0x2014)) + words(60, 3);
    const int quoted = ParagraphLayout(spec).lineCount();
    // Giving quotations the body style measures the same text as if it were no quotation, which is
    // the baseline for both comparisons.
    spec.quoteStyle = s.body;
    const int plain = ParagraphLayout(spec).lineCount();
    EXPECT_GT(quoted, plain) << "an em dash first makes the whole paragraph quote style";

    // A passage opened by U+201C and never closed stays in the body style.
    spec.quoteStyle = s.quote;
    // The words are the same as before and only the first character differs, so the line count of
    // the baseline still applies.
    spec.text = QString(QChar(0x201C)) + words(60, 3);
    EXPECT_EQ(ParagraphLayout(spec).lineCount(), plain);
}

TEST(Pagination, FitsWithHalfAPixelToSpare)
{
    const PageStyles s = styles(20, 1.0); // one line = 20 px
    PaginationInput in;
    in.styles = s;
    in.textWidth = 400;
    in.paragraphSpacing = 16;
    in.slices = sliceParagraphs(QStringLiteral("One\nTwo"));
    // Two lines and the gap need 20 + 16 + 20 = 56 px. A height of 55.5 plus the half pixel just
    // reaches that; 55.49 gives 55.99 and pushes the second paragraph to a new page.
    for (const auto &[height, pages] : {std::pair{55.5, 1}, std::pair{55.49, 2}}) {
        in.pageHeight = height;
        EXPECT_EQ(paginate(in).pages.size(), pages) << height;
    }
}

TEST(Pagination, PagesHoldTheirHeightAndCutsKeepTwoLines)
{
    const PageStyles s = styles(18, 1.5);
    QStringList paragraphs;
    // Lengths run from 5 to 144 words in a scattered order, so short and long paragraphs meet the
    // page bottom at many different heights.
    for (int i = 0; i < 150; ++i)
        paragraphs << words(5 + (i * 37) % 140, i);
    const QString content = paragraphs.join(QLatin1Char('\n'));
    PaginationInput in;
    in.styles = s;
    in.textWidth = 320;
    in.pageHeight = 400.25;
    in.paragraphSpacing = 11.5;
    in.indent = 27;
    in.slices = sliceParagraphs(content);
    int yields = 0;
    in.onYield = [&] { ++yields; };
    const PaginationLayout layout = paginate(in);
    EXPECT_EQ(yields, 2); // before slices 64 and 128

    QList<int> covered(content.size(), 0);
    QMap<int, QList<int>> piecesOf; // original slice start -> line counts of its pieces
    for (const ReaderPage &page : layout.pages) {
        double sum = 0;
        for (int k = 0; k < page.size(); ++k) {
            // Measures each piece afresh from its own spec instead of relying on heights the
            // paginator worked with. Spacing counts only between pieces, not above the first one
            // on a page.
            const ParagraphLayout measured(paragraphSpecFor(page[k], s, in.textWidth, in.indent));
            sum += (k == 0 ? 0 : in.paragraphSpacing) + measured.height();
            // A piece keeps chapter offsets, so its start falls inside exactly the paragraph it
            // was cut from.
            for (const auto &original : in.slices)
                if (page[k].start >= original.start && page[k].start < original.end)
                    piecesOf[original.start].append(measured.lineCount());
            for (int i = page[k].start; i < page[k].end; ++i)
                ++covered[i];
        }
        EXPECT_LE(sum, in.pageHeight + 0.5);
    }
    int cutAtBottom = 0;
    for (const auto &original : in.slices) {
        const QList<int> lines = piecesOf.value(original.start);
        const double whole = ParagraphLayout(paragraphSpecFor(original, s, in.textWidth, in.indent)).height();
        // Skips paragraphs that were not cut and those taller than a page, for which two lines per
        // piece is not asserted. With 27 px lines and a limit of 400.75, a paragraph of 14 lines
        // (378) is checked and one of 15 (405) is not.
        if (lines.size() < 2 || whole > in.pageHeight + 0.5)
            continue;
        ++cutAtBottom;
        for (int n : lines)
            EXPECT_GE(n, 2) << "a cut leaves two lines on each side";
    }
    // Without this the loop above could pass by never meeting a cut paragraph.
    EXPECT_GT(cutAtBottom, 0);
    for (int i = 0; i < content.size(); ++i) {
        // White space is left out because the blanks at a cut may belong to neither piece.
        if (!isReaderWhiteSpace(content.at(i).unicode())) {
            EXPECT_EQ(covered[i], 1) << "offset " << i;
        }
    }
}

// A piece's height taken from the whole paragraph's lines must equal the piece laid out on its own; where the
// piece would be styled differently (a quotation cut in two) the helper must decline.
TEST(Pagination, PieceHeightsFromTheWholeMatchTheirOwnLayout)
{
    const PageStyles s = styles(18, 1.5);
    const QString quote = QString(QChar(0x201C)) + words(60, 3) + QChar(0x201D);
    const QString hebrew = QString(QChar(0x05D0)) + QString(QChar(0x05D1)) + QStringLiteral(" ");
    // Plain body text, a quotation in mid paragraph that a cut can split, a paragraph led by an em
    // dash, and right-to-left text.
    const QList<QString> texts = {words(90, 1), words(20, 2) + QStringLiteral(" ") + quote + QStringLiteral(" ") + words(30, 4),
                                  QString(QChar(0x2014)) + words(80, 5), hebrew.repeated(90)};
    int derived = 0, declined = 0;
    for (const QString &text : texts) {
        for (ParagraphAlign align : {ParagraphAlign::left, ParagraphAlign::justify}) {
            PageStyles st = s;
            st.align = align;
            const ParagraphSlice whole = sliceParagraphs(text).first();
            const ParagraphLayout layout(paragraphSpecFor(whole, st, 300, 27));
            const QList<ParagraphLine> &lines = layout.lines();
            // Tries a cut at every line start. Beginning at 1 keeps both the head and the tail
            // non-empty.
            for (int k = 1; k < lines.size(); ++k) {
                for (const ParagraphSlice &piece : {subSlice(whole, 0, lines[k].start),
                                                    subSlice(whole, lines[k].start, int(whole.text.size()))}) {
                    const std::optional<double> h = pieceHeightFromLines(whole, layout, piece, Qt::LeftToRight);
                    // An empty result means that the whole paragraph's lines cannot give the
                    // height and the piece has to be laid out itself.
                    if (!h) {
                        ++declined;
                        continue;
                    }
                    ++derived;
                    // Width and indent must be those of the whole paragraph's layout, or the two
                    // heights would not be comparable.
                    EXPECT_DOUBLE_EQ(*h, ParagraphLayout(paragraphSpecFor(piece, st, 300, 27)).height())
                        << qPrintable(piece.text.left(30));
                }
            }
        }
    }
    EXPECT_GT(derived, 100);
    EXPECT_GT(declined, 0) << "a quotation cut in two is measured in its own style";
}

TEST(Pagination, BreakBeforeHeadsAPageAndBilingualPairsStayTogether)
{
    const PageStyles s = styles(20, 1.0);
    PaginationInput in;
    in.styles = s;
    in.textWidth = 500;
    in.paragraphSpacing = 10;
    in.pairSpacing = 3.5;
    // Source, translation, source, translation: the second pair does not fit below the first source line.
    in.slices = sliceParagraphs(QStringLiteral("A\n") + kSep + QStringLiteral("a\nB\n") + kSep + QStringLiteral("b"));
    // Equal numbers join slices into a pair: A with its translation is 0, B with its own is 1.
    in.indexMap = ParagraphIndexMap({0, 0, 1, 1});
    // This is 71.5 px, and the 18 is a translation line at 0.9 of 20. B alone would just fit on
    // the first page, but its translation needs another 3.5 + 18, so both move on.
    in.pageHeight = 20 + 3.5 + 18 + 10 + 20; // the first pair plus one more line
    const auto pairs = paginate(in);
    ASSERT_EQ(pairs.pages.size(), 2);
    EXPECT_EQ(pairs.pages[1].size(), 2) << "B moves with its translation";
    EXPECT_EQ(pairs.pages[1][0].text, QStringLiteral("B"));

    // With no pairs and room for all four lines, the only thing left that can start a second page
    // is breakBefore, the index of slice B.
    in.indexMap = {};
    in.pageHeight = 1000;
    in.breakBefore = 2;
    const auto broken = paginate(in);
    ASSERT_EQ(broken.pages.size(), 2);
    EXPECT_EQ(broken.pages[1].first().text, QStringLiteral("B"));
}

TEST(Pagination, TallParagraphsImagesAndCancellation)
{
    const PageStyles s = styles(18, 1.5);
    PaginationInput in;
    in.styles = s;
    in.textWidth = 200;
    in.pageHeight = 200;
    // The interval is tiny against 400 words, so an ad falls due while the tall paragraph is still
    // being cut.
    in.adInterval = 50;
    in.carryIn = 10;
    in.slices = sliceParagraphs(words(400) + QStringLiteral("\nshort\n") + QChar(0xFFFC) + QStringLiteral("img.png\nend"));
    const auto layout = paginate(in);
    ASSERT_GE(layout.pages.size(), 5);
    // Only the last piece of the tall paragraph shares a page; no ad sits between its pieces.
    int tallPages = 0;
    // Counts the pages that open with text of the tall paragraph; the smallest ad position allowed
    // is this count.
    for (const auto &page : layout.pages)
        if (page.first().start < in.slices[0].end)
            ++tallPages;
    for (int p : layout.adAfterPages)
        EXPECT_GE(p, tallPages) << "ad after page " << p;
    const auto imagePage = std::find_if(layout.pages.begin(), layout.pages.end(),
                                        [](const ReaderPage &p) { return p.first().isImage(); });
    ASSERT_NE(imagePage, layout.pages.end());
    EXPECT_EQ(imagePage->size(), 1);

    // Interval 0: no ad place, carry-out 0. An empty chapter: one empty page.
    in.adInterval = 0;
    const auto noAds = paginate(in);
    EXPECT_TRUE(noAds.adAfterPages.isEmpty());
    EXPECT_EQ(noAds.carryOut, 0);
    // An empty chapter gives one page with nothing on it, whereas a cancelled run further down
    // gives no pages at all. Callers can tell the two apart by this.
    in.slices.clear();
    const auto empty = paginate(in);
    ASSERT_EQ(empty.pages.size(), 1);
    EXPECT_TRUE(empty.pages[0].isEmpty());

    // A caller that goes away during a yield gets nothing, with the carry-in handed back.
    in.slices = sliceParagraphs(QStringLiteral("x\n").repeated(200));
    in.carryIn = 33;
    in.adInterval = 100;
    in.stillWanted = [] { return false; };
    const auto cancelled = paginate(in);
    EXPECT_TRUE(cancelled.pages.isEmpty());
    EXPECT_EQ(cancelled.carryOut, 33);
}

TEST(Pagination, LongParagraphsAreCutIntoBoundedPiecesThatKeepTheirOffsets)
{
    QString longOne;
    // Every ninth word is followed by "end. ", which gives 44 sentence ends where a cut can fall.
    for (int i = 0; i < 400; ++i)
        longOne += QStringLiteral("Word%1 ").arg(i) + (i % 9 == 8 ? QStringLiteral("end. ") : QString());
    // A run of 1602 code units without a blank, far over the limit of 500, forces cuts inside a
    // word. The surrogate pair in its middle must stay whole.
    longOne += QStringLiteral("x").repeated(700) + QString(QChar(0xD83D)) + QString(QChar(0xDE00)) + QStringLiteral("y").repeated(900);
    const QString content = QStringLiteral("Short one.\n") + longOne + QStringLiteral("\nAnother short one.");
    const QList<ParagraphSlice> slices = sliceParagraphs(content);
    QList<int> paragraphOf;
    // paragraphOf runs parallel to the pieces and holds the index of the slice each came from: 0
    // for the first short one, 1 for all pieces of the long one, 2 for the last.
    const QList<ParagraphSlice> pieces = splitLongSlices(slices, 500, &paragraphOf);
    ASSERT_EQ(pieces.size(), paragraphOf.size());
    ASSERT_GT(pieces.size(), 6);
    EXPECT_EQ(pieces.first(), slices.first());
    EXPECT_EQ(pieces.last(), slices.last());
    EXPECT_EQ(paragraphOf.first(), 0);
    EXPECT_EQ(paragraphOf.last(), 2);
    int sentenceEnds = 0;
    for (int i = 1; i + 1 < pieces.size(); ++i) {
        const ParagraphSlice &p = pieces[i];
        EXPECT_EQ(paragraphOf[i], 1);
        EXPECT_LE(p.text.size(), 500);
        // Piece 1 opens the long paragraph and so counts as its start; only the later ones are
        // continuations.
        EXPECT_EQ(p.continued, i > 1);
        EXPECT_EQ(content.mid(p.start, p.end - p.start), p.text) << "offsets stay the chapter's";
        EXPECT_FALSE(p.text.at(0).isLowSurrogate()) << "never inside a surrogate pair";
        sentenceEnds += p.text.endsWith(QLatin1Char('.'));
        if (i > 1) // nothing but white space between two pieces
            EXPECT_TRUE(content.mid(pieces[i - 1].end, p.start - pieces[i - 1].end).trimmed().isEmpty());
    }
    EXPECT_GT(sentenceEnds, 3) << "cuts prefer a sentence end";
}

TEST(InlineAdPlanner, PlansAndCarries)
{
    // Fills in nothing but the text; offsets keep their defaults, so these slices serve for
    // planning by length only.
    auto slicesOf = [](QList<int> lengths) {
        QList<ParagraphSlice> slices;
        for (int n : lengths) {
            ParagraphSlice slice;
            slice.text = QString(n, QLatin1Char('x'));
            slices.append(slice);
        }
        return slices;
    };
    // 4800 + 300 = 5100 reaches the interval, so an ad goes after paragraph 0 and 100 remains. The
    // two short paragraphs bring that to 120.
    const auto first = planInlineAdsAfterParagraphs(slicesOf({300, 10, 10}), 4800, 5000);
    EXPECT_EQ(first.afterParagraphs, QSet<int>{0});
    EXPECT_EQ(first.carryOut, 120);

    const auto clamped = planInlineAdsAfterParagraphs(slicesOf({1, 1}), 12000, 5000);
    EXPECT_EQ(clamped.afterParagraphs, QSet<int>{0});

    InlineAdPlanner big(0, 5000);
    big.feed(12000);
    // Placing an ad takes 5000 from 12000, and the 7000 left is capped at one interval. An accrued
    // amount equal to the interval already counts as due.
    big.place();
    EXPECT_EQ(big.accrued(), 5000);
    EXPECT_TRUE(big.due());

    // No ad is placed after the last paragraph, so the debt moves on to the next chapter, capped
    // from 9000 to 5000.
    const auto single = planInlineAdsAfterParagraphs(slicesOf({9000}), 0, 5000);
    EXPECT_TRUE(single.afterParagraphs.isEmpty());
    EXPECT_EQ(single.carryOut, 5000);

    EXPECT_EQ(InlineAdPlanner(-5, 100).accrued(), 0);
    // With interval 0 the planner itself carries out 0, but the planning function hands the
    // incoming carry back unchanged: 70, not 80.
    EXPECT_EQ(InlineAdPlanner(70, 0).carryOut(), 0);
    EXPECT_EQ(planInlineAdsAfterParagraphs(slicesOf({10}), 70, 0).carryOut, 70);

    // As plain text either 6000-character line would pass the interval; flagged as translations,
    // neither gets an ad after it.
    auto translated = slicesOf({6000, 6000, 1});
    translated[0].isTranslationLine = translated[1].isTranslationLine = true;
    EXPECT_TRUE(planInlineAdsAfterParagraphs(translated, 0, 5000).afterParagraphs.isEmpty());

    // The budget is updated in place: 4000 + 2000 = 6000 owes one ad and leaves 1000. With
    // interval 0 nothing is owed and the carry stays at 1000, without the new 2000.
    ReaderAdCarry budget{0, 4000};
    EXPECT_TRUE(rsvpChapterOwesAd(budget, 2000, 5000));
    EXPECT_EQ(budget.rsvpCarry, 1000);
    EXPECT_FALSE(rsvpChapterOwesAd(budget, 2000, 0));
    EXPECT_EQ(budget.rsvpCarry, 1000);
}
