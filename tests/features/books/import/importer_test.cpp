#include "import_fixture.h"

#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "features/books/data/book_fingerprint.h"
#include "features/books/data/docx_parser.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/import_leftovers.h"
#include "features/books/data/mobi_parser.h"
#include "support/books/comic_fixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QChar kPicture(0xFFFC);

LocalImportBlock text(const QString &t) { return LocalImportBlock(t); }
LocalImportBlock picture(const QString &ext) { return LocalImportBlock::ofImage({"BYTES", ext}); }

// A plain text without headings, cut into parts of about 2,000 words by the reader.
QByteArray untitledText(int words)
{
    QString out = QStringLiteral("Lorem ipsum dolor sit amet consectetur.\n\n");
    for (int i = 0; i < words / 8; ++i)
        out += QStringLiteral("Words go on and on here %1.\n\n").arg(i);
    return out.toUtf8();
}

// A stream that does not tell its size (a pipe, a descriptor handed over by a portal).
class UnsizedStream : public QIODevice
{
public:
    explicit UnsizedStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_read);
        if (n <= 0)
            return 0; // the end, as a pipe gives it
        std::memcpy(out, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

class ThrowingShelfSync : public ImportShelfSync
{
public:
    void adoptRemoteShelfFacts(SqlConnection &, const QString &) override { throw std::runtime_error("sync broke"); }
};

} // namespace

TEST(BookSectionLayout, OffsetsLinesAndPictures)
{
    const BookSectionLayout l = layoutBookSection(
        "local-k", 3, {text("  lead "), text(" \n\t"), picture("png"), text("tail"), picture("jpg")});
    const QString first = kPicture + QStringLiteral("local-k/images/3_0.png");
    const QString second = kPicture + QStringLiteral("local-k/images/3_1.jpg");
    EXPECT_EQ(l.text, QStringLiteral("  lead \n") + first + QStringLiteral("\ntail\n") + second);
    EXPECT_EQ(l.offsets, (QList<int>{0, -1, 8, 9 + int(first.size()), 14 + int(first.size())}));
    EXPECT_EQ(l.text.at(l.offsets[2]), kPicture);
    ASSERT_EQ(l.images.size(), 2);
    EXPECT_EQ(l.images[1].index, 1);
    EXPECT_EQ(l.images[1].image.ext, "jpg");

    const BookSectionLayout blank = layoutBookSection("local-k", 0, {text(""), text("   ")});
    EXPECT_EQ(blank.text, "");
    EXPECT_EQ(blank.offsets, (QList<int>{-1, -1}));
}

TEST(BookImportNames, FallbackTitlesAndImportablePaths)
{
    const std::pair<std::optional<QString>, QString> titles[] = {
        {QString("My_Book__Title.EPUB"), "My Book Title"},
        {QString("My%20Book.txt"), "My Book"},
        {QString(".epub"), "Untitled"},
        {std::nullopt, "Untitled"},
        {QString("  a__b   c.docx.pdf "), "a b c.docx"},
        {QString("Notes.v2"), "Notes.v2"},
    };
    for (const auto &[name, title] : titles)
        EXPECT_EQ(titleFromSourceName(name), title) << name.value_or("(null)").toStdString();

    const std::pair<const char *, bool> paths[] = {
        {"Book.EPUB?download=1", true}, {"/x/a.cbz#p", true}, {"a.azw3", true}, {"a.cb7", true},
        {"Book.", false}, {"README", false}, {"a.zip", false},
    };
    for (const auto &[path, ok] : paths)
        EXPECT_EQ(isImportableBookPath(path), ok) << path;
    EXPECT_EQ(sharedFileDisplayName("/in/My%20Book.epub"), "My Book.epub");
    EXPECT_EQ(sharedFileDisplayName("///"), "book");
}

TEST(BookImportNames, OnlyTheApplicationsOwnCopiesAreDisposable)
{
    // The user's own files stay, whatever their path spells.
    EXPECT_FALSE(isDisposableSharedCopy("/home/u/cache/Book.epub"));
    EXPECT_FALSE(isDisposableSharedCopy("/home/u/Inbox/Book.epub"));
    EXPECT_FALSE(isDisposableSharedCopy(""));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    EXPECT_TRUE(isDisposableSharedCopy(cache + "/share/Book.epub"));
    EXPECT_FALSE(isDisposableSharedCopy(cache + "/../../Book.epub"));
}

