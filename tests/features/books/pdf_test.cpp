#include "features/books/data/nav_markers.h"
#include "features/books/data/pdf_parser.h"
#include "features/books/data/pdf_text_layout.h"
#include "support/books/book_fixtures.h"
#include "support/run_task.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kOpen{QChar(0xFDD2)}, kOpenEnd{QChar(0xFDD3)}, kClose{QChar(0xFDD4)};

QString linked(const QString &target, const QString &text)
{
    return kOpen + target + kOpenEnd + text + kClose;
}

QString anchor(const QString &id)
{
    return navAnchorMarker(id);
}

// Enough text per page that no document here counts as scanned.
const QStringList kFiller(6, "The quick brown fox jumps over the lazy dog again.");

QStringList linksOf(const LocalImportBlock &b)
{
    QStringList out;
    for (const LocalImportLink &l : b.links)
        out.append(b.text->mid(l.start, l.end - l.start) + "->" + l.target);
    return out;
}

}  // namespace

// ---- Text layout -----------------------------------------------------------------------------------

TEST(PdfTextLayout, PageLinesAndLinkSpans)
{
    EXPECT_TRUE(pdfPageLines("").isEmpty());
    EXPECT_EQ(pdfPageLines(QString("a \t\f\r\nb\u00A0c\rd\n")), (QStringList{"a", "b c", "d", ""}));

    // A link over two lines becomes one span per line; spaces at the ends stay outside; an overlapping
    // later span is dropped.
    const QString text = "one two three\r\nfour  five";
    EXPECT_EQ(pdfPageLinesWithLinks(text, {{4, 19, "pdf#p2"}}),
              (QStringList{"one " + linked("pdf#p2", "two three"), linked("pdf#p2", "four") + "  five"}));
    EXPECT_EQ(pdfPageLinesWithLinks(text, {{3, 8, "a"}, {0, 2, "b"}, {5, 10, "c"}}),
              (QStringList{linked("b", "on") + "e " + linked("a", "two") + " three", "four  five"}));
    EXPECT_EQ(pdfPageLinesWithLinks(text, {{3, 4, "space only"}}), (QStringList{"one two three", "four  five"}));
    EXPECT_EQ(pdfPageLinesWithLinks(text, {}), pdfPageLines(text));
}

