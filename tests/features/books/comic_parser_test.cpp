#include "features/books/data/comic/comic_info.h"
#include "features/books/data/comic/comic_pages.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/comic/unrar_extractor.h"
#include "features/books/data/zip_archive.h"
#include "support/books/book_fixtures.h"
#include "support/books/comic_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One parse in a fresh folder: the archive beside a pages folder that does not exist yet.
class ComicParse : public ::testing::Test
{
protected:
    QString archive(const QByteArray &bytes, const QString &name = QStringLiteral("book.cbz"))
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    QString pagesDir() const { return m_dir.filePath(QStringLiteral("book/pages")); }
    LocalComicResult parse(const QByteArray &bytes, std::optional<QString> password = std::nullopt,
                           const BookParseLimits &limits = BookParseLimits::defaults())
    {
        return parseComicAtPath(archive(bytes), QStringLiteral("Fallback"), password, pagesDir(), limits);
    }
    QStringList pageFiles() const { return QDir(pagesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Everything in the test folder, recursively, relative to it.
    QStringList allFiles() const
    {
        QStringList out;
        QDir root(m_dir.path());
        for (const QFileInfo &fi : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir()) {
                QDir sub(fi.filePath());
                for (const QString &n : sub.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    out << fi.fileName() + u'/' + n;
            } else {
                out << fi.fileName();
            }
        }
        return out;
    }
    QTemporaryDir m_dir;
};

QStringList entryNames(const LocalComicResult &r)
{
    QStringList out;
    for (const ComicPageFile &p : r.pages)
        out << p.entryName;
    return out;
}

template <class E, class Fn>
E expectThrows(Fn fn)
{
    try {
        fn();
    } catch (const E &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "other error: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no error";
    throw std::runtime_error("no error");
}

const QByteArray kPng = comicPage(80, 120);

}  // namespace

TEST(ComicNaturalOrder, SortsAsReadersExpect)
{
    const auto sorted = [](QStringList names) {
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return compareNatural(a, b) < 0; });
        return names;
    };
    EXPECT_EQ(sorted({"10.jpg", "2.jpg", "1.jpg"}), QStringList({"1.jpg", "2.jpg", "10.jpg"}));
    EXPECT_EQ(sorted({"ch10/1.jpg", "ch2/1.jpg", "ch2/10.jpg", "ch2/9.jpg"}),
              QStringList({"ch2/1.jpg", "ch2/9.jpg", "ch2/10.jpg", "ch10/1.jpg"}));
    EXPECT_EQ(sorted({"001.jpg", "01.jpg", "1.jpg"}), QStringList({"1.jpg", "01.jpg", "001.jpg"}));
    EXPECT_EQ(sorted({"page 3", "Page 3"}), QStringList({"Page 3", "page 3"}));
    EXPECT_EQ(sorted({"a/b", "a"}), QStringList({"a", "a/b"}));  // a file before a folder of that name
    EXPECT_LT(compareNatural("a", "a1"), 0);
    EXPECT_LT(compareNatural("a/b.jpg", "a.jpg"), 0);  // "a" before "a.jpg"
    EXPECT_LT(compareNatural("p99999999999999999999998", "p99999999999999999999999"), 0);
    EXPECT_EQ(compareNatural("x/1.jpg", "x/1.jpg"), 0);
}

