/*
 * Checks the EPUB export at two levels. The `EpubWriter` tests hand in-memory books straight to
 * the writer and its helpers, and look at the resulting archive by reading it back entry by entry.
 * The `EpubExportTest` cases go through the notifier: chapter rows and files from the database and
 * store become a temporary book, which is passed to a platform double that keeps its bytes. Those
 * bytes are then opened as an archive again. Hooks set through static calls outlive a test, so the
 * tests that change them put them back.
 */
#include "core/config/preference_store.h"
#include "core/desktop/screen_services.h"
#include "core/storage/cover_storage.h"
#include "features/downloads/data/epub_export_notifier.h"
#include "features/downloads/data/epub_writer.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "downloads_fixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

struct Entry {
    QString name;
    bool stored = false;
    QByteArray data;
};

// Returns the entries in archive order, which the check on the first entry relies on. A file that
// cannot be opened as an archive gives an empty list, so callers assert on that before using
// `first`.
QList<Entry> readZip(const QString &path)
{
    QList<Entry> entries;
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        Entry entry{QString::fromUtf8(stat.name), stat.comp_method == ZIP_CM_STORE, {}};
        // Sized to the unpacked length beforehand, because `zip_fread` writes directly into this
        // buffer.
        entry.data.resize(qsizetype(stat.size));
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        zip_fread(file, entry.data.data(), stat.size);
        zip_fclose(file);
        entries << entry;
    }
    zip_close(zip);
    return entries;
}

// A missing entry and an empty one both come back as empty bytes. An `isEmpty` check therefore
// demands presence and content at once, and comparing with an empty array tests for absence.
QByteArray entryData(const QList<Entry> &entries, const QString &name)
{
    for (const Entry &entry : entries)
        if (entry.name == name)
            return entry.data;
    return {};
}

// Each text carries something that has to be escaped or dropped in XML: ampersands, angle
// brackets, quotes, and the control characters 0x01 and 0x07 in the second chapter. The emoji lie
// outside the basic plane and take two UTF-16 units each. The modified time is fixed, so the book
// does not depend on the clock.
EpubBook sampleBook(const QString &key)
{
    EpubBook book;
    book.novelKey = key;
    book.title = QStringLiteral("Tom & Jerry <Ltd> 🐱");
    book.author = QStringLiteral("A \"quoted\" author");
    book.modified = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    book.chapters = {{0, QStringLiteral("Salt & Pepper"), QStringLiteral("First line.\n\nSecond & third.")},
                     {1, QStringLiteral("a < b"), QStringLiteral("Less < more\x01 and a bell\x07.")},
                     {2, QStringLiteral("Cats 😺 rule"), QStringLiteral("Purr.")}};
    return book;
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

} // namespace

TEST(EpubWriter, ArchiveIsWellFormedAndStable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.epub");
    writeEpub(sampleBook("novel-1"), path);
    const QList<Entry> entries = readZip(path);
    ASSERT_FALSE(entries.isEmpty());
    // EPUB readers recognise the format by this entry, which has to come first and be
    // uncompressed.
    EXPECT_EQ(entries.first().name, "mimetype");
    EXPECT_TRUE(entries.first().stored);
    EXPECT_EQ(entries.first().data, "application/epub+zip");
    for (const QString name : {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml", "OEBPS/toc.ncx",
                               "OEBPS/chapter-00001.xhtml", "OEBPS/chapter-00003.xhtml"})
        EXPECT_FALSE(entryData(entries, name).isEmpty()) << name.toStdString();
    for (const Entry &entry : entries) {
        if (!entry.name.endsWith(".xhtml") && !entry.name.endsWith(".opf") && !entry.name.endsWith(".ncx")
            && !entry.name.endsWith(".xml"))
            continue;
        // Parses each XML part to its end, since an error shows up only when the reader gets to
        // it. A raw ampersand or control character from the sample book would fail here.
        QXmlStreamReader xml(entry.data);
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << entry.name.toStdString() << ": " << xml.errorString().toStdString();
    }
    const QByteArray opf = entryData(entries, "OEBPS/content.opf");
    EXPECT_TRUE(opf.contains(epubIdentifierFor("novel-1").toUtf8()));
    EXPECT_TRUE(opf.contains("<dc:title>Tom &amp; Jerry &lt;Ltd&gt; 🐱</dc:title>"));
    // The sample book has no cover, so the manifest must not announce one.
    EXPECT_FALSE(opf.contains("cover-image"));
    EXPECT_FALSE(entryData(entries, "OEBPS/chapter-00002.xhtml").contains('\x07'));

    // The identifier depends on the novel key: the same key gives the same value again, so a
    // second export still counts as the same book, and another key gives another value.
    EXPECT_EQ(epubIdentifierFor("novel-1"), epubIdentifierFor("novel-1"));
    EXPECT_NE(epubIdentifierFor("novel-1"), epubIdentifierFor("novel-2"));
    EXPECT_TRUE(epubIdentifierFor("novel-1").startsWith("urn:uuid:"));
}

