// Comics, each measure beside its baseline in the same run:
//   a generated 500-page CBZ (about 300 MB of JPEG) parsed to page files, against `unzip -q` of the same archive;
//   the same pages as a CBR (stored RAR 5), against `bsdtar -xf`;
//   the sizes of all 500 pages from their headers, against QImageReader::size() on the same bytes;
//   under xvfb-run, the work per frame of the reader paging through 100 spreads (the sliding pager) and scrolling
//   the strip, beside a plain ListView of Image items decoded at the same width, and (reported only) the same
//   list over a black Rectangle filling the window, as the page's host paints one under the reader in the
//   application, and the paging list without mipmaps, as the reader draws a picture shown at its decoded size.
// The outside tools come from Debian packages: apt-get install unzip libarchive-tools
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "core/theme/theme_qml.h"
#include "features/books/data/comic/comic_pages.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/reader/comic/comic_reader_controller.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/books/book_fixtures.h"
#include "support/books/comic_fixtures.h"
#include "support/find_named.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench_frames.h"
#include "bench_run.h"
#include <benchmark/benchmark.h>

#include <memory>

void qml_register_types_Velmora_Reader_Comic();

namespace {

constexpr int kPages = 500;
constexpr int kDistinctPages = 25;
constexpr int kPageWidth = 1400;
constexpr int kPageHeight = 2100;
constexpr int kSpreads = 100;
constexpr int kStepMs = 200;
constexpr int kStripRunMs = 8000;
constexpr double kStripSpeed = 1500;  // logical pixels per second

QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench_comics-XXXXXX")));
    return dir;
}

// A scanned-looking page: a soft gradient with grain, about 600 KB as JPEG.
QByteArray pageJpeg(int seed)
{
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    QRandomGenerator rng(quint32(seed + 1));
    const int hue = (seed * 37) % 360;
    for (int y = 0; y < kPageHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kPageWidth; ++x) {
            const int grain = int(rng.bounded(24u)) - 12;
            const int v = std::clamp(120 + (x + y) * 100 / (kPageWidth + kPageHeight) + grain, 0, 255);
            line[x] = QColor::fromHsv(hue, 90, v).rgb();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

const QList<QByteArray> &distinctPages()
{
    static const QList<QByteArray> pages = [] {
        QList<QByteArray> out;
        for (int i = 0; i < kDistinctPages; ++i)
            out.append(pageJpeg(i));
        return out;
    }();
    return pages;
}

QList<ComicEntry> entries()
{
    QList<ComicEntry> out;
    for (int i = 0; i < kPages; ++i)
        out.append(pageEntry(QStringLiteral("Harbour Lights/Chapter %1/%2.jpg").arg(i / 25 + 1).arg(i % 25 + 1),
                             distinctPages()[i % kDistinctPages]));
    return out;
}

const QString &cbzPath()
{
    static const QString path = [] {
        const QString out = scratch().filePath(QStringLiteral("large.cbz"));
        writeFile(out, buildCbz(entries()));
        return out;
    }();
    return path;
}

const QString &cbrPath()
{
    static const QString path = [] {
        const QString out = scratch().filePath(QStringLiteral("large.cbr"));
        writeFile(out, buildCbr(entries(), 5));
        return out;
    }();
    return path;
}

// A fresh, empty folder for one iteration's pages (emptied outside the timing).
QString freshOut(benchmark::State &state, const QString &name)
{
    state.PauseTiming();
    const QString dir = scratch().filePath(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    state.ResumeTiming();
    return dir;
}

void counters(benchmark::State &state, const QString &archive)
{
    state.counters["archive_mb"] = double(QFileInfo(archive).size()) / (1 << 20);
    state.counters["pages"] = kPages;
}

void parseArchive(benchmark::State &state, const QString &archive, const char *out)
{
    qsizetype pages = 0;
    for (auto _ : state) {
        const QString dir = freshOut(state, QString::fromLatin1(out));
        try {
            pages = parseComicAtPath(archive, QStringLiteral("Bench"), std::nullopt, dir).pages.size();
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    if (pages != kPages)
        state.SkipWithError("not every page was written");
    counters(state, archive);
}

void runTool(benchmark::State &state, const QString &program, const QString &archive, const char *out,
             const std::function<QStringList(const QString &)> &args, const char *package)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 is not installed (apt-get install %2)").arg(program, package)));
        return;
    }
    for (auto _ : state) {
        const QString dir = freshOut(state, QString::fromLatin1(out));
        QProcess process;
        process.start(program, args(dir));
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError())));
            return;
        }
    }
    counters(state, archive);
}

