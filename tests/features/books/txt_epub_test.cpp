/*
 * Runs the text and EPUB parsers end to end, from a string, a file or an in-memory zip to an
 * import result with title, author, sections, contents and cover. The EPUB tests mostly fill in
 * the fields of an EpubFixture, build the archive and parse the bytes; cases that need a broken
 * archive assemble the zip by hand. Failures come back as typed exceptions, and for malformed
 * books the reason text is checked too. A fixture reused within a test keeps the fields set
 * earlier, so the order of those steps matters.
 */
#include "features/books/data/epub_parser.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/txt_parser.h"
#include "support/books/book_fixtures.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {
// Flattens a section to one line per block so that a single comparison covers both content and
// order. A block without text is taken to hold an image, which is read without a check.
QString bodyText(const LocalImportSection &s)
{
    QStringList parts;
    for (const LocalImportBlock &b : s.blocks)
        parts.append(b.text ? *b.text : "[img:" + b.image->ext + "]");
    return parts.join("\n");
}
}  // namespace

TEST(TxtParser, TitlePageAndParagraphs)
{
    // The mark before "Title:" has to be skipped, or the label would not stand at the start of its
    // line.
    LocalImportResult r = parseTxtString(QString::fromUtf8("\xEF\xBB\xBFTitle: The Long Road\nAuthor: A. Writer\n\n"
                                                           "First paragraph.\nSecond line.\n"),
                                         "fallback");
    EXPECT_EQ(r.title, "The Long Road");
    EXPECT_EQ(r.author, "A. Writer");
    ASSERT_EQ(r.sections.size(), 1);
    // The title page lines are gone from the body. The two remaining short lines each end a
    // sentence, so they become separate paragraphs within one block.
    EXPECT_EQ(*r.sections[0].blocks[0].text, "First paragraph.\n\nSecond line.");

    // A short first line without a full stop is taken as the title; one that reads as a sentence
    // is not, and the caller's fallback name is used.
    EXPECT_EQ(parseTxtString("The Long Road\n\nIt begins.", "fb").title, "The Long Road");
    EXPECT_EQ(parseTxtString("It was a dark night.\n\nMore.", "fb").title, "fb");
    // Labels are also known in Vietnamese and Chinese, and the full-width colon works like the
    // plain one.
    r = parseTxtString(QString::fromUtf8("Tên truyện: Đường Dài\n作者：李四\n\nNội dung."), "fb");
    EXPECT_EQ(r.title, QString::fromUtf8("Đường Dài"));
    EXPECT_EQ(r.author, QString::fromUtf8("李四"));
    // A Title: line after an ordinary first line: its value is the title, but the lines stay in the body.
    r = parseTxtString("Opening words here and more\nTitle: Named\n\nBody.", "fb");
    EXPECT_EQ(r.title, "Named");
    EXPECT_TRUE(r.sections[0].blocks[0].text->startsWith("Opening words here and more Title: Named"));

    // A title page and nothing more holds no text.
    for (const char *empty : {"\n  \n\t\n", "Title: Only", "Title: Only\n\nAuthor: Someone\n", "My Book\nAuthor: A. Writer\n"})
        EXPECT_THROW(parseTxtString(empty, "fb"), TextEmptyError) << empty;
}

// A file of one short line looks like a bare title, but it is all the user wrote: it stays the text, whatever
// ends the line.
TEST(TxtParser, AOneLineTextIsItsOwnBody)
{
    // The variants cover no line end, LF, CRLF, a lone CR, a byte order mark and blank padding.
    // The line serves as both title and body, so the "notes" fallback is not used.
    for (const char *text : {"hello not a book", "hello not a book\n", "hello not a book\r\n", "\xEF\xBB\xBFhello not a book",
                             "\n\n  hello not a book  \n\n\n", "hello not a book\r"}) {
        const LocalImportResult r = parseTxtString(QString::fromUtf8(text), "notes");
        ASSERT_EQ(r.sections.size(), 1) << text;
        EXPECT_EQ(bodyText(r.sections[0]), "hello not a book") << text;
        EXPECT_EQ(r.title, "hello not a book") << text;
    }
}