TEST(EpubWriter, ChapterBodiesAreEscapedLineByLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.epub");
    EpubBook book = sampleBook("novel-2");
    // The first line has outer spaces and a Windows line ending, which must be trimmed away. The
    // empty line and the one holding a tab must not become paragraphs.
    QString text = QStringLiteral("  Tom & \"Jerry\" <it's>  \r\n\n\t\n");
    // A lone surrogate and U+FFFF are not allowed in XML. They are dropped and the spaces around
    // them stay, which is why the expected text has two spaces after "lone".
    text += QStringLiteral("Cat 😺 then a lone ") + QChar(0xD800) + QStringLiteral(" and U+FFFF ") + QChar(0xFFFF) + u'.';
    text += QStringLiteral("\nÜber\x01 café");
    book.chapters = {{0, QStringLiteral("One"), text}};
    writeEpub(book, path);
    const QByteArray chapter = entryData(readZip(path), "OEBPS/chapter-00001.xhtml");
    // Three lines with text give exactly three paragraphs after the heading. Matching up to the
    // closing section tag also rules out an extra empty one at the end.
    EXPECT_TRUE(chapter.contains("<h2>One</h2>\n<p>Tom &amp; &quot;Jerry&quot; &lt;it&#39;s&gt;</p>\n"
                                 "<p>Cat 😺 then a lone  and U+FFFF .</p>\n<p>Über café</p>\n</section>"))
        << chapter.toStdString();
}

TEST(EpubWriter, CoverOnlyWhenItIsAPicture)
{
    QTemporaryDir dir;
    EpubBook book = sampleBook("c");
    book.cover = kPng;
    writeEpub(book, dir.filePath("c.epub"));
    const QList<Entry> withCover = readZip(dir.filePath("c.epub"));
    EXPECT_EQ(entryData(withCover, "OEBPS/cover.png"), kPng);
    EXPECT_TRUE(entryData(withCover, "OEBPS/content.opf").contains("properties=\"cover-image\""));

    // Markup is not accepted as a picture. The check looks for the bare word "cover", so neither a
    // manifest item nor a metadata entry may remain.
    book.cover = QByteArray("<svg onload=alert(1)>");
    writeEpub(book, dir.filePath("d.epub"));
    EXPECT_FALSE(entryData(readZip(dir.filePath("d.epub")), "OEBPS/content.opf").contains("cover"));
    // The type is told from the leading bytes alone. For WebP the four bytes between "RIFF" and
    // "WEBP" hold a size, so any value there has to be accepted.
    EXPECT_EQ(sniffImageMediaType(QByteArray("\xFF\xD8\xFF\xE0", 4)), "image/jpeg");
    EXPECT_EQ(sniffImageMediaType("GIF89a...."), "image/gif");
    EXPECT_EQ(sniffImageMediaType("RIFF1234WEBPVP8 "), "image/webp");
}

