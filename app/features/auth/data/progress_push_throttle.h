#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class Clock;

// One reading position to send to the server.
struct ProgressPush {
    QString novelKey;
    int chapterIdx = 0;
    double fraction = 0;
    QDateTime clientUpdatedAt;
};

// Holds back the position pushes made while the text is read aloud: the first push goes at once, further ones
// for the same novel and chapter wait (the latest replacing the earlier) until the interval has passed since
// the last send, until another chapter or novel is offered, or until flush(). The push is not awaited; its
// failure is logged and the position goes with the next push.
class ProgressPushThrottle
{
public:
    using Push = std::function<QCoro::Task<bool>(ProgressPush)>;
    static constexpr std::chrono::seconds kInterval{60};

    // Times come from `clock` (the application's when none is given).
    explicit ProgressPushThrottle(Push push, std::chrono::milliseconds interval = kInterval, Clock *clock = nullptr);

    void offer(const ProgressPush &push);
    void flush();

private:
    bool due(const ProgressPush &push) const;
    void sendPending();
    qint64 nowMs() const;

    Push m_push;
    std::chrono::milliseconds m_interval;
    Clock *m_clock;
    std::optional<ProgressPush> m_pending;
    std::optional<ProgressPush> m_lastSent;
    std::optional<qint64> m_lastSentMs;
};