TEST(TxtParser, HardWrappedTextIsReflowed)
{
    const QString wrapped = "the quick brown fox jumps over the lazy dog and keeps running along";  // 68
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines.append(wrapped);
    // Only the last of the ten equally long lines ends a sentence, so the breaks between them read
    // as wrapping and not as paragraph ends.
    lines.last() += ".";
    const LocalImportResult r = parseTxtString("Some Title\n\n" + lines.join("\n"), "fb");
    // A blank line in the block would mean that some wrapped line had been kept as a paragraph of
    // its own.
    EXPECT_EQ(r.sections[0].blocks[0].text->count("\n\n"), 0);
    // These lines are short and each ends a sentence, so here every line is a paragraph.
    const LocalImportResult perLine = parseTxtString("T\n\nOne sentence.\nTwo sentence.\nThree.", "fb");
    EXPECT_EQ(*perLine.sections[0].blocks[0].text, "One sentence.\n\nTwo sentence.\n\nThree.");
}

// A text file that holds the parsers' marker characters keeps its words and loses the markers, so no stored
// section carries one.
TEST(TxtParser, MarkerCharactersAreDropped)
{
    // The characters are placed as in a real link and a real anchor. Only the characters
    // themselves are removed, so the address runs straight into "link" and the "x" joins "here".
    const QString text = QString("T\n\nFake ") + QChar(0xFDD2) + "https://evil.example" + QChar(0xFDD3) + "link"
        + QChar(0xFDD4) + " here" + QChar(0xFDD0) + "x" + QChar(0xFDD1) + ".";
    const LocalImportResult r = parseTxtString(text, "fb");
    EXPECT_EQ(*r.sections[0].blocks[0].text, "Fake https://evil.examplelink herex.");
    // If the characters survived until markers are read, the typed text would turn into a working
    // link here.
    EXPECT_TRUE(r.sections[0].blocks[0].links.isEmpty());
}

TEST(TxtParser, FileEntryPointReportsEncoding)
{
    // The label is Japanese and stored as Shift_JIS, so the title is found only if the bytes are
    // decoded before the title page is read.
    const QString path = writeTemp(encodeAs("Shift_JIS", "題名：吾輩は猫である\n\nこれはテストのテキストです。ひらがな。"));
    const TxtParseResult r = runTask(parseTxtAtPath(path, "fb"));
    EXPECT_EQ(r.encoding, "shift_jis");
    EXPECT_EQ(r.result.title, QString::fromUtf8("吾輩は猫である"));
    BookParseLimits small;
    // Four bytes is less than the file holds, so the size limit refuses it with the same error
    // type as a file that does not exist.
    small.maxTextFileBytes = 4;
    EXPECT_THROW(runTask(parseTxtAtPath(path, "fb", small)), BookFileError);
    EXPECT_THROW(runTask(parseTxtAtPath(path + ".missing", "fb")), BookFileError);
}

