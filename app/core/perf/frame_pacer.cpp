#include "core/perf/frame_pacer.h"

#include "core/platform/screen_rate.h"

#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace FramePacer {

namespace {

struct State {
    // Written on the window's thread, read where the frame ends (the render thread, or the same thread).
    std::atomic<qint64> frameNs{16'666'667};
    QElapsedTimer clock;
    qint64 lastEndNs = -1;
};

} // namespace

void install(QQuickWindow *window)
{
    if (!window)
        return;
    auto state = std::make_shared<State>();
    state->frameNs = screenFrameInterval(window->screen()).count();
    state->clock.start();
    QObject::connect(window, &QWindow::screenChanged, window,
                     [state](QScreen *screen) { state->frameNs = screenFrameInterval(screen).count(); });
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window,
        [state] {
            const qint64 frameNs = state->frameNs.load();
            const qint64 now = state->clock.nsecsElapsed();
            // A frame after a pause starts afresh; only frames that follow one another closely wait.
            const qint64 since = state->lastEndNs < 0 ? frameNs : now - state->lastEndNs;
            const qint64 rest = frameNs - since;
            if (rest > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(rest, frameNs)));
            state->lastEndNs = state->clock.nsecsElapsed();
        },
        Qt::DirectConnection);
}

} // namespace FramePacer
