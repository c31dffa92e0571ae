/*
 * Decides when a novel reader's scroll position goes to the database and on to the server.
 * Entering a chapter and scrolling record a pending position; timers, flushes and shut-down
 * compare it with the last one sent and end in persist(), which writes locally first and pushes
 * only after that succeeded. Each wait carries a generation number, and raising the number makes
 * older waits end without effect. The static holds at the end are shared by the whole process.
 */
#include "features/auth/data/progress_flusher.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>

namespace {

const QString kProgressFlusherTag = QStringLiteral("ProgressFlusher");

Clock &appClock()
{
    return AppScope::instance().clock();
}

QHash<QString, int> &holds()
{
    static QHash<QString, int> map;
    return map;
}

// The reader the launch reopens, held until its reader takes the key or the time runs out. The generation
// tells a running expiry that a later hold (or a clear) replaced the one it was started for.
struct LaunchHold {
    std::optional<QString> key;
    quint64 generation = 0;
};

LaunchHold &launchHold()
{
    static LaunchHold hold;
    return hold;
}

void clearLaunchHold()
{
    LaunchHold &hold = launchHold();
    hold.key.reset();
    ++hold.generation;
}

} // namespace

ProgressSyncService &ProgressSyncService::instance()
{
    return AppScope::instance().get<ProgressSyncService>();
}

std::unique_ptr<ProgressSyncService> ProgressSyncService::create(AppScope &)
{
    return std::make_unique<ProgressSyncService>();
}

QCoro::Task<bool> ProgressSyncService::postProgress(int, QDateTime, QString, double)
{
    co_return true;
}

QCoro::Task<std::optional<RemoteReadingPosition>> ProgressSyncService::pullIfNewer(QString)
{
    co_return std::nullopt;
}

ProgressFlusher::ProgressFlusher(QString novelKey, AppDatabase &db, bool mayPush, QObject *parent)
    : QObject(parent), m_key(std::move(novelKey)), m_db(&db), m_mayPush(mayPush)
{
}

ProgressFlusher::~ProgressFlusher() = default;

// Starts the chapter with nothing sent or scrolled and a new dwell wait; the raised generation
// makes the previous chapter's wait end without activating. m_lastPersistMs stays, so trySend()
// counts its 30 s across a chapter change.
void ProgressFlusher::onEnterChapter(int idx)
{
    logLine(kProgressFlusherTag, QStringLiteral("onEnterChapter novel=%1 ch=%2").arg(m_key, QString::number(idx)));
    ++m_dwellGeneration;
    ++m_chapterSerial;
    m_activated = false;
    m_furthest = 0;
    m_scrolled = false;
    m_pendingIdx = idx;
    m_pendingPct = 0.0;
    m_sentIdx.reset();
    m_sentPct = 0;
    runDwell(m_dwellGeneration);
}

QCoro::Task<> ProgressFlusher::runDwell(quint64 generation)
{
    const OwnerGuard self(this);
    auto wait = appClock().delay(std::chrono::seconds(5), this);
    co_await wait;
    if (!self || generation != m_dwellGeneration || m_shutDown)
        co_return;
    m_activated = true;
    logLine(kProgressFlusherTag, QStringLiteral("dwell elapsed → activated"));
    trySend();
}

void ProgressFlusher::onScroll(int idx, double fraction)
{
    m_pendingIdx = idx;
    m_pendingPct = fraction;
    m_scrolled = true;
    m_furthest = std::max(m_furthest, fraction);
    if (!m_activated && m_furthest >= 0.05) {
        m_activated = true;
        logLine(kProgressFlusherTag, QStringLiteral("scroll-gate cleared at %1% → activated").arg(fraction * 100, 0, 'f', 1));
    }
    trySend();
}

// Another chapter counts as a move whatever the distance. Within a chapter, with 0.40 sent and a
// minimum of 0.05, a pending 0.43 is too near and 0.46 is enough.
bool ProgressFlusher::movedEnough(double minimumMove) const
{
    if (!m_pendingIdx)
        return false;
    if (!m_sentIdx || *m_sentIdx != *m_pendingIdx)
        return true;
    return std::abs(m_pendingPct - m_sentPct) >= minimumMove;
}