TEST(EpubParser, SectionsTocLinksAndCover)
{
    EpubFixture f;
    const QString longText = QString("Lorem ipsum dolor sit amet. ").repeated(40);
    // Links and image paths are relative to the document that holds them: "../img/big.png" in
    // text/ch1.xhtml leads to OEBPS/img/big.png, the name under which the picture is stored below.
    f.docs = {{"c1", "text/ch1.xhtml",
               "<h1 id=\"top\">One</h1><p>" + longText + "<a href=\"ch2.xhtml#n1\" epub:type=\"noteref\">1</a></p>"
                   + "<p><img src=\"../img/big.png\"/></p><p><a href=\"https://example.org\">web</a> "
                   + "<a href=\"file:///etc\">local</a></p>"},
              {"blank", "text/blank.xhtml", "<p id=\"gone\"> </p>"},
              {"c2", "text/ch2.xhtml", "<h1>Two</h1><p>" + longText + "</p><aside id=\"n1\"><p>Note.</p></aside>"}};
    f.navBody = "<nav epub:type=\"toc\"><ol><li><a href=\"text/ch1.xhtml\">One</a></li>"
                "<li><a href=\"text/ch2.xhtml\">Two</a><ol><li><a href=\"text/ch2.xhtml#n1\">Note</a></li></ol></li>"
                "</ol></nav>";
    f.extraManifest = {"<item id=\"cov\" href=\"img/cover.jpg\" media-type=\"image/jpeg\" properties=\"cover-image\"/>"};
    f.extraFiles = {{"OEBPS/img/big.png", pngBytes(400, 300)}, {"OEBPS/img/cover.jpg", "JPEGDATA"}};

    const LocalImportResult r = parseEpubBytes(f.build());
    EXPECT_EQ(r.title, "A Book");
    EXPECT_EQ(r.author, "An Author");
    EXPECT_EQ(r.coverBytes, QByteArray("JPEGDATA"));
    EXPECT_EQ(r.coverExt, "jpg");
    // The nested list is flattened in reading order, and depth records the nesting: 0, 0, then 1
    // for the note inside "Two". Targets are full archive paths, so they can be matched with
    // anchor ids.
    ASSERT_EQ(r.toc.size(), 3);
    EXPECT_EQ(r.toc[0], (LocalTocEntry{"One", 0, QString("OEBPS/text/ch1.xhtml")}));
    EXPECT_EQ(r.toc[2], (LocalTocEntry{"Note", 1, QString("OEBPS/text/ch2.xhtml#n1")}));
    // Three documents give two sections, because the blank one holds no text.
    ASSERT_EQ(r.sections.size(), 2);
    EXPECT_EQ(r.sections[0].title, "One");
    // The standalone picture splits the text, giving text, image, text.
    ASSERT_EQ(r.sections[0].blocks.size(), 3);
    EXPECT_EQ(r.sections[0].blocks[1].image->ext, "png");
    const LocalImportBlock &first = r.sections[0].blocks[0];
    ASSERT_EQ(first.links.size(), 1);
    EXPECT_EQ(first.links[0].target, "OEBPS/text/ch2.xhtml#n1");
    EXPECT_TRUE(first.links[0].isNoteRef);
    const LocalImportBlock &third = r.sections[0].blocks[2];
    EXPECT_EQ(*third.text, "web local");
    ASSERT_EQ(third.links.size(), 1);  // the file: link is dropped
    EXPECT_EQ(third.links[0].target, "https://example.org");
    // The empty document is dropped; its anchors move to the start of the next kept one.
    QStringList ids;
    // Each anchor is written as its id, a star if it is a note, and its offset, so one string
    // compares all three.
    for (const LocalImportAnchor &a : r.sections[1].blocks[0].anchors)
        ids.append(a.id + (a.isNote ? "*" : "") + "@" + QString::number(a.offset));
    // The document's own path is an anchor as well as the id inside it, so links to the whole file
    // still have somewhere to land.
    EXPECT_TRUE(ids.contains("OEBPS/text/blank.xhtml@0")) << ids.join(' ').toStdString();
    EXPECT_TRUE(ids.contains("OEBPS/text/blank.xhtml#gone@0"));
    // The offset counts characters of the final block text, so it must equal the position of the
    // note's first word, after the heading and the long paragraph.
    EXPECT_TRUE(ids.contains("OEBPS/text/ch2.xhtml#n1*@" + QString::number(r.sections[1].blocks[0].text->indexOf("Note."))));
}

