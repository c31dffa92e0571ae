/*
 * Checks the book format table, the text forms of the errors, and the path that navigation takes
 * from marked text to stored JSON. Marker functions put anchors and links inside a string, and
 * extractNavMarkers takes them out again as positions in the clean text. resolveBookNav then turns
 * block positions into section and offset pairs, and BookNav writes and reads the result. The
 * resolve tests build their input with bookOf, except the one that needs blocks without a stored
 * offset. The tests share constants and helpers but no changing state, so they can run in any
 * order.
 */
#include "features/books/data/book_formats.h"
#include "features/books/data/local_import_result.h"
#include "features/books/data/nav_markers.h"
#include "features/books/domain/book_nav.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// Unicode noncharacters serve as delimiters, so ordinary book text does not collide with them. An
// anchor is A0, id, A1; a link is L0, target, L1, visible text, LC; an image is I0, number, I1.
// Spelling the code points out here, apart from the production helpers, makes a changed delimiter
// fail the tests.
const QString A0(QChar(0xFDD0)), A1(QChar(0xFDD1)), L0(QChar(0xFDD2)), L1(QChar(0xFDD3)), LC(QChar(0xFDD4)),
    I0(QChar(0xFDD5)), I1(QChar(0xFDD6));
QString anchor(const QString &id) { return navAnchorMarker(id); }
}  // namespace

// The table is what every reader of formats goes by: a row out of order, an extension or media type claimed
// twice, or a text format without its reader would send files to the wrong place.
TEST(BookModel, FormatTableRowsAreWhole)
{
    // These sets live outside the loop on purpose: a value claimed by two different rows is found
    // only if earlier rows are remembered.
    QSet<QString> extensions;
    QSet<QString> mediaTypes;
    QSet<int> sniffOrders;
    for (qsizetype i = 0; i < bookFormatTable().size(); ++i) {
        const BookFormatSpec &spec = bookFormatTable().at(i);
        const std::string name = spec.name.toStdString();
        // A row's index must equal the numeric value of its format, so a new enum value needs its
        // row at the same position.
        EXPECT_EQ(int(spec.format), int(i)) << name;
        EXPECT_EQ(bookFormatFromName(spec.name), spec.format) << name;
        EXPECT_FALSE(spec.extensions.isEmpty()) << name;
        for (const BookFormatExtension &extension : spec.extensions) {
            // Extensions are kept in lower case.
            EXPECT_EQ(extension.name, extension.name.toLower()) << name;
            EXPECT_FALSE(extensions.contains(extension.name)) << extension.name.toStdString();
            extensions.insert(extension.name);
        }
        for (const BookMediaTypes &group : spec.mediaTypes)
            for (const QString &type : group.types) {
                EXPECT_FALSE(mediaTypes.contains(type)) << type.toStdString();
                mediaTypes.insert(type);
                // A media type's rank comes from the group that lists it, so moving a type to
                // another group changes its rank even though its format stays the same.
                EXPECT_EQ(bookMediaTypeRank(type), group.rank) << type.toStdString();
                EXPECT_EQ(bookFormatOfMediaType(type), spec.format) << type.toStdString();
            }
        EXPECT_FALSE(sniffOrders.contains(spec.sniffOrder)) << name;
        sniffOrders.insert(spec.sniffOrder);
        EXPECT_TRUE(spec.sniff) << name;
        const bool text = spec.kind == BookFormatKind::text;
        // The reader and the file size limit go together: a text format has both, while any other
        // kind must leave both null.
        EXPECT_EQ(spec.read != nullptr, text) << name;
        EXPECT_EQ(spec.maxFileBytes != nullptr, text) << name;
    }
    for (const QString &refused : refusedBookExtensions())
        EXPECT_FALSE(extensions.contains(refused)) << refused.toStdString();

    // The lists the intake reads, in the order its pickers show them.
    EXPECT_EQ(importableBookExtensions().join(','),
              "epub,pdf,txt,mobi,prc,azw,azw3,docx,m4b,m4a,mp4,mp3,cbz,cbt,cbr,cb7");
    // The same list as the importable one, except that mp4 is left out.
    EXPECT_EQ(linkedBookExtensions().join(','), "epub,pdf,txt,mobi,prc,azw,azw3,docx,m4b,m4a,mp3,cbz,cbt,cbr,cb7");
    EXPECT_EQ(audioBookExtensions().join(','), "m4b,m4a,mp4,mp3");
    BookParseLimits limits;
    // The long long literal matters: 5 << 30 does not fit in a 32-bit int. Raising this one limit
    // above the others must raise the overall maximum with it, from the default 2 GiB to 5 GiB.
    limits.maxMobiFileBytes = 5ll << 30;
    EXPECT_EQ(limits.maxAnyFileBytes(), 5ll << 30);
    EXPECT_EQ(BookParseLimits::defaults().maxAnyFileBytes(), 2ll << 30);
}

