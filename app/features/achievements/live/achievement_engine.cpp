/*
 * Gathers requests into two flags, m_pending and m_forced, which drain() empties by running
 * evaluations one after another. An evaluation compares a snapshot of the database with the badge
 * rules, records what qualifies and reports by signal. Listening time is counted in memory and
 * moved to a stored counter, and that in turn requests an evaluation. Database failures inside the
 * coroutines end in the log, so callers may drop the tasks. The engine can be destroyed while a
 * coroutine is suspended, so members are used after a wait only once a QPointer has been checked.
 */
#include "features/achievements/live/achievement_engine.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "features/cultivation/live/live_cultivation_tracker.h"
#include "core/database/app_database_jobs.h"
#include "core/database/query_watcher.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/reader/screen/reader_screen_seams.h"

namespace {
const QString kTag = QStringLiteral("Achievements");

Clock &appClock()
{
    return AppScope::instance().clock();
}
} // namespace

AchievementEngine::AchievementEngine(std::function<AppDatabase &()> db) : m_db(std::move(db)) {}

AchievementEngine::~AchievementEngine() = default;

std::unique_ptr<AchievementEngine> AchievementEngine::create(AppScope &)
{
    // The database is looked up at each store() call, so creating the engine does not need it yet.
    return std::make_unique<AchievementEngine>([]() -> AppDatabase & { return DatabaseService::instance().db(); });
}

AchievementEngine &AchievementEngine::instance()
{
    return AppScope::instance().get<AchievementEngine>();
}

void AchievementEngine::request(bool live)
{
    m_pending = true;
    // Live is sticky: a quiet request that follows a live one in the same window does not turn it
    // quiet.
    m_forced = m_forced || live;
    m_debounce.start(appClock(), debounce, [this] {
        // A QCoro task starts at once and runs on after its handle is dropped.
        auto run = drain();
        Q_UNUSED(run);
    });
}

QCoro::Task<> AchievementEngine::flush()
{
    // With the timer cancelled, drain() alone decides from m_pending; if nothing is pending, this
    // only waits for a running evaluation.
    m_debounce.cancel();
    auto run = drain();
    co_await std::move(run);
}

QCoro::Task<> AchievementEngine::drain()
{
    QPointer<AchievementEngine> self(this);
    // Several drains can wake on one evaluated signal and the first may start the next evaluation,
    // so the flag is tested again after each wait.
    while (self && m_running) {
        auto ended = nextSignalOrGone(this, &AchievementEngine::evaluated);
        co_await std::move(ended);
    }
    while (self && m_pending && !m_running) {
        // Both flags are taken and cleared before the wait, so a request made during the
        // evaluation sets them afresh and gets its own pass.
        const bool live = m_forced;
        m_pending = false;
        m_forced = false;
        m_running = true;
        auto run = evaluate(live);
        co_await std::move(run);
        if (!self)
            co_return;
        // Cleared before the signal, so that a drain woken by it finds the engine idle.
        m_running = false;
        emit evaluated();
        // A request that came in meanwhile runs at once; its timer then finds nothing pending.
    }
}

// Exceptions stop here: one that reached drain() would skip the line clearing m_running, and later
// drains would wait for good.
QCoro::Task<> AchievementEngine::evaluate(bool live)
{
    QPointer<AchievementEngine> self(this);
    try {
        AchievementStore s = store();
        auto gathering = s.snapshot();
        const AchievementSnapshot snapshot = co_await std::move(gathering);
        const QStringList qualifying = qualifyingBadges(snapshot);
        auto reading = s.counter(QStringLiteral("retro_done"));
        const qint64 retroDone = co_await std::move(reading);
        if (!self)
            co_return;
        // The first evaluation returns without earnedLive even when it is live. The flag is
        // written after the unlocks, so if recording them fails the next evaluation does the
        // backfill again.
        if (retroDone == 0) {
            // Reading done before achievements existed is recorded once, quietly, without earning dates.
            auto recording = s.recordUnlocks(qualifying, false, true);
            const QStringList recorded = co_await std::move(recording);
            auto done = s.setCounter(QStringLiteral("retro_done"), 1);
            co_await std::move(done);
            auto intro = s.setCounter(QStringLiteral("retro_intro"), recorded.size());
            co_await std::move(intro);
            co_return;
        }
        auto recording = s.recordUnlocks(qualifying, live);
        const QStringList added = co_await std::move(recording);
        // A quiet evaluation records its badges too, but announces none of them.
        if (self && !added.isEmpty() && live)
            emit earnedLive(added);
    } catch (...) {
        logLine(kTag, QStringLiteral("evaluate failed: ") + describeException(std::current_exception()) + QLatin1Char('\n')
                          + thrownStackTrace(std::current_exception()));
    }
}

void AchievementEngine::attach(LiveCultivationTracker &tracker)
{
    // The QPointer empties when its tracker is destroyed, so another one can be attached after
    // that.
    if (m_tracker)
        return;
    m_tracker = &tracker;
    m_credits = connect(&tracker, &LiveCultivationTracker::credited, this, &AchievementEngine::onChapterFinished);
}