void BM_Cbz_Parse(benchmark::State &state) { parseArchive(state, cbzPath(), "cbz_pages"); }

void BM_Cbz_Unzip(benchmark::State &state)
{
    const QString archive = cbzPath();
    runTool(state, QStringLiteral("unzip"), archive, "cbz_unzip",
            [&](const QString &dir) { return QStringList{"-q", "-o", archive, "-d", dir}; }, "unzip");
}

void BM_Cbr_Parse(benchmark::State &state) { parseArchive(state, cbrPath(), "cbr_pages"); }

void BM_Cbr_Bsdtar(benchmark::State &state)
{
    const QString archive = cbrPath();
    runTool(state, QStringLiteral("bsdtar"), archive, "cbr_bsdtar",
            [&](const QString &dir) { return QStringList{"-xf", archive, "-C", dir}; }, "libarchive-tools");
}

// The same 500 pages' bytes, in memory for both sides.
void BM_PageSizes_Headers(benchmark::State &state)
{
    const QList<QByteArray> &pages = distinctPages();
    for (auto _ : state) {
        int measured = 0;
        for (int i = 0; i < kPages; ++i)
            measured += comicImageSizeOf(pages[i % kDistinctPages]).has_value();
        if (measured != kPages) {
            state.SkipWithError("a page's size was not read");
            return;
        }
    }
}

void BM_PageSizes_QImageReader(benchmark::State &state)
{
    const QList<QByteArray> &pages = distinctPages();
    for (auto _ : state) {
        int measured = 0;
        for (int i = 0; i < kPages; ++i) {
            QBuffer buffer;
            buffer.setData(pages[i % kDistinctPages]);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            measured += reader.size().isValid();
        }
        if (measured != kPages) {
            state.SkipWithError("a page's size was not read");
            return;
        }
    }
}

// ---- frames ----

// A stored comic of kPages page files (the distinct JPEGs over and over) under the benchmark's books folder.
ComicSession storedComic()
{
    static const ComicSession session = [] {
        const QString root = scratch().filePath(QStringLiteral("books"));
        QDir().mkpath(root + QStringLiteral("/local-bench/pages"));
        BookStorage::setRootForTests(root);
        ComicSession s;
        s.title = QStringLiteral("Harbour Lights");
        for (int i = 0; i < kPages; ++i) {
            const QString rel = QStringLiteral("local-bench/pages/%1.jpg").arg(i);
            writeFile(root + u'/' + rel, distinctPages()[i % kDistinctPages]);
            s.manifest.pages.append(rel);
            s.manifest.sizes.append(ComicPageSize{kPageWidth, kPageHeight});
        }
        return s;
    }();
    BookStorage::setRootForTests(scratch().filePath(QStringLiteral("books")));
    return session;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The reader in a 1400 × 900 window (spreads), sliding between sheets, its page saves dropped.
struct ReaderWindow {
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QQuickItem *screen = nullptr;
    ComicReaderController *controller = nullptr;
};
ReaderWindow readerWindow(QQmlEngine &engine, ComicReadingMode mode)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The window's clear stands for the host's black under the page (the reader's `pageBackdrop`): the reader's
    // own work is what is timed, as the list's is.
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Comic
        Window { width: 1400; height: 900; visible: true; color: "black"
                 property alias reader: reader
                 ComicReaderScreen { id: reader; anchors.fill: parent } })",
                      QUrl(QStringLiteral("qrc:/bench/Comic.qml")));
    ReaderWindow w;
    w.root.reset(component.create());
    if (!w.root) {
        qWarning() << component.errorString();
        return w;
    }
    w.window = qobject_cast<QQuickWindow *>(w.root.get());
    w.screen = w.root->property("reader").value<QQuickItem *>();
    w.controller = qobject_cast<ComicReaderController *>(w.screen->property("controller").value<QObject *>());
    w.controller->setSaver([](QString, int, int) -> QCoro::Task<> { co_return; });
    w.controller->setPageTurnStyle(QStringLiteral("slide"));
    w.controller->setReduceMotion(false);
    ComicSession session = storedComic();
    session.manifest.mode = mode;
    w.controller->takeSession(QStringLiteral("local-bench"), session);
    w.controller->toggleChrome();  // reading without the bars
    return w;
}

