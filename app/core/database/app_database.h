#pragma once

#include "core/database/database_error.h"
#include "core/database/database_worker.h"
#include "core/database/query_watcher.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/app_database_schema.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <coroutine>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

// The application's database: one SQLite file (`quill_nest.sqlite` in the base directory) served by one
// worker thread that owns the connection and runs every statement of the process in arrival order. Callers on
// the UI thread hand it jobs (functions of the connection) and co_await their results.
//
// The connection opens on the first job: a new file gets every table and its single rows, every open sets
// write-ahead logging and a 5 s busy time-out, and the file ends at schema version 139. A file that cannot be
// used (not SQLite, read-only, from a newer version) fails the opening with a DatabaseError and is left as it
// was; every job then fails with that error.
//
// The table objects (notifications(), chapters(), ...) come from the generated base class; their statements
// run inside jobs: `co_await db.run([st = db.chapters().upsert(c)](SqlConnection &conn) { return conn.execute(st); })`.
class AppDatabase : public QObject, public AppDatabaseSchema
{
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 139;
    static QString fileName() { return QStringLiteral("quill_nest.sqlite"); }

    // The file in the base directory (AppPaths::documents), looked up when the connection opens.
    AppDatabase();
    // A file at an explicit path (tests, tools, benchmarks).
    explicit AppDatabase(const QString &filePath);
    ~AppDatabase() override;

    // Runs `job(SqlConnection&)` on the worker; the task yields what the job returns or throws what it throws.
    template <class F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F &, SqlConnection &>>;
    // The same, inside one transaction: committed when the job returns, rolled back when it throws.
    template <class F>
    auto runInTransaction(F job) -> QCoro::Task<std::invoke_result_t<F &, SqlConnection &>>
    {
        return run([job = std::move(job)](SqlConnection &conn) mutable { return conn.transaction([&] { return job(conn); }); });
    }
    // For background threads other than the UI thread and the worker: runs the job and blocks until it is done.
    template <class F>
    auto runBlocking(F job) -> std::invoke_result_t<F &, SqlConnection &>;

    // Writes one statement per item in one transaction, for long lists (a novel's chapter list). The
    // statements are built on the calling thread (`build(item)`, which checks the row) in chunks while the
    // worker already writes the earlier chunks. A row that fails its check or its statement rolls the whole
    // batch back and the task throws that error. Yields the number of rows changed.
    template <class T, class Build>
    QCoro::Task<int> writeBatch(const QList<T> &items, Build build);

    QCoro::Task<QList<SqlRow>> select(const QString &sql, const QList<SqlValue> &params = {});
    QCoro::Task<int> execute(const QString &sql, const QList<SqlValue> &params = {});
    QCoro::Task<qint64> insert(const QString &sql, const QList<SqlValue> &params = {});

    // A watched query over `tables`; the watcher belongs to the caller (or to `parent`).
    template <class T>
    std::unique_ptr<QueryWatcher<T>> watch(QSet<QString> tables, typename QueryWatcher<T>::Query query,
                                           QObject *parent = nullptr)
    {
        return std::make_unique<QueryWatcher<T>>(*this, std::move(tables), std::move(query), parent);
    }

