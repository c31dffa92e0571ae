/*
 * Keeps the fuzz corpora alive as an ordinary test. fixtureSeeds builds sample and deliberately
 * awkward inputs in memory, each paired with a target name, and writeSeeds stores them under a
 * directory of that name. The test writes them when the environment asks for it, then reads the
 * corpus directory fixed at build time and runs each file through its target. An escaping
 * exception is reported with the file's name, whereas an abort inside a target ends the whole test
 * process.
 */
#include "fuzz/book_fuzz_targets.h"
#include "support/books/book_fixtures.h"
#include "support/books/comic_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The fixtures every target's corpus starts from. Written into a corpus directory on request
// (VELMORA_WRITE_FUZZ_SEEDS=<corpus dir>), then committed; crashers found by fuzzing join them.
QList<std::pair<QString, QByteArray>> fixtureSeeds()
{
    // The first half of each pair must equal a name in bookFuzzTargets. writeSeeds makes a
    // directory from it unchecked, and the replay visits the directories of known targets only, so
    // a misspelt name would be stored and not run.
    QList<std::pair<QString, QByteArray>> seeds;
    const QString longText = QString("Lorem ipsum dolor sit amet. ").repeated(20);

    // Sizes are given because a literal with a zero byte in it would otherwise be cut there. The
    // five-byte one is a UTF-16 little-endian mark, the letter A as 41 00, and a lone 42 that is
    // half a character.
    for (const QByteArray &b : {QByteArray("%PDF-1.7\n"), QByteArray("PK\x03\x04word/document.xml", 22),
                                QByteArray("\xFF\xFE\x41\x00\x42", 5), encodeAs("Shift_JIS", "これはテストです。"),
                                QByteArray("Rar!\x1A\x07\x00", 7), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)})
        seeds.append({QStringLiteral("sniff_decode"), b});

    // &#1114112; is one past the last Unicode code point, 1114111, and &#x1F600; needs a surrogate
    // pair in a QString. The id with a space, the unclosed tags and the noteref with its aside
    // cover link targets, repair and footnotes.
    for (const char *html : {"<html><body><h1 id=\"a b\">T</h1><p>x<a href=\"#a b\">l</a> &amp; &#x1F600; &#1114112;"
                             "<img src=\"p.png\"/></p><div><p>un<b>balanced</div>",
                             "<p>foot<sup><a epub:type=\"noteref\" href=\"n.xhtml#n1\">1</a></sup></p><aside id=\"n1\">N</aside>"})
        seeds.append({QStringLiteral("html_to_plain"), QByteArray(html)});

    EpubFixture epub;
    epub.docs = {{"c1", "text/ch1.xhtml", "<h1 id=\"top\">One</h1><p>" + longText + "<a href=\"ch2.xhtml#n\">n</a></p>"},
                 {"c2", "text/ch2.xhtml", "<h1>Two</h1><p id=\"n\">" + longText + "</p>"}};
    epub.navBody = "<nav epub:type=\"toc\"><ol><li><a href=\"text/ch1.xhtml\">One</a></li>"
                   "<li><a href=\"text/ch2.xhtml#n\">Two</a></li></ol></nav>";
    seeds.append({QStringLiteral("epub"), QByteArray() + epub.build()});
    // Hostile shapes that once cost far more than their size: one picture cited many times, a navigation
    // document and an NCX nested deep, an unused entry whose name does not decode.
    EpubFixture pictures;
    pictures.docs = {{"c1", "text/ch1.xhtml", "<p>a</p>" + QString("<p><img src=\"../p.png\"/></p>").repeated(300)}};
    pictures.extraFiles = {{"OEBPS/p.png", pngBytes(300, 200) + QByteArray(4096, '\0')}, {"OEBPS/50%.png", "x"}};
    seeds.append({QStringLiteral("epub"), QByteArray() + pictures.build()});
    EpubFixture deepNav;
    deepNav.docs = {{"c1", "text/ch1.xhtml", "<p>a</p>"}};
    // 500 lists opened inside one another and then closed again, so the markup is well formed and
    // its depth is the sole difficulty. The NCX below nests navPoint the same way.
    deepNav.navBody = "<nav epub:type=\"toc\"><ol>" + QString("<li><a href=\"text/ch1.xhtml\">x</a><ol>").repeated(500)
        + QString("</ol></li>").repeated(500) + "</ol></nav>";
    seeds.append({QStringLiteral("epub"), QByteArray() + deepNav.build()});
    EpubFixture deepNcx;
    deepNcx.docs = deepNav.docs;
    deepNcx.extraManifest = {"<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"};
    deepNcx.extraFiles = {{"OEBPS/toc.ncx",
                           ("<ncx><navMap>" + QString("<navPoint><navLabel><text>x</text></navLabel><content src=\"text/ch1.xhtml\"/>").repeated(500)
                            + QString("</navPoint>").repeated(500) + "</navMap></ncx>").toUtf8()}};
    seeds.append({QStringLiteral("epub"), QByteArray() + deepNcx.build()});
    // 2000 openings are followed by a single closing tag, so a converter that searched ahead from
    // each opening would go over the same text again and again.
    seeds.append({QStringLiteral("html_to_plain"), (QString("<script ").repeated(2000) + "</script><p>x</p>").toUtf8()});

    MobiFixture mobi;
    mobi.exth = {{100, "Author"}, {503, "Title"}};
    mobi.text = "<h1>One</h1><p>" + longText.toUtf8() + " <a filepos=\"0000000010\">jump</a></p><mbp:pagebreak/>"
                "<h2>Two</h2><p>More.</p><img recindex=\"1\">";
    mobi.images = {pngBytes(2, 2)};
    seeds.append({QStringLiteral("mobi"), QByteArray() + mobi.build()});
    // The fixture is changed only after its first build, so the two seeds share text and tags but
    // differ in compression and in having a MOBI header. Moving these lines above the first build
    // would lose one variant.
    mobi.compression = 1;
    mobi.mobiHeader = false;
    seeds.append({QStringLiteral("mobi"), QByteArray() + mobi.build()});
    MobiFixture links;
    links.compression = 1;
    // Offsets rise by 7 from 0 to 13993 while each paragraph is over 40 bytes long, so many
    // targets fall in the middle of a tag, and all of them lie inside the text. Every paragraph
    // also cites the same picture.
    for (int i = 0; i < 2000; ++i)
        links.text += "<p><a filepos=" + QByteArray::number(i * 7) + ">n</a><img recindex=\"1\"></p>";
    links.images = {pngBytes(300, 200)};
    seeds.append({QStringLiteral("mobi"), QByteArray() + links.build()});

    DocxFixture docx;
    docx.title = "T";
    // The ids are used by the body below: "w" by the web hyperlink, "i" by the drawing. Footnote 1
    // and bookmark "b" are likewise referred to from there, so renaming one side leaves a dangling
    // reference.
    docx.relationships = {R"(<Relationship Id="w" Target="https://e.org" TargetMode="External"/>)",
                          R"(<Relationship Id="i" Target="media/a.png"/>)"};
    docx.extraFiles = {{"word/media/a.png", pngBytes(2, 2)}};
    docx.footnotes = R"(<w:footnote w:id="1"><w:p>)" + docxRun("Note.") + "</w:p></w:footnote>";
    // The link back to the bookmark is a field spread over separate runs: begin, instruction,
    // separate, visible text, end. A reader has to carry state from run to run to recognise it.
    docx.body = docxPara(docxRun("Title"), "Title") + docxPara("<w:bookmarkStart w:name=\"b\"/>" + docxRun("One"), "Heading1")
        + docxPara(docxRun(longText) + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)")
        + docxPara(R"(<w:hyperlink r:id="w">)" + docxRun("web") + "</w:hyperlink>")
        + docxPara(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>HYPERLINK \l "b"</w:instrText></w:r>)"
                   R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + docxRun("back") + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)")
        + "<w:tbl><w:tr><w:tc>" + docxPara(docxRun("a")) + "</w:tc><w:tc>" + docxPara(docxRun("b")) + "</w:tc></w:tr></w:tbl>"
        + docxPara("<w:r><w:drawing><a:blip r:embed=\"i\"/></w:drawing></w:r>") + docxPara(docxRun("Two"), "Heading2")
        + docxPara(docxRun(longText));
    seeds.append({QStringLiteral("docx"), QByteArray() + docx.build()});

    // "ne-" at a line end followed by "ar." is a word broken by a hyphen, and the START line ends
    // a preamble that is not part of the book. The next seed holds Vietnamese in a legacy code
    // page, so decoding cannot lean on UTF-8.
    seeds.append({QStringLiteral("txt"), QByteArray() + ("Title: A Book\nAuthor: Someone\n\n*** START OF THE PROJECT GUTENBERG EBOOK X ***\n"
                          "CHAPTER I\n\n" + longText + "\n\nCHAPTER II\n\nne-\nar. " + longText + "\n").toUtf8()});
    seeds.append({QStringLiteral("txt"), QByteArray() + encodeAs("windows-1258", QString::fromUtf8("Chương một\n\nTiếng Việt có dấu.\n"))});

    // Uses the notation pdfLayout reads. The form feeds make four pages, the third of them empty,
    // with running heads and the closing numbers 12, 13 and 14 as repeated furniture.
    seeds.append({QStringLiteral("pdf_layout"), QByteArray() + ("#0 0 Chapter One\n@0 9 1\nChapter One\n" + longText + "\n12\f"
                                 "Running head 2\n#1 1 Two\nTwo starts\n" + longText + "\n13\f\fRunning head 3\nend\n14")
                                    .toUtf8()});

    PdfFixture pdf;
    const QStringList filler(6, "The quick brown fox jumps over the lazy dog again.");
    pdf.title = "Seed";
    pdf.pages = {QStringList{"Contents", "Part Two"} + filler, QStringList{"Part Two", "back"} + filler};
    pdf.links = {{{1, 0, 8, 1, 1, {}}, {2, 0, 5, 1, -1, "https://example.org"}}, {{1, 0, 4, 1, 0, {}, true}}};
    pdf.outline = {{"Contents", 0, 0}, {"Group", -1, 0}, {"Part Two", 1, 1}};
    seeds.append({QStringLiteral("pdf"), QByteArray() + pdf.build()});
    seeds.append({QStringLiteral("pdf"), QByteArray() + buildQtPdf({filler, filler}, "Qt", "Writer")});

    const QByteArray page = comicPage(8, 12);
    const QList<ComicEntry> comic{pageEntry("v/ch1/1.png", page), pageEntry("v/ch2/1.jpg", comicPage(8, 12, "JPEG")),
                                  pageEntry("ComicInfo.xml", "<ComicInfo><Series>S</Series><Number>1</Number></ComicInfo>")};
    seeds.append({QStringLiteral("comic_zip"), QByteArray() + buildCbz(comic)});
    // A copy with its first entry encrypted, so locked and open entries meet in one archive. The
    // CBZ password "pw" has to stay the same as the one comicArchive tries on its second parse.
    QList<ComicEntry> locked = comic;
    locked[0].encrypted = true;
    seeds.append({QStringLiteral("comic_zip"), QByteArray() + buildCbz(locked, "pw")});
    QList<ComicEntry> special = comic;
    // A symbolic link with a page's name whose target lies outside the archive.
    special.append({"v/l.png", {}, ComicEntry::symlink, "/etc/passwd"});
    seeds.append({QStringLiteral("comic_tar"), QByteArray() + buildCbt(special)});
    seeds.append({QStringLiteral("comic_rar"), QByteArray() + buildCbr(comic, 4)});
    seeds.append({QStringLiteral("comic_rar"), QByteArray() + buildCbr(locked, 5)});
    seeds.append({QStringLiteral("comic_info"),
                  QByteArray("<ComicInfo><Title> T </Title><Writer/><Penciller>P</Penciller><Manga>YesAndRightToLeft</Manga>"
                             "<Pages><Page Image=\"2\" Type=\"FrontCover\"/></Pages></ComicInfo>")});
    // Three pages meet five sizes, among them a null, a pair with a zero and a triple, and one
    // chapter start is a string. The seed after it has an object where sizes is a list here.
    seeds.append({QStringLiteral("comic_manifest"),
                  QByteArray(R"({"version":1,"pages":["k/pages/0.png","k/pages/1.jpg","../x.png"],)"
                             R"("sizes":[[800,1200],null,[0,5],[800.0,1200],[1,2,3]],)"
                             R"("chapters":[{"title":"One","start":0},{"title":"Two","start":2},{"start":"x"}],)"
                             R"("mode":"rtl","summary":"S"})")});
    seeds.append({QStringLiteral("comic_manifest"), QByteArray(R"({"pages":["a"],"sizes":{}})")});
    // The literal is split after \x20 because a hex escape runs on as long as hex digits follow,
    // and the f of ftyp is one. The same holds for \x1E before chpl and \x01 before free. This box
    // declares 32 bytes while the seed has 16.
    seeds.append({QStringLiteral("audio_sniff"), QByteArray("\0\0\0\x20" "ftypM4B \0\0\0\0", 16)});
    seeds.append({QStringLiteral("audio_sniff"), QByteArray("\xFF\xFB\x90\x00", 4)});
    const QByteArray chpl("\0\0\0\x1E" "chpl" "\x01\0\0\0" "\0\0\0\0" "\x01" "\0\0\0\0\0\x98\x96\x80" "\x03" "One", 30);
    // 0x26 is 38, the 8 bytes of this header plus the 30 of chpl, so a change to the length of
    // chpl needs this size changed with it.
    seeds.append({QStringLiteral("mp4_boxes"), QByteArray("\0\0\0\x26" "udta", 8) + chpl});
    // In MP4 a size of 1 means that a 64-bit size follows the type, here 16, and a size of 0 means
    // the box reaches to the end of the file. The search must understand the first form to get
    // past free and the second to accept moov.
    seeds.append({QStringLiteral("mp4_boxes"), QByteArray("\0\0\0\x10" "ftypM4B \0\0\0\0" "\0\0\0\x01" "free"
                                                          "\0\0\0\0\0\0\0\x10" "\0\0\0\0" "moov", 40)});
    seeds.append({QStringLiteral("audio_json"),
                  QByteArray(R"({"parts":[{"file":"parts/001.mp3","url":"https://h/1.mp3","start_ms":0,"duration_ms":1000}],)"
                             R"("duration_ms":1000,"chapters":[{"title":"Part 1","start_ms":0,"end_ms":1000}]})")});
    seeds.append({QStringLiteral("audio_json"),
                  QByteArray(R"({"file":"../audio.mp3","duration_ms":5,"chapters":[]})")});
    return seeds;
}

