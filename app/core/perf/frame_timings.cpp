#include "core/perf/frame_timings.h"

#include "core/state/app_scope.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QScreen>
#include <atomic>
#include <memory>

FrameTimings &FrameTimings::instance()
{
    return AppScope::instance().get<FrameTimings>();
}

std::optional<double> FrameTimings::refreshRate() const
{
    if (m_watched && m_watched->screen())
        return m_watched->screen()->refreshRate();
    return std::nullopt;
}

void FrameTimings::watchWindow(QQuickWindow *window)
{
    if (!window || m_watched == window)
        return;
    m_watched = window;
    // The stamps are written on whichever thread Qt emits from (the render thread for all but the first) and
    // read at the swap; the finished frame is handed to the UI thread.
    struct Stamps {
        QElapsedTimer timer;
        std::atomic<qint64> build{-1};
        std::atomic<qint64> sync{-1};
        std::atomic<qint64> synced{-1};
        std::atomic<qint64> render{-1};
        qint64 now() const { return timer.nsecsElapsed() / 1000; }
    };
    auto stamps = std::make_shared<Stamps>();
    stamps->timer.start();
    connect(window, &QQuickWindow::afterAnimating, window, [stamps] { stamps->build.store(stamps->now()); },
            Qt::DirectConnection);
    connect(window, &QQuickWindow::beforeSynchronizing, window, [stamps] {
        const qint64 now = stamps->now();
        stamps->sync.store(now);
        // A frame without a fresh animation step starts its build at synchronisation.
        qint64 expected = -1;
        stamps->build.compare_exchange_strong(expected, now);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::afterSynchronizing, window, [stamps] { stamps->synced.store(stamps->now()); },
            Qt::DirectConnection);
    connect(window, &QQuickWindow::beforeRendering, window, [stamps] { stamps->render.store(stamps->now()); },
            Qt::DirectConnection);
    // This service's own lifetime bounds the swap's handler: the host's window outlives the application's scope
    // and still swaps frames after this is gone.
    connect(window, &QQuickWindow::frameSwapped, this, [this, stamps, window] {
        FrameTiming frame;
        frame.syncStartUs = stamps->sync.exchange(-1);
        frame.buildEndUs = stamps->synced.exchange(-1);
        frame.rasterStartUs = stamps->render.exchange(-1);
        frame.buildStartUs = stamps->build.exchange(-1);
        if (frame.syncStartUs < 0 || frame.buildEndUs < 0 || frame.rasterStartUs < 0)
            return;
        if (frame.buildStartUs < 0 || frame.buildStartUs > frame.syncStartUs)
            frame.buildStartUs = frame.syncStartUs;
        frame.rasterEndUs = stamps->now();
        QMetaObject::invokeMethod(this, [this, frame, window] {
            if (m_watched == window)
                emit frameRendered(frame);
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}
