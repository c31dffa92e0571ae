/*
 * Follows import jobs on the server until they end and copies their state into the local
 * import_jobs table. track() sets up one feed per job id, supplied by a poll loop and, where
 * available, a realtime subscription. Both lead to handleUpdate(), which informs the feed, mirrors
 * the row and, on a terminal status, starts the done callback and stops following. Pending
 * coroutines test a shared alive flag after each wait, since the job may have been stopped
 * meanwhile. ActiveImportJobs reads the unfinished rows back and reports changes.
 */
#include "features/book_intake/data/import_jobs.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/import_jobs_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"

#include <algorithm>
#include <QJsonDocument>
#include <QUrl>
#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("ImportJobTracker");

// Earlier keys win, and an absent or null value passes on to the next key. A value of another type
// throws instead: {"job_id": 5, "id": "a"} is an error, not "a". An empty text counts as found.
std::optional<QString> firstText(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            throw std::invalid_argument(std::string("ImportJob: ") + key + " is not a text");
        return value.toString();
    }
    return std::nullopt;
}

QString printable(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

// These names are stored in import_jobs and matched literally by the query in
// readActiveImportJobs(), so changing one leaves existing rows unmatched.
QString importJobStatusName(ImportJobStatus status)
{
    switch (status) {
    case ImportJobStatus::pending: return QStringLiteral("pending");
    case ImportJobStatus::processing: return QStringLiteral("processing");
    case ImportJobStatus::done: return QStringLiteral("done");
    case ImportJobStatus::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("pending");
}

// Searches through importJobStatusName(), so the two directions cannot drift apart. Unknown or
// empty text becomes pending, so an answer without a status reads as an open job.
ImportJobStatus importJobStatusFromName(const QString &name)
{
    for (ImportJobStatus status : {ImportJobStatus::pending, ImportJobStatus::processing, ImportJobStatus::done,
                                   ImportJobStatus::failed})
        if (importJobStatusName(status) == name)
            return status;
    return ImportJobStatus::pending;
}

ImportJob ImportJob::fromJson(const QJsonObject &json, const QDateTime &now)
{
    ImportJob job;
    job.jobId = firstText(json, {"job_id", "jobId", "id"}).value_or(QString());
    job.status = importJobStatusFromName(firstText(json, {"status"}).value_or(QString()));
    job.sourceName = firstText(json, {"source_name", "sourceName"});
    job.errorMsg = firstText(json, {"error_msg", "errorMsg"});
    job.bookKey = firstText(json, {"book_key", "bookKey", "book_id", "bookId"});
    job.updatedAt = now;
    // The first key with a value decides, even when its text is no valid date: the loop then ends
    // with now still in place. Unlike the text fields, a wrong type here does not throw.
    for (const char *key : {"updated_at", "updatedAt"}) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (value.isString()) {
            const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
            if (parsed.isValid())
                job.updatedAt = parsed;
        }
        break;
    }
    return job;
}

QString ImportJob::toString() const
{
    return QStringLiteral("ImportJob(jobId: ") + jobId + QStringLiteral(", status: ImportJobStatus.")
         + importJobStatusName(status) + QStringLiteral(", sourceName: ") + printable(sourceName)
         + QStringLiteral(", errorMsg: ") + printable(errorMsg) + QStringLiteral(", bookKey: ") + printable(bookKey)
         + QStringLiteral(", updatedAt: ") + updatedAt.toString(Qt::ISODateWithMs) + u')';
}

// A missing field and the text "null" hash alike, which costs no more than a collision.
size_t qHash(const ImportJob &job, size_t seed)
{
    return qHashMulti(seed, QStringLiteral("ImportJob"), job.jobId, int(job.status), printable(job.sourceName),
                      printable(job.errorMsg), printable(job.bookKey), job.updatedAt);
}

QCoro::Task<ImportJob> BookImportService::pollJob(QString jobId)
{
    // Encoding keeps a special character in the id from changing the path: "a/b" becomes "a%2Fb".
    const QString path = QStringLiteral("/books/import/") + QString::fromLatin1(QUrl::toPercentEncoding(jobId));
    auto request = m_api.get(path);
    const HttpResponse response = co_await request;
    if (response.body.isEmpty() || !response.data.isObject())
        throw std::runtime_error("the import job answer is empty or not an object");
    co_return ImportJob::fromJson(response.data.toObject(), m_clock.now());
}

// The feed is a guarded pointer because a QObject can be deleted elsewhere. The alive flag is a
// separate shared object, so a waiting poll loop can still read it after this record is gone.
struct ImportJobTracker::Followed {
    QPointer<ImportJobFeed> feed;
    std::optional<QString> sourceName;
    std::unique_ptr<ImportJobRealtime::Subscription> subscription;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

ImportJobTracker::ImportJobTracker(BookImportService &service, Clock &clock, AppDatabase *database,
                                   OnJobDone onJobDone, ImportJobRealtime *realtime, QObject *parent)
    : QObject(parent), m_service(service), m_clock(clock), m_databaseGuard(database), m_database(database),
      m_onJobDone(std::move(onJobDone)), m_realtime(realtime)
{
}

// Each job's flag is cleared before its feed closes, so a poll that resumes later returns without
// using the tracker. Listeners hear closed() before the feed is deleted.
ImportJobTracker::~ImportJobTracker()
{
    *m_alive = false;
    for (const auto &followed : std::as_const(m_jobs)) {
        *followed->alive = false;
        if (followed->feed) {
            followed->feed->m_closed = true;
            emit followed->feed->closed();
            delete followed->feed;
        }
    }
}

// An id that is still followed returns its existing feed, and the new sourceName is ignored. The
// feed belongs to the tracker and is deleted after closed(), so callers must not keep a plain
// pointer beyond that signal.
ImportJobFeed *ImportJobTracker::track(const QString &jobId, const std::optional<QString> &sourceName)
{
    if (const auto existing = m_jobs.value(jobId))
        return existing->feed;
    auto followed = std::make_shared<Followed>();
    followed->feed = new ImportJobFeed(this);
    followed->sourceName = sourceName;
    // Must come before subscribing and polling, because handleUpdate() drops updates for ids it
    // does not find in the map.
    m_jobs.insert(jobId, followed);

    if (m_realtime && m_realtime->isAvailable()) {
        // Held weakly, so the callback does not prolong the flag's life. An expired or cleared
        // flag makes the callback return before it uses the tracker.
        std::weak_ptr<bool> alive = followed->alive;
        try {
            followed->subscription = m_realtime->subscribe(
                jobId,
                [this, jobId, alive](QList<QJsonObject> rows) {
                    const auto live = alive.lock();
                    if (!live || !*live || rows.isEmpty())
                        return;
                    try {
                        handleUpdate(jobId, ImportJob::fromJson(rows.first(), m_clock.now()));
                    } catch (const std::exception &error) {
                        logLine(kTag, QStringLiteral("realtime error ") + jobId + QStringLiteral(": ") + QString::fromUtf8(error.what()));
                    }
                },
                [jobId](QString error) { logLine(kTag, QStringLiteral("realtime error ") + jobId + QStringLiteral(": ") + error); });
        } catch (const std::exception &error) {
            // Not fatal: the poll loop below still follows the job.
            logLine(kTag, QStringLiteral("failed to subscribe ") + jobId + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }
    // If the job ends during the first poll, the local record is still valid, and so is the feed
    // returned below, since stop() only schedules its deletion.
    pollLoop(jobId, followed->alive);
    return followed->feed;
}

QCoro::Task<> ImportJobTracker::pollLoop(QString jobId, std::shared_ptr<bool> alive)
{
    // Once at once, then on every tick of a three-second period until the job is no longer followed. A tick does
    // not wait for the poll before it: a slow answer neither pushes the next poll later nor lets the ticks drift.
    const qint64 start = m_clock.monotonicMs();
    pollOnce(jobId, alive);
    // Ticks are counted from the start, not from the last wake-up. With a start at 1000 they fall
    // at 4000, 7000 and 10000; waking late at 4050 makes the next wait 2950. A tick already past
    // waits 0.
    for (qint64 tickAt = start + kPollIntervalMs; *alive; tickAt += kPollIntervalMs) {
        const qint64 wait = std::max<qint64>(0, tickAt - m_clock.monotonicMs());
        // The wait ends with the tracker, so a followed job's loop does not stay parked past it.
        auto tick = m_clock.delay(std::chrono::milliseconds(wait), this);
        co_await tick;
        // The job may have been stopped during the delay.
        if (!*alive)
            co_return;
        pollOnce(jobId, alive);
    }
}

// Polls can overlap and answer after the job was stopped, so the flag is tested before the tracker
// is touched. A failed poll is only logged, and the next tick tries again.
QCoro::Task<> ImportJobTracker::pollOnce(QString jobId, std::shared_ptr<bool> alive)
{
    try {
        auto request = m_service.pollJob(jobId);
        const ImportJob job = co_await request;
        if (*alive)
            handleUpdate(jobId, job);
    } catch (const std::exception &error) {
        if (*alive)
            logLine(kTag, QStringLiteral("poll error ") + jobId + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void ImportJobTracker::handleUpdate(const QString &jobId, const ImportJob &job)
{
    // This copy of the shared pointer keeps the record valid if a slot connected to updated()
    // stops the job.
    const auto followed = m_jobs.value(jobId);
    if (!followed || !followed->feed || followed->feed->isClosed())
        return;
    followed->feed->m_latest = job;
    emit followed->feed->updated(job);
    mirror(job, followed->sourceName);
    if (!isTerminal(job.status))
        return;
    // m_doneStarted keeps its ids after stop(), so tracking a finished job again does not run the
    // callback a second time. A done job without a book key ends here without the callback.
    if (job.status == ImportJobStatus::done && job.bookKey && !job.bookKey->isEmpty()
        && !m_doneStarted.contains(jobId)) {
        m_doneStarted.insert(jobId);
        runJobDone(jobId, *job.bookKey);
    }
    stop(jobId);
}

// Takes its arguments by value because it is not awaited and may outlive the caller's objects. The
// stored source name is the one given to track(), not the one in the server's answer.
QCoro::Task<> ImportJobTracker::mirror(ImportJob job, std::optional<QString> sourceName)
{
    if (!m_database || !m_databaseGuard)
        co_return;
    ImportJobsCompanion row;
    row.jobId = job.jobId;
    row.status = importJobStatusName(job.status);
    row.sourceName = sourceName;
    row.errorMsg = job.errorMsg;
    row.bookKey = job.bookKey;
    row.createdAt = m_clock.now();
    row.updatedAt = job.updatedAt;
    try {
        // Keyed on job_id, so repeated updates of a job rewrite one row.
        const SqlStatement statement = m_database->importJobs().upsert(row, {QStringLiteral("job_id")}, row);
        auto write = m_database->execute(statement.sql, statement.args);
        co_await write;
    } catch (const std::exception &error) {
        logLine(kTag, QStringLiteral("mirror failed ") + job.jobId + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// An error is only logged. The id stays in m_doneStarted, so the callback is not tried again.
QCoro::Task<> ImportJobTracker::runJobDone(QString jobId, QString bookKey)
{
    if (!m_onJobDone)
        co_return;
    try {
        auto done = m_onJobDone(bookKey);
        co_await done;
    } catch (const std::exception &error) {
        logLine(kTag, QStringLiteral("onJobDone failed for ") + jobId + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// take() removes the record first, so a second call, even from a closed() slot, finds nothing and
// returns. The body never suspends, so the work is finished on return even when the task is not
// awaited.
QCoro::Task<> ImportJobTracker::stop(QString jobId)
{
    const auto followed = m_jobs.take(jobId);
    if (!followed)
        co_return;
    *followed->alive = false;
    followed->subscription.reset();
    if (followed->feed) {
        followed->feed->m_closed = true;
        emit followed->feed->closed();
        // Deferred, because a slot of this very feed may be what called stop().
        followed->feed->deleteLater();
    }
}

QCoro::Task<> ImportJobTracker::stopAll()
{
    // The keys are copied first, since stop() removes entries from the map.
    const QStringList ids = m_jobs.keys();
    for (const QString &id : ids) {
        auto stopping = stop(id);
        co_await stopping;
    }
}

// Expects the status names written by mirror(), and puts the most recently updated job first.
QList<ActiveImportJob> readActiveImportJobs(SqlConnection &conn)
{
    const QList<ImportJobLocal> rows = conn.selectRows(
        ImportJobsTable(), QStringLiteral("SELECT * FROM import_jobs WHERE status IN ('pending', 'processing') "
                                          "ORDER BY updated_at DESC"));
    QList<ActiveImportJob> jobs;
    jobs.reserve(rows.size());
    for (const ImportJobLocal &row : rows)
        jobs.append({row.jobId, importJobStatusFromName(row.status), row.sourceName});
    return jobs;
}

ActiveImportJobs::ActiveImportJobs(AppDatabase &db, QObject *parent) : QObject(parent)
{
    m_watch = std::make_unique<QueryWatcher<QList<ActiveImportJob>>>(
        db, QSet<QString>{QStringLiteral("import_jobs")}, [](SqlConnection &conn) { return readActiveImportJobs(conn); });
    // m_had tells an empty list from one not read yet. Both members are set before the signal, so
    // slots see the new state.
    connect(m_watch.get(), &QueryWatcherBase::updated, this, [this] {
        m_last = m_watch->value();
        m_had = true;
        emit changed();
    });
}

// The unique_ptr needs the complete QueryWatcher type to delete it, which is included here.
ActiveImportJobs::~ActiveImportJobs() = default;