TEST_F(ImportFixture, ImportsAnEpubWithFilesRowsAndProgress)
{
    const QByteArray bytes = smallEpub();
    QList<double> progress;
    const Book book = importPicked("My_Book.epub", bytes, {}, [&](double p) { progress.append(p); });

    const QString key = QStringLiteral("local-")
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
    EXPECT_EQ(book.bookKey, key);
    EXPECT_EQ(book.title, "A Book");
    EXPECT_EQ(book.author, QString("An Author"));
    EXPECT_EQ(book.format, "epub");
    EXPECT_EQ(book.sectionCount, 2);
    EXPECT_EQ(book.source, "local");
    ASSERT_TRUE(book.coverUrl.has_value());
    EXPECT_TRUE(QFile::exists(*book.coverUrl));
    EXPECT_EQ(progress, (QList<double>{0.02, 0.05, 0.15, 0.3, 0.3 + 0.55 * 1 / 2, 0.3 + 0.55, 0.9, 1.0}));

    const QList<UserBookLocal> rows = bookRows();
    ASSERT_EQ(rows.size(), 1);
    const UserBookLocal &row = rows[0];
    EXPECT_EQ(row.source, "local");
    EXPECT_EQ(row.origin, "file");
    EXPECT_EQ(row.sectionCount, 2);
    EXPECT_EQ(row.coverUrl, book.coverUrl);
    EXPECT_EQ(row.fileSize, bytes.size());
    EXPECT_EQ(row.contentSha, QString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(Book::fromRow(row).createdAt.toSecsSinceEpoch(), book.createdAt.toSecsSinceEpoch());

    const QList<BookSectionLocal> sections = sectionRows(key);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[1].title, "Two");
    EXPECT_EQ(sections[1].contentPath, key + "/sections/1.txt");
    EXPECT_TRUE(sections[1].isDownloaded);

    // The revision of the stored files equals the one taken from the texts at import time.
    const QStringList files = {BookStorage::pathFor(key, 0), BookStorage::pathFor(key, 1)};
    EXPECT_EQ(row.textRev, runTask(bookTextRevOfFiles(files)));
    const QString first = *runTask(BookStorage::read(sections[0].contentPath));
    EXPECT_TRUE(first.contains(kPicture + key + "/images/0_0.png")) << first.toStdString();
    EXPECT_TRUE(QFile::exists(booksRoot() + "/" + key + "/images/0_0.png"));
    EXPECT_TRUE(runTask(BookStorage::readNav(key)).has_value());

    QFile meta(BookStorage::metaPathFor(key));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const QByteArray metaBytes = meta.readAll();
    EXPECT_TRUE(metaBytes.startsWith(R"({"book_key":")" + key.toUtf8() + R"(","source":"local","format":"epub","sections":[)"))
        << metaBytes.constData();
    EXPECT_TRUE(metaBytes.contains(R"("last_updated":")"));

    // Only the book's directory is left: the temporary copy is gone.
    EXPECT_EQ(rootEntries(), QStringList{key});
}

TEST_F(ImportFixture, UntitledPartsEncodingAndOriginOfFetchedText)
{
    const QByteArray bytes = untitledText(5000);
    const Book book = runTask(importer().importFetched(
        [bytes](QString target) -> QCoro::Task<> {
            writeFile(target, bytes);
            co_return;
        },
        {}, {}, "folder", QString("Some_Notes.txt"), QString("https://example.org/n.txt")));
    EXPECT_EQ(book.format, "txt");
    EXPECT_EQ(book.title, "Some Notes");
    const QList<BookSectionLocal> sections = sectionRows(book.bookKey);
    ASSERT_GE(sections.size(), 2);
    EXPECT_EQ(sections[0].title, "Part 1");
    EXPECT_EQ(sections[1].title, "Part 2");
    const UserBookLocal row = bookRows().value(0);
    EXPECT_EQ(row.origin, "folder");
    EXPECT_EQ(row.sourceUrl, QString("https://example.org/n.txt"));
    EXPECT_FALSE(row.coverUrl.has_value());
    const std::optional<QJsonObject> meta = runTask(BookStorage::readMeta(book.bookKey));
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->contains("encoding"));
}

TEST_F(ImportFixture, APdfReportsItsReadingBetweenTheKeyAndTheParse)
{
    QList<QStringList> pages;
    for (int p = 0; p < 6; ++p)
        pages.append(QStringList(6, QStringLiteral("The quick brown fox jumps over the lazy dog on page %1.").arg(p + 1)));
    QList<double> progress;
    const Book book = importPicked("Printed_Book.pdf", buildQtPdf(pages, "Printed", "Ink"), {},
                                   [&](double p) { progress.append(p); });
    EXPECT_EQ(book.format, "pdf");
    EXPECT_GE(book.sectionCount, 1);
    const qsizetype start = progress.indexOf(0.15);
    const qsizetype end = progress.indexOf(0.3);
    ASSERT_TRUE(start >= 0 && end > start + 1) << "no reading progress between 0.15 and 0.3";
    for (qsizetype i = start + 1; i < end; ++i) {
        EXPECT_GE(progress[i], 0.15);
        EXPECT_LE(progress[i], 0.3);
    }
    EXPECT_EQ(bookRows().value(0).format, "pdf");
}

