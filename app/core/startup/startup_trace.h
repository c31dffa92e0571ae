#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>

class Clock;

// Measures the cold start from the first line of the entry point to the end of the first frame: the length
// of each phase between named marks, and the moment each timed parallel step finished. Reports both once,
// as three log lines and one analytics event.
class StartupTrace
{
public:
    using Entries = QList<QPair<QString, qint64>>;
    using EventSink = std::function<void(const QString &name, const QList<QPair<QString, QVariant>> &params)>;

    // `clock` supplies the stopwatch (monotonic milliseconds).
    explicit StartupTrace(Clock &clock);

    static StartupTrace &instance();

    void begin();
    void mark(const QString &label);
    void markDone(const QString &label);

    template <class T>
    QCoro::Task<T> timed(QString label, QCoro::Task<T> step)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(step);
                markDone(label);
            } else {
                T value = co_await std::move(step);
                markDone(label);
                co_return value;
            }
        } catch (...) {
            markDone(label);
            throw;
        }
    }

    void reportFirstFrame(bool resumedIntoReader);

    bool running() const { return m_running; }
    bool reported() const { return m_reported; }
    Entries phases() const { return m_phases; }
    Entries resolved() const { return m_resolved; }

    // Where the "app_start" event goes; the analytics service plugs in here. Nothing by default.
    void setEventSink(EventSink sink) { m_eventSink = std::move(sink); }

private:
    qint64 reading() const;
    static void put(Entries &entries, const QString &label, qint64 ms);

    Clock &m_clock;
    bool m_running = false;
    bool m_reported = false;
    qint64 m_startMs = 0;
    qint64 m_stoppedAt = 0;
    qint64 m_lastMark = 0;
    Entries m_phases;
    Entries m_resolved;
    EventSink m_eventSink;
};