// Only an accent the boxes put over a neighbour it composes with is moved, and only in place; a dotless i or j
// takes the accent in place of its dot, and a cedilla goes under the letter as it is.
TEST(PdfTextLayout, SpacingAccentsJoinTheLetterTheyAreDrawnOver)
{
    using Place = PdfAccentPlace;
    const struct {
        QString text;
        Place place;
        QString attached;
        int asked;
    } cases[] = {
        {QString::fromUtf16(u"Micha\u00A8el"), Place::overNext, QString::fromUtf16(u"Michae\u0308l"), 1},
        {QString::fromUtf16(u"Michae\u00A8l"), Place::overPrevious, QString::fromUtf16(u"Michae\u0308l"), 1},
        {QString::fromUtf16(u"na\u00A8\u0131ve"), Place::overNext, QString::fromUtf16(u"nai\u0308ve"), 1},
        {QString::fromUtf16(u"fa\u00B8cade"), Place::overNext, QString::fromUtf16(u"fac\u0327ade"), 1},
        {QString::fromUtf16(u"\u02DAAngstr"), Place::overNext, QString::fromUtf16(u"A\u030Angstr"), 1},
        // An acute written for an apostrophe sits beside its letters: left as it came.
        {QString::fromUtf16(u"I\u00B4m"), Place::beside, QString::fromUtf16(u"I\u00B4m"), 1},
        // No neighbour makes a precomposed letter with it: the boxes are not even asked.
        {QString::fromUtf16(u"\u00B4t 5\u00B42"), Place::overNext, QString::fromUtf16(u"\u00B4t 5\u00B42"), 0},
        {QString::fromUtf16(u"x^2 ~a"), Place::overNext, QString::fromUtf16(u"x^2 ~a"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString text = c.text;
        int asked = 0;
        pdfAttachSpacingAccents(text, [&](qsizetype) {
            ++asked;
            return c.place;
        });
        EXPECT_EQ(text, c.attached);
        EXPECT_EQ(text.size(), c.text.size());
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(PdfTextLayout, ScannedTest)
{
    auto page = [](int chars) { return QStringList{QString(chars, u'x')}; };
    const std::pair<PdfPages, bool> cases[] = {
        {{}, true},
        {{page(40)}, true},
        {{page(60), page(40), page(60)}, false},  // average 53.3
        {{page(199), page(0), page(0), page(0), page(0)}, true},
        {{page(200)}, false},
        {{{"   " + QString(49, u'x') + "   "}}, true},  // weights count trimmed lines
    };
    for (const auto &[pages, scanned] : cases)
        EXPECT_EQ(looksLikeScannedPdf(pages), scanned) << pages.size();
}

TEST(PdfTextLayout, PageNumberLines)
{
    for (const char *yes : {"12", "- 7 -", "[iv]", "XII", "Page 3", "p. 14", "trang 5", "3 / 120", "4 of 9",
                            "5 de 10", "(12)", "civil", "  1234  "})
        EXPECT_TRUE(isPdfPageNumberLine(QString::fromUtf8(yes))) << yes;
    for (const char *no : {"12345", "Chapter 3", "page", "3 of", "abc", "ivxlcdmi", ""})
        EXPECT_FALSE(isPdfPageNumberLine(QString::fromUtf8(no))) << no;
    EXPECT_TRUE(isPdfPageNumberLine(QString::fromUtf8("— 8 —")));
    EXPECT_TRUE(isPdfPageNumberLine(QString::fromUtf8("2 trên 9")));
    EXPECT_EQ(normalizePdfLine("  The  Road\t12 of 300 "), "the road # of #");
}

TEST(PdfTextLayout, FurnitureNeedsEnoughPagesAndStaysAtTheEdges)
{
    auto page = [](int n) {
        return QStringList{"My Book — Chapter " + QString::number(n), "Body text " + QString(QChar(u'a' + n)),
                           "Running Footer", "Body continues.", "Running Footer", QString::number(n)};
    };
    // Two pages: never furniture.
    EXPECT_TRUE(detectPdfPageFurniture({page(1), page(2)}).isEmpty());

    PdfPages ten;
    for (int i = 0; i < 10; ++i)
        ten.append(i < 3 ? page(i) : QStringList{"Other " + QString::number(i)});
    const QSet<QString> furniture = detectPdfPageFurniture(ten);
    EXPECT_TRUE(furniture.contains("my book — chapter #"));
    EXPECT_TRUE(furniture.contains("running footer"));
    EXPECT_FALSE(furniture.contains("body text a"));
    PdfPages twenty = ten + PdfPages(10, QStringList{"x"});
    EXPECT_FALSE(detectPdfPageFurniture(twenty).contains("my book — chapter #"));  // 3 of 20 < 6

    // Top: the header goes; the repeated line third from the top stays. Bottom: the page number and the
    // footer go (at most two).
    const QStringList stripped = stripPdfPageFurniture(page(4), furniture);
    EXPECT_EQ(stripped, (QStringList{"Body text e", "Running Footer", "Body continues."}));
    // A line of markers only stops the search.
    EXPECT_EQ(stripPdfPageFurniture({anchor("a"), "12", "Text"}, furniture), (QStringList{anchor("a"), "12", "Text"}));
    EXPECT_EQ(stripPdfPageFurniture({"", "12", "Text", "iv"}, {}), (QStringList{"", "Text"}));
    EXPECT_TRUE(stripPdfPageFurniture({}, furniture).isEmpty());
}

TEST(PdfTextLayout, AnchorsForPagesAndOutline)
{
    PdfPages pages{{"", "Chapter One: Beginnings", "text"}, {"  "}, {"Second page", "Chapter One again"}};
    const QList<PdfOutlineEntry> outline{{"Chapter One — Beginnings", 0, 0}, {"chapter one", 0, 1},
                                         {"Missing Title", 2, 0}, {"Far", 9, 0}, {"", 0, 0}};
    const QStringList ids = anchorPdfPages(pages, outline);
    EXPECT_EQ(ids, (QStringList{"pdf#o0", "pdf#o0", "pdf#p2", "pdf#p9", "pdf#p0"}));
    EXPECT_EQ(pages[0][1], anchor("pdf#p0") + anchor("pdf#o0") + "Chapter One: Beginnings");
    EXPECT_EQ(pages[1][0], "  ");  // an empty page hands its anchor on
    EXPECT_EQ(pages[2][0], anchor("pdf#p1") + anchor("pdf#p2") + "Second page");
}

TEST(PdfTextLayout, SectionsFromOutlineAndAutomaticSplit)
{
    PdfPages pages;
    for (int i = 0; i < 8; ++i)
        pages.append({"Page " + QString::number(i) + " text."});
    // Starts on page 5: earlier pages are not imported. Of two entries on one page only the later opens a
    // section; a blank title opens none; a long title is cut.
    const QList<PdfOutlineEntry> outline{{"Late", 5, 0}, {"First on 6", 6, 0}, {"Second on 6", 6, 1},
                                         {"  ", 7, 0}, {QString(250, u't'), 7, 0}};
    const QList<SectionText> sections = sectionsFromPdfOutline(pages, outline);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0], (SectionText{"Late", {"Page 5 text."}}));
    EXPECT_EQ(sections[1], (SectionText{"Second on 6", {"Page 6 text."}}));
    EXPECT_EQ(sections[2].title, QString(200, u't'));
    EXPECT_TRUE(sectionsFromPdfOutline(pages, {{"Beyond", 8, 0}}).isEmpty());
    // Sorted by page, the entries of one page keeping their outline order; an entry covers whole pages up to the
    // next entry's page, and a range without text gives no section.
    PdfPages withBlank = pages;
    withBlank[3] = {"   "};
    const QList<SectionText> sorted =
        sectionsFromPdfOutline(withBlank, {{"Four", 4, 0}, {"One", 1, 0}, {"Three", 3, 0}, {"Zero b", 0, 1}});
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0], (SectionText{"Zero b", {"Page 0 text."}}));
    EXPECT_EQ(sorted[1].title, "One");
    EXPECT_EQ(sorted[1].paragraphs.join(" "), "Page 1 text. Page 2 text.");
    EXPECT_EQ(sorted[2].title, "Four");

    // Automatic split keeps the markers of the paragraphs it maps back.
    PdfPages marked{{anchor("pdf#p0") + "Opening words.", "More " + linked("pdf#p1", "here") + "."}, {"End."}};
    const QList<SectionText> auto_ = autoSplitPdfPages(marked, [](int i) { return "Part " + QString::number(i + 1); });
    ASSERT_EQ(auto_.size(), 1);
    EXPECT_EQ(auto_[0].title, "Part 1");
    EXPECT_TRUE(auto_[0].paragraphs.join("\n").contains(linked("pdf#p1", "here")));
    EXPECT_TRUE(auto_[0].paragraphs.first().startsWith(anchor("pdf#p0")));
}