// A plain list of the same pages as Image items decoded at the reader's width: horizontal pairs of pages, or a
// vertical strip. With `backdrop`, over a black Rectangle filling the window as the page's host paints one under
// the reader in the application (reported only: the host's fill is the shell's, under every page).
// Without `mipmaps`, the pictures have no mipmaps, as the reader makes none for a picture drawn at the size it
// was decoded (reported only: the reader's own work beside a list that draws as it does).
std::unique_ptr<QObject> listWindow(QQmlEngine &engine, bool strip, bool backdrop = false, bool mipmaps = true)
{
    QQmlComponent component(&engine);
    const QString pages = QUrl::fromLocalFile(scratch().filePath(QStringLiteral("books/local-bench/pages"))).toString();
    QByteArray qml = strip
        ? R"(
        import QtQuick
        Window { width: 1400; height: 900; visible: true; color: "black"
                 property alias list: list
                 ListView { id: list; anchors.fill: parent; model: pageCount; cacheBuffer: height * 2
                            property int pageCount: 0; property string folder
                            boundsBehavior: Flickable.StopAtBounds
                            delegate: Image { required property int index
                                              x: (list.width - width) / 2; width: 760; height: 1140
                                              asynchronous: true; cache: true; smooth: true; mipmap: true
                                              fillMode: Image.PreserveAspectFit
                                              sourceSize.width: 760; source: list.folder + "/" + index + ".jpg" } } })"
        : R"(
        import QtQuick
        Window { width: 1400; height: 900; visible: true; color: "black"
                 property alias list: list
                 ListView { id: list; anchors.fill: parent; model: pageCount; cacheBuffer: width * 2
                            property int pageCount: 0; property string folder
                            orientation: ListView.Horizontal; snapMode: ListView.SnapOneItem
                            highlightRangeMode: ListView.StrictlyEnforceRange; highlightMoveDuration: 240
                            boundsBehavior: Flickable.StopAtBounds
                            delegate: Item { id: sheet; required property int index
                                             width: list.width; height: list.height
                                             Row { x: 100; y: 0
                                                   Repeater { model: 2
                                                              Image { required property int index
                                                                      width: 600; height: 900
                                                                      asynchronous: true; cache: true; smooth: true
                                                                      mipmap: true; fillMode: Image.PreserveAspectFit
                                                                      sourceSize.width: 600
                                                                      source: list.folder + "/" + (sheet.index * 2 + index) + ".jpg" } } } } } })";
    if (!mipmaps)
        qml.replace("mipmap: true", "mipmap: false");
    if (backdrop)
        qml.replace("property alias list: list", "property alias list: list\n Rectangle { anchors.fill: parent; color: \"black\" }");
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/List.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return root;
    }
    QObject *list = root->property("list").value<QObject *>();
    list->setProperty("folder", pages);
    list->setProperty("pageCount", strip ? kPages : kPages / 2);
    return root;
}

// One step every kStepMs after the first half second, kSpreads in all. Each step runs between frames, as a key
// press would, so the frames carry what the step sets off (the slide, new sheets, their pictures).
std::function<void(qint64)> stepper(QObject *context, const std::function<void()> &step)
{
    auto done = std::make_shared<int>(0);
    return [context, done, step](qint64 ms) {
        while (*done < kSpreads && ms >= 500 + qint64(*done) * kStepMs) {
            QTimer::singleShot(0, context, step);
            ++*done;
        }
    };
}

// Moves a Flickable's contentY at kStripSpeed.
std::function<void(qint64)> scroller(QObject *flickable)
{
    auto last = std::make_shared<qint64>(-1);
    auto carry = std::make_shared<double>(0);
    return [flickable, last, carry](qint64 ms) {
        if (*last >= 0) {
            const double move = kStripSpeed * double(ms - *last) / 1000.0 + *carry;
            const int whole = int(move);
            *carry = move - whole;
            flickable->setProperty("contentY", flickable->property("contentY").toDouble() + whole);
        }
        *last = ms;
    };
}