// The kind is taken by value because the caller's string is gone before the suspended coroutine
// ends.
QCoro::Task<> AchievementEngine::markDay(QString kind, qint64 dayKey)
{
    try {
        auto marking = store().markDay(kind, dayKey);
        co_await std::move(marking);
    } catch (...) {
        logLine(kTag, QStringLiteral("markDay failed: ") + describeException(std::current_exception()));
    }
}

void AchievementEngine::onChapterFinished(const QDateTime &at)
{
    // Time of day and day key both come from local time: 23:30 UTC on the 4th counts as 01:30 on
    // the 5th at UTC+2.
    const QDateTime local = at.toLocalTime();
    if (const std::optional<QString> kind = timeOfDayKind(local)) {
        // The mark is queued on the database worker before the evaluation the request leads to.
        auto marking = markDay(*kind, DayKey::of(local));
        Q_UNUSED(marking);
    }
    request(true);
}

void AchievementEngine::armBank()
{
    // Each tick arms the next before banking, so this goes on until setListening(false) cancels
    // it.
    m_bank.start(appClock(), bankEvery, [this] {
        armBank();
        auto run = bankListening();
        Q_UNUSED(run);
    });
}

qint64 AchievementEngine::listenedMs() const
{
    // Adds the open stretch to the time already held: 4200 ms held and 1500 ms running give 5700.
    // The monotonic clock keeps changes of the wall clock out.
    return m_listenedMs + (m_listeningSince ? appClock().monotonicMs() - *m_listeningSince : 0);
}

void AchievementEngine::setListening(bool listening)
{
    if (listening) {
        if (m_listeningSince)
            return;
        m_listeningSince = appClock().monotonicMs();
        if (!m_bank.isActive())
            armBank();
        return;
    }
    if (!m_listeningSince)
        return;
    // Folds in the open stretch, which has to happen before the reset because listenedMs() reads
    // m_listeningSince.
    m_listenedMs = listenedMs();
    m_listeningSince.reset();
    m_bank.cancel();
    auto run = bankListening();
    Q_UNUSED(run);
}

QCoro::Task<> AchievementEngine::bankListening()
{
    // Under a second nothing is reset, so 700 ms stay held and a later 800 ms make 1500, which
    // banks 1 second.
    const qint64 seconds = listenedMs() / 1000;
    if (seconds == 0)
        co_return;
    // The fraction of a second is dropped with the reset.
    m_listenedMs = 0;
    // The open stretch restarts before the write is awaited, so a tick or a stop during the write
    // does not count the same time twice.
    if (m_listeningSince)
        m_listeningSince = appClock().monotonicMs();
    QPointer<AchievementEngine> self(this);
    try {
        auto adding = store().addToCounter(seconds);
        co_await std::move(adding);
    } catch (...) {
        logLine(kTag, QStringLiteral("bank listening failed: ") + describeException(std::current_exception()));
        co_return;
    }
    if (self)
        request(true);
}

void installAchievements()
{
    AchievementEngine &engine = AchievementEngine::instance();
    if (auto *tracker = dynamic_cast<LiveCultivationTracker *>(AppScope::instance().find<CultivationTracker>()))
        engine.attach(*tracker);
    ReaderSpeech &speech = ReaderSpeech::instance();
    const auto followSpeech = [&engine, &speech] { engine.setListening(speech.state().status == ReaderSpeechState::Status::playing); };
    QObject::connect(&speech, &ReaderSpeech::stateChanged, &engine, followSpeech);
    // The connection reports later changes only, so speech that is already playing is picked up
    // here.
    followSpeech();
    QObject::connect(&CrossDeviceSync::instance(), &CrossDeviceSync::revisionChanged, &engine, [&engine] { engine.request(false); });
    // Adding a highlight, a note, a saved word or a book is a live change; the first value is only the start.
    AppDatabase *db = nullptr;
    try {
        db = &DatabaseService::instance().db();
    } catch (...) {
        // The links made above stay in place; only the collection watcher and the first evaluation
        // are left out.
        logLine(kTag, QStringLiteral("no database, collections not followed: ") + describeException(std::current_exception()));
        return;
    }
    auto *fingerprint = new QueryWatcher<qint64>(
        *db, achievementCollectionTables(),
        [](SqlConnection &conn) { return AchievementStore::collectionsFingerprintOn(conn); }, &engine);
    // Shared with the handler so that it outlives this function. Values 40, 41, 41 lead to one
    // request, at the first 41.
    auto last = std::make_shared<std::optional<qint64>>();
    QObject::connect(fingerprint, &QueryWatcherBase::updated, &engine, [&engine, fingerprint, last] {
        const qint64 value = fingerprint->value();
        if (*last && **last != value)
            engine.request(true);
        *last = value;
    });
    engine.request(false);
}
