/*
 * Builds small DOCX packages in memory and checks what the parser makes of them: sections, table
 * of contents, links, anchors, notes and pictures, or a typed error for input it refuses. A test
 * fills a DocxFixture with raw WordprocessingML, build() packs it, and parse() or parseDocxBytes()
 * reads it back. linksOf() and anchorIds() flatten a block's marks into strings, so that one
 * comparison covers their order, target and kind. The XML is put together as text and nothing
 * escapes it, so helpers and tests have to pass valid markup, except where broken markup is the
 * point.
 */
#include "features/books/data/docx_parser.h"
#include "support/books/book_fixtures.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// "Fallback" is the title used when the document has none, and "Notes" becomes the title of the
// section that collects footnotes and endnotes.
LocalImportResult parse(const DocxFixture &f)
{
    return parseDocxBytes(f.build(), "Fallback", "Notes");
}

// The linked text of every link in a block, with its target ("text->target", "*" for a note reference).
QStringList linksOf(const LocalImportBlock &b)
{
    QStringList out;
    // start and end are offsets into the block's text, with end just past the last character. The
    // text is dereferenced for each link, so a block that has links must have text too.
    for (const LocalImportLink &l : b.links)
        out.append(b.text->mid(l.start, l.end - l.start) + "->" + (l.isNoteRef ? "*" : "") + l.target);
    return out;
}

// Gives a block's anchors in their order, a note's marked with "*". Their positions in the text
// are left out, so these checks do not cover them.
QStringList anchorIds(const LocalImportBlock &b)
{
    QStringList out;
    for (const LocalImportAnchor &a : b.anchors)
        out.append(a.id + (a.isNote ? "*" : ""));
    return out;
}

// Builds a complex field as Word writes it: begin, instruction, separator, visible result and end,
// each in a run of its own. With `end` false the last mark is missing and the field is still open
// when its paragraph closes.
QString fieldRuns(const QString &instr, const QString &text, bool end = true)
{
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>" + instr
        + "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + docxRun(text)
        + (end ? "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" : "");
}

QString blip(const QString &rid)
{
    return "<w:r><w:drawing><a:blip r:embed=\"" + rid + "\"/></w:drawing></w:r>";
}

}  // namespace