void ProgressFlusher::trySend()
{
    if (!m_activated || m_shutDown || !m_pendingIdx)
        return;
    // A position refused here stays pending, and the throttle started after an unforced write
    // looks at it again when its own 30 s are over.
    if (m_lastPersistMs && appClock().monotonicMs() - *m_lastPersistMs < 30000)
        return;
    if (!movedEnough(0.05))
        return;
    persist(false);
}

// Counts a place as sent, so that it is not written again. It needs onEnterChapter() first, as it
// is ignored unless idx is the pending chapter. Without overwrite, a place sent earlier stands and
// a reader who has scrolled keeps the pending position.
void ProgressFlusher::seedSaved(int idx, double fraction, bool overwrite)
{
    if (m_shutDown || m_pendingIdx != idx)
        return;
    if (m_sentIdx && !overwrite)
        return;
    m_sentIdx = idx;
    m_sentPct = fraction;
    if (overwrite || !m_scrolled)
        m_pendingPct = fraction;
}

// Skips the 30 s limit and the 0.05 minimum, but not activation. With 0.4000 sent, a pending
// 0.4004 is not written and 0.4010 is.
QCoro::Task<> ProgressFlusher::flushNow()
{
    if (!m_activated || m_shutDown || !m_pendingIdx)
        co_return;
    if (m_sentIdx && *m_sentIdx == *m_pendingIdx && std::abs(m_pendingPct - m_sentPct) <= 0.0005)
        co_return;
    logLine(kProgressFlusherTag, QStringLiteral("flushNow novel=%1 ch=%2 scroll=%3")
                      .arg(m_key, QString::number(*m_pendingIdx), QString::number(m_pendingPct, 'f', 3)));
    auto task = persist(true);
    co_await task;
}

QCoro::Task<> ProgressFlusher::shutdown()
{
    logLine(kProgressFlusherTag, QStringLiteral("shutdown novel=%1 activated=%2 pendingCh=%3")
                      .arg(m_key, m_activated ? QStringLiteral("true") : QStringLiteral("false"),
                           m_pendingIdx ? QString::number(*m_pendingIdx) : QStringLiteral("null")));
    const bool differs = m_pendingIdx
        && (!m_sentIdx || *m_sentIdx != *m_pendingIdx || std::abs(m_pendingPct - m_sentPct) > 0.0005);
    // Worked out before m_shutDown is set, since the flag would turn it false; a second call
    // therefore writes nothing. persist() does not look at the flag before writing.
    const bool write = m_activated && !m_shutDown && differs;
    m_shutDown = true;
    ++m_dwellGeneration;
    m_throttle.cancel();
    if (write) {
        auto task = persist(true);
        co_await task;
    }
}