TEST_F(ImportFixture, TheKeyComesFromTheFirstMebibyte)
{
    QByteArray big = untitledText(300000);
    ASSERT_GT(big.size(), 1048576 + 10);
    const Book first = importPicked("a.txt", big);
    EXPECT_EQ(first.bookKey, "local-" + QCryptographicHash::hash(big.left(1048576), QCryptographicHash::Sha256)
                                            .toHex()
                                            .left(32));
    big.append("A different ending.\n");
    try {
        importPicked("b.txt", big);
        FAIL() << "a file with the same first mebibyte is the same book";
    } catch (const DuplicateBookError &e) {
        EXPECT_EQ(e.bookKey, first.bookKey);
        EXPECT_EQ(e.toString(), "DuplicateBookError(" + first.bookKey + ")");
    }
    EXPECT_EQ(bookRows().size(), 1);
}

TEST_F(ImportFixture, ADuplicateLeavesTheBookAndCompletesAMissingNav)
{
    const QByteArray bytes = smallEpub();
    const Book book = importPicked("a.epub", bytes);
    const QString navPath = BookStorage::navPathFor(book.bookKey);
    QFile nav(navPath);
    ASSERT_TRUE(nav.open(QIODevice::ReadOnly));
    const QByteArray navBytes = nav.readAll();
    nav.close();
    ASSERT_TRUE(QFile::remove(navPath));
    const QList<UserBookLocal> before = bookRows();

    EXPECT_THROW(importPicked("again.epub", bytes), DuplicateBookError);
    EXPECT_EQ(bookRows(), before);
    ASSERT_TRUE(nav.open(QIODevice::ReadOnly));
    EXPECT_EQ(nav.readAll(), navBytes);
    nav.close();

    // A stored text that differs from the new layout: the navigation is not guessed.
    ASSERT_TRUE(QFile::remove(navPath));
    writeFile(BookStorage::pathFor(book.bookKey, 1), "edited");
    EXPECT_THROW(importPicked("again.epub", bytes), DuplicateBookError);
    EXPECT_FALSE(QFile::exists(navPath));
    EXPECT_EQ(rootEntries(), QStringList{book.bookKey});
}

TEST_F(ImportFixture, TwoImportsOfOneBookAtOnceKeepTheFirst)
{
    const QByteArray bytes = smallEpub();
    auto first = importer().import(ImportFile::fromPath(picked("a.epub", bytes)), {}, {});
    auto second = importer().import(ImportFile::fromPath(picked("b.epub", bytes)), {}, {});
    TaskOutcome<Book> one = awaitTask(std::move(first));
    TaskOutcome<Book> two = awaitTask(std::move(second));
    ASSERT_EQ(one.ok() + two.ok(), 1);
    const Book book = one.ok() ? *one.value : *two.value;
    EXPECT_TRUE((one.ok() ? two : one).errorAs<DuplicateBookError>().has_value());
    EXPECT_EQ(sectionRows(book.bookKey).size(), 2);
    EXPECT_TRUE(QFile::exists(BookStorage::pathFor(book.bookKey, 1)));
    EXPECT_TRUE(runTask(BookStorage::readMeta(book.bookKey)).has_value());
}

TEST_F(ImportFixture, AnAudiobookWithoutItsAudioGetsTheFileBack)
{
    const QByteArray audio = QByteArray("ID3") + QByteArray(4000, 'a');
    const QString source = picked("book.mp3", audio);
    const QString key = bookKeyOfFile(source);
    UserBooksCompanion row = UserBooksCompanion::insert(key, "Heard", "mp3", QDateTime::currentDateTime())
                                 .withSource(Value<QString>(QStringLiteral("local")))
                                 .withSectionCount(Value<qint64>(qint64(3)));
    runTask(db().run([st = db().userBooks().insert(row)](SqlConnection &conn) { conn.execute(st); }));

    const Book book = runTask(importer().import(ImportFile::fromPath(source), {}, {}));
    EXPECT_EQ(book.bookKey, key);
    EXPECT_EQ(book.title, "Heard");
    EXPECT_EQ(book.sectionCount, 3);
    QFile stored(BookStorage::audioPathFor(key, "mp3"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), audio);
    // With the audio in place the same file is a duplicate.
    EXPECT_THROW(runTask(importer().import(ImportFile::fromPath(picked("again.mp3", audio)), {}, {})),
                 DuplicateBookError);
}

