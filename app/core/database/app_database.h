#pragma once

#include "core/database/database_error.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/app_database_schema.h"
#include "core/database/tables/sql_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QDateTime;
class DatabaseWorker;
class SqlConnection;
struct NotificationLocal;
struct NotificationsCompanion;
struct NotificationPrefsLocal;
struct NovelLocal;
struct OnboardingStateLocal;
struct SourceFavoriteLocal;

// The application's database: one SQLite file (`quill_nest.sqlite` in the base directory) served by one
// worker thread that owns the connection and runs every statement of the process in arrival order. Callers on
// the UI thread hand it jobs (functions of the connection) and co_await their results.
//
// The connection opens on the first job: a new file gets every table and its single rows, every open sets
// write-ahead logging and a 5 s busy time-out, and the file ends at schema version 139 (a file of a newer
// version too: it runs no upgrade step and is marked 139). A file that cannot be used (not SQLite, read-only)
// fails the opening with a DatabaseError and is left as it was; every job then fails with that error.
//
// This header stays light: the table types are only declared here. Code that builds statements includes the
// generated header of its table (core/database/tables/generated/<table>_table.h); code that runs jobs of its
// own (run, runInTransaction, runBlocking, writeBatch, watch) includes core/database/app_database_jobs.h.
// A job's statement is built before the co_await, and the task is awaited from a named local:
//
//     const SqlStatement statement = db.chapters().upsert(chapter);
//     auto task = db.run([statement](SqlConnection &conn) { return conn.execute(statement); });
//     co_await task;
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
    // Ends the background work and the worker within a bound (see close()); a worker stuck in a job even
    // after its statement was interrupted is logged and left to the process's end instead of waited for.
    ~AppDatabase() override;

    // Runs `job(SqlConnection&)` on the worker; the task yields what the job returns or throws what it throws.
    template <class F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F &, SqlConnection &>>;
    // The same, inside one transaction: committed when the job returns, rolled back when it throws.
    template <class F>
    auto runInTransaction(F job) -> QCoro::Task<std::invoke_result_t<F &, SqlConnection &>>;
    // For background threads other than the UI thread and the worker: runs the job and blocks until it is done.
    // Such a thread registers itself with addBackgroundWork first.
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
                                           QObject *parent = nullptr);

    // Work on a thread of its own that calls runBlocking (the chapter-cache eviction). close() and the
    // destructor first `cancel` every registered work, then end the worker (its jobs answered or refused
    // within the bound), then `join` it, so no such thread outlives the connection or the object. `cancel`
    // must not block; `join` returns once the thread has ended. UI thread only.
    struct BackgroundWork {
        std::function<void()> cancel;
        std::function<void()> join;
    };
    int addBackgroundWork(BackgroundWork work);
    // Unregisters work that ended by itself (nothing when close() already took it).
    void removeBackgroundWork(int id);

    // Closes the connection after the jobs already queued and waits, at most `bound` for the close and at
    // most `bound` again for the worker to end. Never fails: a time-out is logged as
    // "[DatabaseService] closeForExit: ..." and the call completes; the jobs still queued are then refused and
    // the statement running is interrupted.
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
    void cancelBackgroundWork();
    void joinBackgroundWork();

    QString m_filePath;
    std::unique_ptr<DatabaseWorker> m_worker;
    bool m_closeRequested = false;
    // Set when the worker's ended() reaches this thread: every answer it posted before it is delivered by then.
    bool m_workerEndSeen = false;
    int m_nextWorkId = 1;
    std::vector<std::pair<int, BackgroundWork>> m_backgroundWork;
};