TEST(EpubWriter, CancelLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.epub");
    // The callback answers false once `done` reaches 2, which stops the three-chapter book
    // partway. The writer reports this by throwing, and nothing may be left at the target path.
    EXPECT_THROW(writeEpub(sampleBook("x"), path, [](int done, int) { return done < 2; }), EpubWriteError);
    EXPECT_FALSE(QFile::exists(path));
}

// Lets an independent program open the book, once without and once with a cover. Titles such as "a
// < b" must come back as plain text, which shows that they were escaped once and not twice. The
// test is skipped where pandoc is not installed.
TEST(EpubWriter, OtherReadersReadEveryChapterTitle)
{
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    if (pandoc.isEmpty())
        GTEST_SKIP() << "pandoc is not installed";
    QTemporaryDir dir;
    EpubBook plain = sampleBook("p");
    EpubBook covered = sampleBook("q");
    covered.cover = kPng;
    int n = 0;
    for (const EpubBook &book : {plain, covered}) {
        const QString path = dir.filePath(QStringLiteral("%1.epub").arg(n++));
        writeEpub(book, path);
        QProcess process;
        process.start(pandoc, {"-f", "epub", "-t", "plain", path});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        for (const EpubChapter &chapter : book.chapters)
            EXPECT_TRUE(text.contains(chapter.title)) << chapter.title.toStdString();
        EXPECT_TRUE(text.contains("Second & third."));
    }
}

TEST(EpubWriter, FileNamesStayInTheirFolder)
{
    // Separators become spaces and leading dots go, so "../../etc/passwd" ends as "etc
    // passwd.epub" and cannot climb out of a folder. A title with nothing usable left falls back
    // to "book.epub".
    const std::pair<const char *, const char *> cases[] = {
        {"My Novel", "My Novel.epub"},
        {"a/b\\c", "a b c.epub"},
        {"../../etc/passwd", "etc passwd.epub"},
        {"..", "book.epub"},
        {"", "book.epub"},
        {"Tom & Jerry: Part 2?", "Tom & Jerry Part 2.epub"},
    };
    for (const auto &[title, want] : cases)
        EXPECT_EQ(epubFileNameFor(title), want) << title;
    // The limit includes the five characters of ".epub", which leaves at most 80 for the title.
    EXPECT_LE(epubFileNameFor(QString(300, 'x')).size(), 85);
}

namespace {

// Keeps what the notifier hands over. The records sit behind pointers into the test, because the
// app scope owns the platform itself.
class FakePlatform : public ExportPlatform
{
public:
    struct Delivery {
        QString path, mime, name;
        QByteArray bytes;
    };
    QList<Delivery> *into;
    int *locks;
    FakePlatform(QList<Delivery> *deliveries, int *wakeLocks) : into(deliveries), locks(wakeLocks) {}
    QCoro::Task<std::optional<QString>> deliverExportedFile(QString path, QString mime, QString name) override
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // The content is read during the call, as the notifier deletes the temporary file once
        // delivery is over.
        into->append({path, mime, name, file.readAll()});
        co_return QStringLiteral("/home/reader/Documents/") + name;
    }
    // Counts up and down instead of setting a flag, so 0 at the end means that every acquire was
    // matched by a release.
    void acquireWakeLock() override { ++*locks; }
    void releaseWakeLock() override { --*locks; }
};