TEST_F(ImportFixture, FailuresLeaveNothingBehind)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString errorText;
    };
    const Case cases[] = {
        {"noise.bin", QByteArray(3000, '\x01'), "UnsupportedFormatError(unrecognised container)"},
        {"c.cbz", buildZip({{"001.png", "not a picture"}, {"002.png", "nor this"}}), "ComicEmptyError"},
        {"a.m4b", QByteArray(4, '\0') + "ftypM4B " + QByteArray(3000, '\0'),
         "AudiobookUnreadableError(unreadable: Invalid data found when processing input)"},
        {"old.doc", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(3000, '\0'), "LegacyOfficeFormatError"},
    };
    for (const Case &c : cases) {
        try {
            importPicked(c.name, c.bytes);
            ADD_FAILURE() << c.name << " was imported";
        } catch (const BookParseError &e) {
            EXPECT_EQ(e.toString(), c.errorText) << c.name;
        }
        EXPECT_TRUE(rootEntries().isEmpty()) << c.name << ": " << rootEntries().join(", ").toStdString();
    }
    EXPECT_TRUE(bookRows().isEmpty());

    ImportFile noStream{"/x/a.epub", "a.epub", 10, nullptr};
    EXPECT_THROW(runTask(importer().import(noStream, {}, {})), UnsupportedFormatError);
}

TEST_F(ImportFixture, CancellingOrAFailedCommitRemovesTheDirectoryAndWritesNoRows)
{
    const QByteArray bytes = untitledText(20000);
    bool cancel = false;
    EXPECT_THROW(importPicked("t.txt", bytes, [&] { return cancel; },
                              [&](double p) {
                                  if (p > 0.3 && p < 0.9)
                                      cancel = true;
                              }),
                 ImportCancelledError);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();

    ThrowingShelfSync broken;
    ImportShelfSync::setInstance(&broken);
    LogCapture log;
    EXPECT_THROW(importPicked("t.txt", bytes), std::runtime_error);
    ImportShelfSync::setInstance(nullptr);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
    EXPECT_TRUE(sectionRows(bookKeyOfFile(picked("t.txt", bytes))).isEmpty());

    // Nothing is left over, so the same file now imports.
    EXPECT_EQ(importPicked("t.txt", bytes).format, "txt");
}

TEST_F(ImportFixture, AFailedSectionWriteLeavesNoFileBehindOnceTheImportHasFailed)
{
    // Many parts, written by several workers; the second one cannot be written (a directory holds its
    // temporary name). Every other writer has ended before the book's directory is removed.
    const QByteArray bytes = untitledText(200000);
    const QString key = bookKeyOfFile(picked("long.txt", bytes));
    QDir(booksRoot()).mkpath(key + "/sections/1.txt.tmp");
    EXPECT_THROW(importPicked("long.txt", bytes), StorageError);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
    QThread::msleep(200);  // a writer still running would have recreated the directory by now
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
}

TEST_F(ImportFixture, TheLeftoverSweepRemovesOnlyStaleUnownedEntries)
{
    const Book kept = importPicked("a.epub", smallEpub());
    const QString orphan = QStringLiteral("local-") + QString(32, 'a');
    const QString temp = LocalBookImporter::tempFilePrefix() + "123.bin";
    QDir(booksRoot()).mkpath(orphan + "/sections");
    QDir(booksRoot()).mkpath("local-other");
    writeFile(booksRoot() + "/" + orphan + "/sections/0.txt", "x");
    writeFile(booksRoot() + "/" + temp, "partial");
    writeFile(booksRoot() + "/local-other/0.txt", "not an imported book's name");
    // Staging folders of audiobook downloads: a full download's and one of parts fetched behind playback.
    QDir(booksRoot()).mkpath("." + orphan);
    QDir(booksRoot()).mkpath("." + kept.bookKey + "-stream");
    writeFile(booksRoot() + "/." + orphan + "/0001", "part");
    writeFile(booksRoot() + "/." + kept.bookKey + "-stream/stream_0.part", "part");
    QDir(booksRoot()).mkpath(".local-not-a-key");

    // Entries newer than the cut-off belong to an import of this run.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    ImportLeftovers none = runTask(sweepImportLeftovers(db(), booksRoot(), past));
    EXPECT_EQ(none.tempFiles + none.directories, 0);

    LogCapture log;
    const ImportLeftovers removed =
        runTask(sweepImportLeftovers(db(), booksRoot(), QDateTime::currentDateTimeUtc().addSecs(5)));
    EXPECT_EQ(removed.tempFiles, 1);
    EXPECT_EQ(removed.directories, 1);
    EXPECT_EQ(removed.stagingDirs, 2);
    EXPECT_EQ(log.lines(), QStringList{"[LocalBookImporter] import leftovers removed: 1 temporary files, 1 book "
                                       "directories, 2 staging folders"});
    QStringList left = rootEntries();
    left.sort();
    EXPECT_EQ(left, (QStringList{".local-not-a-key", kept.bookKey, "local-other"}));
}

namespace {

// A picture of 1 MiB (a PNG header, then zeros that compress to almost nothing).
QByteArray mebibytePicture()
{
    QByteArray bytes = pngBytes(800, 600);
    bytes.append(QByteArray((1 << 20) - bytes.size(), '\0'));
    return bytes;
}

// One chapter citing the same picture `references` times.
QByteArray epubCitingOnePicture(int references)
{
    EpubFixture f;
    f.docs = {{"c1", "text/ch1.xhtml",
               "<h1>One</h1><p>Words before.</p>" + QString("<p><img src=\"../img/big.png\"/></p>").repeated(references)
                   + "<p>Words after.</p>"}};
    f.extraFiles = {{"OEBPS/img/big.png", mebibytePicture()}};
    return f.build();
}

QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Counts its calls and says "cancelled" from the `at`-th one on.
struct CancelAt {
    int at;
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    bool operator()() const { return ++*calls >= at; }
};

} // namespace

