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

#include <exception>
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

// The value of a started job, or its exception thrown again.
template <class T>
QCoro::Task<T> awaitBookWorker(QFuture<BookWorkerOutcome<T>> future)
{
    BookWorkerOutcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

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