TEST(PdfTextLayout, AnOutlineTitleFindsTheFirstLineItsKeyBegins)
{
    // Keys keep a blank between runs of letters and digits, so a title and a line match only word for word; a
    // line too short to tell is passed over; the first matching line wins, a printed contents line included.
    struct Case
    {
        QStringList lines;
        QString title;
        int line;  // -1: the page is anchored instead
    };
    const Case cases[] = {
        {{"Contents", "First Light . . . 1", "First Light", "Text."}, "First Light", 1},
        {{"Nonregular forms", "Non-regular forms"}, "Non-regular forms", 1},
        {{"1 First Light", "Text."}, "First Light", -1},
        {{"A", "An", "Another way in"}, "An", 1},
        {{"x", "Chapter Twelve"}, "Chapter Twelve: where the long title goes on past the line", 1},
        {{"Ch", "Chapter"}, "Chapter Two", 1},
        {{QString(60, u'q')}, QString(45, u'q') + " tail", 0},
        {{"Anything"}, "— … —", -1},
    };
    for (const Case &c : cases) {
        PdfPages pages{c.lines};
        const QStringList ids = anchorPdfPages(pages, {{c.title, 0, 0}});
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(ids, QStringList{c.line < 0 ? QString("pdf#p0") : QString("pdf#o0")});
        for (int l = 0; l < c.lines.size(); ++l)
            EXPECT_EQ(pages[0][l].contains(anchor("pdf#o0")), l == c.line) << l;
    }
}