// A picture cited thousands of times is read once, shared by every reference and stored as one file; the
// same for an image record of a MOBI book cited twice.
TEST_F(ImportFixture, APictureCitedManyTimesIsOneFile)
{
    const QByteArray epub = epubCitingOnePicture(3000);
    ASSERT_LT(epub.size(), 64 * 1024);
    const LocalImportResult parsed = parseEpubBytes(epub);
    QSet<const char *> storages;
    int references = 0;
    for (const LocalImportSection &section : parsed.sections)
        for (const LocalImportBlock &block : section.blocks)
            if (block.image) {
                ++references;
                storages.insert(block.image->bytes.constData());
            }
    EXPECT_EQ(references, 3000);
    EXPECT_EQ(storages.size(), 1);
    // Every reference followed counts against the cap, however small the picture.
    BookParseLimits fewReferences;
    fewReferences.maxPictureReferences = 100;
    EXPECT_THROW(parseEpubBytes(epub, fewReferences), EpubMalformedError);

    const Book book = importPicked("pictures.epub", epub);
    const QStringList pictures = filesUnder(booksRoot() + "/" + book.bookKey + "/images");
    ASSERT_EQ(pictures.size(), 1) << pictures.join(", ").toStdString();
    const QString stored = QString::fromUtf8(
        [&] { QFile f(booksRoot() + "/" + book.bookKey + "/sections/0.txt"); f.open(QIODevice::ReadOnly); return f.readAll(); }());
    EXPECT_EQ(stored.count(kPicture), 3000);
    EXPECT_EQ(stored.count(QFileInfo(pictures.first()).fileName()), 3000);
    // Nothing but the book's own files: one picture, the texts and the book's small files.
    qint64 total = 0;
    for (const QString &file : filesUnder(booksRoot()))
        total += QFileInfo(file).size();
    EXPECT_LT(total, (1 << 20) + 512 * 1024);

    MobiFixture mobi;
    mobi.text = "<h1>One</h1><p>Text.</p><img recindex=\"1\"><p>More.</p><img recindex=\"00001\">";
    mobi.images = {mebibytePicture()};
    const LocalImportResult fromMobi = parseMobiBytes(mobi.build(), "M");
    QList<const char *> mobiStorages;
    for (const LocalImportSection &section : fromMobi.sections)
        for (const LocalImportBlock &block : section.blocks)
            if (block.image)
                mobiStorages << block.image->bytes.constData();
    ASSERT_EQ(mobiStorages.size(), 2);
    EXPECT_EQ(mobiStorages[0], mobiStorages[1]);

    // Pictures first met in an earlier section are not written again by a later one.
    const LocalImportImage shared{mebibytePicture(), "png"};
    const QList<LocalImportSection> sections{{"A", {LocalImportBlock::ofImage(shared), text("a")}},
                                             {"B", {LocalImportBlock::ofImage(shared), picture("jpg")}}};
    const BookPicturePlan plan = planBookPictures(sections);
    const BookSectionLayout second = layoutBookSection("local-k", 1, sections[1].blocks, &plan);
    ASSERT_EQ(second.images.size(), 1);
    EXPECT_EQ(second.images.first().image.ext, "jpg");
    EXPECT_TRUE(second.text.startsWith(kPicture + QStringLiteral("local-k/images/0_0.png\n")));
}

