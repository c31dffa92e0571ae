/*
 * Measures reading and listening time and credits it together with finished chapters. The two
 * activity setters start and stop one stopwatch through syncClock, and commit empties it with
 * takeSeconds, hands the seconds and words to the store, then signals the outcome.
 * installCultivation puts the tracker into the app scope and feeds it from the reader hooks and
 * the speech state.
 */
#include "features/cultivation/live/live_cultivation_tracker.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QPointer>

LiveCultivationTracker::LiveCultivationTracker(std::function<AppDatabase &()> db, std::function<CultivationConfig()> config)
    : m_db(std::move(db)), m_config(std::move(config))
{
}

qint64 LiveCultivationTracker::now() const
{
    return AppScope::instance().clock().monotonicMs();
}

// Acts only when the combined state changes. If speech starts while the reader is in front, the
// running start time stays, so overlapping activities count once; the span is banked when both
// have ended.
void LiveCultivationTracker::syncClock()
{
    const bool run = m_readerActive || m_listening;
    if (run && !m_runningSince) {
        m_runningSince = now();
    } else if (!run && m_runningSince) {
        m_bankedMs += now() - *m_runningSince;
        m_runningSince.reset();
    }
}

void LiveCultivationTracker::setReaderActive(bool active)
{
    m_readerActive = active;
    syncClock();
}

void LiveCultivationTracker::setListening(bool listening)
{
    m_listening = listening;
    syncClock();
}

qint64 LiveCultivationTracker::takeSeconds()
{
    qint64 ms = m_bankedMs;
    if (m_runningSince) {
        const qint64 at = now();
        ms += at - *m_runningSince;
        // The start moves to the instant just measured, so a running stopwatch neither loses time
        // nor hands out the same time twice.
        m_runningSince = at;
    }
    m_bankedMs = 0;
    // A part of a second is dropped, not carried over: 2,700 ms gives 2.
    return std::max<qint64>(ms, 0) / 1000;
}

void LiveCultivationTracker::commitChapter(int idx, const QString &familyKey, int wordCount, bool listened)
{
    auto committing = commit(idx, familyKey, wordCount, listened);
    Q_UNUSED(committing);
}

QCoro::Task<std::optional<CreditOutcome>> LiveCultivationTracker::commit(int idx, QString familyKey, qint64 words, bool listened)
{
    const QString key = familyKey + QLatin1Char('#') + QString::number(idx);
    // A chapter heard after it was read (or read after it was heard) in this run is the same chapter.
    if (listened ? m_readCommitted.contains(key) : m_listenCommitted.contains(key))
        co_return std::nullopt;
    (listened ? m_listenCommitted : m_readCommitted).insert(key);
    // Taken before the wait for the store, so time passing during the write belongs to the next
    // credit.
    const qint64 seconds = takeSeconds();
    QPointer<LiveCultivationTracker> self(this);
    try {
        CultivationStore store(m_db());
        const qint64 today = DayKey::of(AppScope::instance().clock().now());
        auto crediting = store.creditChapter(seconds, words, m_config(), idx, familyKey, today);
        const std::optional<CreditOutcome> result = co_await std::move(crediting);
        // The tracker may be gone after the wait; the result is still returned, but nothing is
        // emitted.
        if (self && result) {
            emit self->credited(AppScope::instance().clock().now());
            if (result->gained > 0)
                emit self->outcome(*result);
        }
        co_return result;
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("commitChapter failed: ") + describeException(std::current_exception())
                                                   + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
    co_return std::nullopt;
}

void installCultivation()
{
    auto live = std::make_unique<LiveCultivationTracker>([]() -> AppDatabase & { return DatabaseService::instance().db(); });
    LiveCultivationTracker *tracker = live.get();
    AppScope::instance().set<CultivationTracker>(std::move(live));
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    QObject::connect(&hooks, &ReaderScreenHooks::readerActiveChanged, tracker, [tracker, &hooks] { tracker->setReaderActive(hooks.readerActive()); });
    ReaderSpeech &speech = ReaderSpeech::instance();
    QObject::connect(&speech, &ReaderSpeech::stateChanged, tracker,
                     [tracker, &speech] { tracker->setListening(speech.state().status == ReaderSpeechState::Status::playing); });
    // The signal reports changes only, so a reader already in front has to be picked up here.
    tracker->setReaderActive(hooks.readerActive());
}
