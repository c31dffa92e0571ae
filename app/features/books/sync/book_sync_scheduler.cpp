/*
 * Merges bursts of shelf and place changes into few pushes. Each accepted change records what is
 * due, raises a generation counter and starts a coroutine that sleeps; on waking it goes on only
 * if its generation is still the latest. Timed waits and flush meet in run, which checks
 * permission again and hands the work to the shared run, where the shelf goes before the places.
 */
#include "features/books/sync/book_sync_scheduler.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/books/sync/book_sync.h"

namespace {
const QString kSchedulerTag = QStringLiteral("BookSyncScheduler");
}

LiveBookSyncScheduler::LiveBookSyncScheduler(std::function<AppDatabase &()> db) : m_db(std::move(db)) {}

LiveBookSyncScheduler::~LiveBookSyncScheduler() = default;

// Keeps the functions, not their answers: permission and client are asked for at each request and
// again before sending, so a change during a wait counts.
void LiveBookSyncScheduler::configure(std::function<bool()> canSyncShelf, std::function<bool()> canSyncPlaces,
                                      std::function<HttpClient *()> client)
{
    m_canSyncShelf = std::move(canSyncShelf);
    m_canSyncPlaces = std::move(canSyncPlaces);
    m_client = std::move(client);
}

int LiveBookSyncScheduler::addShelfListener(std::function<void()> listener)
{
    // Handles only rise, so removing an old one twice cannot hit a later listener.
    const int handle = m_nextListener++;
    m_listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void LiveBookSyncScheduler::removeShelfListener(int handle)
{
    std::erase_if(m_listeners, [handle](const auto &entry) { return entry.first == handle; });
}

void LiveBookSyncScheduler::shelfChanged()
{
    // Loops over a copy because a listener may add or remove listeners while it runs, which could
    // invalidate iterators into m_listeners.
    const auto listeners = m_listeners;
    for (const auto &[handle, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            logLine(kSchedulerTag, QStringLiteral("shelf listener failed: ") + describeException(std::current_exception()));
        }
    }
    scheduleShelf();
}

void LiveBookSyncScheduler::scheduleShelf()
{
    if (!m_canSyncShelf() || !client())
        return;
    m_shelfPending = true;
    // A new generation makes earlier waits stale. With changes at 0 s and 3 s, the first wait
    // wakes at 5 s, finds 1 against 2 and stops; the second pushes at 8 s.
    waitThenRun(++m_shelfGeneration, kShelfWait, true);
}

void LiveBookSyncScheduler::progressChanged(bool urgent)
{
    if (!m_canSyncPlaces() || !client())
        return;
    const qint64 now = AppScope::instance().clock().monotonicMs();
    // Scrolling at 0 s is due at 60 s; a new section at 20 s is due at 30 s and replaces it;
    // scrolling at 25 s would be due at 85 s and changes nothing.
    const qint64 due = now + std::chrono::milliseconds(urgent ? kSectionWait : kScrollWait).count();
    // A push already due as soon is left alone: later changes never put it off.
    if (m_progressDueMs && *m_progressDueMs <= due)
        return;
    m_progressDueMs = due;
    waitThenRun(++m_progressGeneration, std::chrono::milliseconds(due - now), false);
}

QCoro::Task<> LiveBookSyncScheduler::waitThenRun(quint64 generation, std::chrono::milliseconds wait, bool shelf)
{
    const OwnerGuard self(this);
    auto waiting = AppScope::instance().clock().delay(wait, this);
    co_await waiting;
    // The scheduler can be destroyed during the wait, so no member may be read before this check.
    if (!self)
        co_return;
    if (shelf) {
        if (generation != m_shelfGeneration || !m_shelfPending)
            co_return;
        // Cleared before the push starts, so a change made while it runs is recorded as pending
        // anew.
        m_shelfPending = false;
    } else {
        if (generation != m_progressGeneration || !m_progressDueMs)
            co_return;
        m_progressDueMs.reset();
    }
    auto running = run(shelf);
    co_await running;
}

QCoro::Task<> LiveBookSyncScheduler::flush()
{
    const bool shelf = m_shelfPending;
    const bool places = m_progressDueMs.has_value();
    m_shelfPending = false;
    m_progressDueMs.reset();
    // Waits still asleep then find a newer generation and end without pushing the same changes
    // again.
    ++m_shelfGeneration;
    ++m_progressGeneration;
    if (!shelf && !places)
        co_return;
    auto running = run(shelf);
    co_await running;
}

QCoro::Task<> LiveBookSyncScheduler::run(bool shelf)
{
    if (!client())
        co_return;
    const bool pushShelf = shelf && m_canSyncShelf();
    if (!pushShelf && !m_canSyncPlaces())
        co_return;
    // A run under way takes this request too; what it does not send stays pending for the next push.
    auto running = m_running.run([this, pushShelf] { return pushes(pushShelf); });
    co_await running;
}

QCoro::Task<bool> LiveBookSyncScheduler::pushes(bool shelf)
{
    // A run goes on by itself when the scheduler goes meanwhile (sign-out, the end of the run): it then stops
    // after its shelf, before it asks the gone scheduler about places.
    const OwnerGuard self(this);
    try {
        HttpClient *api = client();
        if (!api)
            co_return false;
        // The sync receives its own copies of both functions, so its work does not reach back into
        // a scheduler that has gone.
        LiveBookSync sync(m_db, m_client);
        if (shelf) {
            auto pushing = sync.pushShelf(*api);
            if (!co_await pushing || !self)
                co_return false; // no places after a shelf that did not go through
        }
        if (m_canSyncPlaces()) {
            auto pushing = sync.pushProgress(*api);
            co_await pushing;
        }
    } catch (...) {
        logLine(kSchedulerTag, QStringLiteral("push failed: ") + describeException(std::current_exception()));
    }
    co_return true;
}