void writeSeeds(const QString &corpusDir)
{
    for (const auto &[target, bytes] : fixtureSeeds()) {
        QDir().mkpath(corpusDir + "/" + target);
        // The name comes from the content, so writing the same seed again replaces the same file.
        // A changed fixture gets a new name and its earlier file stays in the corpus, since
        // nothing here deletes.
        const QString hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16);
        writeFile(corpusDir + "/" + target + "/seed-" + hash, bytes);
    }
}

}  // namespace

// Every committed seed and crasher goes through its target again, so a fixed fault stays fixed.
TEST(FuzzSeedReplay, EveryTargetReplaysItsCorpus)
{
    // Writing comes first, so seeds written into the compiled-in corpus directory are replayed by
    // this same run. With another directory the replay below still reads the compiled-in one.
    if (const QByteArray dir = qgetenv("VELMORA_WRITE_FUZZ_SEEDS"); !dir.isEmpty())
        writeSeeds(QString::fromLocal8Bit(dir));

    for (const BookFuzzTarget &target : bookFuzzTargets()) {
        // A missing directory lists as empty, so it is reported like an empty one and the
        // remaining targets still run.
        const QDir dir(QStringLiteral(BOOK_FUZZ_CORPUS_DIR "/") + target.name);
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty()) << target.name << ": no seeds";
        for (const QString &name : files) {
            QFile f(dir.filePath(name));
            // An unreadable file ends the test at once, because running a target on empty bytes
            // would look like a pass.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = f.readAll();
            EXPECT_NO_THROW(target.run(bytes)) << target.name << "/" << name.toStdString();
        }
    }
}
