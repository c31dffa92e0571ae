/*
 * Measures elapsed time between changes of the reader's and the listener's key and hands it over
 * in whole seconds. Both setters go through switchKeys, which flushes under the old keys before it
 * sets the new ones, so a piece of time goes to one title. A timer calls flush in between, and
 * flush passes the piece to the writer as a coroutine that CloseWork holds. The segment start is
 * the state they share: it is set while a key is set and cleared when both are gone.
 */
#include "features/stats/data/reading_time_recorder.h"

#include "core/database/daily_stats_ops.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/close_work.h"

#include <stdexcept>

ReadingTimeRecorder &ReadingTimeRecorder::instance()
{
    return AppScope::instance().get<ReadingTimeRecorder>();
}

std::unique_ptr<ReadingTimeRecorder> ReadingTimeRecorder::create(AppScope &scope)
{
    return std::make_unique<ReadingTimeRecorder>(scope.clock(), &ReadingTimeRecorder::writeToDb);
}

ReadingTimeRecorder::ReadingTimeRecorder(Clock &clock, Writer writer) : m_clock(clock), m_writer(std::move(writer)) {}

ReadingTimeRecorder::~ReadingTimeRecorder() = default;

void ReadingTimeRecorder::setReaderActive(const QString &novelKey, bool active)
{
    if (active) {
        if (m_readerKey != novelKey)
            switchKeys([&] { m_readerKey = novelKey; });
    } else if (m_readerKey == novelKey) {
        switchKeys([&] { m_readerKey.reset(); });
    }
}

void ReadingTimeRecorder::setListening(const std::optional<QString> &novelKey)
{
    if (m_listeningKey != novelKey)
        switchKeys([&] { m_listeningKey = novelKey; });
}

// A change from one key to another keeps the running start, so the part of a second that flush
// left over counts for the new key. When both keys are gone that remainder is dropped.
void ReadingTimeRecorder::switchKeys(const std::function<void()> &change)
{
    flush();
    change();
    if (!m_readerKey && !m_listeningKey) {
        m_startMs.reset();
        m_startAt = {};
        m_timer.cancel();
        return;
    }
    if (!m_startMs) {
        m_startMs = m_clock.monotonicMs();
        m_startAt = m_clock.now();
    }
    if (!m_timer.isActive())
        armTimer();
}

void ReadingTimeRecorder::armTimer()
{
    // The next period is arranged before the flush, so the chain of timers goes on whatever the
    // flush does.
    m_timer.start(m_clock, kFlushPeriod, [this] {
        armTimer();
        flush();
    });
}

void ReadingTimeRecorder::flush()
{
    if (!m_startMs)
        return;
    const qint64 nowMs = m_clock.monotonicMs();
    const qint64 seconds = (nowMs - *m_startMs) / 1000;
    if (seconds <= 0)
        return;
    // Taken before the start moves on. With a start at 0 and now at 12,400 ms, 12 seconds are
    // written, the start becomes 12,000 and the new wall time is now minus 400 ms.
    const QDateTime at = m_startAt;
    *m_startMs += seconds * 1000;
    // The next piece begins where this one ended, on today's wall clock: a clock changed meanwhile files the
    // next piece under the new time, never this one.
    m_startAt = m_clock.now().addMSecs(*m_startMs - nowMs);
    const QString key = m_listeningKey ? *m_listeningKey : m_readerKey.value_or(QString());
    // Listening seconds are a part of the total, not an addition to it: a listened minute is
    // passed as 60 and 60, a read one as 60 and 0.
    const qint64 listenSeconds = m_listeningKey ? seconds : 0;
    // The last piece is written as the window closes: the database's close waits for it.
    CloseWork::hold(QStringLiteral("reading time"), write(m_writer, key, seconds, listenSeconds, at));
}

QCoro::Task<> ReadingTimeRecorder::write(Writer writer, QString novelKey, qint64 seconds, qint64 listenSeconds,
                                         QDateTime at)
{
    // The start has already moved past this piece, so a failed write is logged and its seconds are
    // not tried again.
    try {
        auto task = writer(std::move(novelKey), seconds, listenSeconds, std::move(at));
        co_await task;
    } catch (...) {
        logLine(QStringLiteral("ReadingTimeRecorder"), QStringLiteral("write failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<> ReadingTimeRecorder::writeToDb(QString novelKey, qint64 seconds, qint64 listenSeconds, QDateTime at)
{
    DatabaseService &service = DatabaseService::instance();
    if (!service.isOpen())
        throw std::runtime_error("the database is not open");
    auto task = bumpDailySeconds(service.db(), std::move(novelKey), seconds, listenSeconds, std::move(at));
    co_await task;
}