// ---- Reader -----------------------------------------------------------------------------------------

// A one-page PDF whose font maps "A", "B" and "C" to the parsers' link marker characters and "X" to ":".
static QByteArray pdfWithMarkerCharacters()
{
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                            "1 begincodespacerange <00> <FF> endcodespacerange\n"
                            "4 beginbfchar <41> <FDD2> <42> <FDD3> <43> <FDD4> <58> <003A> endbfchar\n"
                            "3 beginbfrange <20> <40> <0020> <44> <57> <0044> <59> <7E> <0059> endbfrange\n"
                            "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    QByteArray content = "BT /F1 11 Tf 50 750 Td 14 TL\n(Fake AhttpsXevilBlinkC here.) '\n";
    for (int i = 0; i < 8; ++i)
        content += "(Plain words of a long page to make it readable, line " + QByteArray::number(i) + ".) '\n";
    content += "ET\n";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "endstream"};
    return pdfFromObjects(objects);
}

// Marker characters in a page's text layer make no link and are not kept in the text.
TEST(PdfParser, MarkerCharactersInThePageTextMakeNothing)
{
    const LocalImportResult r = parsePdfBytes(pdfWithMarkerCharacters(), "Fallback");
    ASSERT_FALSE(r.sections.isEmpty());
    const LocalImportBlock &b = r.sections[0].blocks[0];
    EXPECT_TRUE(b.text->startsWith("Fake https:evillink here.")) << b.text->left(60).toStdString();
    EXPECT_TRUE(b.links.isEmpty());
}

TEST(PdfParser, OutlineLinksMetadataAndCover)
{
    PdfFixture f;
    f.title = "A Fine Book";
    f.author = "  Pat Author ";
    f.pages = {QStringList{"Contents", "Part Two starts later", "See the web site now"} + kFiller,
               QStringList{"Part Two", "go back to start", "two line link", "continues here"} + kFiller,
               QStringList{"Appendix"} + kFiller};
    f.links = {{{1, 0, 8, 1, 1, {}},                                     // "Part Two" -> page 1
                {2, 8, 8, 1, -1, "https://example.org/site", false, false},          // "web site"
                {2, 17, 3, 1, -1, "javascript:alert(1)", false, false}},             // dropped
               {{1, 0, 7, 1, 0, {}, true},                             // named destination
                {2, 9, 10, 2, 2, {}, false, true},                     // GoTo action over two lines
                {1, 8, 4, 1, 7, {}}}};                                  // a page past the last: dropped
    f.outline = {{"Contents", 0, 0}, {"Grouping", -1, 0}, {"Part Two", 1, 1}, {QString(210, u'A'), 2, 0}};
    const LocalImportResult r = parsePdfBytes(f.build(), "Fallback");

    EXPECT_EQ(r.title, "A Fine Book");
    EXPECT_EQ(r.author, "Pat Author");
    ASSERT_EQ(r.toc.size(), 3);
    EXPECT_EQ(r.toc[0], (LocalTocEntry{"Contents", 0, QString("pdf#o0")}));
    EXPECT_EQ(r.toc[1], (LocalTocEntry{"Part Two", 1, QString("pdf#o1")}));  // child of an entry without a page
    EXPECT_EQ(r.toc[2].title.size(), 210);  // the contents keep long titles whole
    EXPECT_EQ(r.toc[2].target, "pdf#p2");   // the title does not occur on its page

    ASSERT_EQ(r.sections.size(), 3);
    EXPECT_EQ(r.sections[2].title, QString(200, u'A'));
    const LocalImportBlock &first = r.sections[0].blocks[0];
    EXPECT_EQ(linksOf(first), (QStringList{"Part Two->pdf#p1", "web site->https://example.org/site"}));
    EXPECT_EQ(first.anchors.first().id, "pdf#p0");
    const LocalImportBlock &second = r.sections[1].blocks[0];
    EXPECT_EQ(linksOf(second), (QStringList{"go back->pdf#p0", "link->pdf#p2", "here->pdf#p2"}));

    ASSERT_TRUE(r.coverBytes.has_value());
    EXPECT_EQ(r.coverExt, "jpg");
    const QImage cover = QImage::fromData(*r.coverBytes, "JPEG");
    EXPECT_EQ(cover.size(), QSize(600, 776));  // 792 × 600 / 612
    EXPECT_GT(qGray(cover.pixel(599, 775)), 240);  // the page background is white, not black
}

