// Chapter downloads and EPUB export, each beside a plain baseline in the same run:
//  - exporting a 2,000-chapter novel (about 40 MB of varied prose) with the EPUB writer, against a plain libzip writer
//    of the same prepared entries and against pandoc making an EPUB 3 of the same chapters (peak memory as
//    counters: this process's, and pandoc's);
//  - a 500-chapter device job from a loopback CDN, against a plain QNetworkAccessManager loop that fetches and
//    writes the same files six at a time, as the job does.

#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/downloads/data/client_batch_orchestrator.h"
#include "features/downloads/data/epub_writer.h"
#include "features/reader/data/chapter_service.h"
#include "support/fake_api_server.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "bench_prose.h"
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zip.h>

namespace {

// Times the EPUB export and a batch chapter download, each against simpler ways to do the same
// work. The export benchmarks share one generated book, built once; the libzip baseline gets its
// chapters already turned into XHTML, and pandoc gets them as one Markdown file. The download
// benchmarks share one world of loopback servers, database and engine, whose setup order matters
// because later parts use what earlier ones put in place. The orchestrator starts each pass from
// cleared rows and files, while the plain loop overwrites its own.
constexpr int kExportChapters = 2000;
constexpr int kChapterChars = 20000;
constexpr int kJobChapters = 500;
// Only the plain loop reads this. The orchestrator brings its own number, so the two have to be
// kept equal for a fair comparison.
constexpr int kJobConcurrency = 6;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

double peakMb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204,800 becomes 200. It is a high-water mark that
    // never falls: for this process it includes whatever ran earlier, the fixtures too, and for
    // children it is the largest one waited for.
    return double(usage.ru_maxrss) / 1024.0;
}

const EpubBook &book()
{
    static const EpubBook made = [] {
        EpubBook b;
        b.novelKey = QStringLiteral("bench:novel");
        b.title = QStringLiteral("The Long Road & Other Tales");
        b.author = QStringLiteral("A. Writer");
        // Varied prose (the long book fixtures' words), so the entries compress like a novel's text does.
        BenchProse prose;
        for (int n = 0; n < kExportChapters; ++n) {
            QString text;
            // The loop below stops at the first paragraph that reaches kChapterChars, so a chapter
            // usually runs a little over; the spare 1,000 leaves room for that.
            text.reserve(kChapterChars + 1000);
            while (text.size() < kChapterChars)
                text += prose.paragraph() + QStringLiteral("\n\n");
            // The title holds <, > and &, so each export has to escape it to give valid markup.
            // Indexes start at 0, titles at 1.
            b.chapters << EpubChapter{n, QStringLiteral("Chapter %1: <The Gate> & more").arg(n + 1), text};
        }
        return b;
    }();
    return made;
}

// The same chapters as the writer's entries, built once: the baseline only zips them.
const QList<QPair<QString, QByteArray>> &preparedEntries()
{
    static const QList<QPair<QString, QByteArray>> entries = [] {
        QList<QPair<QString, QByteArray>> out;
        for (const EpubChapter &chapter : book().chapters) {
            QByteArray xhtml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h2>";
            xhtml += epubXmlText(chapter.title).toUtf8() + "</h2>";
            // Paragraphs are separated by two line breaks; skipping empty parts keeps the gap from
            // becoming an empty <p>.
            for (const QString &line : chapter.text.split(u'\n', Qt::SkipEmptyParts))
                xhtml += "<p>" + epubXmlText(line).toUtf8() + "</p>";
            xhtml += "</body></html>";
            out.append({QStringLiteral("OEBPS/chapter-%1.xhtml").arg(chapter.idx + 1), xhtml});
        }
        return out;
    }();
    return entries;
}

void BM_EpubExport_Writer(benchmark::State &state)
{
    // Fetched ahead of the loop, so that making the prose is not timed even when this benchmark is
    // the first to need it.
    const EpubBook &b = book();
    const QString path = scratch().filePath(QStringLiteral("writer.epub"));
    for (auto _ : state)
        writeEpub(b, path);
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["peak_rss_MB"] = peakMb(RUSAGE_SELF);
}

