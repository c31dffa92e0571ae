#include "features/books/data/audio/audio_container_sniffer.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/comic/comic_pages.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "support/books/book_fixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray tarHeader(bool ustar)
{
    QByteArray h(512, '\0');
    h.replace(0, 5, "a.jpg");
    if (ustar) {
        h.replace(257, 5, "ustar");
        return h;
    }
    qint64 sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20 : quint8(h[i]);
    const QByteArray octal = QByteArray::number(sum, 8).rightJustified(6, '0') + '\0' + ' ';
    h.replace(148, 8, octal);
    return h;
}

QByteArray png(quint32 w, quint32 h, int size = 24)
{
    QByteArray b("\x89PNG\r\n\x1A\n", 8);
    b += QByteArray(8, '\0');
    for (quint32 v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            b += char((v >> s) & 0xFF);
    return b.left(size);
}
}  // namespace

TEST(ComicByteTests, PageEntriesKindsAndSizes)
{
    // A "." segment is the current folder, not a hidden name.
    for (const char *page : {"pages/001.JPG", "a/b/c.jpeg", "./p1.jpg", "./a/./b.png"})
        EXPECT_TRUE(isComicPageEntry(page)) << page;
    for (const char *other : {"cover", "001.", ".jpg", "__MACOSX/001.jpg", "scans/.hidden/001.jpg", "scans/._001.jpg",
                              "001.tif", "./.hidden/x.jpg", "./._x.jpg", "./__MACOSX/1.jpg", ".", "./", "../p.jpg"})
        EXPECT_FALSE(isComicPageEntry(other)) << other;

    EXPECT_EQ(comicImageSizeOf(png(640, 480)), (ComicImageSize{640, 480}));
    EXPECT_FALSE(comicImageSizeOf(png(640, 480, 23)));
    EXPECT_FALSE(comicImageSizeOf(png(0, 480)));
    QByteArray bmp("BM");
    bmp += QByteArray(16, '\0');
    for (qint32 v : {800, -600})
        for (int s = 0; s < 32; s += 8)
            bmp += char((quint32(v) >> s) & 0xFF);
    EXPECT_EQ(comicImageSizeOf(bmp), (ComicImageSize{800, 600}));
    QByteArray vp8l = QByteArray("RIFF") + QByteArray(4, '\0') + "WEBPVP8L" + QByteArray(4, '\0') + '\x2F'
        + QByteArray("\x09\x40\x06\x00", 4);
    EXPECT_EQ(comicImageSizeOf(vp8l), (ComicImageSize{10, 26}));
    vp8l[20] = 0;
    EXPECT_FALSE(comicImageSizeOf(vp8l));
    EXPECT_FALSE(comicImageExtOf(QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt "));

    // APP0 (length 16), then a DHT segment, then the frame header: height 300 at +5, width 200 at +7.
    QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10", 6);
    jpeg += QByteArray(14, '\0');
    jpeg += QByteArray("\xFF\xC4\x00\x04\x00\x00", 6);
    jpeg += QByteArray("\xFF\xC0\x00\x11\x08\x01\x2C\x00\xC8\x03", 10) + QByteArray(8, '\0');
    EXPECT_EQ(comicImageSizeOf(jpeg), (ComicImageSize{200, 300}));
    EXPECT_FALSE(comicImageSizeOf(jpeg.left(28)));
}

TEST(ComicByteTests, TarHeadersAndComicZips)
{
    EXPECT_FALSE(isTarHeader(tarHeader(true).left(511)));
    EXPECT_TRUE(isTarHeader(tarHeader(true)));
    EXPECT_TRUE(isTarHeader(tarHeader(false)));
    QByteArray broken = tarHeader(false);
    broken[10] = 'x';
    EXPECT_FALSE(isTarHeader(broken));

    QTemporaryDir dir;
    auto zipWith = [&](const QString &name, QList<std::pair<QString, QByteArray>> entries) {
        const QString path = dir.filePath(name);
        writeFile(path, buildZip(entries));
        return path;
    };
    const QByteArray img = png(10, 10);
    EXPECT_FALSE(isComicArchive(zipWith("three.zip", {{"1.png", img}, {"2.png", img}, {"3.png", img},
                                                      {"x.html", "x"}})));
    EXPECT_TRUE(isComicArchive(zipWith("four.zip", {{"1.png", img}, {"2.png", img}, {"3.png", img}, {"4.png", img},
                                                    {"x.html", "x"}, {"read.txt", "r"}, {"Thumbs.db", "t"},
                                                    {".DS_Store", "d"}})));
    EXPECT_FALSE(isComicArchive(zipWith("epub.zip", {{"META-INF/container.xml", "<c/>"}, {"1.png", img}})));
    EXPECT_FALSE(isComicArchive(dir.filePath("missing.zip")));
}

TEST(AudioSniffing, ContainersAndFrameHeaders)
{
    auto ftyp = [](const char *brand) { return QByteArray(4, '\0') + "ftyp" + brand; };
    EXPECT_EQ(sniffAudioContainer(ftyp("M4B ")), AudioContainer::mp4);
    EXPECT_FALSE(sniffAudioContainer(ftyp("heic")));
    EXPECT_EQ(sniffAudioContainer("ID3"), AudioContainer::mp3);
    EXPECT_FALSE(sniffAudioContainer(QByteArray("\xFF\xFB\x90", 3)));
    EXPECT_EQ(sniffAudioContainer(QByteArray("\xFF\xFB\x90\x00", 4)), AudioContainer::mp3);
    EXPECT_FALSE(sniffAudioContainer(QByteArray("\xFF\xFD\x90\x00", 4)));  // layer II
    EXPECT_FALSE(sniffAudioContainer(QByteArray("\xFF\xFB\xF0\x00", 4)));  // bit-rate index 15
    EXPECT_FALSE(sniffAudioContainer(QByteArray("\xFF\xFB\x9C\x00", 4)));  // sample-rate index 3
}

TEST(FormatSniffing, ByContentNotName)
{
    QTemporaryDir dir;
    auto file = [&](const QString &name, const QByteArray &bytes) {
        writeFile(dir.filePath(name), bytes);
        return sniffBookFormat(dir.filePath(name));
    };
    QByteArray random(4096, '\0');
    QRandomGenerator rng(7);
    for (char &c : random)
        c = char(rng.bounded(256));
    random[0] = '\0';
    EXPECT_EQ(file("empty.txt", {}), SniffResult::unknown());
    // Too short for the PDF test, and plain text by the text test.
    EXPECT_EQ(file("three.pdf", "%PD"), SniffResult::book(BookFormat::txt));
    EXPECT_EQ(file("random.bin", random), SniffResult::unknown());
    EXPECT_EQ(file("a.pdf", "%PDF-1.7\n"), SniffResult::book(BookFormat::pdf));
    EXPECT_EQ(file("book.txt", buildZip({{"mimetype", "application/epub+zip"}})), SniffResult::book(BookFormat::epub));
    EXPECT_EQ(file("doc.epub", buildZip({{"word/document.xml", "<w/>"}})), SniffResult::book(BookFormat::docx));
    EXPECT_EQ(file("c.cbr", QByteArray("Rar!\x1A\x07\x01\x00", 8)), SniffResult::book(BookFormat::cbr));
    QByteArray mobi(80, ' ');
    mobi.replace(60, 8, "BOOKMOBI");
    EXPECT_EQ(file("m", mobi), SniffResult::book(BookFormat::mobi));
    EXPECT_EQ(file("a.m4b", QByteArray(4, '\0') + "ftypM4B "), SniffResult::book(BookFormat::m4b));
    EXPECT_EQ(file("old.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(100, 'x')),
              SniffResult::legacyOffice());
    EXPECT_EQ(file("t.cbt", tarHeader(true)), SniffResult::book(BookFormat::cbt));

    QByteArray utf16("\xFF\xFE", 2);
    for (char c : QByteArray("Hello there"))
        utf16 += QByteArray(1, c) + '\0';
    EXPECT_EQ(file("u16.txt", utf16), SniffResult::book(BookFormat::txt));
    EXPECT_EQ(file("u16bare.txt", utf16.mid(2)), SniffResult::unknown());
    EXPECT_THROW(sniffBookFormat(dir.filePath("missing")), BookFileError);
}

TEST(FormatSniffing, ZipTailWindowAndTextThreshold)
{
    // The main part's name right after "PK": a file of 262,146 bytes is searched from byte 2 (the name is
    // still whole), one of 262,147 bytes from byte 3 (it is cut).
    const QByteArray marked = QByteArray("PK") + "word/document.xml";
    for (const auto &[size, expected] : {std::pair{262144, BookFormat::docx}, std::pair{262146, BookFormat::docx},
                                         std::pair{262147, BookFormat::epub}})
        EXPECT_EQ(sniffBookFormat(writeTemp(marked + QByteArray(size - marked.size(), 'x'))),
                  SniffResult::book(expected))
            << size;

    QByteArray text99(98, 'a');
    text99 += '\x01';
    QByteArray text101(100, 'a');
    text101 += '\x01';
    EXPECT_FALSE(looksLikeText(text99));
    EXPECT_TRUE(looksLikeText(text101));
    EXPECT_TRUE(looksLikeText("\t\n\f\r plain"));
    EXPECT_TRUE(looksLikeHtml("  <!DOCTYPE HTML><p>"));
    EXPECT_FALSE(looksLikeHtml(QByteArray(2048, ' ') + "<html>"));
    EXPECT_EQ(folderSyncExtensionList().join(','), "epub,pdf,txt,mobi,prc,azw,azw3,docx,m4b,cbz,cbt,cbr");
    EXPECT_EQ(bookFormatExtensionList().size(), 15);
}
