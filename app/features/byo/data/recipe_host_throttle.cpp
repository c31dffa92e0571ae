/*
 * Gives each host, compared in lower case, its own state with a busy flag and a first-in,
 * first-out queue of suspended coroutines. A run passes through waitTurn before its task starts,
 * and the destructor of its Turn calls finish, also when the task throws. That call records the
 * end time, draws the next gap and wakes the next waiter.
 */
#include "features/byo/data/recipe_host_throttle.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QRandomGenerator>

namespace {

// Suspends until `handle` is resumed by finish().
struct Enqueue {
    std::deque<std::coroutine_handle<>> &queue;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { queue.push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace

RecipeHostThrottle &RecipeHostThrottle::instance()
{
    return AppScope::instance().get<RecipeHostThrottle>();
}

std::unique_ptr<RecipeHostThrottle> RecipeHostThrottle::create(AppScope &)
{
    return std::make_unique<RecipeHostThrottle>();
}

RecipeHostThrottle::RecipeHostThrottle(std::function<qint64()> jitter) : m_jitter(std::move(jitter))
{
    if (!m_jitter)
        m_jitter = [] { return qint64(QRandomGenerator::global()->bounded(int(kJitterMs) + 1)); };
}

QCoro::Task<> RecipeHostThrottle::waitTurn(QString host)
{
    const QString key = host.toLower();
    std::shared_ptr<HostState> state = m_hosts.value(key);
    if (!state) {
        state = std::make_shared<HostState>();
        m_hosts.insert(key, state);
    }
    if (state->busy) {
        Enqueue turn{state->waiting};
        co_await turn;
    }
    // Set before the delay, so that callers arriving during it queue up. For a waiter woken by
    // finish it is already true.
    state->busy = true;
    if (state->lastEndMs >= 0) {
        Clock &clock = AppScope::instance().clock();
        // With an end at 10000 ms and a gap of 1200 ms the turn is due at 11200, so a caller at
        // 10900 waits 300 ms. A host's first run has lastEndMs -1 and skips this.
        const qint64 due = state->lastEndMs + state->gapMs;
        const qint64 now = clock.monotonicMs();
        if (due > now) {
            auto wait = clock.delay(std::chrono::milliseconds(due - now));
            co_await wait;
        }
    }
}

void RecipeHostThrottle::finish(const QString &host)
{
    const std::shared_ptr<HostState> state = m_hosts.value(host.toLower());
    if (!state)
        return;
    state->lastEndMs = AppScope::instance().clock().monotonicMs();
    state->gapMs = kMinGapMs + m_jitter();
    state->busy = false;
    if (!state->waiting.empty()) {
        const std::coroutine_handle<> next = state->waiting.front();
        state->waiting.pop_front();
        state->busy = true; // handed straight over, so no newcomer slips in between
        // Runs the waiter inside this call until it next suspends, so the end time and gap it
        // reads must be stored before this point.
        next.resume();
    }
}