    // Closes the connection after the jobs already queued and waits, at most `bound` for the close and at
    // most `bound` again for the worker to end. Never fails: a time-out is logged as
    // "[DatabaseService] closeForExit: ..." and the call completes.
    QCoro::Task<> close(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    bool isClosed() const { return m_closeRequested; }

    // The explicit path given at construction; empty for the default file (the connection knows its path).
    QString filePath() const { return m_filePath; }

    // ---- Shared query operations ----
    // Statistics and wallet operations arrive with their tables.

    // Notifications inbox. insertNotification: insert-or-ignore; the new row id, or 0 when a row with the same
    // non-null dedupe_key exists (nothing written). Throws InvalidDataError before any SQL for a bad companion.
    QCoro::Task<qint64> insertNotification(NotificationsCompanion notification);
    // The mark, delete and clear operations answer the number of rows changed; times are now.
    QCoro::Task<int> markNotificationRead(qint64 id);
    QCoro::Task<int> markAllNotificationsRead();
    QCoro::Task<int> deleteNotification(qint64 id);
    QCoro::Task<int> clearReadNotifications();
    // All rows, newest first, at most 200.
    std::unique_ptr<QueryWatcher<QList<NotificationLocal>>> watchNotifications(QObject *parent = nullptr);
    // Every unread row, also beyond the 200 listed.
    std::unique_ptr<QueryWatcher<qint64>> watchUnreadNotificationCount(QObject *parent = nullptr);
    // Row 1, or nothing while it does not exist.
    std::unique_ptr<QueryWatcher<std::optional<NotificationPrefsLocal>>> watchNotificationPrefs(QObject *parent = nullptr);

    // Source favourites (by position) and the source browser's last address.
    std::unique_ptr<QueryWatcher<QList<SourceFavoriteLocal>>> watchSourceFavorites(QObject *parent = nullptr);
    // Appends the host after the largest position (0 for the first); nothing when it is already a favourite.
    QCoro::Task<> addSourceFavorite(QString host);
    QCoro::Task<int> removeSourceFavorite(QString host);
    QCoro::Task<> saveLastBrowserUrl(QString url);
    // Nothing when row 1 is missing or its address is empty.
    QCoro::Task<std::optional<QString>> lastBrowserUrl();

    // The novels row with this key, read once or watched (nothing while there is none).
    QCoro::Task<std::optional<NovelLocal>> novelByKey(QString novelKey);
    std::unique_ptr<QueryWatcher<std::optional<NovelLocal>>> watchNovelByKey(QString novelKey, QObject *parent = nullptr);

    // Onboarding row 1; the watcher fails while the row is missing.
    std::unique_ptr<QueryWatcher<OnboardingStateLocal>> watchOnboarding(QObject *parent = nullptr);

    // Chapters whose stored body lay in the novel directory `dirName` of the chapter cache: content_path
    // emptied and is_downloaded cleared, so no row claims a body that is gone. Returns the rows changed.
    static int forgetStoredChapters(SqlConnection &conn, const QString &dirName);

signals:
    // The tables whose changes were just committed (UI thread).
    void tablesChanged(const QSet<QString> &tables);

private:
    template <class R>
    class Call;
    // The current time from the application clock (taken on the calling thread).
    static QDateTime now();

    QString m_filePath;
    std::unique_ptr<DatabaseWorker> m_worker;
    bool m_closeRequested = false;
};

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
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->value);
    }

private:
    struct Value {
        std::optional<R> value;
    };
    struct Empty {
    };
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
    // Awaited operands are named: GCC 12 destroys temporaries of a co_await expression twice.
    std::function<R(SqlConnection &)> work(std::move(job));
    Call<R> call(*m_worker, std::move(work));
    if constexpr (std::is_void_v<R>)
        co_await call;
    else
        co_return co_await call;
}

// The hand-over between a batch's producer (calling thread) and its writer (the worker's job).
class BatchChannel
{
public:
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
        m_wake.wait(lock, [this] { return !m_chunks.empty() || m_closed; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_chunks.empty())
            return std::nullopt;
        QList<SqlStatement> chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        return chunk;
    }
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
    constexpr qsizetype kChunk = 256;
    auto channel = std::make_shared<BatchChannel>();
    auto writer = [channel](SqlConnection &conn) {
        try {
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
        channel->close(std::current_exception());
    }
    co_return co_await task;
}

template <class F>
auto AppDatabase::runBlocking(F job) -> std::invoke_result_t<F &, SqlConnection &>
{
    using R = std::invoke_result_t<F &, SqlConnection &>;
    if (QThread::currentThread() == m_worker.get())
        throw DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("runBlocking called on the database worker itself"));
    std::promise<std::conditional_t<std::is_void_v<R>, int, R>> promise;
    auto result = promise.get_future();
    m_worker->enqueue([&promise, &job](SqlConnection *conn, std::exception_ptr openError) -> std::function<void()> {
        try {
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
        return {};
    });
    if constexpr (std::is_void_v<R>)
        result.get();
    else
        return result.get();
}

template <class T>
QCoro::Task<> QueryWatcher<T>::runQuery()
{
    const OwnerGuard<QueryWatcherBase> self(this);
    Query query = m_query;
    auto task = database().run(std::move(query));
    T value = co_await task;
    if (!self)
        co_return;
    m_value = std::move(value);
    setHasValue();
}