TEST(ComicInfoReading, FieldsAndTitles)
{
    const std::optional<ComicInfo> info = parseComicInfo(QStringLiteral(
        "<?xml version=\"1.0\"?><ComicInfo><Title> The Return </Title><Series>Saga</Series><Number>12</Number>"
        "<Penciller>Pen</Penciller><Summary>So <b>bold</b></Summary><Manga> YesAndRightToLeft </Manga>"
        "<Pages><Page Image=\"x\" Type=\"FrontCover\"/><Page Image=\"3\" Type=\"FrontCover\"/></Pages></ComicInfo>"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->displayTitle(), QStringLiteral("Saga #12: The Return"));
    EXPECT_EQ(info->writer, QStringLiteral("Pen"));
    EXPECT_EQ(info->summary, QStringLiteral("So bold"));
    EXPECT_TRUE(info->manga);
    EXPECT_EQ(info->frontCover, 3);

    struct Case
    {
        const char *xml;
        std::optional<QString> title;
        bool manga;
    };
    const Case cases[] = {
        {"<ComicInfo><Series>Saga</Series><Title>The Return</Title></ComicInfo>", QStringLiteral("Saga: The Return"), false},
        {"<ComicInfo><Number>12</Number><Manga>Yes</Manga></ComicInfo>", QStringLiteral("#12"), false},
        {"<ComicInfo><Title>  </Title></ComicInfo>", std::nullopt, false},
    };
    for (const Case &c : cases) {
        const std::optional<ComicInfo> parsed = parseComicInfo(QString::fromUtf8(c.xml));
        ASSERT_TRUE(parsed) << c.xml;
        EXPECT_EQ(parsed->displayTitle(), c.title) << c.xml;
        EXPECT_EQ(parsed->manga, c.manga) << c.xml;
    }
    EXPECT_FALSE(parseComicInfo("<ComicInfo><Title>broken"));
    EXPECT_FALSE(parseComicInfo("<Other><Title>x</Title></Other>"));
    // No document type or entity is loaded: an external entity stays unexpanded text or fails the parse.
    const std::optional<ComicInfo> xxe = parseComicInfo(QStringLiteral(
        "<!DOCTYPE ComicInfo [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><ComicInfo><Title>&x;</Title></ComicInfo>"));
    EXPECT_TRUE(!xxe || !xxe->title || !xxe->title->contains(QStringLiteral("root")));
}

TEST_F(ComicParse, ZipPagesOrderKindsSizesAndCover)
{
    const QByteArray wide = comicPage(300, 100);
    const LocalComicResult r = parse(buildCbz({
        pageEntry("10.jpg", comicPage(60, 90, "JPEG")),
        pageEntry("2.jpg", kPng),  // PNG bytes under a JPEG name
        pageEntry("1.png", wide),
        pageEntry("3.jpg", "not an image at all"),
        pageEntry("notes.txt", "hello"),
        pageEntry("__MACOSX/._1.png", kPng),
        pageEntry("empty.png", QByteArray()),
    }));
    EXPECT_EQ(entryNames(r), QStringList({"1.png", "2.jpg", "10.jpg"}));
    EXPECT_EQ(r.pages[1].file, QStringLiteral("1.png"));  // kind from the bytes, numbering without the skipped entry
    EXPECT_EQ(r.pages[2].file, QStringLiteral("2.jpg"));
    EXPECT_EQ(r.pages[2].width, 60);
    EXPECT_EQ(r.pages[2].height, 90);
    EXPECT_EQ(pageFiles(), QStringList({"0.png", "1.png", "2.jpg"}));
    EXPECT_EQ(r.coverIndex, 1);  // the wide first page is passed over
    EXPECT_EQ(r.title, QStringLiteral("Fallback"));
    EXPECT_FALSE(r.manga);
    EXPECT_TRUE(r.chapters.isEmpty());
    QFile written(pagesDir() + QStringLiteral("/1.png"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kPng);
}

TEST_F(ComicParse, MetadataChaptersAndCoverRules)
{
    const QByteArray info = "<ComicInfo><Title>Top</Title><Writer>W</Writer><Manga>YesAndRightToLeft</Manga>"
                            "<Pages><Page Image=\"7\" Type=\"FrontCover\"/></Pages></ComicInfo>";
    const LocalComicResult r = parse(buildCbz({
        pageEntry("Vol 1/Chapter 2/1.png", kPng),
        pageEntry("Vol 1/Chapter 1/1.png", kPng),
        pageEntry("Vol 1/Chapter 1/2.png", kPng),
        pageEntry("Vol 1/ComicInfo.xml", "<ComicInfo><Title>Deep</Title></ComicInfo>"),
        pageEntry("comicinfo.XML", info),
    }));
    EXPECT_EQ(r.title, QStringLiteral("Top"));
    EXPECT_EQ(r.author, QStringLiteral("W"));
    EXPECT_TRUE(r.manga);
    EXPECT_EQ(r.coverIndex, 0);  // front cover 7 of 3 pages falls back to the width rule
    EXPECT_EQ(r.chapters, QList<ComicChapter>({{"Chapter 1", 0}, {"Chapter 2", 2}}));

    // Chapters: innermost names, a folder that comes back starts again, one folder gives none.
    const auto chaptersOf = [](QStringList names) {
        QList<ComicPageFile> pages;
        for (const QString &n : names)
            pages.append(ComicPageFile{QString(), QStringLiteral("png"), n, std::nullopt, std::nullopt});
        return comicChaptersOf(pages);
    };
    EXPECT_EQ(chaptersOf({"A/x/1.png", "A/y/1.png", "B/1.png"}), QList<ComicChapter>({{"x", 0}, {"y", 1}, {"B", 2}}));
    EXPECT_EQ(chaptersOf({"A/1.png", "B/1.png", "A/2.png"}), QList<ComicChapter>({{"A", 0}, {"B", 1}, {"A", 2}}));
    EXPECT_TRUE(chaptersOf({"only/1.png", "only/2.png"}).isEmpty());
    EXPECT_TRUE(chaptersOf({"1.png", "f/2.png"}).isEmpty());
}

TEST_F(ComicParse, OversizedComicInfoIsIgnored)
{
    QByteArray big = "<ComicInfo><Title>Big</Title></ComicInfo>";
    big += QByteArray(1048577 - big.size(), ' ');
    EXPECT_EQ(parse(buildCbz({pageEntry("1.png", kPng), pageEntry("ComicInfo.xml", big)})).title,
              QStringLiteral("Fallback"));
    big.chop(1);
    EXPECT_EQ(parse(buildCbz({pageEntry("1.png", kPng), pageEntry("ComicInfo.xml", big)})).title,
              QStringLiteral("Big"));
}

// The shallowest ComicInfo.xml is the metadata file even when it is too large to read: a smaller one deeper in
// the archive does not stand in for it, in a ZIP and in a TAR alike.
TEST_F(ComicParse, OversizedShallowComicInfoHidesADeeperOne)
{
    QByteArray big = "<ComicInfo><Title>Big</Title></ComicInfo>";
    big += QByteArray(1048577 - big.size(), ' ');
    const QByteArray deep = "<ComicInfo><Title>Deep</Title></ComicInfo>";
    const QList<ComicEntry> entries = {pageEntry("1.png", kPng), pageEntry("extras/ComicInfo.xml", deep),
                                       pageEntry("ComicInfo.xml", big)};
    EXPECT_EQ(parse(buildCbz(entries)).title, QStringLiteral("Fallback"));
    EXPECT_EQ(parse(buildCbt(entries)).title, QStringLiteral("Fallback"));
}

TEST_F(ComicParse, RefusalsAndLimits)
{
    const auto malformed = [&](const QByteArray &bytes) {
        return expectThrows<ComicMalformedError>([&] { parse(bytes); }).reason;
    };
    // libzip writes no file for an archive without entries: the end record alone.
    EXPECT_EQ(malformed(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')), QStringLiteral("no entries"));
    EXPECT_EQ(malformed("just some text, no archive"), QStringLiteral("not an archive"));
    expectThrows<ComicEmptyError>([&] {
        parse(buildCbz({pageEntry("notes.txt", "x"), pageEntry(".hidden.png", kPng), pageEntry("__MACOSX/1.png", kPng)}));
    });
    expectThrows<ComicUnsupportedContainerError>([&] { parse(QByteArray("7z\xBC\xAF\x27\x1C", 6) + QByteArray(40, '\0')); });
    EXPECT_TRUE(comicContainerRefusal(archive(QByteArray("7z\xBC\xAF\x27\x1C", 6), "x.cb7")));
    EXPECT_FALSE(comicContainerRefusal(archive(buildCbz({pageEntry("1.png", kPng)}), "y.cbz")));

    const QByteArray tiny = comicPage(2, 3);
    QList<ComicEntry> pages;
    for (int i = 0; i < 2000; ++i)
        pages.append(pageEntry(QString::number(i) + ".png", tiny));
    EXPECT_EQ(parse(buildCbz(pages, QByteArray()), std::nullopt).pages.size(), 2000);
    pages.append(pageEntry("x.png", "not an image"));  // counted before anything is read
    EXPECT_EQ(expectThrows<ComicTooManyPagesError>([&] { parse(buildCbz(pages)); }).count, 2001);
}

TEST_F(ComicParse, BombsEndOnTheBytesRead)
{
    // A page that deflates a thousandfold, and a comic whose pages pass the total: both end the parse.
    QByteArray flat = comicPage(4, 4, "BMP");
    flat += QByteArray(4 << 20, '\0');
    const auto reason = [&](const QByteArray &bytes, const BookParseLimits &limits) {
        return expectThrows<ComicMalformedError>([&] { parse(bytes, std::nullopt, limits); }).reason;
    };
    EXPECT_TRUE(reason(buildCbz({pageEntry("1.bmp", flat)}), BookParseLimits::defaults()).contains("ratio"));
    BookParseLimits small;
    small.maxComicTotalBytes = 3 * kPng.size();
    EXPECT_TRUE(reason(buildCbz({pageEntry("1.png", kPng), pageEntry("2.png", kPng), pageEntry("3.png", kPng),
                                 pageEntry("4.png", kPng)}, QByteArray()), small)
                    .contains("total"));
    BookParseLimits noRoom;
    noRoom.minFreeDiskBytes = std::numeric_limits<qint64>::max() / 2;
    EXPECT_TRUE(reason(buildCbz({pageEntry("1.png", kPng)}), noRoom).contains("disk"));
}

TEST_F(ComicParse, EncryptedZip)
{
    for (const bool aes : {false, true}) {
        SCOPED_TRACE(aes ? "AES" : "traditional");
        QList<ComicEntry> entries{pageEntry("1.png", kPng), pageEntry("2.png", comicPage(90, 120))};
        for (ComicEntry &e : entries)
            e.encrypted = true;
        const QByteArray zip = buildCbz(entries, "secret", aes);
        EXPECT_FALSE(expectThrows<ComicEncryptedError>([&] { parse(zip); }).wrongPassword);
        EXPECT_TRUE(expectThrows<ComicEncryptedError>([&] { parse(zip, QStringLiteral("wrong")); }).wrongPassword);
        EXPECT_EQ(parse(zip, QStringLiteral("secret")).pages.size(), 2);
    }
    // Wrong passwords that the traditional check byte lets through (one in 256) decrypt noise: caught by the
    // CRC-32, or by the stream running past the entry's size. Try enough that both show.
    QList<ComicEntry> one{pageEntry("1.png", kPng)};
    one[0].encrypted = true;
    const QByteArray zip = buildCbz(one, "secret");
    for (int i = 0; i < 3000; ++i) {
        try {
            parse(zip, QStringLiteral("guess%1").arg(i));
            ADD_FAILURE() << "opened with guess" << i;
        } catch (const ComicEncryptedError &e) {
            ASSERT_TRUE(e.wrongPassword);
        }
    }
    // An encrypted ComicInfo beside plain pages is skipped; a password for a plain archive is harmless.
    QList<ComicEntry> mixed{pageEntry("1.png", kPng), pageEntry("ComicInfo.xml", "<ComicInfo><Title>T</Title></ComicInfo>")};
    mixed[1].encrypted = true;
    EXPECT_EQ(parse(buildCbz(mixed, "pw")).title, QStringLiteral("Fallback"));
    EXPECT_EQ(parse(buildCbz({pageEntry("1.png", kPng)}), QStringLiteral("pw")).pages.size(), 1);
}

TEST_F(ComicParse, TarSparsePageReadsItsHoleAsZeros)
{
    // A page stored sparse: the picture and a tail as data, a hole of zeros between them.
    QByteArray page = comicPage(40, 60);
    const qint64 picture = page.size();
    page.append(QByteArray(200000, '\0'));
    page.append(QByteArray(5000, 'x'));
    ComicEntry entry = pageEntry("1.png", page);
    entry.dataRegions = {{0, picture}, {page.size() - 5000, 5000}};
    const QByteArray tar = buildCbt({entry});
    ASSERT_LT(tar.size(), page.size());  // the hole is not in the archive
    const LocalComicResult r = parse(tar);
    ASSERT_EQ(r.pages.size(), 1);
    QFile written(pagesDir() + u'/' + r.pages[0].file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), page);
}

TEST_F(ComicParse, TarReadsRegularFilesOnly)
{
    const LocalComicResult r = parse(buildCbt({
        {"pages", {}, ComicEntry::directory},
        pageEntry("pages/2.png", kPng),
        pageEntry("../../escape.png", kPng),
        pageEntry("/abs/9.png", comicPage(50, 70)),
        {"pages/1.png", {}, ComicEntry::symlink, "/etc/passwd"},
        {"pages/3.png", {}, ComicEntry::hardlink, "pages/2.png"},
        pageEntry("ComicInfo.xml", "<ComicInfo><Title>Tar</Title></ComicInfo>"),
    }));
    EXPECT_EQ(r.title, QStringLiteral("Tar"));
    // A ".." path is no page; an absolute one is a page like any other, written under its number.
    ASSERT_EQ(r.pages.size(), 2);
    EXPECT_EQ(r.pages[1].entryName, QStringLiteral("pages/2.png"));
    EXPECT_TRUE(r.pages[0].entryName.endsWith(QStringLiteral("abs/9.png")));
    EXPECT_EQ(r.pages[0].width, 50);
    EXPECT_EQ(pageFiles(), QStringList({"0.png", "1.png"}));
    // Nothing was written anywhere but the pages folder.
    EXPECT_EQ(allFiles(), QStringList({"book/pages", "book.cbz"}));
}

TEST_F(ComicParse, RarStoredArchives)
{
    for (const int version : {4, 5}) {
        SCOPED_TRACE(version);
        const LocalComicResult r = parse(buildCbr({
            pageEntry("b/10.png", kPng),
            pageEntry("b/2.png", comicPage(40, 60, "JPEG")),
            pageEntry("b/3.png", "no image"),
            pageEntry("b/2.png", comicPage(44, 66)),  // the later of two equal names wins
            pageEntry("ComicInfo.xml", "<ComicInfo><Series>S</Series><Number>1</Number></ComicInfo>"),
        }, version));
        EXPECT_EQ(r.title, QStringLiteral("S #1"));
        EXPECT_EQ(entryNames(r), QStringList({"b/2.png", "b/10.png"}));
        EXPECT_EQ(r.pages[0].ext, QStringLiteral("png"));
        EXPECT_EQ(r.pages[0].width, 44);
        EXPECT_EQ(pageFiles(), QStringList({"0.png", "1.png"}));
        QDir(pagesDir()).removeRecursively();
    }
}

TEST_F(ComicParse, RarEncryptionAndDamage)
{
    QList<ComicEntry> entries{pageEntry("1.png", kPng), pageEntry("2.png", kPng)};
    entries[1].encrypted = true;
    const ComicEncryptedError locked = expectThrows<ComicEncryptedError>([&] { parse(buildCbr(entries, 4)); });
    EXPECT_FALSE(locked.wrongPassword);

    // An encrypted ComicInfo beside plain pages is read without metadata.
    QList<ComicEntry> info{pageEntry("1.png", kPng), pageEntry("ComicInfo.xml", "<ComicInfo><Title>T</Title></ComicInfo>")};
    info[1].encrypted = true;
    EXPECT_EQ(parse(buildCbr(info, 4)).title, QStringLiteral("Fallback"));

    // Damaged data: the page's bytes cut short.
    QByteArray cut = buildCbr({pageEntry("1.png", kPng), pageEntry("2.png", kPng)}, 4);
    cut.truncate(cut.size() - kPng.size() / 2);
    const QString reason = expectThrows<ComicMalformedError>([&] { parse(cut); }).reason;
    EXPECT_TRUE(reason.startsWith(QStringLiteral("UnrarException: "))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QStringLiteral("(code: 12)"))) << reason.toStdString();
}

// A volume set is found by the names beside its first volume and read as one archive: pages split across volumes
// come whole. A volume missing is learnt from the reader running out inside an entry, and named by the naming;
// without a volume's name, the same archive is only damaged.
TEST_F(ComicParse, RarVolumeSetsAreReadWholeAndAMissingVolumeIsNamed)
{
    const QByteArray big = comicPage(300, 400, "BMP");
    const QList<ComicEntry> entries{pageEntry("1.bmp", big), pageEntry("2.bmp", big), pageEntry("3.bmp", big),
                                    pageEntry("ComicInfo.xml", "<ComicInfo><Title>Volumes</Title></ComicInfo>")};
    const QList<QByteArray> volumes = buildCbrVolumes(entries, {0, 2});
    ASSERT_EQ(volumes.size(), 3);
    QStringList paths;
    for (int i = 0; i < volumes.size(); ++i)
        paths << archive(volumes[i], QStringLiteral("Tale.part%1.cbr").arg(i + 1));
    const auto parseSet = [&](const QString &first) {
        QDir(pagesDir()).removeRecursively();
        return parseComicAtPath(first, QStringLiteral("Fallback"), std::nullopt, pagesDir(),
                                BookParseLimits::defaults(), {}, rarVolumeSetOf(first));
    };
    const auto missingOf = [&](const QString &first) {
        try {
            parseSet(first);
        } catch (const ComicMissingVolumeError &e) {
            return e.volume;
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };

    const RarVolumeSet set = rarVolumeSetOf(paths[0]);
    EXPECT_EQ(set.following, paths.mid(1));
    EXPECT_EQ(set.next, QStringLiteral("Tale.part4.cbr"));
    const LocalComicResult r = parseSet(paths[0]);
    EXPECT_EQ(r.title, QStringLiteral("Volumes"));
    EXPECT_EQ(entryNames(r), QStringList({"1.bmp", "2.bmp", "3.bmp"}));
    for (const ComicPageFile &page : r.pages) {
        EXPECT_EQ(page.width, 300);
        QFile f(pagesDir() + u'/' + page.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), big) << page.file.toStdString();
    }

    // Damage inside a whole set is damage: the reader had bytes left when it failed (here on the second page's
    // header, 37 bytes before its data, whose checksum no longer holds).
    QByteArray damaged = volumes[1];
    const qsizetype whole = damaged.indexOf(big);
    ASSERT_GT(whole, 37);
    damaged[whole - 37] = char(damaged[whole - 37] ^ 0x55);
    writeFile(paths[1], damaged);
    EXPECT_THROW(parseSet(paths[0]), ComicMalformedError);
    writeFile(paths[1], volumes[1]);

    // A volume taken away ends the set as found: the one after the last found is named.
    QFile::rename(paths[1], paths[1] + QStringLiteral(".away"));
    EXPECT_TRUE(rarVolumeSetOf(paths[0]).following.isEmpty());
    EXPECT_EQ(missingOf(paths[0]), QStringLiteral("Tale.part2.cbr"));
    // The same first volume with no volume's name is a damaged archive.
    const QString plain = archive(volumes[0], QStringLiteral("Tale.cbr"));
    EXPECT_TRUE(rarVolumeSetOf(plain).next.isEmpty());
    EXPECT_THROW(parseSet(plain), ComicMalformedError);
    QFile::rename(paths[1] + QStringLiteral(".away"), paths[1]);
    QFile::remove(paths[2]);
    EXPECT_EQ(missingOf(paths[0]), QStringLiteral("Tale.part3.cbr"));

    // A later volume with its first beside it points at that one and starts no set of its own.
    const RarVolumeSet later = rarVolumeSetOf(paths[1]);
    EXPECT_EQ(later.first, QStringLiteral("Tale.part1.cbr"));
    EXPECT_TRUE(later.following.isEmpty());

    // The older naming: name.rar, then name.r00, name.r01; "name.r00" points at "name.rar".
    const QString old = archive(volumes[0], QStringLiteral("Old.rar"));
    EXPECT_EQ(rarVolumeSetOf(old).following, QStringList()) << "no Old.r00 yet: a single archive";
    const QString r00 = archive(volumes[1], QStringLiteral("Old.r00"));
    EXPECT_EQ(missingOf(old), QStringLiteral("Old.r01"));
    archive(volumes[2], QStringLiteral("Old.r01"));
    EXPECT_EQ(rarVolumeSetOf(old).following.size(), 2);
    EXPECT_EQ(parseSet(old).pages.size(), 3);
    EXPECT_EQ(rarVolumeSetOf(r00).first, QStringLiteral("Old.rar"));
}

// Names alone make no set of what is none, and a whole archive that a name calls a volume reads as it is.
TEST_F(ComicParse, RarVolumeNamesOnlyCountForRarFiles)
{
    const QList<ComicEntry> entries{pageEntry("1.png", kPng)};
    archive(buildCbz(entries), QStringLiteral("notes.part1.pdf"));
    const QString laterPdf = archive(buildCbz(entries), QStringLiteral("notes.part2.pdf"));
    const RarVolumeSet pdf = rarVolumeSetOf(laterPdf);
    EXPECT_TRUE(pdf.first.isEmpty() && pdf.following.isEmpty() && pdf.next.isEmpty());

    // A later volume without its first counts up from its own number (the same digits).
    archive(buildCbr(entries, 4), QStringLiteral("Run.part03.cbr"));
    const QString from = archive(buildCbr(entries, 4), QStringLiteral("Run.part02.cbr"));
    const RarVolumeSet up = rarVolumeSetOf(from);
    EXPECT_EQ(up.following, QStringList({m_dir.filePath(QStringLiteral("Run.part03.cbr"))}));
    EXPECT_EQ(up.next, QStringLiteral("Run.part04.cbr"));

    for (const int version : {4, 5}) {
        SCOPED_TRACE(version);
        const QString lone = archive(buildCbr(entries, version), QStringLiteral("One%1.part1.cbr").arg(version));
        EXPECT_EQ(parseComicAtPath(lone, QStringLiteral("Fallback"), std::nullopt, pagesDir(),
                                   BookParseLimits::defaults(), {}, rarVolumeSetOf(lone))
                      .pages.size(),
                  1);
        QDir(pagesDir()).removeRecursively();
    }
}

TEST_F(ComicParse, StreamedEntryLimitHoldsOnBytesRead)
{
    // A header that claims fewer bytes than its data: the walk stops at the limit with code 20.
    const QString path = archive(buildCbr({pageEntry("1.png", kPng)}, 4), "x.cbr");
    try {
        UnrarExtractor::forEachFile(path, 10, [](const ArchiveEntry &) { return true; }, std::nullopt,
                                    [](const ArchiveEntry &, int, QByteArray) { FAIL(); });
        FAIL();
    } catch (const UnrarException &e) {
        EXPECT_EQ(e.code, 20);
        EXPECT_EQ(e.message, QStringLiteral("1.png is larger than 10 bytes"));
    }
    EXPECT_EQ(UnrarException(21, UnrarException::messageOf(21)).toString(),
              QStringLiteral("UnrarException: Unknown error (code: 21)"));
}

// Archives made by the real tools from a folder, with and without the "./" that packing "." writes: the pages are
// found under their own names, hidden files and folders stay out.
TEST_F(ComicParse, ArchivesPackedFromAFolderByTarAndZip)
{
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.hidden")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/ch2")));
    writeFile(folder + QStringLiteral("/p1.jpg"), comicPage(40, 60, "JPEG"));
    writeFile(folder + QStringLiteral("/p10.jpg"), comicPage(40, 60, "JPEG"));
    writeFile(folder + QStringLiteral("/p2.png"), kPng);
    writeFile(folder + QStringLiteral("/ch2/1.png"), kPng);
    writeFile(folder + QStringLiteral("/.hidden/x.jpg"), comicPage(40, 60, "JPEG"));
    writeFile(folder + QStringLiteral("/._x.jpg"), comicPage(40, 60, "JPEG"));
    writeFile(folder + QStringLiteral("/ComicInfo.xml"), "<ComicInfo><Title>Packed</Title></ComicInfo>");
    const QStringList named{"p1.jpg", "p10.jpg", "p2.png", "ch2", ".hidden", "._x.jpg", "ComicInfo.xml"};
    struct Case
    {
        const char *label;
        QString program;
        QStringList args;
        const char *archive;
        const char *firstEntry;  // how the tool wrote a page's name
    };
    const QList<Case> cases{
        {"tar of .", "tar", {"cf", "x.cbt", "-C", folder, "."}, "x.cbt", "./"},
        {"tar of names", "tar", {"cf", "x.cbt", "-C", folder}, "x.cbt", ""},
        {"zip -r of .", "zip", {"-qr", "x.cbz", "."}, "x.cbz", ""},
        {"bsdtar zip of .", "bsdtar", {"--format", "zip", "-cf", "x.cbz", "-C", folder, "."}, "x.cbz", "./"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = m_dir.filePath(QString::fromLatin1(c.archive));
        QFile::remove(out);
        QDir(pagesDir()).removeRecursively();
        QStringList args = c.args;
        if (args.last() != QLatin1String("."))
            args += named;
        args.replaceInStrings(QRegularExpression(QStringLiteral("^x\\.")), m_dir.filePath(QStringLiteral("x.")));
        QProcess tool;
        tool.setWorkingDirectory(folder);
        tool.start(c.program, args);
        ASSERT_TRUE(tool.waitForFinished(20000)) << c.program.toStdString();
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        // The tool wrote the names this case is about.
        QStringList listed;
        if (out.endsWith(QLatin1String(".cbt"))) {
            for (const ArchiveEntry &e : UnrarExtractor::listFiles(out, std::nullopt, UnrarExtractor::Kind::tar))
                listed << e.name;
        } else {
            const ZipArchive zip = ZipArchive::fromFile(out, BookParseLimits::defaults());
            for (const ZipArchive::Entry &e : zip.entries())
                listed << e.name;
        }
        EXPECT_TRUE(listed.contains(QString::fromLatin1(c.firstEntry) + QStringLiteral("p1.jpg"))) << listed.join(u' ').toStdString();
        EXPECT_TRUE(listed.contains(QString::fromLatin1(c.firstEntry) + QStringLiteral(".hidden/x.jpg")));
        const LocalComicResult r = parseComicAtPath(out, QStringLiteral("Fallback"), std::nullopt, pagesDir(),
                                                    BookParseLimits::defaults());
        EXPECT_EQ(r.title, QStringLiteral("Packed"));
        EXPECT_EQ(entryNames(r), QStringList({"ch2/1.png", "p1.jpg", "p2.png", "p10.jpg"}));
        EXPECT_EQ(pageFiles(), QStringList({"0.png", "1.jpg", "2.png", "3.jpg"}));
        // Top-level pages then one folder: no chapters from folders, "." counting as none.
        EXPECT_TRUE(r.chapters.isEmpty());
    }
}