// Each reader asks the cancel flag as it goes, not only before it starts.
TEST_F(ImportFixture, ParsesEndWhenCancelled)
{
    EpubFixture epub;
    for (int i = 0; i < 6; ++i)
        epub.docs.append({QString("c%1").arg(i), QString("text/ch%1.xhtml").arg(i),
                          QString("<h1>Part %1</h1><p>").arg(i) + QString("Words go on. ").repeated(200) + "</p>"});
    MobiFixture mobi;
    mobi.text = QByteArray("<p>Words go on and on.</p>").repeated(2000);
    DocxFixture docx;
    for (int i = 0; i < 2000; ++i)
        docx.body += docxPara(docxRun("Words go on and on."));
    const QByteArray epubBytes = epub.build(), mobiBytes = mobi.build(), docxBytes = docx.build();
    const struct {
        const char *name;
        std::function<void(const BookParseCancelled &)> parse;
    } readers[] = {
        {"epub", [&](const BookParseCancelled &c) { parseEpubBytes(epubBytes, BookParseLimits::defaults(), c); }},
        {"mobi", [&](const BookParseCancelled &c) { parseMobiBytes(mobiBytes, "M", BookParseLimits::defaults(), c); }},
        {"docx", [&](const BookParseCancelled &c) { parseDocxBytes(docxBytes, "D", "Notes", BookParseLimits::defaults(), c); }},
    };
    for (const auto &reader : readers) {
        const CancelAt never{1 << 30};
        EXPECT_NO_THROW(reader.parse(never)) << reader.name;
        EXPECT_GE(*never.calls, 3) << reader.name << " asks as it goes";
        EXPECT_THROW(reader.parse(CancelAt{3}), ImportCancelledError) << reader.name;
    }

    // Cancelled while a long book is being read: no temporary copy, no book folder, no row.
    EpubFixture longBook;
    for (int i = 0; i < 400; ++i)
        longBook.docs.append({QString("c%1").arg(i), QString("text/ch%1.xhtml").arg(i),
                              QString("<h1>Part %1</h1><p>").arg(i) + QString("Words go on and on. ").repeated(400) + "</p>"});
    bool cancel = false;
    EXPECT_THROW(importPicked("long.epub", longBook.build(), [&] { return cancel; },
                              [&](double p) {
                                  if (p >= 0.15)
                                      cancel = true;
                              }),
                 ImportCancelledError);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
}

// Once the copy is made, the worker that made it reads the key, the format and the whole book without waiting
// for the UI thread (at the program's start that thread is building the first screen). Held here, the UI thread
// turns no event until the copy has been read three times: the key, the sniff, the parse. Once the section files
// are written, one worker writes the navigation and meta.json: held again from there, the thread sees meta.json
// come.
TEST_F(ImportFixture, TheImportsStepsGoOnWhileTheUiThreadIsBusy)
{
    EpubFixture epub;
    for (int i = 0; i < 40; ++i)
        epub.docs.append({QString("c%1").arg(i), QString("text/ch%1.xhtml").arg(i),
                          QString("<h1>Part %1</h1><p>").arg(i) + QString("Words go on. ").repeated(100) + "</p>"});
    const QString source = picked("long.epub", epub.build());
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Opens are watched too, so that two reads in a row are two events (the kernel merges a repeated one).
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(booksRoot()).constData(), IN_OPEN | IN_CLOSE_NOWRITE), 0);

    const QString metaPath = BookStorage::metaPathFor(bookKeyOfFile(source));
    bool metaWhileHeld = false;
    const auto holdUntilMeta = [&] {
        for (int waited = 0; !metaWhileHeld && waited < 30000; waited += 5) {
            metaWhileHeld = QFileInfo::exists(metaPath);
            if (!metaWhileHeld)
                QThread::msleep(5);
        }
    };
    // Held from the first section's report: the other 39 sections, the navigation and meta.json go on meanwhile.
    // Every report still arrives, once each, in order.
    QList<double> reports;
    const ImportOnProgress onProgress = [&](double p) {
        reports.append(p);
        if (qFuzzyCompare(p, 0.3 + 0.55 / 40))
            QTimer::singleShot(0, holdUntilMeta);
    };
    auto task = importer().import(ImportFile::fromPath(source), {}, onProgress);
    int reads = 0;
    for (int waited = 0; reads < 3 && waited < 30000; waited += 5) {
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if ((event->mask & IN_CLOSE_NOWRITE) && event->len > 0
                && QString::fromUtf8(event->name).startsWith(LocalBookImporter::tempFilePrefix()))
                ++reads;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (reads < 3)
            QThread::msleep(5);  // no event of this thread is turned meanwhile
    }
    close(watch);
    EXPECT_GE(reads, 3) << "the copy was read " << reads << " times before the UI thread answered";
    const TaskOutcome<Book> outcome = awaitTask(std::move(task));
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(metaWhileHeld) << "meta.json was written only once the UI thread answered";
    EXPECT_EQ(outcome.value->sectionCount, 40);
    EXPECT_EQ(sectionRows(outcome.value->bookKey).size(), 40);
    QList<double> sectionReports;
    for (double p : reports) {
        if (p > 0.3 && p < 0.9)
            sectionReports.append(p);
    }
    ASSERT_EQ(sectionReports.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_DOUBLE_EQ(sectionReports[i], 0.3 + 0.55 * (i + 1) / 40) << "report " << i;
    ASSERT_GE(reports.size(), 2);
    EXPECT_DOUBLE_EQ(reports[reports.size() - 2], 0.9);
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

// A book cut into more sections than a reader holds at once is refused, as malformed, before it is stored.
TEST_F(ImportFixture, ABookOfTooManySectionsIsRefused)
{
    EpubFixture epub;
    MobiFixture mobi;
    DocxFixture docx;
    for (int i = 0; i < 4; ++i) {
        // Long enough that the reader keeps each document as a section of its own.
        epub.docs.append({QString("c%1").arg(i), QString("text/ch%1.xhtml").arg(i),
                          QString("<h1>Part %1</h1><p>").arg(i) + QString("Words of part %1. ").arg(i).repeated(60)
                              + "</p>"});
        mobi.text += QString("<h1>Part %1</h1><p>Words of part %1.</p><mbp:pagebreak/>").arg(i).toUtf8();
        docx.body += docxPara(docxRun(QString("Part %1").arg(i)), "Heading1")
            + docxPara(docxRun(QString("Words of part %1.").arg(i)));
    }
    const QByteArray epubBytes = epub.build(), mobiBytes = mobi.build(), docxBytes = docx.build();
    const struct {
        const char *name;
        std::function<LocalImportResult(const BookParseLimits &)> parse;
    } readers[] = {
        {"epub", [&](const BookParseLimits &l) { return parseEpubBytes(epubBytes, l); }},
        {"mobi", [&](const BookParseLimits &l) { return parseMobiBytes(mobiBytes, "M", l); }},
        {"docx", [&](const BookParseLimits &l) { return parseDocxBytes(docxBytes, "D", "Notes", l); }},
    };
    BookParseLimits three;
    three.maxSections = 3;
    BookParseLimits four;
    four.maxSections = 4;
    for (const auto &reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(reader.parse(four).sections.size(), 4);
        try {
            reader.parse(three);
            ADD_FAILURE() << "parsed";
        } catch (const BookParseError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("too many sections")) << e.what();
        }
    }
    // Through the importer: the book's error, and nothing left behind.
    LocalBookImporter capped(db(), three);
    EXPECT_THROW(runTask(capped.import(ImportFile::fromPath(picked("many.epub", epubBytes)), {}, {})),
                 EpubMalformedError);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
}

