/*
 * Tracks tasks that should end before the application closes, and lets finish() wait for them up
 * to a time limit. Work is either already running, or registered as a start function that finish()
 * calls. Each tracked task has a watcher that logs a failure and removes the entry, and the
 * resulting changed() signal wakes finish(). A shared alive flag tells suspended coroutines
 * whether the tracker still exists.
 */
#include "core/state/close_work.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/started_task.h"

#include <QElapsedTimer>

namespace {
const QString kTag = QStringLiteral("CloseWork");
}

CloseWork::~CloseWork()
{
    *m_alive = false;
}

CloseWork &CloseWork::instance()
{
    return AppScope::instance().get<CloseWork>();
}

void CloseWork::track(const QString &label, QCoro::Task<> task)
{
    const int id = m_next++;
    // Entered before the watcher starts: a task that is already complete calls ended() at once,
    // and a later insert would leave its entry behind for good.
    m_running.insert(id, label);
    emit changed();
    // Captures nothing and takes everything as parameters, which are kept in the coroutine frame;
    // the lambda object itself is gone after this statement.
    auto watched = [](CloseWork *self, std::shared_ptr<bool> alive, int id, QString label,
                      QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (...) {
            logLine(kTag, label + QStringLiteral(" failed: ") + describeException(std::current_exception()));
        }
        if (*alive)
            self->ended(id);
    }(this, m_alive, id, label, std::move(task));
    Q_UNUSED(watched);
}

void CloseWork::hold(const QString &label, QCoro::Task<> task)
{
    AppScope &scope = AppScope::instance();
    CloseWork *work = scope.find<CloseWork>();
    // During a reset get() would throw for a tracker that is gone, so the task is then only
    // started with failure logging.
    if (!work && !scope.isResetting())
        work = &scope.get<CloseWork>();
    if (work) {
        work->track(label, std::move(task));
        return;
    }
    startLoggedTask(std::move(task), kTag, label + QStringLiteral(" failed: "));
}

void CloseWork::ended(int id)
{
    if (m_running.remove(id))
        emit changed();
}

int CloseWork::addWaiting(const QString &label, std::function<QCoro::Task<>()> start)
{
    const int id = m_next++;
    m_waiting.insert(id, Waiting{label, std::move(start)});
    return id;
}

void CloseWork::removeWaiting(int id)
{
    m_waiting.remove(id);
}

QStringList CloseWork::runningLabels() const
{
    return m_running.values();
}

QCoro::Task<QStringList> CloseWork::finish(std::chrono::milliseconds bound)
{
    // A copy held by this coroutine, since the tracker may be destroyed while it is suspended.
    std::shared_ptr<bool> alive = m_alive;
    // Taken out first: a start that registers new waiting work (or removes its own) changes the map.
    const QMap<int, Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &work : waiting) {
        try {
            // Work that throws before returning a task is logged below and never counts as
            // running.
            track(work.label, work.start());
        } catch (...) {
            logLine(kTag, work.label + QStringLiteral(" failed: ") + describeException(std::current_exception()));
        }
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // The flag is tested first, because m_running may be read only while the tracker exists.
    while (*alive && !m_running.isEmpty()) {
        // The limit covers the whole wait, not each signal: with a bound of 3000 ms and 1200
        // elapsed, the next wait gets 1800.
        const auto left = bound - std::chrono::milliseconds(elapsed.elapsed());
        if (left <= std::chrono::milliseconds(0))
            break;
        auto wait = signalWithin(this, &CloseWork::changed, left);
        co_await wait;
    }
    if (!*alive)
        co_return QStringList();
    // Unfinished tasks are reported but not cancelled, and their entries stay until they end.
    const QStringList unfinished = m_running.values();
    for (const QString &label : unfinished)
        logLine(kTag, QStringLiteral("not finished before close: ") + label);
    co_return unfinished;
}
