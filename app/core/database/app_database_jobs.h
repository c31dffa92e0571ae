/*
 * Carries jobs from a calling thread to the database worker and brings their results or errors
 * back. run() wraps a job in a Call, whose suspension queues it and whose resumption delivers the
 * outcome; runInTransaction(), writeBatch() and a watcher's runQuery() are all built on run().
 * writeBatch() also feeds its queued job through a BatchChannel while the caller is still building
 * statements. runBlocking() goes to the worker directly and holds the calling thread on a future
 * instead of suspending a coroutine.
 */
#pragma once

// The job machinery of AppDatabase: run, runInTransaction, runBlocking, writeBatch and watch. Included by
// the code that runs jobs of its own; app_database.h only declares them.

#include "core/database/app_database.h"
#include "core/database/database_worker.h"
#include "core/database/sql_connection.h"

#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <future>
#include <mutex>

// The awaitable behind run(): hands the job to the worker when the caller suspends and resumes the caller on
// the UI thread with the job's result.
template <class R>
class AppDatabase::Call
{
public:
    Call(DatabaseWorker &worker, std::function<R(SqlConnection &)> job)
        : m_worker(worker), m_job(std::move(job)), m_state(std::make_shared<State>())
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The queued lambda owns the job and shares the state, so it needs nothing from this Call
        // while it runs. The job is moved out, so a Call can be awaited only once.
        m_worker.enqueue([state = m_state, job = std::move(m_job), awaiting](
                             SqlConnection *conn, std::exception_ptr openError) -> std::function<void()> {
            if (!conn) {
                state->error = openError;
            } else {
                try {
                    if constexpr (std::is_void_v<R>)
                        job(*conn);
                    else
                        state->value.emplace(job(*conn));
                } catch (...) {
                    // The exception is carried in the state so that it surfaces in the awaiting
                    // coroutine, not on the worker.
                    state->error = std::current_exception();
                }
            }
            return [awaiting] { awaiting.resume(); };
        });
    }
    R await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        // Without an error the job has filled the value, so the optional is engaged here.
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->value);
    }

private:
    struct Value {
        std::optional<R> value;
    };
    struct Empty {
    };
    // The value lives in a chosen base because std::optional<void> is ill-formed; for a void job
    // the state holds just the error.
    struct State : std::conditional_t<std::is_void_v<R>, Empty, Value> {
        std::exception_ptr error;
    };
    DatabaseWorker &m_worker;
    std::function<R(SqlConnection &)> m_job;
    std::shared_ptr<State> m_state;
};

template <class F>
auto AppDatabase::run(F job) -> QCoro::Task<std::invoke_result_t<F &, SqlConnection &>>
{
    using R = std::invoke_result_t<F &, SqlConnection &>;
    // The awaited object is a named local, never a temporary of the co_await expression (see
    // docs/ARCHITECTURE.md, "Coroutines").
    std::function<R(SqlConnection &)> work(std::move(job));
    Call<R> call(*m_worker, std::move(work));
    if constexpr (std::is_void_v<R>)
        co_await call;
    else
        co_return co_await call;
}

template <class F>
auto AppDatabase::runInTransaction(F job) -> QCoro::Task<std::invoke_result_t<F &, SqlConnection &>>
{
    // The lambda is mutable because the job is called as a non-const object. A throw from the job
    // passes through conn.transaction before Call stores it.
    return run([job = std::move(job)](SqlConnection &conn) mutable { return conn.transaction([&] { return job(conn); }); });
}

// The hand-over between a batch's producer (calling thread) and its writer (the worker's job).
class BatchChannel
{
public:
    // The queue has no bound, so a push never waits for the writer to catch up.
    void push(QList<SqlStatement> chunk)
    {
        std::lock_guard lock(m_mutex);
        m_chunks.push_back(std::move(chunk));
        m_wake.notify_one();
    }
    void close(std::exception_ptr failure = nullptr)
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_failure = failure;
        m_wake.notify_one();
    }
    // The next chunk, or nothing once closed; throws the producer's failure.
    std::optional<QList<SqlStatement>> pop()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wake-ups and a close that arrives while the queue is
        // empty.
        m_wake.wait(lock, [this] { return !m_chunks.empty() || m_closed; });
        // Tested before the chunks: when the producer failed, chunks still queued are not written.
        // After a normal close they are drained first.
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_chunks.empty())
            return std::nullopt;
        QList<SqlStatement> chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        return chunk;
    }
    // Set by a writer that failed. It is atomic because the producer polls it between items
    // without taking the mutex.
    void abandon() { m_abandoned.store(true); }
    bool abandoned() const { return m_abandoned.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QList<SqlStatement>> m_chunks;
    bool m_closed = false;
    std::exception_ptr m_failure;
    std::atomic<bool> m_abandoned{false};
};

