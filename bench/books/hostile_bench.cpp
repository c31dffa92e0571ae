// Small hostile books, whose cost must follow their size:
//   - an EPUB whose one chapter cites a 1 MiB picture 3,000 times, imported whole, against the same book citing
//     it once: time and peak resident memory of the import, each import in a child process of its own so
//     that the peak belongs to that import alone (target: within 1.5x of the single reference in both);
//   - three passes on inputs of 1, 4 and 16 MB that were quadratic once: an opening tag repeated without its
//     end before one closing tag (html to plain text), a navigation document and an NCX nested as deep as the
//     size allows (the table of contents' depths), and a MOBI text with as many distinct "filepos" links
//     (their targets); time should grow about 4x per 4x of input (at most 5x).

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
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%lld %ld\n", static_cast<long long>(ms), usage.ru_maxrss);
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
    std::vector<BenchMeasure> measures = {
        {"BM_Import_PictureReferences/3000", "BM_Import_PictureReferences/1", 1.5},
        {"BM_Import_PictureReferences/3000", "BM_Import_PictureReferences/1", 1.5, "peak_rss_MiB"}};
    // Linear growth: at most 5x the time for 4x the input, at both steps.
    for (const char *pass : {"BM_Linear_RemoveElements", "BM_Linear_NavDepth", "BM_Linear_NcxDepth",
                             "BM_Linear_MobiFilepos"}) {
        measures.push_back({std::string(pass) + "/4", std::string(pass) + "/1", 5.0});
        measures.push_back({std::string(pass) + "/16", std::string(pass) + "/4", 5.0});
    }
    return runBenchmarks(argc, argv, measures);
}
