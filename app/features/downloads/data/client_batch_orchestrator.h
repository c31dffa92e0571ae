#pragma once

#include "shared/utils/content_variant.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class ChapterService;
struct ChapterWriteBatch;
class ChapterListingService;

// One device job as the engine runs it.
struct ClientDownloadJob {
    QString jobId;
    QString novelKey;
    int chStart = 0;
    int chEnd = 0;
    std::optional<QString> batchId;
    ContentVariant variant = ContentVariant::web;
    bool replaceDownloaded = false;
    // The novel was in the library when the job was queued: once it is not (removed), the job ends and stores
    // nothing more.
    bool libraryNovel = false;
};

struct DownloadRequestOptions {
    // Fetch chapters again even when a stored body exists.
    bool replaceDownloaded = false;
    // None: the novel's current variant.
    std::optional<ContentVariant> variant;
    // Why the download was asked for ("new", "ahead", ...), for the log.
    QString reason;
};

// A chapter that could not be stored: the body came back empty, or the page fetched on the client gave none.
class ChapterDownloadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The chapter download engine of this device. A request is cut into jobs of at most 1,000 chapters that are
// written to `download_jobs` and run one at a time. Each chapter goes through the chapter service (CDN, then the
// chapter endpoint); a chapter the service cannot read itself is fetched on the client from its listing address
// and stored from the parsed page. Stored chapters are skipped unless replacing was asked for; a network or
// server failure is tried once more after a pause. Rows carry the progress, the speed and the time left.
class ClientBatchOrchestrator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)
public:
    static constexpr int kJobSize = 1000;
    struct Options {
        std::chrono::milliseconds retryDelay{2000};
        std::chrono::milliseconds drainStep{100};
        std::chrono::milliseconds drainBound{5000};
        // Chapters of a job fetched at the same time: each one mostly waits (network, file and database
        // writes), so a few in flight keep the connection busy.
        int parallel = 6;
    };

    static ClientBatchOrchestrator &instance();
    static std::unique_ptr<ClientBatchOrchestrator> create(AppScope &);
    // `db` null: the database of DatabaseService.
    ClientBatchOrchestrator(ChapterService &chapters, ChapterListingService &listing, AppDatabase *db = nullptr);
    ClientBatchOrchestrator(ChapterService &chapters, ChapterListingService &listing, AppDatabase *db, Options options);
    ~ClientBatchOrchestrator() override;

    // The ranges of the jobs a request for chStart..chEnd (both included) becomes.
    static QList<QPair<int, int>> splitRange(int chStart, int chEnd);

    // Writes the request's jobs and queues them; the job ids in order. A "local:" key or an empty range
    // starts none.
    QCoro::Task<QStringList> enqueue(QString novelKey, int chStart, int chEnd, DownloadRequestOptions options = {});
    QCoro::Task<> cancel(QString jobId);
    // Starts the job's range again as a new request, then deletes the old row; the new job ids.
    QCoro::Task<QStringList> retry(QString jobId);
    // Deletes the jobs that are done, failed or cancelled; the number deleted.
    QCoro::Task<int> clearFinished();
    // Deletes one job (cancelling it first when it is active).
    QCoro::Task<> remove(QString jobId);
    // Queues again every device job left "queued" or "running"; a job that cannot run becomes "failed".
    // The number queued.
    QCoro::Task<int> takeUpAtStartup();

    void pause();
    QCoro::Task<> resume();
    bool isBackgrounded() const { return m_backgrounded; }

    // Jobs queued or running on this device.
    int activeCount() const;
    bool isChapterBusy(const QString &novelKey, int idx) const;
    bool isNovelBusy(const QString &novelKey) const;
    // The final status of each job, in order, once every one of them has ended.
    QCoro::Task<QStringList> waitFor(QStringList jobIds);
    // Completes when no job is queued or running (tests, shutdown).
    QCoro::Task<> idle();

signals:
    void jobChanged(const QString &jobId);
    void jobFinished(const QString &jobId, const QString &novelKey, const QString &status);
    void chapterStored(const QString &novelKey, int idx);
    void chapterBusyChanged(const QString &novelKey, int idx, bool busy);
    void activeCountChanged(int count);
    void drained();

private:
    // staged: fetched, its row waiting in the job's write batch (stored once the batch is committed);
    // needsClientHtml: the page is to be fetched here (fetchClientHtml), still busy.
    enum class Outcome { stored, staged, needsClientHtml, failed, networkGone };

    AppDatabase &db();
    void pump();
    QCoro::Task<> runLoop();
    QCoro::Task<> runJob(ClientDownloadJob job);
    QCoro::Task<> writeProgress(ClientDownloadJob job, int stored, int fetched, int remaining, qint64 elapsedMs);
    QCoro::Task<Outcome> fetchChapter(ClientDownloadJob job, int idx, std::shared_ptr<ChapterWriteBatch> batch);
    QCoro::Task<Outcome> fetchClientHtml(ClientDownloadJob job, int idx, QString pageUrl);
    void releaseChapter(const QString &novelKey, int idx);
    QCoro::Task<> setStatus(QString jobId, QString status);
    QCoro::Task<> noticeIfBatchDone(ClientDownloadJob job, int stored);
    QCoro::Task<bool> inLibrary(QString novelKey);
    // Ends a job whose novel left the library: its unwritten rows are dropped, the chapter files written since
    // the removal are deleted with the novel's folder, and the job is cancelled.
    QCoro::Task<> abandon(ClientDownloadJob job, std::shared_ptr<ChapterWriteBatch> batch);
    bool isCancelled(const QString &jobId) const { return m_cancelled.contains(jobId); }

    ChapterService &m_chapters;
    ChapterListingService &m_listing;
    AppDatabase *m_db = nullptr;
    Options m_options;
    std::deque<ClientDownloadJob> m_queue;
    std::optional<ClientDownloadJob> m_current;
    QSet<QString> m_cancelled;
    // The current job's wake-up: cancelling the job destroys it, which ends its chapters' retry pauses at once.
    QPointer<QObject> m_jobWake;
    QSet<QString> m_busyChapters;
    QHash<QString, int> m_batchStored;
    QHash<QString, QString> m_finished;
    bool m_running = false;
    bool m_backgrounded = false;
    int m_inFlight = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The number of active download jobs (queued, running or needing the client), as stored.
QCoro::Task<int> activeDownloadCount(AppDatabase &db);