// Adds one novel, "e", with three downloaded chapters whose texts are "Body 0" to "Body 2" and
// whose titles run from "Chapter 1" to "Chapter 3". Each chapter exists as a row and as a file, so
// a test can damage either side alone.
class EpubExportTest : public DownloadsFixture
{
protected:
    EpubExportTest()
    {
        AppScope::instance().set<ExportPlatform>(std::make_unique<FakePlatform>(&m_deliveries, &m_locks));
        // A folder of its own lets a test prove the clean-up simply by finding it empty.
        m_notifier.setTempDir(m_temp.path());
        exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('e', 'Export / Me', 'Au', 0, 0)");
        for (int idx = 0; idx < 3; ++idx) {
            const QString path = runTask(ChapterStorage::write("e", idx, QStringLiteral("Body %1").arg(idx)));
            exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('e',?,?,?,1,0)",
                 {qint64(idx), QString(QStringLiteral("Chapter %1").arg(idx + 1)), path});
        }
    }
    void exportAll() { runTask(m_notifier.exportNovel("e", std::nullopt, std::nullopt, true)); }
    // The entries of the last file handed over.
    QList<Entry> lastDelivered()
    {
        if (m_deliveries.isEmpty())
            return {};
        QTemporaryDir dir;
        QFile copy(dir.filePath("x.epub"));
        if (!copy.open(QIODevice::WriteOnly))
            return {};
        copy.write(m_deliveries.last().bytes);
        copy.close();
        return readZip(copy.fileName());
    }

    QTemporaryDir m_temp;
    QList<FakePlatform::Delivery> m_deliveries;
    int m_locks = 0;
    EpubExportNotifier m_notifier;
};

} // namespace

TEST_F(EpubExportTest, MissingFilesAreCountedAndTheTemporaryFileIsHandedOver)
{
    // Only the file goes; the row still says the chapter is downloaded. The export must notice
    // this when reading, leave the chapter out and still finish with the other two.
    QFile::remove(ChapterStorage::resolve(ChapterStorage::relPathFor("e", 1)));
    exportAll();
    EXPECT_EQ(m_notifier.phase(), "done");
    EXPECT_EQ(m_notifier.skipped(), 1);
    EXPECT_EQ(m_notifier.saved(), 2);
    ASSERT_EQ(m_deliveries.size(), 1);
    EXPECT_EQ(m_deliveries[0].mime, "application/epub+zip");
    // The title "Export / Me" loses its slash, and the spaces around it shrink to one.
    EXPECT_EQ(m_deliveries[0].name, "Export Me.epub");
    EXPECT_TRUE(m_deliveries[0].bytes.startsWith("PK"));
    EXPECT_EQ(m_locks, 0);
    EXPECT_TRUE(QDir(m_temp.path()).isEmpty()) << "the temporary file is removed after delivery";

    // Nothing saved in a chosen range, and nothing saved at all, are told apart.
    runTask(m_notifier.exportNovel("e", 5, 9, false));
    EXPECT_EQ(m_notifier.phase(), "failed");
    EXPECT_EQ(m_notifier.errorKey(), "epubExportRangeNoneDownloaded");
    for (int idx : {0, 2})
        QFile::remove(ChapterStorage::resolve(ChapterStorage::relPathFor("e", idx)));
    // With the last two files gone the whole-book export has nothing to write either, even though
    // all three rows are still marked as downloaded.
    exportAll();
    EXPECT_EQ(m_notifier.phase(), "failed");
    EXPECT_EQ(m_notifier.errorKey(), "epubExportEmpty");
}

TEST_F(EpubExportTest, FailuresLeaveNoFile)
{
    struct Case {
        EpubWriteErrorKind kind;
        const char *phase;
        const char *key;
    };
    const Case cases[] = {
        {EpubWriteErrorKind::diskFull, "failed", "epubExportErrorDiskFull"},
        {EpubWriteErrorKind::io, "failed", "epubExportErrorIo"},
    };
    for (const Case &c : cases) {
        m_notifier.setWriter([kind = c.kind](const EpubBook &, const QString &path, const std::function<bool(int, int)> &) {
            QFile partial(path);
            partial.open(QIODevice::WriteOnly);
            partial.write("PK half");
            partial.close();
            throw EpubWriteError(kind, "No space left on device");
        });
        exportAll();
        EXPECT_EQ(m_notifier.phase(), c.phase);
        EXPECT_EQ(m_notifier.errorKey(), c.key);
        EXPECT_TRUE(QDir(m_temp.path()).isEmpty());
    }
    EXPECT_TRUE(m_deliveries.isEmpty());

    m_notifier.setWriter(&writeEpub);
    // Cancelling while nothing runs must not carry over into the export that follows.
    m_notifier.cancel();
    exportAll();
    EXPECT_EQ(m_notifier.phase(), "done") << "a new export starts uncancelled";
    EXPECT_FALSE(m_notifier.noticeAccepted());
    m_notifier.acceptNotice();
    EXPECT_TRUE(m_notifier.noticeAccepted());
}

