/*
 * Thins out position pushes: offer() stores the position as the single pending one and sends it
 * when due() agrees, while flush() sends it whatever the interval. No timer runs here, so a held
 * position leaves only with a later offer() or flush().
 */
#include "features/auth/data/progress_push_throttle.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

ProgressPushThrottle::ProgressPushThrottle(Push push, std::chrono::milliseconds interval, Clock *clock)
    : m_push(std::move(push)), m_interval(interval), m_clock(clock)
{
}

qint64 ProgressPushThrottle::nowMs() const
{
    return (m_clock ? *m_clock : AppScope::instance().clock()).monotonicMs();
}

bool ProgressPushThrottle::due(const ProgressPush &push) const
{
    if (!m_lastSent || !m_lastSentMs)
        return true;
    if (push.novelKey != m_lastSent->novelKey || push.chapterIdx != m_lastSent->chapterIdx)
        return true;
    return nowMs() - *m_lastSentMs >= m_interval.count();
}

void ProgressPushThrottle::offer(const ProgressPush &push)
{
    m_pending = push;
    if (due(push))
        sendPending();
}

void ProgressPushThrottle::flush()
{
    if (m_pending)
        sendPending();
}

void ProgressPushThrottle::sendPending()
{
    if (!m_pending)
        return;
    const ProgressPush push = *m_pending;
    m_pending.reset();
    // Recorded before the push ends, so a failed push starts the interval too: with the default 60
    // s, one failing at 0 s still holds back the same chapter's offer at 20 s.
    m_lastSent = push;
    m_lastSentMs = nowMs();
    [](Push send, ProgressPush push) -> QCoro::Task<> {
        try {
            auto sending = send(push);
            co_await sending;
        } catch (...) {
            logLine(QStringLiteral("ProgressPushThrottle"), QStringLiteral("push failed: ") + describeException(std::current_exception()));
        }
    }(m_push, push);
}
