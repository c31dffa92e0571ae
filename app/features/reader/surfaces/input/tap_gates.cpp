#include "features/reader/surfaces/input/tap_gates.h"

#include <QLineF>

bool ToolbarTapGate::registerTap(int requiredCount, qint64 nowMs)
{
    if (requiredCount <= 1)
        return true;
    if (!m_last || nowMs - *m_last > 350)
        m_count = 1;
    else
        ++m_count;
    m_last = nowMs;
    if (m_count >= requiredCount) {
        reset();
        return true;
    }
    return false;
}

bool DoubleTapGate::registerTap(QPointF position, qint64 nowMs)
{
    if (m_last && nowMs - m_last->ms < 300 && QLineF(m_last->at, position).length() <= 24) {
        m_last.reset();
        return true;
    }
    m_last = Tap{position, nowMs};
    return false;
}
