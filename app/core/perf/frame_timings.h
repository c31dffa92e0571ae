#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class QQuickWindow;

// The phases of one rendered frame, in microseconds on one monotonic clock: the build (animations advanced,
// items polished and synchronised to the scene graph; the UI thread's share) and the raster (rendering up to
// the swap, on the render thread where Qt has one). `syncStartUs` is where synchronisation began.
struct FrameTiming {
    qint64 buildStartUs = 0;
    qint64 syncStartUs = 0;
    qint64 buildEndUs = 0;
    qint64 rasterStartUs = 0;
    qint64 rasterEndUs = 0;

    qint64 buildUs() const { return buildEndUs - buildStartUs; }
    qint64 rasterUs() const { return rasterEndUs - rasterStartUs; }
};

// A frame is late when its build or its raster alone takes longer than the budget; phases that each fit but
// together exceed it are not.
inline bool isJankyFrame(const FrameTiming &frame, qint64 budgetUs)
{
    return frame.buildUs() > budgetUs || frame.rasterUs() > budgetUs;
}

// The one source of frame timings of the application's window. Every listener of frame times (the performance
// tier, the name-effect level, the cosmetics frame rate) connects to `frameRendered`, which arrives on the UI
// thread once per swapped frame.
class FrameTimings : public QObject
{
    Q_OBJECT
public:
    static FrameTimings &instance();

    // Follows the window's rendering; a second call with the same window changes nothing.
    void watchWindow(QQuickWindow *window);
    // The refresh rate of the watched window's screen, when known.
    std::optional<double> refreshRate() const;

signals:
    void frameRendered(const FrameTiming &frame);

private:
    QPointer<QQuickWindow> m_watched;
};