TEST(DocxParser, HeadingSectionsTocLinksNotesTablesAndImages)
{
    DocxFixture f;
    f.title = "  The Book  ";
    f.creator = "Ann Writer";
    // The pictures cover the ways a target can turn out: a plain path, one with "./" and an
    // upper-case suffix, a format that is not kept, and rGone, whose file is not in the package.
    // The body also uses rNone, which has no relationship at all.
    f.relationships = {
        R"(<Relationship Id="rWeb" Type="hyperlink" Target="https://example.org/x" TargetMode="External"/>)",
        R"(<Relationship Id="rFile" Type="hyperlink" Target="file:///c:/doc.docx" TargetMode="External"/>)",
        R"(<Relationship Id="rPng" Type="image" Target="media/a.png"/>)",
        R"(<Relationship Id="rJpg" Type="image" Target="./media/B.JPEG"/>)",
        R"(<Relationship Id="rEmf" Type="image" Target="media/c.emf"/>)",
        R"(<Relationship Id="rGone" Type="image" Target="media/gone.png"/>)",
    };
    f.extraFiles = {{"word/media/a.png", pngBytes(4, 4)}, {"word/media/B.JPEG", "jpegbytes"},
                    {"word/media/c.emf", "emf"}};
    // The separator with id -1 is Word's rule above the notes and not a note; the body refers to
    // it and must get no number. Footnote 2 cites endnote 7, which nothing in the body mentions,
    // so it is reached only through that footnote.
    f.footnotes = R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:t>---</w:t></w:r></w:p></w:footnote>)"
                  R"(<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r>)" + docxRun("Foot body.") + "</w:p></w:footnote>"
                  R"(<w:footnote w:id="2"><w:p>)" + docxRun("Cites ") + R"(<w:r><w:endnoteReference w:id="7"/></w:r></w:p></w:footnote>)";
    f.endnotes = R"(<w:endnote w:id="7"><w:p>)" + docxRun("End body.") + "</w:p></w:endnote>";
    const QString fn1 = R"(<w:r><w:footnoteReference w:id="1"/></w:r>)";
    // One body covers many rules at once, and their order matters: what stands before "Chapter
    // One" forms the front section, and from there the text belongs to a chapter until the next
    // heading of level 1 or 2.
    f.body = docxPara(docxRun("Cover Title"), "Title") + docxPara(docxRun("Second title"), "Titel")
        + docxPara(docxRun("Front matter.")) + docxPara(blip("rPng"))
        + docxPara("<w:bookmarkStart w:name=\"_GoBack\"/><w:bookmarkStart w:name=\"ch one\"/>" + docxRun("Chapter One"),
                   "Heading1")
        + docxPara(docxRun("Text") + fn1 + docxRun(" again") + fn1
                   + R"(<w:r><w:footnoteReference w:id="-1"/></w:r><w:r><w:footnoteReference w:id="2"/></w:r>)")
        + docxPara(R"(<w:hyperlink r:id="rWeb" w:anchor="ignored">)" + docxRun("web") + "</w:hyperlink> "
                   + R"(<w:hyperlink r:id="rFile" w:anchor="ch one">)" + docxRun(" local") + "</w:hyperlink>"
                   + R"(<w:hyperlink w:anchor="ch one">)" + docxRun(" back") + "</w:hyperlink>")
        + docxPara(fieldRuns(R"( HYPERLINK \l "ch one" )", "jump") + docxRun(" ")
                   + fieldRuns(R"(HYPERLINK "https://a.example/" \l "x")", "site") + docxRun(" ")
                   + fieldRuns(R"(PAGEREF x \h)", "7") + docxRun(" ")
                   + fieldRuns(R"(HYPERLINK "https://open.example/")", "open", false))
        + docxPara(docxRun("Deep heading"), "Heading3") + docxPara(docxRun("Title in body"), "Title")
        + "<w:tbl><w:tr><w:tc>" + docxPara(docxRun("a")) + "</w:tc><w:tc>" + docxPara(docxRun("b")) + docxPara(docxRun("c"))
        + "</w:tc><w:tc>" + docxPara(docxRun("d")) + "</w:tc></w:tr><w:tr><w:tc>"
        + docxPara("<w:bookmarkStart w:name=\"cell\"/>") + "</w:tc></w:tr></w:tbl>"
        + docxPara(blip("rJpg") + blip("rEmf") + blip("rGone") + blip("rNone"))
        + docxPara("<w:r><w:t>Del</w:t><w:delText>eted</w:delText><w:tab/><w:t>x</w:t><w:br/><w:t>y</w:t></w:r>")
        + docxPara(docxRun("Chapter  Two"), "berschrift2") + docxPara(docxRun("Body two."));

    const LocalImportResult r = parse(f);
    EXPECT_EQ(r.title, "The Book");
    EXPECT_EQ(r.author, "Ann Writer");
    EXPECT_FALSE(r.coverBytes.has_value());
    // Only "Chapter One" and "Chapter Two" are listed; Heading3 and the title paragraphs are not.
    // Levels count from 0 here, so a level 2 heading gives 1, and the double space in its text is
    // reduced to one.
    ASSERT_EQ(r.toc.size(), 2);
    EXPECT_EQ(r.toc[0], (LocalTocEntry{"Chapter One", 0, QString("docx#~h0")}));
    EXPECT_EQ(r.toc[1], (LocalTocEntry{"Chapter Two", 1, QString("docx#~h1")}));

    ASSERT_EQ(r.sections.size(), 4);
    // Front section: the first title paragraph names it; further title paragraphs there are dropped.
    const LocalImportSection &front = r.sections[0];
    EXPECT_EQ(front.title, "Cover Title");
    ASSERT_EQ(front.blocks.size(), 2);
    EXPECT_EQ(*front.blocks[0].text, "Front matter.");
    EXPECT_EQ(front.blocks[1].image->ext, "png");

    const LocalImportSection &one = r.sections[1];
    EXPECT_EQ(one.title, "Chapter One");
    ASSERT_EQ(one.blocks.size(), 3);
    const LocalImportBlock &text = one.blocks[0];
    // The heading's own anchor comes first, then the bookmark with its space encoded as %20.
    // Word's _GoBack bookmark leaves nothing behind.
    EXPECT_EQ(anchorIds(text).mid(0, 2), (QStringList{"docx#~h0", "docx#ch%20one"}));
    // Both references to footnote 1 show [1], and footnote 2 gets [2]. An external web target wins
    // over the anchor beside it. The file target gives no link, so " local" stays as plain text,
    // and so does the page number of the PAGEREF field. The field that is never ended still
    // becomes a link.
    EXPECT_EQ(linksOf(text), (QStringList{"[1]->*docx#~fn1", "[1]->*docx#~fn1", "[2]->*docx#~fn2", "web->https://example.org/x",
                                          " back->docx#ch%20one", "jump->docx#ch%20one", "site->https://a.example/",
                                          "open->https://open.example/"}));
    EXPECT_TRUE(text.text->contains("local back"));
    // A table row becomes one line: cells are joined with " · " and the paragraphs inside a cell
    // with a space, so b and c read as "b c". The second row holds only a bookmark and adds no
    // text.
    EXPECT_TRUE(text.text->endsWith("Deep heading\n\nTitle in body\n\na · b c · d")) << text.text->toStdString();
    // Of the four pictures in that paragraph only the JPEG is left. The others make no block and
    // do not fail the import. The suffix is stored as "jpg" although the file is called B.JPEG.
    EXPECT_EQ(one.blocks[1].image->ext, "jpg");
    EXPECT_EQ(one.blocks[1].image->bytes, "jpegbytes");
    // Deleted text is skipped, a tab becomes a space and a line break a newline.
    EXPECT_EQ(*one.blocks[2].text, "Del x\ny");

    EXPECT_EQ(r.sections[2].title, "Chapter Two");
    // Notes in order of first reference, shared numbering, a note cited by a note included.
    const LocalImportSection &notes = r.sections[3];
    EXPECT_EQ(notes.title, "Notes");
    ASSERT_EQ(notes.blocks.size(), 1);
    // The numbers continue across both kinds of note: endnote 7 gets [3] because it is first met
    // while footnote 2 is written out. Its anchor still keeps its own kind and id, ~en7.
    EXPECT_EQ(*notes.blocks[0].text, "[1] Foot body.\n\n[2] Cites [3]\n\n[3] End body.");
    EXPECT_EQ(anchorIds(notes.blocks[0]), (QStringList{"docx#~fn1*", "docx#~fn2*", "docx#~en7*"}));
    EXPECT_EQ(linksOf(notes.blocks[0]), QStringList{"[3]->*docx#~en7"});
}

TEST(DocxParser, HeadingStyleIds)
{
    // Style ids are matched by word and number, in several languages, whatever the case and with a
    // space, "-" or "_" between them. A bare title word is level 0, and only 1 and 2 count as
    // chapter levels. "Heading10" must not be taken for level 1 with a 0 after it.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"Heading1", 1}, {"heading 2", 2}, {"Heading3", std::nullopt}, {"berschrift1", 1}, {"Überschrift 1", 1},
        {"Title", 0},    {"Titre", 0},     {"TITRE_2", 2},             {"Título", 0},      {"título1", 1},
        {"Заголовок1", 1}, {"标题 2", 2},   {"Heading10", std::nullopt}, {"Normal", std::nullopt},
        {"heading-1", 1}};
    for (const auto &[id, level] : cases)
        EXPECT_EQ(docxHeadingLevel(QString::fromUtf8(id)), level) << id;
}

TEST(DocxParser, FewerThanTwoHeadingsSplitsByText)
{
    DocxFixture f;
    // A target that begins with "/" is resolved from the root of the package and not from the word
    // directory.
    f.relationships = {R"(<Relationship Id="i" Type="image" Target="/word/m/p.gif"/>)"};
    f.extraFiles = {{"word/m/p.gif", "GIF89a"}};
    f.body = docxPara(docxRun("Doc Title"), "Title") + docxPara(docxRun("Only Heading"), "Heading1")
        + docxPara("<w:bookmarkStart w:name=\"m\"/>" + docxRun("Para one.")) + docxPara(blip("i"))
        + docxPara(docxRun("Para two."));
    LocalImportResult r = parse(f);
    // One heading is still listed in the table of contents, but it does not divide the text:
    // title, heading and paragraph share one untitled section, and the ~h0 anchor marks the
    // heading's place inside its block.
    ASSERT_EQ(r.toc.size(), 1);
    EXPECT_EQ(r.toc[0].target, "docx#~h0");
    ASSERT_EQ(r.sections.size(), 1);
    const LocalImportSection &s = r.sections[0];
    EXPECT_EQ(s.title, "");
    ASSERT_EQ(s.blocks.size(), 3);
    EXPECT_EQ(*s.blocks[0].text, "Doc Title\n\nOnly Heading\n\nPara one.");
    EXPECT_EQ(anchorIds(s.blocks[0]), (QStringList{"docx#~h0", "docx#m"}));
    EXPECT_EQ(s.blocks[1].image->ext, "gif");
    EXPECT_EQ(*s.blocks[2].text, "Para two.");

    // Only pictures: one untitled section of image blocks.
    f.body = docxPara(blip("i")) + docxPara(blip("i"));
    r = parse(f);
    ASSERT_EQ(r.sections.size(), 1);
    EXPECT_EQ(r.sections[0].blocks.size(), 2);
    EXPECT_TRUE(r.sections[0].blocks[1].image.has_value());
}

TEST(DocxParser, TitleAndAuthorFallbacks)
{
    DocxFixture f;
    f.body = docxPara(docxRun("Text."));
    // 201 characters are one more than is kept, so both values lose exactly their last one.
    f.title = QString(201, u'x');
    f.creator = QString(201, u'y');
    LocalImportResult r = parse(f);
    EXPECT_EQ(r.title, QString(200, u'x'));
    EXPECT_EQ(r.author, QString(200, u'y'));
    // Blanks count as missing. The title then comes from the caller, while the author has no
    // substitute and stays empty.
    f.title = "   ";
    f.creator = " ";
    r = parse(f);
    EXPECT_EQ(r.title, "Fallback");
    EXPECT_EQ(r.author, std::nullopt);
}

TEST(DocxParser, MalformedPackagesFailWithTheirReason)
{
    DocxFixture good;
    good.body = docxPara(docxRun("Hello there."));
    // These bytes are cut at several lengths at the end of the test. The closing record of a ZIP
    // without a comment is 22 bytes long, so the cut at size - 22 removes just that record, and
    // the cut at size - 1 damages only its last byte.
    const QByteArray goodBytes = good.build();
    const QByteArray noBody = buildZip({{"word/document.xml", "<w:document xmlns:w=\"w\"/>"}});
    const QByteArray badXml = buildZip({{"word/document.xml", "<w:document><w:body>"}});
    DocxFixture empty;
    DocxFixture blank;
    // Blank runs and a bookmark are not content, so this ends like a document with no paragraphs
    // at all.
    blank.body = docxPara(docxRun("   ")) + docxPara("<w:bookmarkStart w:name=\"only\"/>");
    // Each case pairs a package with the beginning of its reason. Reasons ending in ": " go on
    // with details of the failure, so only the start is compared.
    const std::pair<QByteArray, QString> cases[] = {
        {"not a zip at all", "zip decode: "},
        {buildZip({{"other.xml", "<x/>"}}), "missing word/document.xml"},
        {badXml, "document.xml: "},
        {noBody, "missing w:body"},
        {empty.build(), "no readable content"},
        {blank.build(), "no readable content"},
    };
    for (const auto &[bytes, reason] : cases) {
        // A normal return reaches ADD_FAILURE, and an exception of another type is not caught here
        // and fails the test.
        try {
            parseDocxBytes(bytes, "fb", "Notes");
            ADD_FAILURE() << reason.toStdString();
        } catch (const DocxMalformedError &e) {
            EXPECT_TRUE(e.reason->startsWith(reason)) << e.toString().toStdString();
        }
    }

    // Every truncation is a typed error, never a crash or a half-built book.
    for (qsizetype cut : {qsizetype(10), goodBytes.size() / 3, goodBytes.size() / 2, goodBytes.size() - 22,
                          goodBytes.size() - 1})
        EXPECT_THROW(parseDocxBytes(goodBytes.left(cut), "fb", "Notes"), DocxMalformedError) << cut;
}

// The characters the parser marks links and anchors with, written by the document itself (in text, a bookmark
// name, a field or a relationship target), make no link or anchor and are dropped from the text.
TEST(DocxParser, MarkerCharactersInTheDocumentMakeNothing)
{
    // These are Unicode noncharacters, code points that are never assigned to a character, so
    // removing them costs a document no real text.
    const QString open{QChar(0xFDD2)}, openEnd{QChar(0xFDD3)}, close{QChar(0xFDD4)}, anchorOpen{QChar(0xFDD0)},
        anchorEnd{QChar(0xFDD1)};
    DocxFixture f;
    f.relationships = {"<Relationship Id=\"x\" Type=\"hyperlink\" TargetMode=\"External\" Target=\"https://a.example/"
                       + open + "https://b.example" + openEnd + "\"/>"};
    f.body = docxPara(docxRun("Fake " + open + "https://evil.example" + openEnd + "link" + close + " here."))
        + docxPara("<w:bookmarkStart w:name=\"n" + anchorEnd + anchorOpen + "docx#z\"/>" + docxRun("Mark."))
        + docxPara(fieldRuns("HYPERLINK \"https://c.example/" + close + "\"", "Field"))
        + docxPara("<w:hyperlink r:id=\"x\">" + docxRun("Rel") + "</w:hyperlink>");
    const LocalImportResult r = parse(f);
    ASSERT_EQ(r.sections.size(), 1);
    ASSERT_EQ(r.sections[0].blocks.size(), 1);
    const LocalImportBlock &b = r.sections[0].blocks[0];
    // Only the markers disappear; the text between them stays and closes up. The first paragraph
    // therefore shows the address as plain words, and only the real field and the real hyperlink
    // appear among the links.
    EXPECT_EQ(*b.text, "Fake https://evil.examplelink here.\n\nMark.\n\nField\n\nRel");
    EXPECT_EQ(linksOf(b), (QStringList{"Field->https://c.example/", "Rel->https://a.example/https://b.example"}));
    // The bookmark name loses its two markers and stays a single name, "ndocx#z" behind the usual
    // "docx#" prefix, and does not split into two anchors.
    EXPECT_EQ(anchorIds(b), QStringList{"docx#ndocx#z"});
}

TEST(DocxParser, HostileInputsEndInTypedErrors)
{
    // A zip bomb: one highly compressible document past the ratio cap.
    DocxFixture bomb;
    // 4 << 20 is 4,194,304 equal characters, which compress to a tiny part of their size. The
    // refusal comes from the archive step, hence the reason "zip: " and not one about the XML.
    bomb.body = docxPara(docxRun(QString(4 << 20, u'a')));
    try {
        parseDocxBytes(bomb.build(), "fb", "Notes");
        ADD_FAILURE() << "bomb accepted";
    } catch (const DocxMalformedError &e) {
        EXPECT_TRUE(e.reason->startsWith("zip: ")) << e.toString().toStdString();
    }

    // 10,000 nested tables, each cell holding a paragraph: every row would repeat all the text below it.
    QString nested;
    // The tables open in one loop and close in the next, so each lies inside a cell of the one
    // before, 10,000 deep. Side by side they would not build up the repeated text.
    for (int i = 0; i < 10000; ++i)
        nested += "<w:tbl><w:tr><w:tc>" + docxPara(docxRun("x"));
    for (int i = 0; i < 10000; ++i)
        nested += "</w:tc></w:tr></w:tbl>";
    DocxFixture deep;
    deep.body = nested;
    EXPECT_THROW(parseDocxBytes(deep.build(), "fb", "Notes"), DocxMalformedError);

    // 10,000 nested runs inside one paragraph are walked without call depth.
    QString runs;
    for (int i = 0; i < 10000; ++i)
        runs += "<w:ins>";
    runs += docxRun("deep text");
    for (int i = 0; i < 10000; ++i)
        runs += "</w:ins>";
    DocxFixture nestedRuns;
    nestedRuns.body = docxPara(runs);
    // The same depth as the tables, but here the text occurs once, so the document must be
    // accepted and read in full.
    EXPECT_EQ(*parse(nestedRuns).sections[0].blocks[0].text, "deep text");

    // A document type declaration with entities is not expanded.
    const QByteArray dtd = buildZip(
        {{"word/document.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
          "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>x&b;y</w:t></w:r></w:p></w:body></w:document>"}});
    // Both outcomes pass: the parser may refuse the document or read it, as long as the text of
    // the entities, 50 times "a" for &b;, does not end up in the result.
    try {
        const LocalImportResult r = parseDocxBytes(dtd, "fb", "Notes");
        EXPECT_FALSE(r.sections[0].blocks[0].text->contains("aaaa"));
    } catch (const DocxMalformedError &) {
    }
}

TEST(DocxParser, PathEntryPoint)
{
    DocxFixture f;
    f.body = docxPara(docxRun("Hello."));
    const QString path = writeTemp(f.build(), ".docx");
    EXPECT_EQ(runTask(parseDocxAtPath(path, "fb", "Notes")).sections.size(), 1);
    BookParseLimits small;
    // Even an empty ZIP takes 22 bytes, so a limit of 16 refuses this file, which was accepted
    // just above with the default limits.
    small.maxDocxFileBytes = 16;
    EXPECT_THROW(runTask(parseDocxAtPath(path, "fb", "Notes", small)), DocxMalformedError);
    // A file that cannot be read gives BookFileError and not DocxMalformedError, so callers can
    // tell a missing file from a bad document.
    EXPECT_THROW(runTask(parseDocxAtPath(path + ".missing", "fb", "Notes")), BookFileError);
}
