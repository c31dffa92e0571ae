#pragma once

#include "features/books/data/local_import_result.h"

#include <QByteArray>
#include <QString>

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Reads a whole book file after checking its size against `maxBytes`; a larger file is refused with
// `tooLarge` before anything is read. Read failures throw BookFileError.
QByteArray readBookFile(const QString &path, qint64 maxBytes, const std::function<void()> &tooLarge);

// The result of a job run in a worker thread: its value or its exception, with its type intact.
template <class T>
struct BookWorkerOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

// Starts a synchronous job in a worker thread of `pool` now; the future may be awaited later
// (awaitBookWorker) or dropped, in which case the job still runs to its end and its result is discarded.
template <class Fn>
QFuture<BookWorkerOutcome<std::invoke_result_t<Fn>>> startBookWorker(Fn fn,
                                                                    QThreadPool *pool = QThreadPool::globalInstance())
{
    using T = std::invoke_result_t<Fn>;
    return QtConcurrent::run(pool, [fn = std::move(fn)]() mutable {
        BookWorkerOutcome<T> o;
        try {
            o.value.emplace(fn());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
}

// The exit of the process. A worker's answer comes back through the event loop, so a coroutine waiting for one
// when the loop turns for the last time would stay suspended for good (and the job, a parse of a large book,
// would keep the process alive until it ends). The exit step calls endBookWorkForExit while the loop still
// turns: every wait below ends at once with ImportCancelledError, every later one fails the same way without
// waiting, and the readers end at their next cancel check (bookWorkExitBegun). UI thread.
void endBookWorkForExit();
// Undoes endBookWorkForExit, for tests that run an exit and then go on.
void resetBookWorkExitForTest();

// Suspends until `future` has finished or the exit has begun, whichever comes first.
class BookWorkerWait
{
public:
    explicit BookWorkerWait(QFuture<void> future) : m_future(std::move(future)) {}
    bool await_ready() const noexcept { return m_future.isFinished() || bookWorkExitBegun(); }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}

private:
    QFuture<void> m_future;
};

// The value of a started job, or its exception thrown again; ImportCancelledError once the exit has begun (the
// job runs on to its end and its result is dropped).
template <class T>
QCoro::Task<T> awaitBookWorker(QFuture<BookWorkerOutcome<T>> future)
{
    if (bookWorkExitBegun() && !future.isFinished())
        throw ImportCancelledError();
    BookWorkerWait wait{QFuture<void>(future)};
    co_await wait;
    if (!future.isFinished())
        throw ImportCancelledError();
    BookWorkerOutcome<T> outcome = future.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Carries a worker's progress reports to the thread that made it (the UI thread), in the order they were made.
// The worker may outlive its caller (the exit ends the wait at once and leaves the job to stop at its next check),
// so the target is reached only under a lock and goes, under the same lock, with this object: a report after that
// is dropped instead of posted to an object that is gone.
class WorkerProgressRelay
{
public:
    WorkerProgressRelay();
    ~WorkerProgressRelay();
    WorkerProgressRelay(const WorkerProgressRelay &) = delete;
    WorkerProgressRelay &operator=(const WorkerProgressRelay &) = delete;

    // A report function any thread may call; each report reaches `onProgress` on this object's thread.
    std::function<void(double)> forward(std::function<void(double)> onProgress) const;
    // Hands every report posted so far to its function now. Called before the caller reports a later step: a job
    // that ended before its caller waited for it is taken at once, ahead of the reports still queued.
    void deliverPending() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Runs a synchronous reader in a worker thread and hands its result (or its exception, with its type
// intact) back to the awaiting coroutine.
template <class Fn>
QCoro::Task<std::invoke_result_t<Fn>> runBookWorker(Fn fn)
{
    return awaitBookWorker(startBookWorker(std::move(fn)));
}

// As runBookWorker, on a thread of its own for this one job, named `name` (what a debugger or a profiler shows).
// The name is given here, before the thread runs, by the thread that owns the thread object: a pooled thread
// renamed from inside itself has its QObject written from a thread that does not own it, whose property
// bookkeeping may belong to a thread that has ended since (the pool thread started from a render or worker thread
// that is gone), and that corrupted the heap.
template <class Fn>
QCoro::Task<std::invoke_result_t<Fn>> runNamedBookWorker(QString name, Fn fn)
{
    using T = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<BookWorkerOutcome<T>>>();
    QFuture<BookWorkerOutcome<T>> future = promise->future();
    promise->start();
    QThread *thread = QThread::create([promise, fn = std::move(fn)]() mutable {
        BookWorkerOutcome<T> o;
        try {
            o.value.emplace(fn());
        } catch (...) {
            o.error = std::current_exception();
        }
        promise->addResult(std::move(o));
        promise->finish();
    });
    thread->setObjectName(name);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return awaitBookWorker(std::move(future));
}