void BM_EpubExport_PlainLibzip(benchmark::State &state)
{
    const auto &entries = preparedEntries();
    const QString path = scratch().filePath(QStringLiteral("plain.epub"));
    for (auto _ : state) {
        int error = 0;
        // ZIP_TRUNCATE drops the archive left by the previous iteration; without it the new
        // entries would be added to the old file.
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        static const char mime[] = "application/epub+zip";
        // The EPUB container format wants this entry first and uncompressed. The size leaves out
        // the string's closing zero: 21 bytes in the array, 20 in the archive.
        zip_int64_t first = zip_file_add(zip, "mimetype", zip_source_buffer(zip, mime, sizeof mime - 1, 0), 0);
        zip_set_file_compression(zip, zip_uint64_t(first), ZIP_CM_STORE, 0);
        for (const auto &[name, bytes] : entries) {
            // libzip does not copy the buffer, and the final 0 tells it not to free it. The bytes
            // must therefore stay alive until zip_close, which they do because the entries are
            // static.
            const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(),
                                                   zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
        }
        // Compression and writing happen in this call, so it has to stay within the timed loop.
        zip_close(zip);
    }
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["peak_rss_MB"] = peakMb(RUSAGE_SELF);
}

void BM_EpubExport_Pandoc(benchmark::State &state)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    // Without pandoc this benchmark reports itself as skipped, and the others still run.
    if (pandoc.isEmpty()) {
        state.SkipWithError("pandoc is not installed");
        return;
    }
    const QString source = scratch().filePath(QStringLiteral("book.md"));
    {
        // The file lives in a block of its own, so it is flushed and closed before pandoc opens
        // it.
        QFile md(source);
        md.open(QIODevice::WriteOnly);
        // Each title becomes a top-level heading. It is escaped first, since Markdown would
        // otherwise take <The Gate> for an HTML tag.
        for (const EpubChapter &chapter : book().chapters)
            md.write(("# " + chapter.title.toHtmlEscaped() + "\n\n" + chapter.text + "\n\n").toUtf8());
    }
    const QString out = scratch().filePath(QStringLiteral("pandoc.epub"));
    for (auto _ : state) {
        QProcess process;
        process.start(pandoc, {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"), QStringLiteral("epub3"),
                               QStringLiteral("--metadata"), QStringLiteral("title=Bench"), QStringLiteral("-o"), out, source});
        // Waits without a time limit. The child must have ended and been waited for before its
        // memory shows up under RUSAGE_CHILDREN.
        process.waitForFinished(-1);
    }
    state.counters["MB"] = double(QFile(out).size()) / 1e6;
    state.counters["child_peak_rss_MB"] = peakMb(RUSAGE_CHILDREN);
}

// The loopback CDN with the job's chapters, started once.
struct JobWorld {
    TempDataDir data;
    ScopedAppScope scope;
    FakeApiServer api{1};
    FakeCdnServer cdn;
    // Declared in order of dependence: the engine is constructed from the other two, so they have
    // to exist first.
    std::unique_ptr<ChapterService> chapters;
    std::unique_ptr<ChapterListingService> listing;
    std::unique_ptr<ClientBatchOrchestrator> engine;
    QStringList urls;

    JobWorld()
    {
        // Paths are reset and the chapter root moved into the temporary folder before the database
        // is started, and the shared client is pointed at the local API before its dio() is handed
        // to the services below.
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(data.filePath(QStringLiteral("chapters")));
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(api);
        useFakeCdn(cdn);
        cdn.setRecording(false);
        const QByteArray body = QByteArray(kChapterChars, 'x');
        QJsonArray entries;
        for (int n = 1; n <= kJobChapters; ++n) {
            // Numbers are padded to five digits, so chapter 7 is served as 00007.txt. The same
            // addresses are kept in urls for the plain loop.
            const QString path = QStringLiteral("/chapters/job/%1.txt").arg(n, 5, 10, QLatin1Char('0'));
            cdn.put(path, body);
            urls << cdn.base() + path;
            entries.append(QJsonObject{{"idx", n}, {"title", QStringLiteral("Chapter %1").arg(n)}});
        }
        // The handler takes a copy of the entries, because it goes on answering requests after
        // this constructor has returned.
        api.on("GET", "/novels/job/chapter-listing", [entries](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"chapter_count", kJobChapters}, {"chapters", entries}});
        });
        chapters = std::make_unique<ChapterService>(DioClient::instance().dio());
        listing = std::make_unique<ChapterListingService>(&DioClient::instance().dio());
        engine = std::make_unique<ClientBatchOrchestrator>(*chapters, *listing);
    }
};

