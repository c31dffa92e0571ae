#pragma once

#include <QPointF>
#include <optional>

// Multi-tap gate of the reader bars: a required count of 1 or less answers at once; otherwise taps count up
// while at most 350 ms lie between them, and the gate answers true (and forgets) when the count is reached.
class ToolbarTapGate
{
public:
    bool registerTap(int requiredCount, qint64 nowMs);
    void reset() { m_count = 0; m_last.reset(); }

private:
    int m_count = 0;
    std::optional<qint64> m_last;
};

// A second tap less than 300 ms after and within 24 px of the remembered one is a double tap.
class DoubleTapGate
{
public:
    bool registerTap(QPointF position, qint64 nowMs);
    void reset() { m_last.reset(); }

private:
    struct Tap {
        QPointF at;
        qint64 ms;
    };
    std::optional<Tap> m_last;
};

// The reading surfaces raise the platform's touch slop to at least this many logical pixels.
inline constexpr double kReaderTouchSlop = 18;
