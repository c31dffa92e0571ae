#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class QNetworkReply;

// The two limits every request carries beside the time-outs of its phases. A receive time-out alone never ends a
// server that sends a byte now and then (every byte restarts it); these do.
struct TransferLimits {
    // The floor of the body's pace: once the answer's head is in, at least `minBytesPerSecond` × `window` must
    // arrive over any full window. 0: no floor.
    qint64 minBytesPerSecond = 0;
    std::chrono::milliseconds window{60000};
    // The longest the whole request may take, from its start to its last byte. 0: none.
    std::chrono::milliseconds deadline{0};
    // The floor's windows start at the body's first byte rather than at the head: for a server that may send its
    // head and only then do its work.
    bool floorFromBody = false;

    static constexpr qint64 kFloorBytesPerSecond = 1024;

    // A file: 1 KB/s over a minute, and no deadline (a large file takes as long as its pace allows).
    static TransferLimits download() { return {kFloorBytesPerSecond, std::chrono::seconds(60), {}}; }
    // A small answer (a page, a feed, a JSON answer): the same floor, and a deadline for the whole request.
    static TransferLimits smallRequest(std::chrono::milliseconds deadline)
    {
        return {kFloorBytesPerSecond, std::chrono::seconds(60), deadline};
    }
    // An answer that may rightly pause after its head (lines sent as they are found): no floor, only the deadline.
    static TransferLimits deadlineOnly(std::chrono::milliseconds deadline) { return {0, std::chrono::seconds(60), deadline}; }
    // A model's answer: it may think after sending its head, and once its body comes, it comes at the floor's pace
    // as any small answer does (a trickle ends a minute after its first byte), within the deadline.
    static TransferLimits modelAnswer(std::chrono::milliseconds deadline)
    {
        TransferLimits limits = smallRequest(deadline);
        limits.floorFromBody = true;
        return limits;
    }

    bool operator==(const TransferLimits &) const = default;
};

// The cause inside a request's error when its body came slower than the floor for a whole window.
class TransferTooSlowError : public std::exception
{
public:
    TransferTooSlowError(qint64 received, std::chrono::milliseconds window, qint64 minBytesPerSecond);
    const char *what() const noexcept override { return m_text.c_str(); }
    QString message() const { return QString::fromStdString(m_text); }

private:
    std::string m_text;
};

// The cause inside a request's error when the whole request outlasted its deadline.
class TransferDeadlineError : public std::exception
{
public:
    explicit TransferDeadlineError(std::chrono::milliseconds deadline);
    const char *what() const noexcept override { return m_text.c_str(); }
    QString message() const { return QString::fromStdString(m_text); }

private:
    std::string m_text;
};

// Holds one transfer to its limits. The deadline runs from construction; the owner reports when the answer's head
// arrives (the floor's windows start there) and the body's bytes so far. When a limit is broken `onBroken` runs once,
// from this object's timer, and the transfer's owner aborts it there; nothing of this object is touched after it.
class TransferPace : public QObject
{
public:
    TransferPace(TransferLimits limits, std::function<void()> onBroken, QObject *parent = nullptr);

    void headArrived();
    void setReceived(qint64 bytes);
    void stop();

    const TransferLimits &limits() const { return m_limits; }
    const std::optional<TransferTooSlowError> &tooSlow() const { return m_tooSlow; }
    const std::optional<TransferDeadlineError> &pastDeadline() const { return m_pastDeadline; }
    bool broken() const { return m_tooSlow || m_pastDeadline; }

private:
    void sample();
    void breakWith();
    void startFloor();

    bool m_headIn = false;

    TransferLimits m_limits;
    std::function<void()> m_onBroken;
    qint64 m_received = 0;
    QElapsedTimer m_sinceHead;
    // (ms since the head, bytes by then), at most a window's worth and one more.
    std::deque<std::pair<qint64, qint64>> m_samples;
    QTimer m_pace;
    QTimer m_deadline;
    std::optional<TransferTooSlowError> m_tooSlow;
    std::optional<TransferDeadlineError> m_pastDeadline;
};

// Holds a reply sent straight through a network manager (not through the HTTP client) to `limits`: the head and the
// bytes it reports feed the pace, and a broken limit aborts it. The pace is the reply's child; after the reply
// finished, its tooSlow() and pastDeadline() tell whether it was the cause.
TransferPace *holdToLimits(QNetworkReply *reply, const TransferLimits &limits);