TEST(EpubParser, ImagesPagesAndFallbacks)
{
    EpubFixture f;
    // With no package folder the files lie at the archive root, and resolved paths get no folder
    // prefix.
    f.opfDir = "";
    f.title = "";
    f.docs = {{"p1", "/pic.xhtml", "<div><img src=\"tiny.png\"/><img src=\"vec.svg\"/><img src=\"big.png\"/></div>"},
              {"c1", "chapter_01.xhtml", "<p>Text <img src=\"tiny.png\"/></p><p><img src=\"tiny.png\"/></p>"}};
    // The cover entry points at an id that the manifest does not have, although a file named
    // cover.jpg is present.
    f.extraMetadata = "<meta name=\"cover\" content=\"not-an-item\"/>";
    f.extraManifest = {"<item id=\"img\" href=\"cover.jpg\" media-type=\"image/jpeg\"/>"};
    f.extraFiles = {{"tiny.png", pngBytes(119, 119)}, {"big.png", pngBytes(120, 10)}, {"vec.svg", "<svg/>"},
                    {"cover.jpg", "J"}};
    const LocalImportResult r = parseEpubBytes(f.build());
    EXPECT_EQ(r.title, "Untitled");
    EXPECT_FALSE(r.coverBytes);  // the meta names no item, so no fallback to cover.jpg
    // The picture page does not become a section by itself: it is joined with the text document
    // after it, and the section takes its title from the file name pic.xhtml.
    ASSERT_EQ(r.sections.size(), 1);
    EXPECT_EQ(r.sections[0].title, "Pic");
    // The picture page keeps both raster images whatever their size; the text page drops the tiny one.
    EXPECT_EQ(bodyText(r.sections[0]), "[img:png]\n[img:png]\nText");
}

TEST(EpubParser, Errors)
{
    EpubFixture f;
    f.docs = {{"c1", "c1.xhtml", "<p>Text</p>"}};
    // This is the only entry, so getting the DRM error and not a missing container shows that the
    // check for encryption comes first.
    QList<std::pair<QString, QByteArray>> drm = {{"META-INF/encryption.xml", "<encryption/>"}};
    EXPECT_THROW(parseEpubBytes(buildZip(drm)), EpubDrmError);

    // Turns every expected outcome into a string. "parsed" stands for no exception at all, so a
    // book accepted by mistake shows up as a plain mismatch; other exception types leave the
    // lambda and fail the test.
    auto reason = [](const QByteArray &bytes) -> QString {
        try {
            parseEpubBytes(bytes);
        } catch (const EpubMalformedError &e) {
            return e.reason.value_or("(null)");
        } catch (const EpubEmptyError &) {
            return "empty";
        }
        return "parsed";
    };
    // The cases follow the order of the parse: archive, container, package path, package file,
    // spine. Each supplies what the step before it needed, so the reason names the first step that
    // failed.
    EXPECT_TRUE(reason("not a zip").startsWith("zip decode: "));
    EXPECT_EQ(reason(buildZip({{"a", "b"}})), "missing META-INF/container.xml");
    EXPECT_EQ(reason(buildZip({{"META-INF/container.xml", "<container><rootfile/></container>"}})),
              "missing rootfile path");
    EXPECT_EQ(reason(buildZip({{"META-INF/container.xml", "<container><rootfile full-path=\"x.opf\"/></container>"}})),
              "OPF not found at x.opf");
    EXPECT_TRUE(reason(buildZip({{"META-INF/container.xml", "<container><rootfile"}})).startsWith("xml: "));
    EXPECT_EQ(reason(buildZip({{"META-INF/container.xml", "<container><rootfile full-path=\"x.opf\"/></container>"},
                               {"x.opf", "<package><manifest/></package>"}})),
              "missing <spine>");
    EXPECT_EQ(reason(buildZip({{"META-INF/container.xml", "<container><rootfile full-path=\"x.opf\"/></container>"},
                               {"x.opf", "<package><spine/></package>"}})),
              "empty spine");
    // A name that does not decode fails the book only when the book looks it up.
    EXPECT_EQ(reason(buildZip({{"a%zz", "b"}})), "missing META-INF/container.xml");
    EXPECT_TRUE(reason(buildZip({{"META-INF/container.xml", "<container><rootfile full-path=\"x%zz.opf\"/></container>"}}))
                    .startsWith("bad percent-escape"));
    // The archive is well formed and has a spine, but its one paragraph is blank, which is a
    // different error type from a malformed book.
    f.docs = {{"c1", "c1.xhtml", "<p> </p>"}};
    EXPECT_EQ(reason(f.build()), "empty");
}