TEST(PdfParser, QtWrittenPdfTitlesAndNoFurnitureOnTwoPages)
{
    const QStringList page = QStringList{"Same Header 1"} + kFiller;
    const LocalImportResult r = parsePdfBytes(buildQtPdf({page, page}, "Microsoft Word - draft.docx", "Writer"), "Fallback");
    EXPECT_EQ(r.title, "Fallback");
    EXPECT_EQ(r.author, "Writer");
    EXPECT_TRUE(r.toc.isEmpty());
    ASSERT_EQ(r.sections.size(), 1);
    EXPECT_EQ(r.sections[0].blocks[0].text->count("Same Header 1"), 2);

    const std::pair<const char *, std::optional<QString>> titles[] = {
        {"  Untitled ", std::nullopt}, {"report.PDF", std::nullopt}, {"notes.tex", std::nullopt},
        {"Microsoft Word - x", std::nullopt}, {"", std::nullopt}, {"The Real Title", QString("The Real Title")},
        {"Pages of History", QString("Pages of History")}};
    for (const auto &[text, expected] : titles)
        EXPECT_EQ(pdfUsableTitle(text), expected) << text;
    EXPECT_EQ(pdfUsableTitle(QString(300, u'x'))->size(), 200);
}

TEST(PdfParser, CoverSizes)
{
    EXPECT_EQ(pdfCoverHeight(612, 792), 776);
    EXPECT_EQ(pdfCoverHeight(400, 2000), 2400);  // more than four times as tall as wide
    EXPECT_EQ(pdfCoverHeight(1000, 0.5), 1);
    EXPECT_EQ(pdfCoverHeight(0, 100), 0);
    EXPECT_EQ(pdfCoverHeight(1200, 1), 1);       // 0.5 rounds away from zero
    EXPECT_EQ(pdfCoverHeight(1200, 3), 2);       // 1.5 likewise

    const LocalImportResult tall = parsePdfBytes(buildQtPdf({kFiller}, {}, {}, 200, 1000), "fb");
    EXPECT_EQ(QImage::fromData(*tall.coverBytes, "JPEG").size(), QSize(600, 2400));
}

TEST(PdfParser, PasswordsAndBrokenFiles)
{
    PdfFixture f;
    f.pages = {kFiller};
    const QByteArray plain = f.build();
    EXPECT_THROW(parsePdfBytes(encryptPdf(plain, "secret", "owner"), "fb"), PdfEncryptedError);
    EXPECT_EQ(parsePdfBytes(encryptPdf(plain, "", "owner"), "fb").sections.size(), 1);

    PdfFixture scanned;
    scanned.pages = {{"Scan 1"}, {"Scan 2"}};
    EXPECT_THROW(parsePdfBytes(scanned.build(), "fb"), PdfScannedError);

    try {
        parsePdfBytes("not a pdf at all", "fb");
        ADD_FAILURE();
    } catch (const PdfMalformedError &e) {
        EXPECT_TRUE(e.reason->startsWith("open: ")) << e.toString().toStdString();
    }
    // Truncated files: a typed error, or whatever the engine can still recover; never a crash.
    for (qsizetype cut : {qsizetype(8), plain.size() / 4, plain.size() / 2, plain.size() - 30}) {
        try {
            parsePdfBytes(plain.left(cut), "fb");
        } catch (const BookParseError &) {
        }
    }
    // A page tree that contains itself is refused before the engine walks it forever.
    QByteArray loop = plain;
    loop.replace("/Kids [5 0 R", "/Kids [2 0 R");
    EXPECT_THROW(parsePdfBytes(loop, "fb"), PdfMalformedError);

    BookParseLimits small;
    small.maxPdfFileBytes = 100;
    EXPECT_THROW(parsePdfFile(writeTemp(plain, ".pdf"), "fb", {}, small), PdfMalformedError);
}

