// Imports that end when asked: every reader stops at its next check once cancelled or once the process exits,
// and the exit step ends the importer's own waits at once, leaving no temporary copy behind.

#include "import_fixture.h"

#include "features/books/data/book_file_io.h"
#include "features/books/data/book_fingerprint.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/docx_parser.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/mobi_parser.h"
#include "features/books/data/pdf_parser.h"
#include "features/books/data/txt_parser.h"
#include "features/books/data/audio/audiobook_probe.h"
#include "support/books/audio_fixtures.h"
#include "support/books/comic_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>

#include <tuple>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

struct ExitFlagReset
{
    ~ExitFlagReset() { resetBookWorkExitForTest(); }
};

// A picked file whose bytes come only once the test lets them: the importer's copy waits in its worker.
class HeldStream : public QIODevice
{
public:
    explicit HeldStream(std::shared_ptr<std::atomic<bool>> release) : m_release(std::move(release)) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        while (!m_release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_done || max <= 0)
            return 0;
        m_done = true;
        const QByteArray bytes("Held words.\n");
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return bytes.size();
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<std::atomic<bool>> m_release;
    bool m_done = false;
};

// One small book of every text format, a comic and an audiobook, each with more than one section, page or piece,
// read with the given cancel check.
struct StoppableReader
{
    const char *format;
    std::function<void(const BookParseCancelled &)> parse;
};

QList<StoppableReader> stoppableReaders(const QString &scratch)
{
    EpubFixture epub;
    epub.docs = {{"c1", "text/ch1.xhtml", "<h1>One</h1><p>First words.</p>"},
                 {"c2", "text/ch2.xhtml", "<h1>Two</h1><p>Second words.</p>"}};
    MobiFixture mobi;
    mobi.text = "<h1>One</h1><p>First words.</p><mbp:pagebreak/><h1>Two</h1><p>Second words.</p>";
    DocxFixture docx;
    docx.body = docxPara(docxRun("First words.")) + docxPara(docxRun("Second words."));
    const QStringList page(8, "The quick brown fox jumps over the lazy dog again and again.");
    const QByteArray pdf = buildQtPdf({page, page, page});
    const QByteArray picture = comicPage(60, 90);
    const QString cbz = scratch + "/book.cbz";
    writeFile(cbz, buildCbz({pageEntry("1.png", picture), pageEntry("2.png", picture)}));
    const QString pagesDir = scratch + "/pages";
    // Frames without a length header: the probe walks the whole stream, a piece at a time.
    const QString mp3 = scratch + "/book.mp3";
    writeFile(mp3, mpegFrames(8000));
    // The whole-file fingerprint of an import reads its file a chunk at a time.
    const QString large = scratch + "/large.bin";
    writeFile(large, QByteArray(10 << 20, 'x'));
    const QString text = QStringList(20000, "A line of a plain text book that goes on.").join("\n\n");
    return {
        {"epub", [bytes = epub.build()](const BookParseCancelled &c) { parseEpubBytes(bytes, {}, c); }},
        {"mobi", [bytes = mobi.build()](const BookParseCancelled &c) { parseMobiBytes(bytes, "t", {}, c); }},
        {"docx", [bytes = docx.build()](const BookParseCancelled &c) { parseDocxBytes(bytes, "t", "Notes", {}, c); }},
        {"pdf", [pdf](const BookParseCancelled &c) { parsePdfBytes(pdf, "t", PdfParseHooks{.isCancelled = c}); }},
        {"txt", [text](const BookParseCancelled &c) { parseTxtString(text, "t", c); }},
        {"cbz", [cbz, pagesDir](const BookParseCancelled &c) { parseComicAtPath(cbz, "t", {}, pagesDir, {}, c); }},
        {"mp3", [mp3](const BookParseCancelled &c) { probeAudiobook(mp3, AudioContainer::mp3, false, c); }},
        {"fingerprint", [large](const BookParseCancelled &c) { fileFingerprintSync(large, c); }},
    };
}

} // namespace

