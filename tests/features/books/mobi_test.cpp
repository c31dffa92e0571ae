/*
 * Checks the MOBI parser from its byte-level helpers up to whole books. MobiFixture holds the
 * settings of a book, build() turns them into file bytes, and parseMobiBytes turns those into the
 * title, cover and sections that the tests compare. Error cases go through reasonOf, which reduces
 * an outcome to one string. The error test changes one fixture step by step, so its order matters.
 */
#include "features/books/data/mobi_parser.h"
#include "support/books/book_fixtures.h"

#include <gtest/gtest.h>

namespace {
QString reasonOf(const QByteArray &bytes)
{
    try {
        parseMobiBytes(bytes, "fb");
    } catch (const MobiMalformedError &e) {
        // Malformed files are told apart by their reason text; the handler below yields an error
        // name such as "MobiDrmError" instead.
        return *e.reason;
    } catch (const BookParseError &e) {
        return e.toString();
    }
    return "parsed";
}
}  // namespace

TEST(MobiParser, DecompressionAndTrailingEntries)
{
    // Repeats exercise back references, and the raw bytes 1 and 2 need escaping because PalmDoc
    // reads them as literal-run lengths.
    const QByteArray text = "abcabcabcabc  Hello there, hello there. \xE2\x82\xAC\x01\x02 end";
    EXPECT_EQ(palmDocDecompress(palmDocCompress(text), 5120), text);
    // A byte from 0xC0 up means a space plus the byte with its top bit cleared: 0xC8 ^ 0x80 =
    // 0x48, 'H'.
    EXPECT_EQ(palmDocDecompress(QByteArray("\xC8", 1), 10), " H");
    EXPECT_EQ(palmDocDecompress(QByteArray("ab\x80", 3), 10), "ab");  // a pair cut at the end
    EXPECT_THROW(palmDocDecompress(QByteArray("\x80\x08", 2), 10), MobiMalformedError);  // distance 1, nothing yet
    // Pair 0x800F means distance 1, length 7 + 3 = 10, so "a" would grow to 11 bytes against a
    // limit of 5.
    EXPECT_THROW(palmDocDecompress(QByteArray("a\x80\x0F\x80\x0F", 5), 5), MobiMalformedError);  // past limit

    // Flags 0x3: one trailing entry (size byte 0x83 = 3 bytes) plus the multibyte count (low bits 1 → 2).
    const QByteArray record = QByteArray("text") + "\x01" + "\x00\x00\x00\x00" + "x\x83";
    EXPECT_EQ(trailingEntrySize(QByteArray("text\x00\x00\x83", 7), 0x2), 3);
    // The 3-byte entry comes off first; the byte then last is 0x01, giving 1 + 1 = 2 more, 5 in
    // total.
    EXPECT_EQ(trailingEntrySize(QByteArray("tex\x01\x00\x00\x83", 7), 0x3), 5);
    EXPECT_EQ(trailingEntrySize(record, 0), 0);
}

