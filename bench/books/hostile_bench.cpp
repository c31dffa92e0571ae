// Small hostile books, whose cost must follow their size:
//   - an EPUB whose one chapter cites a 1 MiB picture 3,000 times, imported whole, against the same book citing
//     it once: time and peak resident memory of the import, each import in a child process of its own so
//     that the peak belongs to that import alone (target: within 1.5x of the single reference in both);
//   - three passes on inputs of 1, 4 and 16 MB that were quadratic once: an opening tag repeated without its
//     end before one closing tag (html to plain text), a navigation document and an NCX nested as deep as the
//     size allows (the table of contents' depths), and a MOBI text with as many distinct "filepos" links
//     (their targets); time should grow about 4x per 4x of input (at most 5x);
//   - a cancel during the parse of a long EPUB (many chapters, or one long chapter): the time from the cancel to
//     the end of the import, its temporary copy removed (target: 200 ms).

#include "core/storage/book_storage.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/html_to_plain.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/data/mobi_parser.h"
#include "core/database/app_database.h"
#include "support/await_task.h"
#include "support/books/book_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray mebibytePicture()
{
    QByteArray bytes = pngBytes(800, 600);
    bytes.append(QByteArray((1 << 20) - bytes.size(), '\0'));
    return bytes;
}

// The book of the picture references, written once per count.
QString pictureBook(int references)
{
    const QString path = scratch().filePath(QStringLiteral("pictures-%1.epub").arg(references));
    if (!QFile::exists(path)) {
        EpubFixture f;
        f.docs = {{"c1", "text/ch1.xhtml",
                   "<h1>One</h1><p>Words before.</p>"
                       + QString("<p><img src=\"../img/big.png\"/></p>").repeated(references) + "<p>Words after.</p>"}};
        f.extraFiles = {{"OEBPS/img/big.png", mebibytePicture()}};
        writeFile(path, f.build());
    }
    return path;
}

// The peak resident memory of this process image. Not getrusage's figure: Linux carries that one over from the
// parent through fork and exec, so a child of a large parent would report the parent's size.
long long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The child's side: one import into a fresh data folder; prints its time and its peak resident memory.
int importOnce(const QString &path)
{
    QTemporaryDir data;
    BookStorage::setRootForTests(data.filePath(QStringLiteral("books")));
    QDir(data.path()).mkpath(QStringLiteral("books"));
    int status = 0;
    {
        AppDatabase db(data.filePath(AppDatabase::fileName()));
        LocalBookImporter importer(db);
        QElapsedTimer clock;
        clock.start();
        TaskOutcome<Book> outcome = awaitTask(importer.import(ImportFile::fromPath(path), {}, {}), 600000);
        const qint64 ms = clock.elapsed();
        std::printf("%lld %lld\n", static_cast<long long>(ms), peakResidentKiB());
        status = outcome.ok() ? 0 : 1;
        awaitTask(db.close());
    }
    return status;
}

void BM_Import_PictureReferences(benchmark::State &state)
{
    const QString book = pictureBook(int(state.range(0)));
    double peakMiB = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import-once"), book});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the import failed");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(figures.value(0).toDouble() / 1000);
        peakMiB = std::max(peakMiB, figures.value(1).toDouble() / 1024);
    }
    state.counters["peak_rss_MiB"] = peakMiB;
}

// About 16 MB of chapter text: 1,000 chapters, or one chapter holding all of it.
QString longBook(bool oneChapter)
{
    const QString path = scratch().filePath(QStringLiteral("long-%1.epub").arg(oneChapter));
    if (!QFile::exists(path)) {
        // Numbered paragraphs, so that the chapters compress like prose and stay under the archive's ratio cap.
        const auto paragraphs = [](int from, int count) {
            QString out;
            for (int i = from; i < from + count; ++i)
                out += QStringLiteral("<p>Words go on and on, %1 times, as the reader keeps reading.</p>").arg(i * 7919);
            return out;
        };
        EpubFixture f;
        if (oneChapter) {
            f.docs = {{"c0", "text/ch0.xhtml", "<h1>One</h1>" + paragraphs(0, 16 << 20 >> 6)}};
        } else {
            for (int i = 0; i < 1000; ++i)
                f.docs.append({QString("c%1").arg(i), QString("text/ch%1.xhtml").arg(i),
                               QString("<h1>Part %1</h1>").arg(i) + paragraphs(i << 8, 16 << 10 >> 6)});
        }
        writeFile(path, f.build());
    }
    return path;
}