// "Include cover" finds the custom cover by its name inside the cover store; a name that leads outside the store
// is no cover.
TEST_F(EpubExportTest, TheCustomCoverIsReadFromTheCoverStore)
{
    QTemporaryDir covers;
    // The root is set through a static call, so it is put back at the end, before `covers` deletes
    // the folder it names.
    NovelCoverStorage::setRootForTests(covers.path());
    runTask(NovelCoverStorage::writeBytes(kPng, QStringLiteral("e_1.png")));
    struct Case {
        const char *name;
        bool covered;
    };
    // "../e_1.png" ends in the name of a cover that does exist. A lookup that merely cut off the
    // folder part would find it, and this case would fail.
    for (const Case &c : {Case{"e_1.png", true}, Case{"../e_1.png", false}, Case{"missing.png", false}}) {
        SCOPED_TRACE(c.name);
        // Cleared so that the size check below counts this case's delivery alone.
        m_deliveries.clear();
        exec("UPDATE novels SET custom_cover_path = ? WHERE novel_key = 'e'", {QString::fromUtf8(c.name)});
        exportAll();
        ASSERT_EQ(m_deliveries.size(), 1);
        const QList<Entry> entries = lastDelivered();
        EXPECT_EQ(entryData(entries, "OEBPS/cover.png"), c.covered ? kPng : QByteArray());
        EXPECT_EQ(entryData(entries, "OEBPS/content.opf").contains("cover-image"), c.covered);
    }
    NovelCoverStorage::setRootForTests(QString());
}

// The book's language is the novel's: the first-run guide in the language it was seeded in (told by its source
// title, whatever the user renamed it to), a web novel English, the language of a source that names none.
TEST_F(EpubExportTest, TheBookCarriesTheNovelsLanguage)
{
    const QString guide = WelcomeNovelSeeder::novelKey();
    exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES (?, '', 'Ondrel', 0, 0)", {guide});
    const QString path = runTask(ChapterStorage::write(guide, 0, QStringLiteral("Willkommen.")));
    exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?,0,'Eins',?,1,0)",
         {guide, path});
    struct Case {
        const char *key;
        const char *title;
        const char *language;
    };
    // The cases spell out the guide's key, so they depend on `novelKey` returning "local:welcome";
    // with any other key the update would match no row. A guide title that is not recognised gives
    // English.
    const Case cases[] = {
        {"e", "Export / Me", "en"},
        {"local:welcome", "Ondrels Nachtbibliothek", "de"},
        {"local:welcome", "Ondrelの夜の図書館", "ja"},
        {"local:welcome", "A title no guide has", "en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Each case also sets a custom title, which must have no influence on the language.
        exec("UPDATE novels SET title = ?, custom_title = 'Renamed' WHERE novel_key = ?",
             {QString::fromUtf8(c.title), QString::fromUtf8(c.key)});
        runTask(m_notifier.exportNovel(QString::fromUtf8(c.key), std::nullopt, std::nullopt, false));
        ASSERT_EQ(m_notifier.phase(), "done");
        const QList<Entry> entries = lastDelivered();
        const QByteArray language = "<dc:language>" + QByteArray(c.language) + "</dc:language>";
        EXPECT_TRUE(entryData(entries, "OEBPS/content.opf").contains(language));
        // The language has to appear in the package metadata and on the navigation page alike.
        EXPECT_TRUE(entryData(entries, "OEBPS/nav.xhtml").contains("xml:lang=\"" + QByteArray(c.language) + "\""));
    }
}

// The shipped platform keeps the screen awake while the book is written, and lets it sleep again after.
namespace {
// Overrides delivery alone, so the wake lock calls run the code of `ExportPlatform` itself, which
// `FakePlatform` replaces with a counter.
class DeliverOnly : public ExportPlatform
{
public:
    QCoro::Task<std::optional<QString>> deliverExportedFile(QString, QString, QString name) override
    {
        co_return QStringLiteral("/home/reader/Documents/") + name;
    }
};
} // namespace

