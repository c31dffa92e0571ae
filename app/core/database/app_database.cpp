#include "core/database/app_database.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_opening.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

QString defaultFilePath()
{
    QString base;
    try {
        base = AppPaths::documentsPath();
    } catch (const StorageError &error) {
        throw DatabaseError(DatabaseErrorKind::DirectoryUnavailable, error.message());
    }
    return base + QLatin1Char('/') + AppDatabase::fileName();
}

constexpr std::chrono::milliseconds kExitBound(2000);

void logCloseTimeOut(std::chrono::milliseconds waited)
{
    logLine(QStringLiteral("DatabaseService"),
            QStringLiteral("closeForExit: the database worker did not end within %1 ms").arg(waited.count()));
}

} // namespace

AppDatabase::AppDatabase() : AppDatabase(QString())
{
}

AppDatabase::AppDatabase(const QString &filePath) : m_filePath(filePath)
{
    // The path of the default file is looked up when the connection opens, on the worker.
    auto opener = [this, explicitPath = filePath](SqlConnection &conn) {
        const QString path = explicitPath.isEmpty() ? defaultFilePath() : explicitPath;
        openAppDatabaseFile(conn, path);
    };
    m_worker = std::make_unique<DatabaseWorker>(std::move(opener), this);
    connect(m_worker.get(), &DatabaseWorker::tablesCommitted, this, &AppDatabase::tablesChanged);
    connect(m_worker.get(), &DatabaseWorker::ended, this, [this] { m_workerEndSeen = true; });
    m_worker->start();
}

AppDatabase::~AppDatabase()
{
    cancelBackgroundWork();
    const bool ended = m_worker->finishWithin(kExitBound);
    // Every job of the background work is answered by now (run, or refused once the queue was abandoned).
    joinBackgroundWork();
    // The answers the worker posted here that no turn of the event loop delivered (a job refused after the close,
    // at exit) are delivered now: dropped with this object, each would leave its coroutine suspended for good. A
    // few rounds, since a coroutine resumed so may ask again and be refused again.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!ended) {
        // Stuck outside SQLite even after the interrupt: destroying a running thread would abort the process,
        // and waiting would never end. It is left to the process's end.
        logLine(QStringLiteral("DatabaseService"),
                QStringLiteral("the database worker did not end within %1 ms; it is left running")
                    .arg((2 * kExitBound).count()));
        (void)m_worker.release();
    }
}

int AppDatabase::addBackgroundWork(BackgroundWork work)
{
    const int id = m_nextWorkId++;
    m_backgroundWork.emplace_back(id, std::move(work));
    return id;
}

void AppDatabase::removeBackgroundWork(int id)
{
    std::erase_if(m_backgroundWork, [id](const auto &entry) { return entry.first == id; });
}

void AppDatabase::cancelBackgroundWork()
{
    for (const auto &entry : m_backgroundWork)
        entry.second.cancel();
}

void AppDatabase::joinBackgroundWork()
{
    const auto work = std::exchange(m_backgroundWork, {});
    for (const auto &entry : work)
        entry.second.join();
}

QCoro::Task<QList<SqlRow>> AppDatabase::select(const QString &sql, const QList<SqlValue> &params)
{
    // Awaited operands are named: GCC 12 destroys temporaries of a co_await expression twice.
    auto job = [sql, params](SqlConnection &conn) { return conn.select(sql, params); };
    auto task = run(std::move(job));
    co_return co_await task;
}

QCoro::Task<int> AppDatabase::execute(const QString &sql, const QList<SqlValue> &params)
{
    // Awaited operands are named: GCC 12 destroys temporaries of a co_await expression twice.
    auto job = [sql, params](SqlConnection &conn) { return conn.execute(sql, params); };
    auto task = run(std::move(job));
    co_return co_await task;
}

QCoro::Task<qint64> AppDatabase::insert(const QString &sql, const QList<SqlValue> &params)
{
    // Awaited operands are named: GCC 12 destroys temporaries of a co_await expression twice.
    auto job = [sql, params](SqlConnection &conn) { return conn.insert(sql, params); };
    auto task = run(std::move(job));
    co_return co_await task;
}

QCoro::Task<> AppDatabase::close(std::chrono::milliseconds bound)
{
    // The close runs after the jobs already queued and the worker ends right after it: one wait covers both
    // bounds (closing the file, then the worker's exit). Every caller waits for the same close.
    const bool first = !m_closeRequested;
    m_closeRequested = true;
    cancelBackgroundWork();
    m_worker->requestClose();
    // Waited for until its ended() is delivered here, not only until it has ended: a worker that ended between
    // the request above and a look at hasEnded() may still have answers posted to this object, and a close that
    // completed before them left them to the destructor, which resumed their coroutines after the caller had
    // gone on to destroy what they use (the library's service, under a shelf's build). ended() is posted after
    // every answer, and the flag's connection is made with the worker, so it cannot slip by.
    if (!m_workerEndSeen) {
        QPointer<AppDatabase> self(this);
        auto ended = signalWithin(m_worker.get(), &DatabaseWorker::ended, 2 * bound);
        const bool signalled = co_await ended;
        if (!self)
            co_return;
        if (!signalled && !m_worker->hasEnded()) {
            if (first)
                logCloseTimeOut(2 * bound);
            m_worker->abandonPendingWork();
        }
    }
    // A coroutine resumed by an answer may ask again and be refused through another posted answer: those are
    // delivered before the close completes too, a few rounds as the destructor does.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    joinBackgroundWork();
}

QDateTime AppDatabase::now()
{
    return AppScope::instance().clock().now();
}

int AppDatabase::forgetStoredChapters(SqlConnection &conn, const QString &dirName)
{
    const QString prefix = dirName + QLatin1Char('/');
    return conn.transaction([&] {
        int changed = 0;
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT \"id\", \"content_path\" FROM \"chapters\" WHERE instr(\"content_path\", ?) > 0"),
            {sqlText(prefix)});
        for (const SqlRow &row : rows) {
            const QString stored = std::get<QString>(row.value(u"content_path"));
            if (!ChapterStorage::relativeOf(stored).startsWith(prefix))
                continue;
            changed += conn.execute(
                QStringLiteral("UPDATE \"chapters\" SET \"content_path\" = '', \"is_downloaded\" = 0 WHERE \"id\" = ?"),
                {row.value(u"id")});
        }
        return changed;
    });
}