// The cancel comes 100 ms into the parse (which starts once the import has reported 15 %); the figure is the
// time from the cancel to the end of the import.
void BM_Cancel_LongEpub(benchmark::State &state)
{
    const QString book = longBook(state.range(0) == 1);
    double worstMs = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        BookStorage::setRootForTests(data.filePath(QStringLiteral("books")));
        QDir(data.path()).mkpath(QStringLiteral("books"));
        AppDatabase db(data.filePath(AppDatabase::fileName()));
        LocalBookImporter importer(db);
        bool cancel = false;
        QElapsedTimer sinceCancel;
        QTimer later;
        later.setSingleShot(true);
        QObject::connect(&later, &QTimer::timeout, [&] {
            cancel = true;
            sinceCancel.start();
        });
        const auto onProgress = [&](double p) {
            if (p >= 0.15 && !cancel && !later.isActive())
                later.start(100);
        };
        TaskOutcome<Book> outcome =
            awaitTask(importer.import(ImportFile::fromPath(book), [&] { return cancel; }, onProgress), 600000);
        const double ms = sinceCancel.isValid() ? double(sinceCancel.nsecsElapsed()) / 1e6 : 0;
        awaitTask(db.close());
        BookStorage::setRootForTests(QString());
        if (!outcome.errorAs<ImportCancelledError>() || !sinceCancel.isValid()) {
            state.SkipWithError("the import ended before the cancel");
            return;
        }
        state.SetIterationTime(ms / 1000);
        worstMs = std::max(worstMs, ms);
    }
    state.counters["cancel_to_end_ms_worst"] = worstMs;
}

// Input sizes: 1, 4 and 16 MB.
qsizetype bytesOf(const benchmark::State &state) { return qsizetype(state.range(0)) << 20; }

void BM_Linear_RemoveElements(benchmark::State &state)
{
    const QString opening = QStringLiteral("<script ");
    const QString html = opening.repeated(bytesOf(state) / opening.size()) + QStringLiteral("</script><p>x</p>");
    for (auto _ : state)
        benchmark::DoNotOptimize(htmlToPlain(html));
    state.SetBytesProcessed(state.iterations() * html.size());
}

// A book whose table of contents nests as deep as its size allows (links out of the book, so that only the
// depth is worked out for them).
QByteArray deepTocBook(qsizetype bytes, bool ncx)
{
    EpubFixture f;
    f.docs = {{"c1", "text/ch1.xhtml", "<h1>One</h1><p>Words.</p>"}};
    if (!ncx) {
        const QString level = QStringLiteral("<li><a href=\"https://example.org/\">x</a><ol>");
        const qsizetype depth = bytes / level.size();
        f.navBody = "<nav epub:type=\"toc\"><ol>" + level.repeated(depth) + QStringLiteral("</ol></li>").repeated(depth)
            + "</ol></nav>";
        return f.build();
    }
    const QString level = QStringLiteral("<navPoint><navLabel><text>x</text></navLabel><content src=\"https://example.org/\"/>");
    const qsizetype depth = bytes / level.size();
    const QString ncxDoc = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>"
        + level.repeated(depth) + QStringLiteral("</navPoint>").repeated(depth) + "</navMap></ncx>";
    f.extraManifest = {"<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"};
    f.extraFiles = {{"OEBPS/toc.ncx", ncxDoc.toUtf8()}};
    return f.build();
}

void tocDepth(benchmark::State &state, bool ncx)
{
    const QByteArray book = deepTocBook(bytesOf(state), ncx);
    BookParseLimits limits;
    limits.maxZipRatio = 1 << 30; // the nesting compresses far better than any real book
    for (auto _ : state)
        benchmark::DoNotOptimize(parseEpubBytes(book, limits));
    state.SetBytesProcessed(state.iterations() * bytesOf(state));
}
void BM_Linear_NavDepth(benchmark::State &state) { tocDepth(state, false); }
void BM_Linear_NcxDepth(benchmark::State &state) { tocDepth(state, true); }

void BM_Linear_MobiFilepos(benchmark::State &state)
{
    MobiFixture mobi;
    mobi.compression = 1;
    QByteArray text;
    for (int i = 0; text.size() < bytesOf(state); ++i)
        text += "<p><a filepos=" + QByteArray::number(i) + ">n</a></p>";
    mobi.text = text;
    const QByteArray book = mobi.build();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseMobiBytes(book, QStringLiteral("M")));
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_Import_PictureReferences)->Arg(1)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cancel_LongEpub)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Linear_RemoveElements)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Linear_NavDepth)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Linear_NcxDepth)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Linear_MobiFilepos)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--import-once")
        return importOnce(QString::fromLocal8Bit(argv[2]));
    // Freed memory goes back to the system at once and large blocks are always mapped afresh, whatever ran
    // before: with glibc's sliding thresholds the 1 MB inputs reused pages that earlier runs had already
    // faulted in while the larger ones paid for theirs, which made 1 MB to 4 MB look far worse than linear (each
    // size run alone, or with these settings, grows about 4x).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 0);
    std::vector<BenchMeasure> measures = {
        {"BM_Import_PictureReferences/3000", "BM_Import_PictureReferences/1", 1.5},
        {"BM_Import_PictureReferences/3000", "BM_Import_PictureReferences/1", 1.5, "peak_rss_MiB"},
        // A cancel ends the import within 200 ms (the time per iteration is in seconds).
        {"BM_Cancel_LongEpub/0", "", 0.2},
        {"BM_Cancel_LongEpub/1", "", 0.2}};
    // Linear growth: at most 5x the time for 4x the input, at both steps.
    for (const char *pass : {"BM_Linear_RemoveElements", "BM_Linear_NavDepth", "BM_Linear_NcxDepth",
                             "BM_Linear_MobiFilepos"}) {
        measures.push_back({std::string(pass) + "/4", std::string(pass) + "/1", 5.0});
        measures.push_back({std::string(pass) + "/16", std::string(pass) + "/4", 5.0});
    }
    return runBenchmarks(argc, argv, measures);
}