TEST(BookModel, FormatsAndErrorTextForms)
{
    EXPECT_EQ(bookFormatText(BookFormat::mobi), "BookFormat.mobi");
    EXPECT_EQ(bookFormatExtensions(BookFormat::mobi), QStringList({"mobi", "prc", "azw", "azw3"}));
    EXPECT_TRUE(bookFormatIsAudio(BookFormat::m4b));
    EXPECT_FALSE(bookFormatIsAudio(BookFormat::cbz));
    EXPECT_TRUE(bookFormatIsComic(BookFormat::cbr));
    EXPECT_TRUE(bookFormatIsAudioName("mp3"));
    // Null, empty and upper-case names are all refused; the lookup does not fold case.
    for (const QString &name : {QString(), QString(""), QString("M4B")})
        EXPECT_FALSE(bookFormatIsAudioName(name)) << name.toStdString();
    EXPECT_EQ(bookFormatFromName("cbt"), BookFormat::cbt);

    EXPECT_EQ(PdfMalformedError().toString(), "PdfMalformedError()");
    EXPECT_EQ(EpubMalformedError("missing <spine>").toString(), "EpubMalformedError(missing <spine>)");
    EXPECT_STREQ(MobiMalformedError("no text").what(), "MobiMalformedError(no text)");
    EXPECT_EQ(EpubDrmError().toString(), "EpubDrmError");
    EXPECT_EQ(ImportCancelledError().toString(), "ImportCancelledError");

    LocalImportBlock image = LocalImportBlock::ofImage({"x", "png"});
    EXPECT_TRUE(image.anchors.isEmpty() && image.links.isEmpty() && !image.text);
    LocalImportBlock text("t");
    EXPECT_TRUE(text.anchors.isEmpty() && text.links.isEmpty() && !text.image);
}

TEST(NavMarkers, WritingAndReading)
{
    // A leading star in the payload carries the flag, and spaces are percent-encoded one by one,
    // so a double space in an id survives as %20%20.
    EXPECT_EQ(navAnchorMarker("a b", true), A0 + QString("*a%20b") + A1);
    EXPECT_EQ(navAnchorMarker("a  b"), A0 + QString("a%20%20b") + A1);
    EXPECT_EQ(navImageMarker(3), I0 + QString("3") + I1);

    NavMarkedText m = extractNavMarkers("x" + L0 + "t" + L1 + "ab" + LC + "c");
    EXPECT_EQ(m.text, "xabc");
    ASSERT_EQ(m.links.size(), 1);
    // Link ranges are half-open and count only the text that remains: "x" takes position 0, so
    // "ab" covers 1 to 3.
    EXPECT_EQ(m.links[0], (LocalImportLink{1, 3, "t", false}));

    // Empty links vanish, stray closes are dropped, an opener without closer leaves its payload as text,
    // an anchor at the end sits at the text length, image markers never reach the output.
    m = extractNavMarkers(L0 + QString("*n") + L1 + LC + "a" + LC + L0 + "p" + " end" + I0 + "4" + I1
                          + anchor("z"));
    EXPECT_EQ(m.text, "ap end");
    EXPECT_TRUE(m.links.isEmpty());
    ASSERT_EQ(m.anchors.size(), 1);
    // "ap end" has six characters, so the closing anchor sits at 6, one past the last character.
    EXPECT_EQ(m.anchors[0], (LocalImportAnchor{"z", 6, false}));

    // Nested links close innermost first; the list comes back sorted by start.
    m = extractNavMarkers(navLinkOpenMarker("outer") + "a" + navLinkOpenMarker("inner", true) + "b" + LC + LC);
    ASSERT_EQ(m.links.size(), 2);
    EXPECT_EQ(m.links[0], (LocalImportLink{0, 2, "outer", false}));
    EXPECT_EQ(m.links[1], (LocalImportLink{1, 2, "inner", true}));
}

