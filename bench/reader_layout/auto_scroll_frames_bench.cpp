// The work per frame while auto-scrolling: the continuous reader scrolling through three chapters at 300 px/s
// beside a plain ListView of Text items moved by the same speed. Run under xvfb-run (a real window and render
// loop). Neither offscreen nor under Xvfb are frames paced (both sides present every few milliseconds), so the
// interval between frames says nothing; what is measured is the time each frame spends in its update (event
// delivery, polish, the scroll step), its scene-graph sync and its render pass, on the GUI thread of the basic
// render loop, without the wait for a free buffer. Counters: work_p50_ms, work_p95_ms, frames, and the
// presented interval's p50/p95 for reference.
// Also the first frame of a 100,000-word chapter written as one paragraph beside the same words in 1,000
// paragraphs: time to the first frame and the growth of the peak resident memory (within 1.5x of each other),
// each repetition in a fresh process, the two sides' repetitions interleaved.
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include "bench_frames.h"
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRunMs = 8000;
constexpr double kSpeed = 300;

QString chapterText(int n)
{
    QStringList p;
    for (int i = 0; i < 10; ++i)
        p << QStringLiteral("Chapter %1, paragraph %2: the lanterns of the lower bridges were lit one by one as the "
                            "fog came in from the river, and the ferryman counted them under his breath.")
                 .arg(n)
                 .arg(i);
    return p.join(QLatin1Char('\n'));
}

// The continuous reader alone in an 800 × 820 window, with the sepia theme at 19 pt.
struct ContinuousWindow {
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    ContinuousReaderColumn *column = nullptr;
};
ContinuousWindow continuousWindow(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window { width: 800; height: 820; visible: true
                 property alias reader: reader
                 ContinuousReader { id: reader; anchors.fill: parent } })",
                      QUrl(QStringLiteral("qrc:/bench/Continuous.qml")));
    ContinuousWindow w;
    w.root.reset(component.create());
    if (!w.root) {
        qWarning() << component.errorString();
        return w;
    }
    w.window = qobject_cast<QQuickWindow *>(w.root.get());
    w.column = w.root->property("reader").value<QQuickItem *>()->property("column").value<ContinuousReaderColumn *>();
    w.column->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"fontSize", 19.0}});
    return w;
}

void BM_ContinuousAutoScroll(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        ContinuousWindow w = continuousWindow(engine);
        if (!w.root) {
            state.SkipWithError("the continuous reader could not be made");
            return;
        }
        QQuickWindow *window = w.window;
        ContinuousReaderColumn *column = w.column;
        column->setChapterLoader([](int n) -> QCoro::Task<std::optional<ContinuousChapterBody>> {
            co_return ContinuousChapterBody{QStringLiteral("Chapter %1").arg(n + 1), chapterText(n)};
        });
        column->open(0, QStringLiteral("Chapter 1"), chapterText(0), 3, 0);
        column->setScrollSpeed(kSpeed);
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        column->setAutoScrolling(true);
        const FrameStats s = measureFrames(window, kRunMs, {});
        column->setAutoScrolling(false);
        state.counters["chapters"] = column->blockCount();
        if (!reportFrames(state, s))
            break;
    }
}

void BM_ListViewOfTextScroll(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        QStringList texts;
        for (int n = 0; n < 3; ++n)
            texts += chapterText(n).split(QLatin1Char('\n'));
        QString error;
        TextListWindow w = textListWindow(engine, texts, 80, 16, &error);
        if (!w.root) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        QQuickWindow *window = w.window;
        QQuickItem *list = w.list;
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        double carry = 0;
        qint64 lastMs = -1;
        const FrameStats s = measureFrames(window, kRunMs, [&](qint64 ms) {
            if (lastMs >= 0) {
                const double move = kSpeed * (ms - lastMs) / 1000.0 + carry;
                const int whole = int(move);
                carry = move - whole;
                list->setProperty("contentY", list->property("contentY").toDouble() + whole);
            }
            lastMs = ms;
        });
        if (!reportFrames(state, s))
            break;
    }
}

// The same 100,000 words as one paragraph or as 1,000 paragraphs of 100 words.
QString hundredThousandWords(int paragraphs)
{
    static const QStringList words = QStringLiteral(
        "the ferryman counted lanterns under his breath while fog came in from the river and Mara listened")
                                         .split(QLatin1Char(' '));
    QString text;
    text.reserve(700000);
    const int perParagraph = 100000 / paragraphs;
    for (int p = 0; p < paragraphs; ++p) {
        if (p > 0)
            text += QLatin1Char('\n');
        for (int w = 0; w < perParagraph; ++w) {
            if (w > 0)
                text += w % 17 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
            text += words.at((p * 7 + w) % words.size());
        }
        text += QLatin1Char('.');
    }
    return text;
}