TEST(PdfParser, WorkerProgressAndCancel)
{
    PdfFixture f;
    for (int i = 0; i < 4; ++i)
        f.pages.append(kFiller);
    const QString path = writeTemp(f.build(), ".pdf");

    QList<double> seen;
    PdfParseHooks hooks;
    hooks.onProgress = [&seen](double v) { seen.append(v); };  // delivered on this thread
    hooks.renderCover = false;
    const LocalImportResult r = runTask(parsePdfAtPath(path, "fb", hooks));
    EXPECT_FALSE(r.coverBytes.has_value());
    EXPECT_EQ(seen, (QList<double>{0.2125, 0.425, 0.6375, 0.85, 0.9, 1.0}));

    std::atomic<int> asked{0};
    PdfParseHooks cancel;
    cancel.isCancelled = [&asked] { return ++asked > 3; };  // during the page loop
    EXPECT_THROW(runTask(parsePdfAtPath(path, "fb", cancel)), ImportCancelledError);
    EXPECT_THROW(runTask(parsePdfAtPath(path + ".missing", "fb")), BookFileError);
}

TEST(PdfParser, OutlineSectionsAreWholePages)
{
    // Two entries on the first page, one mid-page on the second, one whose title is not on its page, and a word
    // broken by a soft hyphen at a line end (the fixture writes Latin-1: 0xAD is the soft hyphen of its WinAnsi
    // font).
    PdfFixture f;
    f.pages = {QStringList{"The Collected Notes", "", "1 First Part", "Opening words of the first part.", "",
                           "1.1 Early Days", "The early days were quiet."} + kFiller,
               QStringList{QString("The tail of early days ends with a long word bro") + QChar(0xAD),
                           "ken across two lines.", "", "2 Second Part", "Second part text."} + kFiller,
               QStringList{"Appendix A Sources", "Sources are listed here."} + kFiller};
    f.outline = {{"1 First Part", 0, 0}, {"1.1 Early Days", 0, 1}, {"2 Second Part", 1, 0}, {"2.1 Not Printed", 1, 1},
                 {"A Sources", 2, 0}};
    const LocalImportResult r = parsePdfBytes(f.build(), "Fallback");

    QStringList titles;
    for (const LocalImportSection &s : r.sections)
        titles << s.title;
    // The later entry of each page opens its section, which holds the whole page from its top.
    EXPECT_EQ(titles, (QStringList{"1.1 Early Days", "2.1 Not Printed", "A Sources"}));
    ASSERT_EQ(r.sections.size(), 3);
    const auto text = [&](int i) { return stripNavMarkers(*r.sections[i].blocks[0].text); };
    EXPECT_TRUE(text(0).startsWith("The Collected Notes")) << text(0).toStdString();
    EXPECT_TRUE(text(0).contains("Opening words of the first part."));
    EXPECT_FALSE(text(0).contains("tail of early days"));
    EXPECT_TRUE(text(1).startsWith("The tail of early days ends with a long word broken across two lines."))
        << text(1).toStdString();
    EXPECT_TRUE(text(1).contains("Second part text."));
    EXPECT_FALSE(text(1).contains(QChar(0xAD)));

    // Every entry stays in the contents: at the line its title begins when the page has one, else at its page.
    const auto anchorIn = [&](const QString &id) {
        for (int i = 0; i < r.sections.size(); ++i)
            for (const LocalImportAnchor &a : r.sections[i].blocks[0].anchors)
                if (a.id == id)
                    return i;
        return -1;
    };
    QStringList targets;
    for (const LocalTocEntry &t : r.toc)
        targets << QString::number(t.depth) + " " + t.title + " " + t.target.value_or("");
    EXPECT_EQ(targets, (QStringList{"0 1 First Part pdf#o0", "1 1.1 Early Days pdf#o1", "0 2 Second Part pdf#o2",
                                    "1 2.1 Not Printed pdf#p1", "0 A Sources pdf#p2"}));
    EXPECT_EQ(anchorIn("pdf#o0"), 0);
    EXPECT_EQ(anchorIn("pdf#o1"), 0);
    EXPECT_EQ(anchorIn("pdf#o2"), 1);
    EXPECT_EQ(anchorIn("pdf#p1"), 1);
    EXPECT_EQ(anchorIn("pdf#p2"), 2);  // "Appendix A Sources" does not begin with "A Sources"
}

