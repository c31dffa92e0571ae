// The work per frame while auto-scrolling: the continuous reader scrolling through three chapters at 300 px/s
// beside a plain ListView of Text items moved by the same speed. Run under xvfb-run (a real window and render
// loop). Neither offscreen nor under Xvfb are frames paced (both sides present every few milliseconds), so the
// interval between frames says nothing; what is measured is the time each frame spends in its update (event
// delivery, polish, the scroll step) and its scene-graph sync, on the GUI thread of the basic render loop, without
// the wait for a free buffer and the render itself. Counters: work_p50_ms, work_p95_ms, frames, and the
// presented interval's p50/p95 for reference.
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "l10n/localizations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <algorithm>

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

struct FrameStats {
    double workP50 = 0;
    double workP95 = 0;
    double intervalP50 = 0;
    double intervalP95 = 0;
    int frames = 0;
};

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * p)));
}

// Times each frame of the basic render loop from the window's update request to the end of its sync, less the
// wait for the frame to begin (a free buffer), ignoring the first half second.
class FrameWork : public QObject
{
public:
    explicit FrameWork(QQuickWindow *window) : m_window(window)
    {
        m_clock.start();
        window->installEventFilter(this);
        connect(window, &QQuickWindow::beforeFrameBegin, this, [this] { m_beginAsked = m_clock.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::beforeSynchronizing, this, [this] { m_syncStart = m_clock.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::afterSynchronizing, this, [this] { frameDone(); }, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_lastSwap >= 0 && m_clock.elapsed() > 500)
                m_intervals.append((now - m_lastSwap) / 1e6);
            m_lastSwap = now;
        });
    }

    FrameStats stats() const
    {
        FrameStats s;
        s.frames = int(m_work.size());
        s.workP50 = percentile(m_work, 0.5);
        s.workP95 = percentile(m_work, 0.95);
        s.intervalP50 = percentile(m_intervals, 0.5);
        s.intervalP95 = percentile(m_intervals, 0.95);
        return s;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest && m_frameStart < 0) {
            m_frameStart = m_clock.nsecsElapsed();
            m_beginAsked = -1;
            m_syncStart = -1;
        }
        return false;
    }

private:
    void frameDone()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_frameStart >= 0 && m_clock.elapsed() > 500) {
            const qint64 waited = m_beginAsked >= 0 && m_syncStart >= m_beginAsked ? m_syncStart - m_beginAsked : 0;
            m_work.append((now - m_frameStart - waited) / 1e6);
        }
        m_frameStart = -1;
    }

    QQuickWindow *m_window;
    QElapsedTimer m_clock;
    qint64 m_frameStart = -1;
    qint64 m_beginAsked = -1;
    qint64 m_syncStart = -1;
    qint64 m_lastSwap = -1;
    QList<double> m_work;
    QList<double> m_intervals;
};

// Runs the window's frames for kRunMs with `perFrame` called after each frame's animations.
FrameStats measure(QQuickWindow *window, const std::function<void(qint64)> &perFrame)
{
    FrameWork work(window);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(window, &QQuickWindow::afterAnimating, &work, [&] {
        if (perFrame)
            perFrame(clock.elapsed());
        window->update();
    });
    window->update();
    QEventLoop loop;
    QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
    loop.exec();
    return work.stats();
}

// Fails the run when too few frames were seen to say anything.
bool report(benchmark::State &state, const FrameStats &s)
{
    state.counters["work_p50_ms"] = s.workP50;
    state.counters["work_p95_ms"] = s.workP95;
    state.counters["frames"] = s.frames;
    state.counters["interval_p50_ms"] = s.intervalP50;
    state.counters["interval_p95_ms"] = s.intervalP95;
    if (s.frames < 100) {
        state.SkipWithError("fewer than 100 frames were rendered: no window or no render loop");
        return false;
    }
    return true;
}

void BM_ContinuousAutoScroll(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmora.Reader.Surfaces
            Window { width: 800; height: 820; visible: true
                     property alias reader: reader
                     ContinuousReader { id: reader; anchors.fill: parent } })",
                          QUrl(QStringLiteral("qrc:/bench/Continuous.qml")));
        std::unique_ptr<QObject> root(component.create());
        if (!root) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto *column = root->property("reader").value<QQuickItem *>()->property("column").value<ContinuousReaderColumn *>();
        column->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"fontSize", 19.0}});
        column->setChapterLoader([](int n) -> QCoro::Task<std::optional<ContinuousChapterBody>> {
            co_return ContinuousChapterBody{QStringLiteral("Chapter %1").arg(n + 1), chapterText(n)};
        });
        column->open(0, QStringLiteral("Chapter 1"), chapterText(0), 3, 0);
        column->setScrollSpeed(kSpeed);
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        column->setAutoScrolling(true);
        const FrameStats s = measure(window, {});
        column->setAutoScrolling(false);
        state.counters["chapters"] = column->blockCount();
        if (!report(state, s))
            break;
    }
}

void BM_ListViewOfTextScroll(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Window { width: 800; height: 820; visible: true; color: "#F4ECD8"
                     property alias list: list
                     ListView { id: list; anchors.fill: parent; cacheBuffer: 800; model: texts
                                property var texts: []
                                delegate: Text { required property string modelData
                                                 x: 80; width: 640; wrapMode: Text.Wrap; text: modelData
                                                 font.family: "Newsreader"; font.pixelSize: 19; lineHeight: 1.6
                                                 bottomPadding: 16; color: "#3B2F25" } } })",
                          QUrl(QStringLiteral("qrc:/bench/List.qml")));
        std::unique_ptr<QObject> root(component.create());
        if (!root) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto *list = root->property("list").value<QQuickItem *>();
        QStringList texts;
        for (int n = 0; n < 3; ++n)
            texts += chapterText(n).split(QLatin1Char('\n'));
        list->setProperty("texts", texts);
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        double carry = 0;
        qint64 lastMs = -1;
        const FrameStats s = measure(window, [&](qint64 ms) {
            if (lastMs >= 0) {
                const double move = kSpeed * (ms - lastMs) / 1000.0 + carry;
                const int whole = int(move);
                carry = move - whole;
                list->setProperty("contentY", list->property("contentY").toDouble() + whole);
            }
            lastMs = ms;
        });
        if (!report(state, s))
            break;
    }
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
    return runBenchmarks(argc, argv,
                         {{"BM_ContinuousAutoScroll", "BM_ListViewOfTextScroll", 1.0, "work_p95_ms"},
                          {"BM_ContinuousAutoScroll", "", 1000.0 / 60, "work_p95_ms"}});
}
