#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class Clock;
class HttpClient;
class SqlConnection;
class QueryWatcherBase;
template <class T>
class QueryWatcher;

enum class ImportJobStatus { pending, processing, done, failed };
QString importJobStatusName(ImportJobStatus status);
// A text that is no status name gives pending.
ImportJobStatus importJobStatusFromName(const QString &name);
inline bool isTerminal(ImportJobStatus status) { return status == ImportJobStatus::done || status == ImportJobStatus::failed; }

// A server import job as the service and the hosted back end send it.
struct ImportJob {
    QString jobId;
    ImportJobStatus status = ImportJobStatus::pending;
    std::optional<QString> sourceName;
    std::optional<QString> errorMsg;
    std::optional<QString> bookKey;
    QDateTime updatedAt;

    // Reads the first present key of each field; a text field holding another type throws
    // std::invalid_argument. `now` is used when the time is absent or not a text.
    static ImportJob fromJson(const QJsonObject &json, const QDateTime &now);
    QString toString() const;
    bool operator==(const ImportJob &other) const = default;
};
size_t qHash(const ImportJob &job, size_t seed = 0);

// An unfinished job as the shelf lists it from the local table.
struct ActiveImportJob {
    QString jobId;
    ImportJobStatus status = ImportJobStatus::pending;
    std::optional<QString> sourceName;
    bool operator==(const ActiveImportJob &other) const = default;
};

// The unfinished jobs of the local table ("pending" or "processing"), most recently updated first.
QList<ActiveImportJob> readActiveImportJobs(SqlConnection &conn);

// The shelf's list of unfinished server import jobs, following the import_jobs table. While it re-reads, or
// when a read failed, the last list it had stands; before its first answer it is empty.
class ActiveImportJobs : public QObject
{
    Q_OBJECT
public:
    explicit ActiveImportJobs(AppDatabase &db, QObject *parent = nullptr);
    ~ActiveImportJobs() override;
    QList<ActiveImportJob> value() const { return m_last; }
    bool hasValue() const { return m_had; }

signals:
    void changed();

private:
    std::unique_ptr<QueryWatcher<QList<ActiveImportJob>>> m_watch;
    QList<ActiveImportJob> m_last;
    bool m_had = false;
};

// The service call that polls one job.
class BookImportService
{
public:
    explicit BookImportService(HttpClient &api, Clock &clock) : m_api(api), m_clock(clock) {}
    virtual ~BookImportService() = default;
    // GET "/books/import/" + the job id (one percent-encoded path segment). An empty body is an error.
    virtual QCoro::Task<ImportJob> pollJob(QString jobId);

private:
    HttpClient &m_api;
    Clock &m_clock;
};

// Realtime row events of the hosted back end's import_jobs table (RealtimeImportJobs); without them jobs are
// followed by polling alone.
class ImportJobRealtime
{
public:
    struct Subscription {
        virtual ~Subscription() = default;
    };
    virtual ~ImportJobRealtime() = default;
    virtual bool isAvailable() const = 0;
    // Rows of `import_jobs` whose id is `jobId`; each event delivers the current rows. Throws when the
    // subscription cannot be made.
    virtual std::unique_ptr<Subscription> subscribe(const QString &jobId, std::function<void(QList<QJsonObject>)> onRows,
                                                    std::function<void(QString)> onError) = 0;
};

// The updates of one followed job; `closed` once it is no longer followed.
class ImportJobFeed : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return m_closed; }
    const std::optional<ImportJob> &latest() const { return m_latest; }

signals:
    void updated(const ImportJob &job);
    void closed();

private:
    friend class ImportJobTracker;
    bool m_closed = false;
    std::optional<ImportJob> m_latest;
};

// Follows server import jobs by id: realtime rows when available and a poll every 3 seconds on the clock,
// mirrors each update into the local import_jobs table, and starts `onJobDone` once per job id that ends
// done with a book.
class ImportJobTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 3000;
    using OnJobDone = std::function<QCoro::Task<>(QString bookKey)>;

    ImportJobTracker(BookImportService &service, Clock &clock, AppDatabase *database, OnJobDone onJobDone,
                     ImportJobRealtime *realtime = nullptr, QObject *parent = nullptr);
    ~ImportJobTracker() override;

    // Starts following the job, or returns the feed of the job already followed. The feed belongs to the
    // tracker and is deleted after it closes.
    ImportJobFeed *track(const QString &jobId, const std::optional<QString> &sourceName);
    QCoro::Task<> stop(QString jobId);
    QCoro::Task<> stopAll();
    bool isFollowing(const QString &jobId) const { return m_jobs.contains(jobId); }

private:
    struct Followed;
    QCoro::Task<> pollLoop(QString jobId, std::shared_ptr<bool> alive);
    QCoro::Task<> pollOnce(QString jobId, std::shared_ptr<bool> alive);
    void handleUpdate(const QString &jobId, const ImportJob &job);
    QCoro::Task<> mirror(ImportJob job, std::optional<QString> sourceName);
    QCoro::Task<> runJobDone(QString jobId, QString bookKey);

    BookImportService &m_service;
    Clock &m_clock;
    QPointer<QObject> m_databaseGuard;
    AppDatabase *m_database;
    OnJobDone m_onJobDone;
    ImportJobRealtime *m_realtime;
    QHash<QString, std::shared_ptr<Followed>> m_jobs;
    QSet<QString> m_doneStarted;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