template <class T, class Build>
QCoro::Task<int> AppDatabase::writeBatch(const QList<T> &items, Build build)
{
    // Statements cross in groups to keep locking rare: 600 items give chunks of 256, 256 and 88.
    constexpr qsizetype kChunk = 256;
    auto channel = std::make_shared<BatchChannel>();
    auto writer = [channel](SqlConnection &conn) {
        try {
            // One transaction spans all chunks, so the worker stays in this job, waiting in pop(),
            // until the channel is closed.
            return conn.transaction([&] {
                int changed = 0;
                while (auto chunk = channel->pop()) {
                    for (const SqlStatement &statement : *chunk)
                        changed += conn.execute(statement);
                }
                return changed;
            });
        } catch (...) {
            channel->abandon();
            throw;
        }
    };
    // Tasks start at once: the writer's job is queued before the first chunk is built.
    auto task = run(std::move(writer));
    try {
        QList<SqlStatement> chunk;
        chunk.reserve(kChunk);
        for (const T &item : items) {
            // The writer has already failed, so further statements would go nowhere; its error
            // reaches the caller through the awaited task.
            if (channel->abandoned())
                break;
            chunk << build(item);
            if (chunk.size() == kChunk) {
                channel->push(std::move(chunk));
                chunk = QList<SqlStatement>();
                chunk.reserve(kChunk);
            }
        }
        if (!chunk.isEmpty())
            channel->push(std::move(chunk));
        channel->close();
    } catch (...) {
        // The channel must be closed on failure too, or the writer would wait forever. The
        // exception travels through pop(), leaves the transaction and is rethrown by co_await
        // task.
        channel->close(std::current_exception());
    }
    co_return co_await task;
}

template <class F>
auto AppDatabase::runBlocking(F job) -> std::invoke_result_t<F &, SqlConnection &>
{
    using R = std::invoke_result_t<F &, SqlConnection &>;
    // Waiting here on the worker would deadlock, since the queued job could not start until the
    // current one returned.
    if (QThread::currentThread() == m_worker.get())
        throw DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("runBlocking called on the database worker itself"));
    // A void job is reported as an int 0, which get() then discards.
    std::promise<std::conditional_t<std::is_void_v<R>, int, R>> promise;
    auto result = promise.get_future();
    // The worker calls every job exactly once (run, or answered "closed"), so the promise is always kept.
    m_worker->enqueue([&promise, &job](SqlConnection *conn, std::exception_ptr openError) -> std::function<void()> {
        try {
            // Rethrown into the catch below, so a failed open and a failed job reach the caller
            // the same way.
            if (!conn)
                std::rethrow_exception(openError);
            if constexpr (std::is_void_v<R>) {
                job(*conn);
                promise.set_value(0);
            } else {
                promise.set_value(job(*conn));
            }
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        // Nothing is left to run on the UI thread, which may be the very thread blocked in get().
        return {};
    });
    if constexpr (std::is_void_v<R>)
        result.get();
    else
        return result.get();
}

template <class T>
std::unique_ptr<QueryWatcher<T>> AppDatabase::watch(QSet<QString> tables, typename QueryWatcher<T>::Query query,
                                                    QObject *parent)
{
    return std::make_unique<QueryWatcher<T>>(*this, std::move(tables), std::move(query), parent);
}

template <class T>
QCoro::Task<> QueryWatcher<T>::runQuery()
{
    // The watcher can be destroyed while the query is under way; the guard is checked before any
    // member is touched after the await.
    const OwnerGuard<QueryWatcherBase> self(this);
    Query query = m_query;
    auto task = database().run(std::move(query));
    T value = co_await task;
    if (!self)
        co_return;
    // The value is stored before setHasValue() is called. A failing query throws at the await, so
    // the previous value stays.
    m_value = std::move(value);
    setHasValue();
}