TEST(NavMarkers, StrippingAndParagraphs)
{
    const QString mk = anchor("m");
    // Only complete markers are removed, payload included.
    EXPECT_EQ(stripNavMarkers("a" + mk + "b" + A0 + "c"), "ab" + A0 + "c");  // stray opener stays
    // This removes the delimiters but not what stands between them, so the id "m" turns into
    // visible text. Text whose markers still matter must not go through it.
    EXPECT_EQ(stripNonCharacters(QString("a") + QChar(0xFDEF) + mk + "b"), "amb");
    EXPECT_EQ(anchorMarkersOf("x" + mk + "y" + navLinkOpenMarker("t") + anchor("n")), mk + anchor("n"));
    // Spaces on both sides of a marker count as one run: a single space stays, in front of the
    // marker.
    EXPECT_EQ(collapseMarkedParagraph("  a " + mk + "  b  "), "a " + mk + "b");
    EXPECT_EQ(collapseMarkedParagraph(" a \t\n b "), "a b");
    // A paragraph of markers only gets no blank line of its own. Its markers go to the front of
    // the next paragraph, or to the end of the text when no paragraph with text follows.
    EXPECT_EQ(joinMarkedParagraphs({"A", mk, "B"}), "A\n\n" + mk + "B");
    EXPECT_EQ(joinMarkedParagraphs({mk}), mk);
    EXPECT_EQ(joinMarkedParagraphs({"A", "", mk}), "A" + mk);

    QList<MarkedPiece> pieces = splitAtImageMarkers("p1\n\n" + mk + navImageMarker(0) + "p2");
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].text, "p1");
    EXPECT_EQ(pieces[1].image, 0);
    // The anchor stood directly before the image, so it goes with the image piece and not with
    // "p1", whose trailing paragraph break is dropped.
    EXPECT_EQ(pieces[1].anchors, mk);
    EXPECT_EQ(pieces[2].text, "p2");

    QString remapped = remapImageMarkers(navImageMarker(0) + "x" + navImageMarker(1) + I0 + I1,
                                         [](int i) -> std::optional<int> {
                                             // Returning no value deletes the marker, here image
                                             // 1.
                                             if (i == 1)
                                                 return std::nullopt;
                                             return i + 10;
                                         });
    EXPECT_EQ(remapped, navImageMarker(10) + "x" + navImageMarker(9));  // empty digits arrive as -1

    // The second list is the plain text and the third the same paragraphs with markers. "a" is in
    // no section, so its marker moves to the front of "b", the next one that is; "zz" matches
    // nothing and passes through unchanged.
    QList<QStringList> mapped = markedParagraphsFor({{"b"}, {"c", "zz"}}, {"a", "b", "c"},
                                                    {"a" + mk, "b", anchor("c") + "c"});
    EXPECT_EQ(mapped, (QList<QStringList>{{mk + "b"}, {anchor("c") + "c", "zz"}}));
}

namespace {
// Parallel lists indexed by section: offsets[i][j] is where blocks[i][j] starts in texts[i], or -1
// when that block is not stored there.
struct Book
{
    QList<QList<int>> offsets;
    QList<QList<LocalImportBlock>> blocks;
    QStringList texts, titles;
};

// One text block per section, stored at offset 0.
Book bookOf(const QStringList &markedTexts)
{
    Book b;
    for (int i = 0; i < markedTexts.size(); ++i) {
        LocalImportBlock block = navTextBlock(markedTexts[i]);
        b.offsets.append(QList<int>{0});
        // The block's text already has its markers taken out, so the stored text and the anchor
        // positions agree.
        b.texts.append(*block.text);
        b.blocks.append({block});
        b.titles.append(QString("S%1").arg(i));
    }
    return b;
}
}  // namespace

TEST(BookNavResolve, TocMergesSectionTitles)
{
    Book b = bookOf({"a", "b", anchor("s2") + "c", "d", anchor("s4") + "e"});
    auto nav = resolveBookNav(b.offsets, b.blocks, b.texts, b.titles,
                              {{"Two", 1, "s2"}, {"Four ", 1, "s4"}, {"Lost", 0, "nowhere"}});
    ASSERT_TRUE(nav);
    // Sections that no resolved entry points to are filled in by their own titles. They take the
    // depth of the entry before them: S3 follows "Two" and gets 1, while S0 and S1 have none
    // before them and get 0. "Four " is trimmed, and "Lost" is dropped because its anchor does not
    // exist.
    EXPECT_EQ(nav->toc, (QList<BookTocEntry>{{"S0", 0, 0, 0}, {"S1", 0, 1, 0}, {"Two", 1, 2, 0},
                                             {"S3", 1, 3, 0}, {"Four", 1, 4, 0}}));

    // Nothing resolves and no links: no navigation at all.
    EXPECT_FALSE(resolveBookNav(b.offsets, b.blocks, b.texts, b.titles, {{"x", 0, "missing"}}));
}