void BM_ReaderPagingSpreads(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        ReaderWindow w = readerWindow(engine, ComicReadingMode::leftToRight);
        if (!w.root) {
            state.SkipWithError("the reader could not be made");
            return;
        }
        settle(500);
        if (!w.controller->spreads()) {
            state.SkipWithError("the reader shows no spreads");
            return;
        }
        ComicReaderController *c = w.controller;
        const FrameStats s = measureFrames(w.window, 500 + kSpreads * kStepMs + 400, stepper(c, [c] { c->step(1); }));
        state.counters["sheet"] = c->sheetIndex();
        if (c->sheetIndex() != kSpreads) {
            state.SkipWithError("the reader did not page through every spread");
            return;
        }
        if (!reportFrames(state, s))
            return;
    }
}

void listPagingSpreads(benchmark::State &state, bool backdrop, bool mipmaps = true)
{
    for (auto _ : state) {
        QQmlEngine engine;
        storedComic();
        std::unique_ptr<QObject> root = listWindow(engine, false, backdrop, mipmaps);
        if (!root) {
            state.SkipWithError("the list could not be made");
            return;
        }
        settle(500);
        QObject *list = root->property("list").value<QObject *>();
        const FrameStats s = measureFrames(qobject_cast<QQuickWindow *>(root.get()), 500 + kSpreads * kStepMs + 400,
                                           stepper(list, [list] { QMetaObject::invokeMethod(list, "incrementCurrentIndex"); }));
        if (!reportFrames(state, s))
            return;
    }
}
void BM_ListViewPagingSpreads(benchmark::State &state) { listPagingSpreads(state, false); }
void BM_ListViewPagingSpreads_Backdrop(benchmark::State &state) { listPagingSpreads(state, true); }
void BM_ListViewPagingSpreads_NoMipmaps(benchmark::State &state) { listPagingSpreads(state, false, false); }

void BM_ReaderStripScroll(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        ReaderWindow w = readerWindow(engine, ComicReadingMode::vertical);
        QObject *strip = w.root ? findNamed(w.screen, "comicStrip") : nullptr;
        if (!strip) {
            state.SkipWithError("the reader's strip could not be made");
            return;
        }
        settle(500);
        const FrameStats s = measureFrames(w.window, kStripRunMs, scroller(strip));
        state.counters["page"] = w.controller->page();
        if (!reportFrames(state, s))
            return;
    }
}

void listStripScroll(benchmark::State &state, bool backdrop)
{
    for (auto _ : state) {
        QQmlEngine engine;
        storedComic();
        std::unique_ptr<QObject> root = listWindow(engine, true, backdrop);
        if (!root) {
            state.SkipWithError("the list could not be made");
            return;
        }
        settle(500);
        const FrameStats s = measureFrames(qobject_cast<QQuickWindow *>(root.get()), kStripRunMs,
                                           scroller(root->property("list").value<QObject *>()));
        if (!reportFrames(state, s))
            return;
    }
}
void BM_ListViewStripScroll(benchmark::State &state) { listStripScroll(state, false); }
void BM_ListViewStripScroll_Backdrop(benchmark::State &state) { listStripScroll(state, true); }

}  // namespace

BENCHMARK(BM_Cbz_Parse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Cbz_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Cbr_Parse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Cbr_Bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageSizes_Headers)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PageSizes_QImageReader)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReaderPagingSpreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListViewPagingSpreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReaderStripScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListViewStripScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListViewPagingSpreads_Backdrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListViewStripScroll_Backdrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListViewPagingSpreads_NoMipmaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Every frame's work on the GUI thread, where it can be timed.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    ScopedAppScope scope;
    registerThemeQml();
    registerComponentsQml();
    registerL10nQml();
    qml_register_types_Velmora_Reader_Comic();
    return runBenchmarks(argc, argv,
                         {{"BM_Cbz_Parse", "BM_Cbz_Unzip", 1.3},
                          {"BM_Cbr_Parse", "BM_Cbr_Bsdtar", 1.3},
                          {"BM_PageSizes_Headers", "BM_PageSizes_QImageReader", 1.0},
                          {"BM_ReaderPagingSpreads", "BM_ListViewPagingSpreads", 1.0, "work_p95_ms"},
                          {"BM_ReaderStripScroll", "BM_ListViewStripScroll", 1.0, "work_p95_ms"},
                          {"BM_ReaderPagingSpreads", "BM_ListViewPagingSpreads_Backdrop", 0, "work_p95_ms"},
                          {"BM_ReaderPagingSpreads", "BM_ListViewPagingSpreads_NoMipmaps", 0, "work_p95_ms"},
                          {"BM_ReaderStripScroll", "BM_ListViewStripScroll_Backdrop", 0, "work_p95_ms"}});
}