TEST_F(EpubExportTest, TheExportKeepsTheScreenAwakeWhileTheBookIsWritten)
{
    QList<bool> toggles;
    AppScope::instance().set(std::make_unique<ScreenWakeLock>([&toggles](bool on) -> QCoro::Task<> {
        toggles << on;
        co_return;
    }));
    // Takes the place of the counting platform that the fixture's constructor had put in the
    // scope.
    AppScope::instance().set<ExportPlatform>(std::make_unique<DeliverOnly>());
    exportAll();
    // Turns the event loop briefly, so that a toggle still pending when the export returns is
    // recorded before the comparison.
    QTest::qWait(20);
    EXPECT_EQ(m_notifier.phase(), "done");
    // Exactly one switch on and one off, in that order; a toggle for each chapter would make the
    // list longer.
    EXPECT_EQ(toggles, (QList<bool>{true, false}));
}

TEST_F(EpubExportTest, TheSheetIsGivenTheDownloadedChapters)
{
    // Leaves idx 0 and 2 downloaded. The sheet counts from 1, so they appear as chapters 1 and 3,
    // and the count of 2 is smaller than the span from first to last.
    exec("UPDATE chapters SET is_downloaded = 0 WHERE idx = 1");
    const QVariantMap args = runTask(EpubExportNotifier::sheetArgs(db(), {{QStringLiteral("novelKey"), QStringLiteral("e")}}));
    EXPECT_EQ(args.value("downloadedCount").toInt(), 2);
    EXPECT_EQ(args.value("firstDownloaded").toInt(), 1);
    EXPECT_EQ(args.value("lastDownloaded").toInt(), 3);
    EXPECT_EQ(args.value("downloadedChapters").toList(), (QVariantList{1, 3}));
}

// The book carries the text as the reader sees it with the novel's term rules, applied to every chapter
// (the stored chapters keep their own text).
TEST_F(EpubExportTest, TheNovelsTermRulesAreAppliedToEveryChapter)
{
    QStringList asked;
    EpubExportNotifier::termRules() = [&asked](QString novelKey) -> QCoro::Task<QList<TermRule>> {
        asked << novelKey;
        // The first rule is on and turns "Body 1" into "Text 1". The second is off; if it were
        // applied, that text would read "Text one".
        co_return QList<TermRule>{{QStringLiteral("Body"), QStringLiteral("Text"), true, {}},
                                  {QStringLiteral(" 1"), QStringLiteral(" one"), false, {}}};
    };
    exportAll();
    // The hook is static and its closure refers to the local `asked`. It is cleared before the
    // assertion below, which would leave the test early on failure.
    EpubExportNotifier::termRules() = nullptr;
    ASSERT_EQ(m_notifier.phase(), "done");
    EXPECT_EQ(asked, QStringList{"e"}) << "read once for the book";
    const QList<Entry> entries = lastDelivered();
    QByteArray bodies;
    // The navigation page is left out because it lists titles, and the checks are about chapter
    // texts.
    for (const Entry &entry : entries)
        if (entry.name.startsWith("OEBPS/") && entry.name.endsWith(".xhtml") && !entry.name.endsWith("nav.xhtml"))
            bodies += entry.data;
    for (const char *text : {"Text 0", "Text 1", "Text 2"})
        EXPECT_TRUE(bodies.contains(text)) << text;
    EXPECT_FALSE(bodies.contains("Body")) << "every chapter's text went through the rules";
    EXPECT_FALSE(bodies.contains("Text one")) << "a rule switched off is not applied";
    // The rules work on the text on its way into the book, so the file in the store must still
    // hold the original words.
    EXPECT_EQ(runTask(ChapterStorage::read(ChapterStorage::resolve(ChapterStorage::relPathFor("e", 0)))),
              std::optional<QString>(QStringLiteral("Body 0")));
}
