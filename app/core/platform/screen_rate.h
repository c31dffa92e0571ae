#pragma once

#include <QScreen>

#include <chrono>

// The time of one refresh of `screen`; 60 Hz where there is no screen or it reports no believable rate.
inline std::chrono::nanoseconds screenFrameInterval(const QScreen *screen)
{
    const double hz = screen && screen->refreshRate() >= 24 ? screen->refreshRate() : 60.0;
    return std::chrono::nanoseconds(qint64(1e9 / hz));
}