// An entry name that does not decode ("%" alone) matters only when the book refers to it.
TEST_F(ImportFixture, AnEntryNameWithAStrayPercentSignIsDecodedOnlyWhenLookedUp)
{
    EpubFixture unused;
    unused.docs = {{"c1", "text/ch1.xhtml", "<h1>One</h1><p>Words.</p>"}};
    unused.extraFiles = {{"OEBPS/img/50%.png", pngBytes(400, 300)}};
    EXPECT_EQ(parseEpubBytes(unused.build()).sections.size(), 1);

    EpubFixture used = unused;
    used.docs = {{"c1", "text/ch1%zz.xhtml", "<h1>One</h1><p>Words.</p>"}};
    EXPECT_THROW(parseEpubBytes(used.build()), EpubMalformedError);
}

// The importer holds every reader to its own limits, not to the reader's defaults: a file just past its
// format's cap is refused with that reader's error, and nothing of it is kept.
// A book past its format's cap is refused naming that format: told by its name before it is copied, and by its
// bytes when the name tells nothing. Comics are held to their total instead.
TEST_F(ImportFixture, EveryFormatIsHeldToTheImportersLimits)
{
    EpubFixture epub;
    epub.docs = {{"c1", "text/ch1.xhtml", "<h1>One</h1><p>Words of the book.</p>"}};
    MobiFixture mobi;
    mobi.text = "<h1>One</h1><p>Words of the book.</p>";
    DocxFixture docx;
    docx.body = docxPara(docxRun("Words of the book."));
    const QStringList lines(8, "The quick brown fox jumps over the lazy dog again and again.");
    const QByteArray page = comicPage(60, 90);
    const QList<ComicEntry> pages{pageEntry("1.png", page), pageEntry("2.png", page)};
    using Cap = std::function<void(BookParseLimits &, qint64 fileBytes)>;
    const struct {
        const char *name;
        QByteArray bytes;
        Cap cap;
        const char *error;
    } cases[] = {
        {"book.epub", epub.build(), [](BookParseLimits &l, qint64 n) { l.maxEpubFileBytes = n - 1; },
         "BookFileTooLargeError(EPUB)"},
        {"book", epub.build(), [](BookParseLimits &l, qint64 n) { l.maxEpubFileBytes = n - 1; },
         "BookFileTooLargeError(EPUB)"},
        {"book.mobi", mobi.build(), [](BookParseLimits &l, qint64 n) { l.maxMobiFileBytes = n - 1; },
         "BookFileTooLargeError(MOBI)"},
        {"book.docx", docx.build(), [](BookParseLimits &l, qint64 n) { l.maxDocxFileBytes = n - 1; },
         "BookFileTooLargeError(DOCX)"},
        {"book.pdf", buildQtPdf({lines}), [](BookParseLimits &l, qint64 n) { l.maxPdfFileBytes = n - 1; },
         "BookFileTooLargeError(PDF)"},
        {"book.dat", buildQtPdf({lines}), [](BookParseLimits &l, qint64 n) { l.maxPdfFileBytes = n - 1; },
         "BookFileTooLargeError(PDF)"},
        {"book.txt", lines.join("\n").toUtf8(), [](BookParseLimits &l, qint64 n) { l.maxTextFileBytes = n - 1; },
         "BookFileTooLargeError(TXT)"},
        {"book.cbz", buildCbz(pages), [&](BookParseLimits &l, qint64) { l.maxComicTotalBytes = 2 * page.size() - 1; },
         "ComicMalformedError(archive expands past the total limit)"},
        {"book.cbt", buildCbt(pages), [&](BookParseLimits &l, qint64) { l.maxComicTotalBytes = 2 * page.size() - 1; },
         "ComicMalformedError(archive expands past the total limit)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BookParseLimits limits;
        c.cap(limits, c.bytes.size());
        LocalBookImporter capped(db(), limits);
        try {
            runTask(capped.import(ImportFile::fromPath(picked(c.name, c.bytes)), {}, {}));
            ADD_FAILURE() << "imported";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
        EXPECT_TRUE(bookRows().isEmpty());
    }
}

// A file larger than its reader takes is refused before it is copied: by its own format's cap when its name tells
// one (a 2 GB sparse text file is a TXT too large, not a format nobody reads), else by the largest cap of all.
TEST_F(ImportFixture, AFileTooLargeForEveryReaderIsNotCopied)
{
    const struct {
        const char *name;
        qint64 size;
        const char *error;
    } cases[] = {
        {"huge.txt", 2ll << 30, "BookFileTooLargeError(TXT)"},
        {"huge.epub", BookParseLimits::defaults().maxEpubFileBytes + 1, "BookFileTooLargeError(EPUB)"},
        {"huge", BookParseLimits::defaults().maxAnyFileBytes() + 1, "file too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = picked(c.name, "PK");
        QFile file(path);
        ASSERT_TRUE(file.resize(c.size)); // sparse: costs no disk
        try {
            runTask(importer().import(ImportFile::fromPath(path), {}, {}));
            ADD_FAILURE() << "imported";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
        QFile::remove(path);
    }
}

// The copy stops at the cap while the stream is read, whatever size the file claimed; what was copied goes.
TEST_F(ImportFixture, TheCopyIsCappedWhileItIsMade)
{
    constexpr qint64 kCap = 64 << 10;
    BookParseLimits limits;
    limits.maxTextFileBytes = limits.maxEpubFileBytes = limits.maxDocxFileBytes = kCap;
    limits.maxMobiFileBytes = limits.maxPdfFileBytes = kCap;
    LocalBookImporter capped(db(), limits);
    const QByteArray book = smallEpub();
    ASSERT_LT(book.size(), kCap);
    const QByteArray tooLong = book + QByteArray(kCap, 'x');
    const auto buffer = [](const QByteArray &bytes) {
        auto device = std::make_shared<QBuffer>();
        device->setData(bytes);
        return device;
    };
    const struct {
        const char *what;
        std::shared_ptr<QIODevice> stream;
        bool imports;
    } cases[] = {
        {"a stream without a size, past the cap", std::make_shared<UnsizedStream>(tooLong), false},
        {"a file past the cap that claimed less", buffer(tooLong), false},
        {"a stream without a size, under the cap", std::make_shared<UnsizedStream>(book), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ImportFile file{QString(), QStringLiteral("capped.epub"), 100, c.stream};
        try {
            runTask(capped.import(file, {}, {}));
            EXPECT_TRUE(c.imports);
        } catch (const BookFileError &e) {
            EXPECT_FALSE(c.imports);
            EXPECT_STREQ(e.what(), "file too large");
            EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
        }
    }
    EXPECT_EQ(bookRows().size(), 1);
}

// The start-up sweep leaves alone the folder of a book being imported, even one left by an earlier run.
TEST_F(ImportFixture, TheLeftoverSweepSkipsABookBeingImported)
{
    const QByteArray bytes = smallEpub();
    const QString key = bookKeyOfFile(picked("a.epub", bytes));
    QDir(booksRoot()).mkpath(key + "/sections");
    writeFile(booksRoot() + "/" + key + "/sections/9.txt", "from a killed run");
    const time_t anHourAgo = time(nullptr) - 3600;
    const utimbuf stale{anHourAgo, anHourAgo};
    ASSERT_EQ(utime(QFile::encodeName(booksRoot() + "/" + key).constData(), &stale), 0);
    ImportLeftovers swept{-1, -1};
    // The sweep runs while the import holds its key (the import waits inside its progress report).
    const Book book = importPicked("a.epub", bytes, {}, [&](double p) {
        if (p >= 0.15 && swept.directories < 0)
            // Before this import's own temporary copy was made, after the folder was left.
            swept = runTask(sweepImportLeftovers(db(), booksRoot(), QDateTime::currentDateTimeUtc().addSecs(-60)));
    });
    EXPECT_EQ(swept.directories, 0);
    EXPECT_EQ(book.bookKey, key);
    EXPECT_EQ(bookRows().size(), 1);
    EXPECT_TRUE(QFile::exists(booksRoot() + "/" + key + "/sections/0.txt"));
}