// XML that is not valid UTF-8 is read with each bad sequence as U+FFFD (the documents are parsed where they lie
// only once they are valid); a byte order mark is skipped.
TEST(EpubParser, XmlWithBadUtf8IsMended)
{
    const QByteArray container("\xEF\xBB\xBF<container><rootfiles><rootfile full-path=\"x.opf\"/></rootfiles></container>");
    // 0xE9 would start a three-byte sequence, but a blank follows, so that one byte becomes a
    // single U+FFFD and the blank is kept.
    const QByteArray opf("<package><metadata><title>Caf\xE9 Noir</title></metadata><manifest>"
                         "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                         "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
                         "</manifest><spine><itemref idref=\"c\"/></spine></package>");
    // 0xFF can never occur in UTF-8, so it is replaced wherever it stands.
    const QByteArray nav("<html><body><nav epub:type=\"toc\"><ol><li><a href=\"c.xhtml\">Start \xFF</a></li></ol></nav>"
                         "</body></html>");
    const LocalImportResult r = parseEpubBytes(buildZip({{"META-INF/container.xml", container},
                                                         {"x.opf", opf},
                                                         {"c.xhtml", "<html><body><p>Text.</p></body></html>"},
                                                         {"nav.xhtml", nav}}));
    EXPECT_EQ(r.title, QString("Caf") + QChar(0xFFFD) + " Noir");
    ASSERT_EQ(r.toc.size(), 1);
    EXPECT_EQ(r.toc[0].title, QString("Start ") + QChar(0xFFFD));
}

TEST(EpubParser, HostileArchives)
{
    // A zip bomb: a small entry that claims a huge expansion is refused before it is inflated.
    EpubFixture f;
    // 4 << 20 is 4,194,304 equal letters, which deflate to a tiny fraction of that size.
    f.docs = {{"c1", "c1.xhtml", "<p>" + QString(4 << 20, 'a') + "</p>"}};
    try {
        parseEpubBytes(f.build());
        FAIL() << "accepted";
    } catch (const EpubMalformedError &e) {
        // The "zip: " prefix shows that the refusal came from reading the archive and not from the
        // XML or package steps.
        EXPECT_TRUE(e.reason->startsWith("zip: ")) << e.reason->toStdString();
    }
    BookParseLimits few;
    few.maxZipEntries = 3;
    // The large document is replaced by a tiny one, so the number of entries is the only limit
    // left to exceed.
    f.docs = {{"c1", "c1.xhtml", "<p>x</p>"}};
    EXPECT_THROW(parseEpubBytes(f.build(), few), EpubMalformedError);

    // 10,000-deep nesting parses without recursion.
    f.docs = {{"c1", "c1.xhtml", QString("<div>").repeated(10000) + "<p>Deep</p>" + QString("</div>").repeated(10000)}};
    f.navBody = "<nav>" + QString("<ol><li>").repeated(10000) + "<a href=\"c1.xhtml\">Deep</a>"
        + QString("</li></ol>").repeated(10000) + "</nav>";
    const LocalImportResult r = parseEpubBytes(f.build());
    // Depth starts at 0, so the link inside 10,000 nested lists has depth 9,999. If the contents
    // were empty, value(0) would give a default entry and the check would fail without reading out
    // of range.
    EXPECT_EQ(r.toc.value(0).depth, 9999);

    // Every truncation of a valid book is a typed error or a parse, never a crash.
    const QByteArray whole = f.build();
    // The cuts fall inside the first entry's header, in the middle of the data, and at the tail,
    // where a zip keeps the directory record that readers look for first.
    for (qsizetype cut : {qsizetype(10), whole.size() / 3, whole.size() / 2, whole.size() - 30, whole.size() - 1}) {
        try {
            // Both outcomes are accepted, so nothing is checked on success. Only the parsers' base
            // error type is caught; any other exception fails the test.
            parseEpubBytes(whole.left(cut));
        } catch (const BookParseError &) {
        }
    }
}