// Resident memory in kB: the current amount, and the peak since the last reset (Linux only; 0 elsewhere).
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}
void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Opening a chapter in scroll mode, measured in a process of its own (so neither side inherits the other's
// glyph caches, font loads or freed heap): milliseconds from `open` to the first presented frame of the
// restored column, and the peak resident memory over that first second, as its growth over the memory held
// just before `open` and as the whole process's peak. Prints "name value" lines for the parent.
int firstFrameChild(int paragraphs)
{
    const QString text = hundredThousandWords(paragraphs);
    QQmlEngine engine;
    ContinuousWindow w = continuousWindow(engine);
    if (!w.root)
        return 3;
    QQuickWindow *window = w.window;
    ContinuousReaderColumn *column = w.column;
    QEventLoop shown;
    QTimer::singleShot(300, &shown, &QEventLoop::quit);
    shown.exec();

    const qint64 before = statusKb("VmRSS:");
    resetPeakRss();
    QElapsedTimer clock;
    clock.start();
    double firstFrameMs = -1;
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (firstFrameMs < 0 && column->restored()) {
            firstFrameMs = clock.nsecsElapsed() / 1e6;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        }
    });
    column->open(0, QStringLiteral("Chapter 1"), text, 1, 0);
    window->update();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 peak = statusKb("VmHWM:");
    std::printf("first_frame_ms %f\npeak_rss_growth_mb %f\npeak_rss_mb %f\nitems %d\n", firstFrameMs,
                (peak - before) / 1024.0, peak / 1024.0, column->builtParagraphCount());
    return firstFrameMs < 0 ? 4 : 0;
}

// One repetition: a fresh process opens the chapter. The sides' repetitions alternate (see main), so a change
// in the machine's load falls on both.
void firstFrameOf(benchmark::State &state, int paragraphs)
{
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-frame-child=%1").arg(paragraphs)});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            state.SkipWithError("the chapter's first frame could not be measured");
            return;
        }
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                state.counters[parts.at(0).toStdString()] = parts.at(1).toDouble();
        }
    }
}

void BM_FirstFrameOneParagraphChapter(benchmark::State &state)
{
    firstFrameOf(state, 1);
}

void BM_FirstFrameThousandParagraphChapter(benchmark::State &state)
{
    firstFrameOf(state, 1000);
}

} // namespace

BENCHMARK(BM_ContinuousAutoScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListViewOfTextScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Every frame's work on the GUI thread, where it can be timed.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const QDir dir(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/fonts/newsreader"));
    for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(dir.filePath(name));
    registerL10nQml();
    registerReaderSurfacesQml();
    // The selection overlay's tooltips come from the shared components' module: without it the reader is not made.
    registerComponentsQml();
    const QString childFlag = QStringLiteral("--first-frame-child=");
    if (argc == 2 && QString::fromLocal8Bit(argv[1]).startsWith(childFlag))
        return firstFrameChild(QString::fromLocal8Bit(argv[1]).mid(childFlag.size()).toInt());
    // Nine repetitions a side, registered in turn (one, thousand, one, ...) so that they run interleaved whatever
    // the command line asks; each side's figure is the median of its runs.
    for (int i = 0; i < 9; ++i) {
        benchmark::RegisterBenchmark("BM_FirstFrameOneParagraphChapter", BM_FirstFrameOneParagraphChapter)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FirstFrameThousandParagraphChapter", BM_FirstFrameThousandParagraphChapter)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return runBenchmarks(argc, argv,
                         {{"BM_ContinuousAutoScroll", "BM_ListViewOfTextScroll", 1.0, "work_p95_ms"},
                          {"BM_ContinuousAutoScroll", "", 1000.0 / 60, "work_p95_ms"},
                          {"BM_FirstFrameOneParagraphChapter", "BM_FirstFrameThousandParagraphChapter", 1.5,
                           "first_frame_ms"},
                          {"BM_FirstFrameOneParagraphChapter", "BM_FirstFrameThousandParagraphChapter", 1.5,
                           "peak_rss_growth_mb"}});
}