TEST(BookNavResolve, AnchorsInLeftOutBlocksAndDuplicates)
{
    Book b;
    b.blocks = {{LocalImportBlock("first", {{"dup", 2, false}}), LocalImportBlock("  ", {{"blank", 0, false}}),
                 LocalImportBlock("next", {{"dup", 0, true}}),
                 LocalImportBlock("tail", {{"end", 0, false}})}};
    // "first" fills 0 to 5 and the newline is at 5, so "next" starts at 6 and the text ends at 10.
    // The blank block and "tail" have no place in it.
    b.offsets = {{0, -1, 6, -1}};
    b.texts = {"first\nnext"};
    b.titles = {"One"};
    auto nav = resolveBookNav(b.offsets, b.blocks, b.texts, b.titles,
                              {{"Dup", 0, "dup"}, {"Blank", 0, "blank"}, {"End", 0, "end"}});
    ASSERT_TRUE(nav);
    // First occurrence wins; a blank block resolves to the next stored block; a trailing one to the end.
    EXPECT_EQ(nav->toc, (QList<BookTocEntry>{{"One", 0, 0, 0}, {"Dup", 0, 0, 2}, {"Blank", 0, 0, 6},
                                             {"End", 0, 0, 10}}));
}

TEST(BookNavResolve, LinkKindsAndNoteDecision)
{
    // The two paragraphs differ by one character, on either side of the length at which a target
    // stops counting as a note. The anchor marker does not add to the length.
    const QString para599 = anchor("p599") + "x" + QString(598, 'y');
    const QString para600 = anchor("p600") + "x" + QString(599, 'y');
    const QString links = navLinkOpenMarker("p599") + "[12]" + LC + " " + navLinkOpenMarker("p600") + "[12]" + LC
        + " " + navLinkOpenMarker("start") + "1" + LC + " " + navLinkOpenMarker("start", true) + "2" + LC + " "
        + navLinkOpenMarker("ftp://x") + "f" + LC + " " + navLinkOpenMarker("HTTPS://e.org/a") + "w" + LC + " "
        + navLinkOpenMarker("mailto:a@b") + "m" + LC + " " + navLinkOpenMarker("chapter2.xhtml#p3") + "c" + LC;
    Book b = bookOf({links, anchor("start") + "Intro\n" + para599 + "\n" + para600});
    auto nav = resolveBookNav(b.offsets, b.blocks, b.texts, b.titles, {});
    ASSERT_TRUE(nav);
    const QList<BookLink> l = nav->linksIn(0);
    // Eight links were written. The ftp address and the chapter file reference are dropped, since
    // the first has no accepted scheme and the second matches no anchor.
    ASSERT_EQ(l.size(), 6);
    EXPECT_TRUE(l[0].isNote);   // into a 599-unit paragraph
    EXPECT_FALSE(l[1].isNote);  // into a 600-unit paragraph
    EXPECT_FALSE(l[2].isNote);  // section start, unmarked
    EXPECT_TRUE(l[3].isNote);   // section start, marked note reference
    // The scheme is matched without regard to case, but the address is kept as written.
    EXPECT_EQ(l[4].url, "HTTPS://e.org/a");
    EXPECT_EQ(l[5].url, "mailto:a@b");
    EXPECT_FALSE(l[4].isNote);
    EXPECT_TRUE(nav->linksIn(1).isEmpty());
}

TEST(BookNavJson, RoundTripAndRejection)
{
    BookNav nav;
    nav.toc = {{"One", 0, 0, 0}, {"Two", 1, 1, 5}};
    nav.links.insert(1, {BookLink{0, 3, 0, 0, std::nullopt, true}, BookLink{4, 6, std::nullopt, std::nullopt,
                                                                            QString("https://x"), false}});
    QJsonObject json = nav.toJson();
    // QJsonObject keeps its keys sorted, which makes comparing the exact string dependable. Unset
    // fields and a false note flag are left out, and section numbers become string keys.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              R"({"links":{"1":[{"a":0,"b":3,"n":1,"o":0,"s":0},{"a":4,"b":6,"u":"https://x"}]},)"
              R"("toc":[{"d":0,"o":0,"s":0,"t":"One"},{"d":1,"o":5,"s":1,"t":"Two"}],"v":1})");
    EXPECT_EQ(BookNav::fromJson(json), nav);

    auto parse = [](const char *text) {
        return BookNav::fromJson(QJsonDocument::fromJson(text).object());
    };
    EXPECT_FALSE(parse(R"({"v":2,"toc":[]})"));
    EXPECT_EQ(parse(R"({"v":1})"), BookNav());
    // A key that is not a number is skipped together with its links, even though its link is
    // incomplete. A note flag on a web link is ignored.
    auto skipped = parse(R"({"v":1,"links":{"x":[{"a":0}],"2":[{"a":0,"b":1,"u":"https://a","n":1}]}})");
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->linksIn(2)[0].isNote);
    // A wrong type, or a link with a section but no offset, rejects the whole navigation instead
    // of just the bad entry.
    for (const char *bad : {R"({"v":1,"toc":[{"t":3,"d":0,"s":0,"o":0}]})", R"({"v":1,"toc":{}})",
                            R"({"v":1,"links":{"0":[{"a":0,"b":1,"s":0}]}})"})
        EXPECT_FALSE(parse(bad)) << bad;
}