QCoro::Task<> ProgressFlusher::persist(bool force)
{
    const OwnerGuard self(this);
    // Callers must have checked that a position is pending. The values are copied because
    // scrolling or a new chapter can change the members while the write is awaited.
    const int idx = *m_pendingIdx;
    const double pct = m_pendingPct;
    const quint64 chapterSerial = m_chapterSerial;
    const QDateTime utc = appClock().nowUtc();
    // Set before the write, so a failed attempt also holds trySend() back for 30 s.
    m_lastPersistMs = appClock().monotonicMs();
    const QString key = m_key;
    // Both times give the same number of seconds, as toSecsSinceEpoch() counts from the UTC epoch
    // whatever the time zone.
    const QDateTime local = utc.toLocalTime();
    if (!m_db) {
        logLine(kProgressFlusherTag, QStringLiteral("local write skipped: the database is gone"));
        co_return;
    }
    try {
        auto write = m_db->runInTransaction([key, idx, pct, local, utc](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, "
                                        "client_updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET "
                                        "chapter_idx = excluded.chapter_idx, scroll_percent = excluded.scroll_percent, "
                                        "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at"),
                         {key, qint64(idx), pct, local.toSecsSinceEpoch(), utc.toSecsSinceEpoch()});
            conn.execute(QStringLiteral("UPDATE novels SET last_read_at = ? WHERE novel_key = ?"),
                         {local.toSecsSinceEpoch(), key});
        });
        co_await write;
    } catch (const std::exception &e) {
        logLine(kProgressFlusherTag, QStringLiteral("local write failed: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n')
                                         + thrownStackTrace(std::current_exception()));
        if (self && !force && !m_shutDown)
            runThrottle();
        co_return;
    }
    if (!self)
        co_return;
    // Only a written place counts as sent: after a failure the place stays pending, so the next flush, the
    // throttle and shut-down write it again. A write that lands after the reader moved on to another chapter
    // says nothing about that chapter.
    if (chapterSerial == m_chapterSerial) {
        m_sentIdx = idx;
        m_sentPct = pct;
    }
    emit persisted(idx, pct);
    if (!force)
        runThrottle();
    if (m_mayPush) {
        // Runs on its own, not awaited by persist(). The lambda captures nothing and takes its
        // values as parameters, which live in the coroutine frame; captures would go with the
        // temporary lambda while the push is still waiting.
        [](int i, QDateTime time, QString novel, double fraction) -> QCoro::Task<> {
            try {
                auto post = ProgressSyncService::instance().postProgress(i, time, novel, fraction);
                co_await post;
            } catch (const std::exception &e) {
                logLine(kProgressFlusherTag, QStringLiteral("server push failed (will retry on next sync): ") + QString::fromUtf8(e.what()));
            }
        }(idx, utc, key, pct);
    }
}

// Each call raises the generation, so only the latest wait runs its function: after two calls from
// 0 the first holds 1, finds 2 when it wakes and returns.
void PlaceWriteRetry::schedule(QObject *owner, std::function<void()> again)
{
    [](PlaceWriteRetry *self, QPointer<QObject> guard, quint64 generation, std::function<void()> run) -> QCoro::Task<> {
        auto wait = appClock().delay(kDelay, guard.data());
        co_await wait;
        // The retry is a member of its owner: alive exactly while the owner is.
        if (!guard || generation != self->m_generation)
            co_return;
        run();
    }(this, owner, ++m_generation, std::move(again));
}

void ProgressFlusher::runThrottle()
{
    // persist(false) arms this wait again, so the checks go on while the reader keeps moving and
    // stop at the first one that finds less than 0.05 of movement in the same chapter.
    m_throttle.schedule(this, [this] {
        if (!m_shutDown && movedEnough(0.05))
            persist(false);
    });
}

void ReaderPlaceHolds::hold(const QString &familyKey)
{
    if (familyKey.isEmpty())
        return;
    ++holds()[familyKey];
    if (launchHold().key == familyKey)
        clearLaunchHold();
}

void ReaderPlaceHolds::holdForLaunch(const QString &familyKey)
{
    if (familyKey.isEmpty())
        return;
    clearLaunchHold();
    LaunchHold &hold = launchHold();
    hold.key = familyKey;
    // Ends with the application when it quits inside the minute.
    [](quint64 generation) -> QCoro::Task<> {
        auto waiting = appClock().delay(ReaderPlaceHolds::kLaunchHold, QCoreApplication::instance());
        co_await waiting;
        if (launchHold().generation == generation)
            clearLaunchHold();
    }(hold.generation);
}

void ReaderPlaceHolds::release(const QString &familyKey)
{
    auto it = holds().find(familyKey);
    if (it == holds().end())
        return;
    // Two readers on one key count to 2, so the first release leaves it held and the second erases
    // it. isHeld() looks for the entry, not its count, so a zero must not stay.
    if (--it.value() <= 0)
        holds().erase(it);
}

bool ReaderPlaceHolds::isHeld(const QString &familyKey)
{
    return holds().contains(familyKey) || (!familyKey.isEmpty() && launchHold().key == familyKey);
}

QSet<QString> ReaderPlaceHolds::heldKeys()
{
    QSet<QString> keys;
    for (auto it = holds().cbegin(); it != holds().cend(); ++it)
        keys.insert(it.key());
    if (launchHold().key)
        keys.insert(*launchHold().key);
    return keys;
}
