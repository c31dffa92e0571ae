#pragma once

// The work per frame of a window on the basic render loop (QSG_RENDER_LOOP=basic, so that every frame's work
// runs on the GUI thread where it can be timed): from the window's update request to the swap that presents it
// (the scene graph's sync, the render pass and the drawing of the frame, which a view that repaints too much
// makes long), less the wait for a free buffer, ignoring the first half second. Under xvfb-run frames are not paced, so
// the interval between presented frames is reported for reference only.

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

struct FrameStats {
    double workP50 = 0;
    double workP95 = 0;
    double intervalP50 = 0;
    double intervalP95 = 0;
    int frames = 0;
};

inline double framePercentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * p)));
}

// Times each frame of the basic render loop from the window's update request to the swap that presents it,
// less the wait for the frame to begin (a free buffer), ignoring the first half second.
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
        // The end is the swap, not afterRendering: a software or threaded rasteriser (llvmpipe) does the drawing
        // only when the frame is presented, and a view that repaints too much shows there.
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            frameDone();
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
        s.workP50 = framePercentile(m_work, 0.5);
        s.workP95 = framePercentile(m_work, 0.95);
        s.intervalP50 = framePercentile(m_intervals, 0.5);
        s.intervalP95 = framePercentile(m_intervals, 0.95);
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

// Runs the window's frames for `runMs` with `perFrame` (given the milliseconds since the start) called after each
// frame's animations.
inline FrameStats measureFrames(QQuickWindow *window, int runMs, const std::function<void(qint64)> &perFrame)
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
    QTimer::singleShot(runMs, &loop, &QEventLoop::quit);
    loop.exec();
    return work.stats();
}

// Fails the run when too few frames were seen to say anything.
inline bool reportFrames(benchmark::State &state, const FrameStats &s)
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

// The plain baseline of the reading views: an 800 × 820 window with a ListView of wrapped Text items (Newsreader
// 19 px, line height 1.6, sepia) showing `texts`, each `inset` from the sides and `gap` below. Null (with the
// error in `error`) when it cannot be made; `list` is the ListView.
struct TextListWindow {
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QQuickItem *list = nullptr;
};
inline TextListWindow textListWindow(QQmlEngine &engine, const QStringList &texts, int inset, int gap, QString *error)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        Window { width: 800; height: 820; visible: true; color: "#F4ECD8"
                 property alias list: list
                 ListView { id: list; anchors.fill: parent; cacheBuffer: 800; model: texts
                            property var texts: []
                            delegate: Text { required property string modelData
                                             x: %1; width: 800 - 2 * %1; wrapMode: Text.Wrap; text: modelData
                                             font.family: "Newsreader"; font.pixelSize: 19; lineHeight: 1.6
                                             bottomPadding: %2; color: "#3B2F25" } } })")
                          .arg(inset)
                          .arg(gap)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/bench/List.qml")));
    TextListWindow w;
    w.root.reset(component.create());
    if (!w.root) {
        *error = component.errorString();
        return w;
    }
    w.window = qobject_cast<QQuickWindow *>(w.root.get());
    w.list = w.root->property("list").value<QQuickItem *>();
    w.list->setProperty("texts", texts);
    return w;
}