// A reader told to stop after its first check stops at its next one (between sections, pages or lines), and
// every reader stops once the exit has begun, whatever callback it was given.
TEST_F(ImportFixture, EveryReaderStopsAtItsNextCheck)
{
    const ExitFlagReset reset;
    const QList<StoppableReader> cases = stoppableReaders(booksRoot());
    for (const StoppableReader &c : cases) {
        SCOPED_TRACE(c.format);
        int asked = 0;
        EXPECT_THROW(c.parse([&asked] { return ++asked > 1; }), ImportCancelledError);
        EXPECT_EQ(asked, 2);
        EXPECT_NO_THROW(c.parse({}));
    }
    endBookWorkForExit();
    for (const StoppableReader &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_THROW(c.parse({}), ImportCancelledError);
    }
}

// The exit ends an import waiting for its temporary copy at once, without another turn of the event loop; the
// copy its worker was still making is gone once the worker ends, and an import asked for later fails at once.
TEST_F(ImportFixture, TheExitEndsTheImportersWaitsAndLeavesNoCopy)
{
    const ExitFlagReset reset;
    auto release = std::make_shared<std::atomic<bool>>(false);
    ImportFile held{QString(), QStringLiteral("held.txt"), 12, std::make_shared<HeldStream>(release)};
    auto importing = importer().import(held, {}, {});
    QElapsedTimer started;
    started.start();
    while (rootEntries().isEmpty() && started.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(rootEntries().size(), 1) << "the copy was not begun";
    ASSERT_FALSE(importing.isReady());

    LocalBookImporter::endWaitsForExit();
    EXPECT_TRUE(importing.isReady());
    EXPECT_THROW(runTask(importing), ImportCancelledError);

    release->store(true);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();

    auto later = importer().import(ImportFile::fromPath(picked("later.txt", "Later words.\n")), {}, {});
    EXPECT_TRUE(later.isReady());
    EXPECT_THROW(runTask(later), ImportCancelledError);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
}

// A pipe handed over is refused by its name before anything opens it: opening one waits for a writer for good. A
// folder named like a book is refused the same way, as a folder.
TEST_F(ImportFixture, APipeIsRefusedByName)
{
    const QString path = booksRoot() + "/../picked/book.epub";
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QString folder = booksRoot() + "/../picked/folder.epub";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto &[given, name, isFolder] : {std::tuple{path, "book.epub", false}, std::tuple{folder, "folder.epub", true}}) {
        try {
            runTask(importer().import(ImportFile::fromPath(given), {}, {}));
            ADD_FAILURE() << "imported " << name;
        } catch (const NotRegularFileError &e) {
            EXPECT_EQ(e.name, name);
            EXPECT_EQ(e.folder, isFolder) << name;
        }
    }
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
}

// The exit in the middle of a PDF's pages: the wait ends at once, the parse stops at its next page, and the pages'
// progress, still being posted by the worker, no longer reaches the import that has ended (it reached an object
// already deleted, and the process crashed on its way out).
TEST_F(ImportFixture, TheExitEndsAPdfParseMidwayAndItsProgressGoesNowhere)
{
    const ExitFlagReset reset;
    const QStringList page(40, "The quick brown fox jumps over the lazy dog again and again and on.");
    const QString path = picked("long.pdf", buildQtPdf(QList<QStringList>(400, page)));
    double reached = 0;
    int reports = 0;
    auto importing = importer().import(ImportFile::fromPath(path), {}, [&](double p) {
        reached = p;
        ++reports;
    });
    QElapsedTimer started;
    started.start();
    while (reached <= 0.16 && !importing.isReady() && started.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(importing.isReady()) << "the parse ended before the exit";
    ASSERT_LT(reached, 0.3);

    LocalBookImporter::endWaitsForExit();
    EXPECT_TRUE(importing.isReady());
    EXPECT_THROW(runTask(importing), ImportCancelledError);
    const int atExit = reports;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, atExit);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(", ").toStdString();
}
