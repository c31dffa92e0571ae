#pragma once

#include "core/platform/clock_timer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class Clock;

// Measures reading and listening time per novel and adds it to this device's daily statistics. The reader
// screens say which novel is open and active, the speech and audiobook players which one is being listened to;
// while either is set one segment runs and is written every 30 seconds and at every switch.
//
// Time is measured on the monotonic clock, so a suspended machine or a wall clock set forward or back neither
// adds hours nor stops the count; each piece is filed under the local day and hour in which it began.
class ReadingTimeRecorder
{
public:
    using Writer = std::function<QCoro::Task<>(QString novelKey, qint64 seconds, qint64 listenSeconds, QDateTime at)>;
    static constexpr std::chrono::milliseconds kFlushPeriod{30'000};

    static ReadingTimeRecorder &instance();
    static std::unique_ptr<ReadingTimeRecorder> create(AppScope &scope);

    ReadingTimeRecorder(Clock &clock, Writer writer);
    ~ReadingTimeRecorder();
    ReadingTimeRecorder(const ReadingTimeRecorder &) = delete;
    ReadingTimeRecorder &operator=(const ReadingTimeRecorder &) = delete;

    // Activating another key than the reader's switches to it; deactivating the reader's key ends it; any other
    // call (a second activation, a reader closing under another key) changes nothing.
    void setReaderActive(const QString &novelKey, bool active);
    // The key being listened to, none when nothing plays. While set, it takes all the time as listening.
    void setListening(const std::optional<QString> &novelKey);
    // Writes the whole seconds since the segment start; the fraction carries into the next piece.
    void flush();

    bool running() const { return m_startMs.has_value(); }
    const std::optional<QString> &readerKey() const { return m_readerKey; }
    const std::optional<QString> &listeningKey() const { return m_listeningKey; }

    // The default writer: this device's rows in the application's database.
    static QCoro::Task<> writeToDb(QString novelKey, qint64 seconds, qint64 listenSeconds, QDateTime at);

private:
    void switchKeys(const std::function<void()> &change);
    void armTimer();
    static QCoro::Task<> write(Writer writer, QString novelKey, qint64 seconds, qint64 listenSeconds, QDateTime at);

    Clock &m_clock;
    Writer m_writer;
    std::optional<QString> m_readerKey;
    std::optional<QString> m_listeningKey;
    // Start of the time not yet written: monotonic milliseconds and the local wall time it stands for.
    std::optional<qint64> m_startMs;
    QDateTime m_startAt;
    ClockTimer m_timer;
};