JobWorld &world()
{
    // Allocated and never deleted, so no destructor of the world runs at exit, when the
    // application object in main is already gone.
    static JobWorld *made = new JobWorld();
    return *made;
}

void BM_ClientJob_Orchestrator(benchmark::State &state)
{
    JobWorld &w = world();
    for (auto _ : state) {
        // Rows, jobs and files of the last pass are removed while the clock is stopped, so each
        // pass has the whole novel to fetch again.
        state.PauseTiming();
        runTask(DatabaseService::instance().db().execute(QStringLiteral("DELETE FROM chapters WHERE novel_key = 'job'")));
        runTask(DatabaseService::instance().db().execute(QStringLiteral("DELETE FROM download_jobs")));
        QDir(ChapterStorage::root() + QStringLiteral("/job")).removeRecursively();
        state.ResumeTiming();
        DownloadRequestOptions options;
        options.variant = ContentVariant::web;
        runTask(w.engine->enqueue(QStringLiteral("job"), 0, kJobChapters - 1, options));
        // Waiting for idle inside the timed part makes the figure cover the downloads themselves
        // and not just the queueing.
        runTask(w.engine->idle());
    }
    state.counters["chapters"] = kJobChapters;
}

// The orchestrator keeps six chapters in flight; so does the baseline: six requests at once, each finished
// reply written and replaced by the next until every file is written.
void BM_ClientJob_PlainQnamLoop(benchmark::State &state)
{
    JobWorld &w = world();
    QNetworkAccessManager manager;
    const QString dir = scratch().filePath(QStringLiteral("plain"));
    QDir().mkpath(dir);
    for (auto _ : state) {
        int next = 0;
        int written = 0;
        bool failed = false;
        QEventLoop loop;
        // A std::function, so that the finished handler can call it again for the next file. The
        // handlers all run in this thread's event loop, so the shared counters need no lock.
        std::function<void()> start = [&] {
            const int n = next++;
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(w.urls.at(n))));
            // The handler refers to locals of this iteration, which is sound because the loop
            // below ends only after the last reply has been counted. The number n is copied, since
            // next has moved on by the time the reply finishes.
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, n] {
                reply->deleteLater();
                QFile file(dir + QStringLiteral("/%1.txt").arg(n));
                // The tests run left to right and stop at the first failure: a reply with an error
                // opens no file. After one failure later replies are not written either, but they
                // still count, so the loop can end.
                failed = failed || reply->error() != QNetworkReply::NoError || !file.open(QIODevice::WriteOnly)
                    || file.write(reply->readAll()) < 0;
                // Six starts leave next at 6. Each of the first 494 finished replies starts
                // another, which brings next to 500; the last six only count, and the 500th ends
                // the loop.
                if (++written == w.urls.size())
                    loop.quit();
                else if (next < w.urls.size())
                    start();
            });
        };
        // The second condition matters for a list shorter than six, where start would otherwise
        // read past its end.
        for (int i = 0; i < kJobConcurrency && next < w.urls.size(); ++i)
            start();
        // Replies finish only while events are processed, so none can call quit before exec has
        // begun.
        loop.exec();
        if (failed) {
            state.SkipWithError("a chapter could not be fetched or written");
            break;
        }
    }
    state.counters["chapters"] = kJobChapters;
}

} // namespace

// Fixed counts, because a single pass is long; otherwise the library would choose the number of
// passes itself.
BENCHMARK(BM_EpubExport_PlainLibzip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EpubExport_Writer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EpubExport_Pandoc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ClientJob_PlainQnamLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientJob_Orchestrator)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A limit of 1.3 lets the first benchmark take up to 30% longer than the one it is paired
    // with.
    return runBenchmarks(argc, argv,
                         {{"BM_EpubExport_Writer", "BM_EpubExport_PlainLibzip", 1.3},
                          {"BM_EpubExport_Writer", "BM_EpubExport_Pandoc", 0},
                          {"BM_ClientJob_Orchestrator", "BM_ClientJob_PlainQnamLoop", 1.3}});
}