// Set by groff and turned into a PDF by Ghostscript, whose outline (from pdfmark) has two entries on the first
// page and a third on the second page below a paragraph that runs on from the first page.
TEST(PdfParser, OutlineOfAToolWrittenPdf)
{
    const LocalImportResult r = parsePdfFile(QStringLiteral(VELMORA_BOOK_DATA_DIR "/outline-pages.pdf"), "Fallback");
    QStringList titles;
    for (const LocalImportSection &s : r.sections)
        titles << s.title;
    EXPECT_EQ(titles, (QStringList{"Slack Tide", "High Water"}));
    ASSERT_EQ(r.sections.size(), 2);
    const QString first = stripNavMarkers(*r.sections[0].blocks[0].text).simplified();
    const QString second = stripNavMarkers(*r.sections[1].blocks[0].text).simplified();
    EXPECT_TRUE(first.startsWith("The Tide Tables")) << first.toStdString();
    EXPECT_TRUE(first.contains("Low Water")) << first.toStdString();
    EXPECT_TRUE(first.contains("the keeper wrote it down.")) << first.toStdString();
    EXPECT_FALSE(first.contains("The flood came back"));
    EXPECT_TRUE(second.startsWith("The flood came back over the sand bars")) << second.toStdString();
    EXPECT_TRUE(second.contains("High Water"));

    QStringList toc;
    for (const LocalTocEntry &t : r.toc)
        toc << t.title + " " + t.target.value_or("");
    EXPECT_EQ(toc, (QStringList{"Low Water pdf#o0", "Slack Tide pdf#o1", "High Water pdf#o2"}));
    EXPECT_TRUE(r.sections[0].blocks[0].anchors.size() >= 3);  // the page and both headings of the first page
}

// pdfTeX in its default font encoding draws every accented letter as the letter and an accent over or under
// it, which the engine gives apart ("Micha¨el", "na¨ıve"): the text read has whole letters, in NFC. Accents that
// groff sets beside their letters, in place of apostrophes, stay as they are ("I´m" is not "Iḿ").
TEST(PdfParser, LettersBuiltFromAnAccentAreWholeAgain)
{
    const auto textOf = [](const char *file) {
        const LocalImportResult r = parsePdfFile(QStringLiteral(VELMORA_BOOK_DATA_DIR "/") + QLatin1String(file), "F");
        QString text;
        for (const LocalImportSection &s : r.sections)
            text += stripNavMarkers(*s.blocks[0].text);
        return text;
    };
    const QString built = textOf("accented.pdf");
    EXPECT_TRUE(built.contains(QString::fromUtf16(u"Micha\u00EBl met Ren\u00E9 at the caf\u00E9 in Z\u00FCrich; "
                                                  u"na\u00EFve fa\u00E7ade, \u00EAtre, \u00E0 la, se\u00F1or, "
                                                  u"\u00C5ngstr\u00F6m.")))
        << built.toStdString();
    EXPECT_EQ(built, built.normalized(QString::NormalizationForm_C));
    for (const QChar c : {QChar(0x00A8), QChar(0x00B4), QChar(0x00B8), QChar(0x02C6), QChar(0x0131)})
        EXPECT_FALSE(built.contains(c)) << "U+" << QString::number(c.unicode(), 16).toStdString();

    const QString beside = textOf("accents-beside.pdf");
    EXPECT_TRUE(beside.contains(QString::fromUtf16(u"It\u00B4s what I\u00B4m after, and we\u00B4re sure"))) << beside.toStdString();
}