TEST(MobiParser, BookWithHeadingsImagesAndLinks)
{
    MobiFixture f;
    // Record 201 is a zero-based cover index, so 1 picks the PNG, while recindex="1" counts from
    // one and picks the JPEG.
    f.exth = {{100, "Ann Author"}, {503, "Updated Title"}, {201, QByteArray("\0\0\0\1", 4)}};
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(20, 'j');
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n") + QByteArray(20, 'p');
    f.images = {jpeg, png};
    const QByteArray body = "<h1>Chapter One</h1><p>Emoji \xF0\x9F\x98\x80 then <a filepos=\"000TARGET\">jump</a>"
                            " <a filepos=99999999999999999999999>far</a></p><p><img recindex=\"1\"></p>"
                            "<mbp:pagebreak/><h2>Chapter Two</h2><p>Second.</p><p>Here.</p>";
    // Put the target at the byte offset of "Here." after the emoji.
    QByteArray html = body;
    const qsizetype target = html.indexOf("<p>Here.");
    html.replace("000TARGET", QByteArray::number(target).rightJustified(10, '0'));
    // The 9-character placeholder became 10 digits, so everything after it moved by 1 and the
    // number must be rewritten. The second replacement keeps the width, so nothing moves again.
    const qsizetype shift = html.size() - body.size();
    html.replace(QByteArray::number(target).rightJustified(10, '0'),
                 QByteArray::number(target + shift).rightJustified(10, '0'));
    f.text = html;
    f.extraFlags = 0x2;
    f.trailing = QByteArray("\x00\x00\x83", 3);

    const LocalImportResult r = parseMobiBytes(f.build(), "fb");
    EXPECT_EQ(r.title, "Updated Title");
    EXPECT_EQ(r.author, "Ann Author");
    EXPECT_EQ(r.coverBytes, png);
    EXPECT_EQ(r.coverExt, "png");
    ASSERT_EQ(r.sections.size(), 2);
    EXPECT_EQ(r.sections[0].title, "Chapter One");
    ASSERT_EQ(r.sections[0].blocks.size(), 2);
    const LocalImportBlock &text = r.sections[0].blocks[0];
    EXPECT_EQ(*text.text, QString::fromUtf8("Emoji 😀 then jump far"));
    ASSERT_EQ(text.links.size(), 2);
    EXPECT_EQ(text.links[0].target, QString("mobi#fp%1").arg(target + shift));
    // Too large for 64 bits, yet the digits survive in the link.
    EXPECT_EQ(text.links[1].target, "mobi#fp99999999999999999999999");  // points nowhere
    EXPECT_EQ(r.sections[0].blocks[1].image->bytes, jpeg);
    const LocalImportBlock &second = r.sections[1].blocks[0];
    ASSERT_EQ(second.anchors.size(), 1);
    EXPECT_EQ(second.anchors[0].id, QString("mobi#fp%1").arg(target + shift));
    // The filepos counts bytes, but the anchor offset indexes the block's QString, where the emoji
    // takes 2 units instead of 4 bytes.
    EXPECT_EQ(second.text->mid(second.anchors[0].offset), "Here.");
}

TEST(MobiParser, PlainPrcAndFallbacks)
{
    MobiFixture f;
    f.mobiHeader = false;
    f.compression = 1;
    // Without a MOBI header the text is read as Windows-1252, where 0xE9 is é and 0x80 is €.
    f.text = QByteArray("<p>Caf\xE9 \x80 text</p>");
    const LocalImportResult r = parseMobiBytes(f.build(), "Fallback");
    EXPECT_EQ(r.title, "Fallback");
    EXPECT_EQ(*r.sections[0].blocks[0].text, QString::fromUtf8("Café € text"));

    MobiFixture t;
    t.text = "<p>x</p>";
    t.fullName = "";
    // A blank updated title counts as absent, and with an empty full name too, the caller's name
    // is used.
    t.exth = {{503, "  "}};
    EXPECT_EQ(parseMobiBytes(t.build(), "Fallback").title, "Fallback");
}

TEST(MobiParser, Errors)
{
    MobiFixture f;
    f.text = "<p>x</p>";
    f.encryption = 2;
    f.compression = 17480;
    // Both settings are unacceptable here; encryption is reported first.
    EXPECT_EQ(reasonOf(f.build()), "MobiDrmError");
    f.encryption = 0;
    EXPECT_EQ(reasonOf(f.build()), "MobiUnsupportedCompressionError");
    f.compression = 7;
    EXPECT_EQ(reasonOf(f.build()), "unknown compression 7");
    f.compression = 1;
    f.text = "   ";
    EXPECT_EQ(reasonOf(f.build()), "no text");
    // No images are set, so index 9 resolves to nothing and no block remains.
    f.text = "<p> </p><img recindex=\"9\">";
    EXPECT_EQ(reasonOf(f.build()), "no readable text");

    EXPECT_EQ(reasonOf(QByteArray(77, 'x')), "short PalmDB header");
    QByteArray noRecords(78, '\0');
    EXPECT_EQ(reasonOf(noRecords), "no records");
    // Byte 77 is the low byte of the big-endian record count; 5 entries of 8 bytes would end at
    // 118, past the 78 bytes present.
    noRecords[77] = 5;
    EXPECT_EQ(reasonOf(noRecords), "record list past end of file");

    // Every truncation of a valid book ends in a typed error or a parse.
    f.text = QByteArray("<h1>A</h1><p>") + QByteArray(9000, 'a') + "</p>";
    f.compression = 2;
    const QByteArray whole = f.build();
    // An exception of another type would escape reasonOf and fail the test.
    for (qsizetype cut : {qsizetype(70), qsizetype(100), qsizetype(300), whole.size() / 2, whole.size() - 1})
        EXPECT_NE(reasonOf(whole.left(cut)), "") << cut;
}
