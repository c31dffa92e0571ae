/*
 * Brings the results, progress and end of slow book work back to the thread that waits for it.
 * BookWorkerWait suspends a coroutine and registers a resumer in one shared table; the worker's
 * finish signal and endBookWorkForExit both lead to resumeOnce, which lets the first through.
 * WorkerProgressRelay posts reports to an object that lives on its creator's thread. readBookFile
 * stands apart, a plain blocking read.
 */
#include "features/books/data/book_file_io.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

QByteArray readBookFile(const QString &path, qint64 maxBytes, const std::function<void()> &tooLarge)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BookFileError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    // The read goes on if `tooLarge` returns, so the callback has to throw to refuse the file.
    if (f.size() > maxBytes)
        tooLarge();
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw BookFileError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    return bytes;
}

struct WorkerProgressRelay::State
{
    std::mutex mutex;
    QObject *target = nullptr;
};

WorkerProgressRelay::WorkerProgressRelay() : m_state(std::make_shared<State>())
{
    // The target belongs to the thread that runs this constructor, which is where queued reports
    // are delivered.
    m_state->target = new QObject;
}

WorkerProgressRelay::~WorkerProgressRelay()
{
    const std::lock_guard lock(m_state->mutex);
    delete m_state->target;
    m_state->target = nullptr;
}

std::function<void(double)> WorkerProgressRelay::forward(std::function<void(double)> onProgress) const
{
    return [state = m_state, onProgress = std::move(onProgress)](double value) {
        const std::lock_guard lock(state->mutex);
        if (state->target)
            QMetaObject::invokeMethod(state->target, [onProgress, value] { onProgress(value); }, Qt::QueuedConnection);
    };
}

void WorkerProgressRelay::deliverPending() const
{
    QCoreApplication::sendPostedEvents(m_state->target, QEvent::MetaCall);
}

namespace {

std::atomic<bool> g_exitBegun{false};

// The waits suspended now, each with the function that resumes it (once).
struct PendingWaits
{
    std::mutex mutex;
    std::map<quint64, std::function<void()>> resumers;
    quint64 next = 1;
};

PendingWaits &pendingWaits()
{
    static PendingWaits waits;
    return waits;
}

// One suspended wait: resumed by whichever comes first, the worker's end or the exit.
struct WaitState
{
    std::coroutine_handle<> awaiting;
    QFutureWatcher<void> *watcher = nullptr;
    quint64 id = 0;
    bool resumed = false;
};

void resumeOnce(const std::shared_ptr<WaitState> &state)
{
    // `resumed` is a plain bool without a lock, so both ways in have to come on the same thread.
    if (state->resumed)
        return;
    state->resumed = true;
    {
        // The lock ends with this block, before the resume: the coroutine may start another wait,
        // which takes the same mutex.
        PendingWaits &waits = pendingWaits();
        const std::lock_guard lock(waits.mutex);
        waits.resumers.erase(state->id);
    }
    if (state->watcher) {
        // This may run inside the watcher's own signal, so its deletion is left to the event loop.
        QObject::disconnect(state->watcher, nullptr, nullptr, nullptr);
        state->watcher->deleteLater();
        state->watcher = nullptr;
    }
    state->awaiting.resume();
}

} // namespace

bool bookWorkExitBegun() noexcept { return g_exitBegun.load(std::memory_order_relaxed); }

void endBookWorkForExit()
{
    // Set before any resume, so that await_ready keeps later waits from suspending.
    g_exitBegun.store(true);
    std::map<quint64, std::function<void()>> resumers;
    {
        // The table is emptied in one swap and the resumers are called without the lock, because
        // each one locks the mutex itself.
        PendingWaits &waits = pendingWaits();
        const std::lock_guard lock(waits.mutex);
        resumers.swap(waits.resumers);
    }
    // Each resumed coroutine unwinds now; a wait it starts on its way out ends without suspending.
    for (auto &[id, resume] : resumers)
        resume();
}

void resetBookWorkExitForTest() { g_exitBegun.store(false); }

void BookWorkerWait::await_suspend(std::coroutine_handle<> awaiting)
{
    auto state = std::make_shared<WaitState>();
    state->awaiting = awaiting;
    {
        PendingWaits &waits = pendingWaits();
        const std::lock_guard lock(waits.mutex);
        state->id = waits.next++;
        waits.resumers.emplace(state->id, [state] { resumeOnce(state); });
    }
    state->watcher = new QFutureWatcher<void>();
    // Connected before setFuture, so that the finish of a job that has already ended is not
    // missed.
    QObject::connect(state->watcher, &QFutureWatcherBase::finished, state->watcher, [state] { resumeOnce(state); });
    state->watcher->setFuture(m_future);
}
