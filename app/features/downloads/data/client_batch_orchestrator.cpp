/*
 * Runs chapter downloads as a queue of jobs, one job at a time with several chapters in flight,
 * and mirrors the jobs in the download_jobs table. New and taken-up jobs join m_queue, and pump()
 * starts a single loop that hands them to runJob(), which reads the listing, fetches through a
 * window and commits fetched chapters in batches ahead of the progress writes. Cancelling a
 * running job only marks its id; the job stops at its next check. The long-running coroutines hold
 * a copy of the shared m_alive flag and test it after waits before they touch members. The shared
 * state has no lock, so calls belong on one thread.
 */
#include "features/downloads/data/client_batch_orchestrator.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/analytics/analytics_service.h"
#include "core/database/tables/generated/download_jobs_table.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/notifications/notification_ids.h"
#include "core/network/http_types.h"
#include "core/network/needs_client_html.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"
#include "features/byo/domain/client_fetch.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/downloads/data/download_seams.h"
#include "features/reader/data/chapter_service.h"

#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <deque>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("ClientBatchOrchestrator");

void log(const QString &message)
{
    logLine(kTag, message);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Clock &appClock()
{
    return AppScope::instance().clock();
}

bool isLocalKey(const QString &key)
{
    return key.startsWith(QLatin1String("local:"));
}

// Worth one more try: no answer at all, or a server failure.
bool isRetryable(const HttpRequestError &error)
{
    // Neither case gains from a second try: a cancel was wanted, and a page the client must fetch
    // goes to fetchClientHtml() instead.
    if (error.isCancelled() || error.errorAs<NeedsClientHtmlException>())
        return false;
    if (error.statusCode() >= 500)
        return true;
    // Status 0 means that no answer came. What is left here is below 500, so a 404, for example,
    // is final.
    if (error.statusCode() != 0)
        return false;
    switch (error.kind()) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::ConnectionError:
    case HttpErrorKind::Other:
        return true;
    default:
        return false;
    }
}

// Narrower than isRetryable(): only a failure to connect makes fetchChapter() ask whether the
// network is gone. A receive timeout does not.
bool isConnectionFailure(const HttpRequestError &error)
{
    return error.statusCode() == 0
        && (error.kind() == HttpErrorKind::ConnectionError || error.kind() == HttpErrorKind::ConnectionTimeout);
}

// The separator keeps pairs apart that would otherwise run together: "a1" with 2 and "a" with 12
// would both read "a12".
QString busyKey(const QString &novelKey, int idx)
{
    return novelKey + QLatin1Char('\x1f') + QString::number(idx);
}

// Null and non-text values give nothing, so callers choose their own fallback.
std::optional<QString> textOf(const SqlValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

} // namespace

ClientBatchOrchestrator &ClientBatchOrchestrator::instance()
{
    return AppScope::instance().get<ClientBatchOrchestrator>();
}

std::unique_ptr<ClientBatchOrchestrator> ClientBatchOrchestrator::create(AppScope &scope)
{
    return std::make_unique<ClientBatchOrchestrator>(scope.get<ChapterService>(), scope.get<ChapterListingService>());
}

ClientBatchOrchestrator::ClientBatchOrchestrator(ChapterService &chapters, ChapterListingService &listing, AppDatabase *db)
    : ClientBatchOrchestrator(chapters, listing, db, Options{})
{
}

ClientBatchOrchestrator::ClientBatchOrchestrator(ChapterService &chapters, ChapterListingService &listing, AppDatabase *db,
                                                 Options options)
    : m_chapters(chapters), m_listing(listing), m_db(db), m_options(options)
{
}

// Suspended coroutines hold copies of this flag. Setting it false is how they learn, once resumed,
// that the members are gone.
ClientBatchOrchestrator::~ClientBatchOrchestrator()
{
    *m_alive = false;
}

AppDatabase &ClientBatchOrchestrator::db()
{
    // Looked up on each call when no database was passed in, so building the object does not need
    // the shared one yet.
    return m_db ? *m_db : DatabaseService::instance().db();
}

QList<QPair<int, int>> ClientBatchOrchestrator::splitRange(int chStart, int chEnd)
{
    QList<QPair<int, int>> ranges;
    for (qint64 start = chStart; start <= chEnd; start += kJobSize)
        ranges.append({int(start), int(std::min<qint64>(chEnd, start + kJobSize - 1))});
    return ranges;
}

int ClientBatchOrchestrator::activeCount() const
{
    return int(m_queue.size()) + (m_current ? 1 : 0);
}

bool ClientBatchOrchestrator::isChapterBusy(const QString &novelKey, int idx) const
{
    return m_busyChapters.contains(busyKey(novelKey, idx));
}

// True from the moment a job is queued until the loop lets go of it, even while none of the
// novel's chapters is in flight.
bool ClientBatchOrchestrator::isNovelBusy(const QString &novelKey) const
{
    if (m_current && m_current->novelKey == novelKey)
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const ClientDownloadJob &job) { return job.novelKey == novelKey; });
}

// Splits the range into jobs, writes their rows, then queues them and starts the loop. Returns the
// new job ids in chapter order, or an empty list, with nothing written, for a range or novel it
// does not accept.
QCoro::Task<QStringList> ClientBatchOrchestrator::enqueue(QString novelKey, int chStart, int chEnd,
                                                          DownloadRequestOptions options)
{
    if (novelKey.isEmpty() || isLocalKey(novelKey) || chStart < 0 || chEnd < chStart)
        co_return QStringList{};
    ContentVariant variant = ContentVariant::web;
    if (options.variant) {
        variant = *options.variant;
    } else {
        auto lookup = m_chapters.variantFor(novelKey);
        variant = co_await lookup;
    }
    auto member = inLibrary(novelKey);
    // Remembered in the job: only a novel that was in the library at this point has its job ended
    // when it is missing later. Others can be downloaded without a library row.
    const bool libraryNovel = co_await member;
    const QList<QPair<int, int>> ranges = splitRange(chStart, chEnd);
    // Only a split range gets a batch id, which noticeIfBatchDone() uses to show one notice for
    // all its parts.
    const std::optional<QString> batchId = ranges.size() > 1 ? std::optional<QString>(newUuid()) : std::nullopt;
    QList<ClientDownloadJob> jobs;
    QList<SqlStatement> statements;
    const DownloadJobsTable table;
    const QDateTime now = appClock().nowUtc();
    for (const auto &[start, end] : ranges) {
        ClientDownloadJob job{newUuid(), novelKey, start, end, batchId, variant, options.replaceDownloaded, libraryNovel};
        DownloadJobsCompanion row = DownloadJobsCompanion::insert(job.jobId, novelKey, start, end);
        row.progress = qint64(0);
        // Both ends count: 10..19 is 10 chapters.
        row.total = qint64(end - start + 1);
        row.status = QStringLiteral("queued");
        row.batchId = batchId;
        row.startedAt = now;
        row.orchestration = QStringLiteral("client");
        // Web is stored as null; retry() and takeUpAtStartup() turn the null into an empty string
        // before they read the variant back.
        row.variant = variant == ContentVariant::web ? std::optional<QString>() : contentVariantToken(variant);
        statements << table.insert(row);
        jobs << job;
    }
    // All rows go in together and before any job is queued. If the write throws, there are neither
    // rows nor queued jobs, and the loop does not meet a job whose row is still to come.
    auto write = db().runInTransaction([statements](SqlConnection &conn) {
        for (const SqlStatement &statement : statements)
            conn.execute(statement);
    });
    co_await write;
    AnalyticsService::instance().logDownloadStart(novelKey, chEnd - chStart + 1);
    QStringList ids;
    for (const ClientDownloadJob &job : jobs) {
        ids << job.jobId;
        m_queue.push_back(job);
        emit jobChanged(job.jobId);
    }
    log(QStringLiteral("queued novelKey=%1 range=%2-%3 jobs=%4%5")
            .arg(novelKey, QString::number(chStart), QString::number(chEnd), QString::number(jobs.size()),
                 options.reason.isEmpty() ? QString() : QStringLiteral(" reason=") + options.reason));
    emit activeCountChanged(activeCount());
    pump();
    co_return ids;
}

// Starts the loop unless one is running. The flag is set before the call because the loop runs up
// to its first wait inside it, and a pump() from there must not start a second one.
void ClientBatchOrchestrator::pump()
{
    if (m_running || m_queue.empty())
        return;
    m_running = true;
    // Not awaited: a QCoro task starts at once and goes on when its Task object is dropped. No
    // caller would see an exception from it, so the loop catches those of its jobs itself.
    runLoop();
}

// Takes jobs from the front until the queue is empty, including jobs added meanwhile. A job that
// throws is marked failed and the next one follows.
QCoro::Task<> ClientBatchOrchestrator::runLoop()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && !m_queue.empty()) {
        m_current = m_queue.front();
        m_queue.pop_front();
        const ClientDownloadJob job = *m_current;
        // The context object for this job's retry pauses. cancel() deletes it to end a pause
        // early, so each job needs its own.
        m_jobWake = new QObject(this);
        // Carries the error out of the handler, since co_await is not allowed inside a catch block
        // and the row still has to be updated.
        QString stopped;
        try {
            auto run = runJob(job);
            co_await run;
        } catch (const std::exception &e) {
            stopped = QString::fromUtf8(e.what());
            // An empty text means a normal end below, so an exception without a message needs one.
            if (stopped.isEmpty())
                stopped = QStringLiteral("error");
        }
        if (!*alive)
            co_return;
        if (!stopped.isEmpty()) {
            log(QStringLiteral("job %1 stopped: %2").arg(job.jobId, stopped));
            // A failing status write is swallowed. If it left the loop, m_running would stay true
            // and pump() would never start another job.
            try {
                auto failed = setStatus(job.jobId, QStringLiteral("failed"));
                co_await failed;
            } catch (...) {
            }
            emit jobFinished(job.jobId, job.novelKey, QStringLiteral("failed"));
        }
        if (!*alive)
            co_return;
        // The mark has done its work once the job has returned. m_current is cleared before the
        // signal so that activeCount() no longer includes this job.
        m_cancelled.remove(job.jobId);
        m_current.reset();
        // May be null already when cancel() had it deleted; deleting null does nothing.
        delete m_jobWake.data();
        emit activeCountChanged(activeCount());
    }
    // The flag is cleared before the signal, so a slot that queues new work on drained can start a
    // fresh loop.
    if (*alive) {
        m_running = false;
        emit drained();
    }
}

// Being in the library means having a row in novels.
QCoro::Task<bool> ClientBatchOrchestrator::inLibrary(QString novelKey)
{
    auto read = db().select(QStringLiteral("SELECT 1 FROM novels WHERE novel_key = ?"), {novelKey});
    const QList<SqlRow> rows = co_await read;
    co_return !rows.isEmpty();
}

// Ends a job whose novel left the library, as cancelled and not as failed. Deleting the files
// needs no member of this object, so the alive check can wait until after it, and a failed
// deletion is only logged. The batch is null when the job had not fetched anything yet.
QCoro::Task<> ClientBatchOrchestrator::abandon(ClientDownloadJob job, std::shared_ptr<ChapterWriteBatch> batch)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (batch)
        batch->rows.clear();
    // The removal deleted the novel's folder; whatever is there now was written by downloads since. A novel
    // added again meanwhile keeps its files.
    auto member = inLibrary(job.novelKey);
    const bool back = co_await member;
    if (!back) {
        try {
            auto remove = ChapterStorage::deleteNovel(job.novelKey);
            co_await remove;
        } catch (const std::exception &e) {
            log(QStringLiteral("clearing files of removed novel %1 failed: %2").arg(job.novelKey, QString::fromUtf8(e.what())));
        }
    }
    if (!*alive)
        co_return;
    log(QStringLiteral("job %1 ended: novel %2 left the library").arg(job.jobId, job.novelKey));
    auto status = setStatus(job.jobId, QStringLiteral("cancelled"));
    co_await status;
    emit jobFinished(job.jobId, job.novelKey, QStringLiteral("cancelled"));
}

// The signal follows the write, so a listener that reads the row again finds the new status.
QCoro::Task<> ClientBatchOrchestrator::setStatus(QString jobId, QString status)
{
    auto write = db().execute(QStringLiteral("UPDATE download_jobs SET status = ? WHERE job_id = ?"), {status, jobId});
    co_await write;
    emit jobChanged(jobId);
}

// Carries one job from its first check to its final status. Chapters move from the window to the
// staged list and, after a commit, into the stored count. Errors of single chapters are counted;
// other exceptions reach runLoop(), which marks the job failed.
QCoro::Task<> ClientBatchOrchestrator::runJob(ClientDownloadJob job)
{
    const std::shared_ptr<bool> alive = m_alive;
    // cancel() writes the row and emits jobFinished itself, so a cancelled job returns here and
    // further down without doing either.
    if (isCancelled(job.jobId))
        co_return;
    // The novel may have been removed while the job waited in the queue, so the library is asked
    // again before any request goes out.
    if (job.libraryNovel) {
        auto member = inLibrary(job.novelKey);
        const bool stillThere = co_await member;
        if (!*alive)
            co_return;
        if (!stillThere) {
            auto end = abandon(job, nullptr);
            co_await end;
            co_return;
        }
    }
    auto running = setStatus(job.jobId, QStringLiteral("running"));
    co_await running;

    ChapterListingResponse listing;
    // Without the listing no chapter is tried and the job fails as a whole. The text leaves the
    // handler first, because the status write has to be awaited.
    std::optional<QString> listingError;
    try {
        auto fetch = m_listing.fetch(job.novelKey, job.variant);
        listing = co_await fetch;
    } catch (const std::exception &e) {
        listingError = QString::fromUtf8(e.what());
    }
    if (!*alive)
        co_return;
    if (listingError) {
        log(QStringLiteral("listing failed novelKey=%1: %2").arg(job.novelKey, *listingError));
        auto failed = setStatus(job.jobId, QStringLiteral("failed"));
        co_await failed;
        emit jobFinished(job.jobId, job.novelKey, QStringLiteral("failed"));
        co_return;
    }
    // Listing entries count from one and jobs from zero: the entry with idx 1 belongs to chapter 0
    // here.
    QHash<int, QString> pageUrls;
    for (const ChapterListingEntry &entry : listing.chapters)
        pageUrls.insert(entry.idx - 1, entry.url);

    // What is stored already, in one read: rows of the range holding a body of the job's variant whose file is
    // there and not empty.
    QSet<int> present;
    // When replacing, the set stays empty, so every chapter of the range is fetched again.
    if (!job.replaceDownloaded) {
        const QString token = contentVariantToken(job.variant);
        // Rows with a null or empty variant count as web.
        auto read = db().select(QStringLiteral("SELECT idx AS i, content_path AS p FROM chapters WHERE novel_key = ? "
                                               "AND idx BETWEEN ? AND ? AND content_path != '' AND "
                                               "COALESCE(NULLIF(variant, ''), 'web') = ?"),
                                {job.novelKey, qint64(job.chStart), qint64(job.chEnd), token});
        const QList<SqlRow> rows = co_await read;
        if (!*alive)
            co_return;
        for (const SqlRow &row : rows) {
            const SqlValue idx = row.value(u"i");
            const QString path = textOf(row.value(u"p")).value_or(QString());
            const QString file = path.isEmpty() ? QString() : ChapterStorage::resolve(path);
            if (const auto *n = std::get_if<qint64>(&idx); n && !file.isEmpty() && QFileInfo(file).size() > 0)
                present.insert(int(*n));
        }
    }

    const int total = job.chEnd - job.chStart + 1;
    const qint64 startedMs = appClock().monotonicMs();
    // Minus one means that nothing was written yet: the first pass through the loop then writes at
    // once, and the check after the loop sees a difference even when the stored count is 0.
    qint64 writtenMs = -1;
    int writtenStored = -1;
    // Counts bodies in place, earlier ones included; fetched counts only new ones and settled
    // every chapter with a result. With 4 of 10 present and 3 staged, settled is 7 and stored 4;
    // after the commit stored is 7 and fetched 3.
    int stored = 0;
    int fetched = 0;
    int failures = 0;
    int settled = 0;
    bool networkGone = false;
    // Fetched chapters wait here and are committed together (one flush of the files, one transaction) just
    // before each progress write, so the row never counts a chapter that is not stored.
    const auto batch = std::make_shared<ChapterWriteBatch>();
    QList<int> staged;
    bool novelGone = false;
    // Captures locals of runJob() by reference, so its task has to be awaited before they go, as
    // both calls do.
    auto commitStaged = [&]() -> QCoro::Task<> {
        const QList<int> chapters = std::exchange(staged, {});
        if (novelGone) {
            // Chapters still arriving after the novel left the library are never stored.
            batch->rows.clear();
            for (const int idx : chapters)
                releaseChapter(job.novelKey, idx);
            co_return;
        }
        // Both have to be empty. Fetches finish in any order, so the batch can hold rows of a
        // chapter that the window has not settled yet.
        if (chapters.isEmpty() && batch->rows.isEmpty())
            co_return;
        bool ok = true;
        try {
            // A novel removed meanwhile gets no rows: the check and the writes are one transaction.
            auto commit = m_chapters.commitWrites(batch, job.libraryNovel ? job.novelKey : QString());
            // False means that the novel is gone, which ends the job through abandon(). An
            // exception only counts these chapters as failures, and the job goes on.
            novelGone = !co_await commit;
            ok = !novelGone;
        } catch (const std::exception &e) {
            ok = false;
            log(QStringLiteral("storing %1 chapters of %2 failed: %3")
                    .arg(chapters.size())
                    .arg(job.novelKey, QString::fromUtf8(e.what())));
        }
        if (!*alive)
            co_return;
        // The busy mark goes in either case, but only now: until the commit is over the chapter is
        // not on record.
        for (const int idx : chapters) {
            if (ok) {
                ++stored;
                ++fetched;
                emit chapterStored(job.novelKey, idx);
            } else {
                ++failures;
            }
            releaseChapter(job.novelKey, idx);
        }
    };
    // A window of chapters in flight, settled in the order they started; a slow chapter (its retry included)
    // holds back only the start of new ones, never the others already running.
    std::deque<std::pair<int, QCoro::Task<Outcome>>> window;
    // At least one, because with zero no chapter would ever start and the loop below would not
    // end.
    const int parallel = std::max(1, m_options.parallel);
    int next = job.chStart;
    for (;;) {
        // Stops new chapters only. Those already in the window are still awaited and counted.
        const bool stopping = !*alive || isCancelled(job.jobId) || networkGone || novelGone;
        while (!stopping && next <= job.chEnd && int(window.size()) < parallel) {
            const int idx = next++;
            // A chapter that is there takes no place in the window. With room for 3 and chapters 1
            // and 2 present, one pass starts 0, 3 and 4.
            if (present.contains(idx)) {
                ++stored;
                ++settled;
            } else {
                // The fetch starts running here, not when the loop awaits it.
                window.emplace_back(idx, fetchChapter(job, idx, batch));
            }
        }
        // Even when stopping, the loop ends only with an empty window, so that no running fetch is
        // left without its result being counted.
        if (window.empty() && (stopping || next > job.chEnd))
            break;
        if (!window.empty()) {
            // The task stays in the window while it is awaited and is popped afterwards; popping
            // first would destroy it before its result was read.
            const int idx = window.front().first;
            Outcome outcome = co_await window.front().second;
            window.pop_front();
            if (!*alive)
                co_return;
            if (outcome == Outcome::needsClientHtml) {
                // Awaited in place, so such pages load one after another while the rest of the
                // window goes on. fetchChapter() left the chapter marked busy, and this call
                // releases it.
                auto client = fetchClientHtml(job, idx, pageUrls.value(idx));
                outcome = co_await client;
                if (!*alive)
                    co_return;
            }
            ++settled;
            // A staged chapter counts as stored only after commitStaged(). Only fetchClientHtml()
            // gives stored here, since it saves the body by itself.
            if (outcome == Outcome::staged) {
                staged << idx;
            } else if (outcome == Outcome::stored) {
                ++stored;
                ++fetched;
                emit chapterStored(job.novelKey, idx);
            } else {
                ++failures;
                if (outcome == Outcome::networkGone)
                    networkGone = true;
            }
        }
        // After a cancel the loop just empties the window, without further progress writes; the
        // commit after it saves what arrived.
        if (isCancelled(job.jobId))
            continue;
        // The row follows at most twice a second; the last chapter always writes.
        const qint64 nowMs = appClock().monotonicMs();
        // With the last write at 1000 ms, a chapter settled at 1300 is left for later and one at
        // 1500 is written. A lost network writes at once.
        if (settled != total && !networkGone && writtenMs >= 0 && nowMs - writtenMs < 500)
            continue;
        writtenMs = nowMs;
        auto commit = commitStaged();
        co_await commit;
        if (!*alive)
            co_return;
        writtenStored = stored;
        auto progress = writeProgress(job, stored, fetched, total - settled, nowMs - startedMs);
        co_await progress;
        if (!*alive)
            co_return;
    }
    if (!*alive)
        co_return;
    // What was fetched before a cancel is kept.
    auto commit = commitStaged();
    co_await commit;
    if (!*alive)
        co_return;
    // Tested after the final commit, because that commit may be the one that finds the novel gone.
    if (novelGone) {
        auto end = abandon(job, batch);
        co_await end;
        co_return;
    }
    // Chapters that were all stored already leave nothing to wait for: the row still ends on their count.
    if (!isCancelled(job.jobId) && writtenStored != stored) {
        auto progress = writeProgress(job, stored, fetched, total - settled, appClock().monotonicMs() - startedMs);
        co_await progress;
    }
    if (!*alive || isCancelled(job.jobId))
        co_return;
    // One missing chapter is enough: 99 of 100 stored ends as failed, and the 99 are kept.
    const QString status = stored == total ? QStringLiteral("done") : QStringLiteral("failed");
    log(QStringLiteral("job %1 %2 stored=%3/%4 failures=%5").arg(job.jobId, status).arg(stored).arg(total).arg(failures));
    auto finish = setStatus(job.jobId, status);
    co_await finish;
    emit jobFinished(job.jobId, job.novelKey, status);
    if (status == QLatin1String("done")) {
        // Gets the fetched count, so chapters that were there before the job are not announced as
        // new.
        auto notice = noticeIfBatchDone(job, fetched);
        co_await notice;
    }
}

// Writes the count and, once there is something to measure, speed and remaining time. 10 chapters
// in 30000 ms are 20 a minute, so 50 remaining give 150 seconds.
QCoro::Task<> ClientBatchOrchestrator::writeProgress(ClientDownloadJob job, int stored, int fetched, int remaining,
                                                    qint64 elapsedMs)
{
    QList<SqlValue> args{qint64(stored)};
    QString sql = QStringLiteral("UPDATE download_jobs SET progress = ?");
    // Keeps both divisions away from zero. Until then the two columns keep what they hold.
    if (fetched > 0 && elapsedMs > 0) {
        const double perMinute = fetched * 60000.0 / double(elapsedMs);
        sql += QStringLiteral(", chapters_per_minute = ?, eta_seconds = ?");
        args << perMinute << qint64(std::llround(remaining * 60.0 / perMinute));
    }
    // The job id goes in last because arguments are bound in the order of the question marks, with
    // or without the two optional columns.
    sql += QStringLiteral(" WHERE job_id = ?");
    args << job.jobId;
    auto write = db().execute(sql, args);
    co_await write;
    emit jobChanged(job.jobId);
}

QCoro::Task<ClientBatchOrchestrator::Outcome> ClientBatchOrchestrator::fetchClientHtml(ClientDownloadJob job, int idx,
                                                                                        QString pageUrl)
{
    // The service cannot read this source: fetch the page here and let the service parse it.
    const std::shared_ptr<bool> alive = m_alive;
    ++m_inFlight;
    // Undoes the count and the busy mark on every way out, exceptions included. It has its own
    // copy of the flag because the orchestrator may be destroyed while the page is loading.
    struct Done {
        ClientBatchOrchestrator *self;
        std::shared_ptr<bool> alive;
        QString key;
        int idx;
        ~Done()
        {
            if (!*alive)
                return;
            --self->m_inFlight;
            self->releaseChapter(key, idx);
        }
    } done{this, alive, job.novelKey, idx};
    try {
        if (pageUrl.isEmpty())
            throw ChapterDownloadError("no page address for the chapter");
        log(QStringLiteral("extracting novelKey=%1 idx=%2").arg(job.novelKey, QString::number(idx)));
        auto page = HtmlFetcher::instance().fetchHidden(pageUrl);
        const QString html = co_await page;
        // The parse call counts chapters from one, while the body stored below keeps the
        // zero-based idx.
        auto parse = ByoHtmlService::instance().parseBody(idx + 1, pageUrl, html, job.novelKey, pageUrl, std::nullopt);
        const ParseBodyResponse parsed = co_await parse;
        // A blank page counts as a failure, so that no empty body is stored as a finished chapter.
        if (parsed.content.trimmed().isEmpty())
            throw ChapterDownloadError("empty chapter body");
        ParsedChapterBody body;
        body.novelKey = job.novelKey;
        body.idx = idx;
        body.content = parsed.content;
        body.title = parsed.title;
        body.chapterUrl = parsed.chapterUrl.isEmpty() ? pageUrl : parsed.chapterUrl;
        body.nextUrl = parsed.nextUrl;
        body.prevUrl = parsed.prevUrl;
        body.variant = job.variant;
        // Saved on its own and not through the job's batch, which is why the outcome is stored and
        // not staged.
        auto persist = m_chapters.persistFromParseBody(body);
        co_await persist;
        co_return Outcome::stored;
    } catch (const std::exception &e) {
        log(QStringLiteral("client fetch of chapter %1 of %2 failed: %3")
                .arg(idx)
                .arg(job.novelKey, QString::fromUtf8(e.what())));
        co_return Outcome::failed;
    }
}

// Emits only when the mark was really there, so a second call for the same chapter is silent.
void ClientBatchOrchestrator::releaseChapter(const QString &novelKey, int idx)
{
    if (m_busyChapters.remove(busyKey(novelKey, idx)))
        emit chapterBusyChanged(novelKey, idx, false);
}

// Fetches one chapter in at most two tries and reports the result as an Outcome; request and
// content errors do not leave it. Arguments are taken by value because the coroutine goes on after
// the call has returned. With a null batch the chapter counts as stored right away.
QCoro::Task<ClientBatchOrchestrator::Outcome> ClientBatchOrchestrator::fetchChapter(ClientDownloadJob job, int idx,
                                                                                     std::shared_ptr<ChapterWriteBatch> batch)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString busy = busyKey(job.novelKey, idx);
    m_busyChapters.insert(busy);
    emit chapterBusyChanged(job.novelKey, idx, true);
    ++m_inFlight;
    // A staged chapter stays busy until its batch is committed (releaseChapter).
    struct Done {
        ClientBatchOrchestrator *self;
        std::shared_ptr<bool> alive;
        QString key;
        int idx;
        bool keepBusy = false;
        ~Done()
        {
            if (!*alive)
                return;
            --self->m_inFlight;
            if (!keepBusy)
                self->releaseChapter(key, idx);
        }
    } done{this, alive, job.novelKey, idx};

    for (int attempt = 0; attempt < 2; ++attempt) {
        // Holds the error past the catch block, where the retry pause and the network check can be
        // awaited.
        std::optional<HttpRequestError> failure;
        try {
            // Replacing fetches over the stored body, which stays when the new fetch fails.
            auto get = batch ? m_chapters.getContentInto(batch, job.novelKey, idx, job.variant, job.replaceDownloaded)
                             : m_chapters.getContent(job.novelKey, idx, job.variant, job.replaceDownloaded);
            const ChapterResult result = co_await get;
            if (result.content.trimmed().isEmpty())
                throw ChapterDownloadError("empty chapter body");
            if (!batch)
                co_return Outcome::stored;
            done.keepBusy = true;
            co_return Outcome::staged;
        } catch (const HttpRequestError &e) {
            failure = e;
        } catch (const std::exception &e) {
            log(QStringLiteral("chapter %1 of %2 failed: %3").arg(idx).arg(job.novelKey, QString::fromUtf8(e.what())));
            co_return Outcome::failed;
        }
        if (!*alive)
            co_return Outcome::failed;
        if (failure->errorAs<NeedsClientHtmlException>()) {
            // Fetched here instead, one page at a time in chapter order (the job's loop runs it).
            done.keepBusy = true;
            co_return Outcome::needsClientHtml;
        }
        // Only the first try can lead to a second: a 503 pauses and tries again, and another 503
        // fails the chapter. Without m_jobWake the pause could not be cut short, so there is no
        // retry then.
        if (attempt == 0 && isRetryable(*failure) && !isCancelled(job.jobId) && m_jobWake) {
            log(QStringLiteral("chapter %1 of %2: %3, trying again").arg(idx).arg(job.novelKey, failure->toString()));
            auto pause = appClock().delay(m_options.retryDelay, m_jobWake.data());
            co_await pause;
            // The pause may have ended because of a cancel, so this is checked before another
            // request goes out.
            if (!*alive || isCancelled(job.jobId))
                co_return Outcome::failed;
            continue;
        }
        log(QStringLiteral("chapter %1 of %2 failed: %3").arg(idx).arg(job.novelKey, failure->toString()));
        // Asked only once no further try is due. Without a network the job starts no more
        // chapters; with one, the failure stays with this chapter.
        if (isConnectionFailure(*failure)) {
            auto check = ConnectivityGuard::hasNetwork();
            const bool online = co_await check;
            if (!online)
                co_return Outcome::networkGone;
        }
        co_return Outcome::failed;
    }
    co_return Outcome::failed;
}

// Adds up the parts of a split download and shows one notice after the last of them: parts with
// 100, 100 and 40 fetched chapters give a single notice for 240.
QCoro::Task<> ClientBatchOrchestrator::noticeIfBatchDone(ClientDownloadJob job, int stored)
{
    int count = stored;
    if (job.batchId) {
        m_batchStored[*job.batchId] += stored;
        // The current job has left m_queue already, so a match is a part still to run.
        const bool more = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                      [&](const ClientDownloadJob &other) { return other.batchId == job.batchId; });
        if (more)
            co_return;
        // Reads the sum and removes it, so nothing stays behind for a finished batch.
        count = m_batchStored.take(*job.batchId);
    }
    // Nothing new was fetched, for example because every chapter was stored before: no notice.
    if (count <= 0)
        co_return;
    auto read = db().run([key = job.novelKey](SqlConnection &conn) {
        const QList<SqlRow> prefs = conn.select(QStringLiteral("SELECT downloads_enabled AS e FROM notification_prefs LIMIT 1"));
        // Notices are on unless a stored 0 turns them off; a missing row or a value that is not an
        // integer leaves them on.
        bool enabled = true;
        if (!prefs.isEmpty()) {
            const SqlValue value = prefs.first().value(u"e");
            if (const auto *flag = std::get_if<qint64>(&value))
                enabled = *flag != 0;
        }
        const QList<SqlRow> novel = conn.select(QStringLiteral("SELECT title AS t FROM novels WHERE novel_key = ?"), {key});
        QString title = novel.isEmpty() ? QString() : textOf(novel.first().value(u"t")).value_or(QString());
        return std::make_pair(enabled, title);
    });
    const auto [enabled, title] = co_await read;
    if (!enabled)
        co_return;
    auto show = DownloadCompletionNotices::instance().show(NotificationIds::downloadFor(job.novelKey), job.novelKey,
                                                            title.isEmpty() ? job.novelKey : title, count);
    co_await show;
}

// A queued job is simply taken out of the queue. A running one is marked and stops at its next
// check, so it may still be finishing when this returns.
QCoro::Task<> ClientBatchOrchestrator::cancel(QString jobId)
{
    const bool current = m_current && m_current->jobId == jobId;
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(), [&](const ClientDownloadJob &job) { return job.jobId == jobId; });
    if (current) {
        // Only the running job is marked, because runLoop() removes the mark when that job ends;
        // the mark of a queued job would never be cleared.
        m_cancelled.insert(jobId);
        // A chapter waiting for its second try must not hold the stop back until its pause is over.
        if (m_jobWake)
            m_jobWake->deleteLater();
    }
    if (queued != m_queue.end())
        m_queue.erase(queued);
    // The status condition keeps a job that is already done or failed from being turned into a
    // cancelled one.
    auto write = db().execute(QStringLiteral("UPDATE download_jobs SET status = 'cancelled' "
                                             "WHERE job_id = ? AND status IN ('queued','running','needs_client')"),
                              {jobId});
    co_await write;
    log(QStringLiteral("cancelled %1").arg(jobId));
    AnalyticsService::instance().logDownloadCancel(jobId);
    emit jobChanged(jobId);
    // Carries no novel key, so listeners have to match on the job id.
    emit jobFinished(jobId, QString(), QStringLiteral("cancelled"));
    emit activeCountChanged(activeCount());
}

// Queues the stored range again under new job ids and returns them, or an empty list when the row
// is gone. The stored variant is passed on, so the novel's present one is not looked up.
QCoro::Task<QStringList> ClientBatchOrchestrator::retry(QString jobId)
{
    auto read = db().run([jobId](SqlConnection &conn) {
        return conn.selectRows(DownloadJobsTable(), QStringLiteral("SELECT * FROM download_jobs WHERE job_id = ?"), {jobId});
    });
    const QList<DownloadJobLocal> rows = co_await read;
    if (rows.isEmpty())
        co_return QStringList{};
    const DownloadJobLocal row = rows.first();
    DownloadRequestOptions options;
    options.variant = contentVariantFromStored(row.variant.value_or(QString()));
    auto start = enqueue(row.novelKey, int(row.chStart), int(row.chEnd), options);
    const QStringList ids = co_await start;
    // Deleted only after the new jobs are queued: if enqueue() throws, the old row is still there
    // to be retried.
    auto drop = db().execute(QStringLiteral("DELETE FROM download_jobs WHERE job_id = ?"), {jobId});
    co_await drop;
    emit jobChanged(jobId);
    co_return ids;
}

// Jobs that are queued, running or waiting for the client keep their rows. Returns the number
// deleted.
QCoro::Task<int> ClientBatchOrchestrator::clearFinished()
{
    auto drop = db().execute(QStringLiteral("DELETE FROM download_jobs WHERE status IN ('done','failed','cancelled')"));
    const int removed = co_await drop;
    co_return removed;
}

// Cancels first, so that a running job stops and a queued one does not start. A status or progress
// update that comes after the delete matches no row and changes nothing.
QCoro::Task<> ClientBatchOrchestrator::remove(QString jobId)
{
    auto stop = cancel(jobId);
    co_await stop;
    auto drop = db().execute(QStringLiteral("DELETE FROM download_jobs WHERE job_id = ?"), {jobId});
    co_await drop;
    emit jobChanged(jobId);
}

// Puts the jobs that an earlier run left queued or running back into the queue, in row order. An
// interrupted job starts over with its whole range and passes over what is stored. Returns how
// many were taken up.
QCoro::Task<int> ClientBatchOrchestrator::takeUpAtStartup()
{
    auto read = db().run([](SqlConnection &conn) {
        return conn.selectRows(DownloadJobsTable(),
                               QStringLiteral("SELECT * FROM download_jobs WHERE orchestration = 'client' "
                                              "AND status IN ('queued','running') ORDER BY id"));
    });
    const QList<DownloadJobLocal> rows = co_await read;
    QStringList failed;
    int queued = 0;
    for (const DownloadJobLocal &row : rows) {
        // A job queued in this run has a row in the same state; without this check it would be
        // queued twice.
        const bool known = std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const ClientDownloadJob &job) { return job.jobId == row.jobId; })
            || (m_current && m_current->jobId == row.jobId);
        if (known)
            continue;
        // The same conditions as in enqueue(). Such rows are marked failed together after the
        // loop, or they would come up again at every start.
        if (row.novelKey.isEmpty() || isLocalKey(row.novelKey) || row.chStart < 0 || row.chEnd < row.chStart) {
            failed << row.jobId;
            continue;
        }
        auto member = inLibrary(row.novelKey);
        const bool libraryNovel = co_await member;
        // The row does not record whether bodies were to be replaced, so a job taken up again
        // fetches only what is missing.
        m_queue.push_back(ClientDownloadJob{row.jobId, row.novelKey, int(row.chStart), int(row.chEnd), row.batchId,
                                            contentVariantFromStored(row.variant.value_or(QString())), false,
                                            libraryNovel});
        ++queued;
    }
    if (!failed.isEmpty()) {
        auto write = db().runInTransaction([failed](SqlConnection &conn) {
            for (const QString &id : failed)
                conn.execute(QStringLiteral("UPDATE download_jobs SET status = 'failed' WHERE job_id = ?"), {id});
        });
        co_await write;
    }
    log(QStringLiteral("take-up queued=%1 failed=%2").arg(queued).arg(failed.size()));
    emit activeCountChanged(activeCount());
    pump();
    co_return queued;
}

// Only marks the state, so that the next resume() has something to do; running jobs are not
// stopped.
void ClientBatchOrchestrator::pause()
{
    if (m_backgrounded)
        return;
    m_backgrounded = true;
    log(QStringLiteral("⏸ backgrounded active=%1").arg(activeCount()));
}

// Gives requests in flight a limited time to finish, then announces the running and queued jobs
// again so that listeners can catch up, and starts the loop if it is not running. Does nothing
// without a pause() before it.
QCoro::Task<> ClientBatchOrchestrator::resume()
{
    if (!m_backgrounded)
        co_return;
    m_backgrounded = false;
    log(QStringLiteral("▶ foreground"));
    const std::shared_ptr<bool> alive = m_alive;
    // Bounded, so a hanging request cannot hold this up for good: with a bound of 1000 ms and a
    // step of 200 it waits at most five times.
    for (qint64 waited = 0; m_inFlight > 0 && waited < m_options.drainBound.count(); waited += m_options.drainStep.count()) {
        auto step = appClock().delay(m_options.drainStep);
        co_await step;
        if (!*alive)
            co_return;
    }
    if (m_current)
        emit jobChanged(m_current->jobId);
    for (const ClientDownloadJob &job : m_queue)
        emit jobChanged(job.jobId);
    emit activeCountChanged(activeCount());
    pump();
}

// Waits until none of the jobs is queued or running, then returns their statuses in the order of
// the ids, with an empty text for a row that is gone. The list is empty when the orchestrator was
// destroyed meanwhile.
QCoro::Task<QStringList> ClientBatchOrchestrator::waitFor(QStringList jobIds)
{
    QHash<QString, QString> ended;
    // Connected before the first check so that no end is missed. The slot writes to a local of
    // this coroutine, so it has to be disconnected before that goes out of scope.
    QMetaObject::Connection connection = connect(this, &ClientBatchOrchestrator::jobFinished, this,
                                                 [&ended](const QString &id, const QString &, const QString &status) {
                                                     ended.insert(id, status);
                                                 });
    const std::shared_ptr<bool> alive = m_alive;
    auto isPending = [&](const QString &id) {
        // Comes first because jobFinished is emitted while the job is still m_current; going by
        // the queue alone, it would look pending and the wait could miss its end.
        if (ended.contains(id))
            return false;
        const bool queued = std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const ClientDownloadJob &job) { return job.jobId == id; });
        return queued || (m_current && m_current->jobId == id);
    };
    // Any job's end wakes the wait, so all ids are checked again each time.
    while (*alive && std::any_of(jobIds.cbegin(), jobIds.cend(), isPending))
        co_await nextSignalOrGone(this, &ClientBatchOrchestrator::jobFinished);
    // Qt removed the connection together with the object, so there is nothing to disconnect.
    if (!*alive)
        co_return QStringList{};
    disconnect(connection);
    // Read from the table and not from the recorded signals, which covers jobs that ended before
    // this call.
    auto read = db().run([jobIds](SqlConnection &conn) {
        QStringList statuses;
        for (const QString &id : jobIds) {
            const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT status AS s FROM download_jobs WHERE job_id = ?"), {id});
            statuses << (rows.isEmpty() ? QString() : textOf(rows.first().value(u"s")).value_or(QString()));
        }
        return statuses;
    });
    const QStringList statuses = co_await read;
    co_return statuses;
}

// Returns at once when nothing runs or waits. Otherwise it waits for the loop to empty the queue,
// which includes jobs added in the meantime.
QCoro::Task<> ClientBatchOrchestrator::idle()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!*alive || (!m_running && m_queue.empty()))
        co_return;
    co_await nextSignalOrGone(this, &ClientBatchOrchestrator::drained);
}

// Counts rows in the table, those waiting for the client included, whereas activeCount() sees only
// the jobs held in memory.
QCoro::Task<int> activeDownloadCount(AppDatabase &db)
{
    auto read = db.select(QStringLiteral("SELECT COUNT(*) AS n FROM download_jobs "
                                         "WHERE status IN ('queued','running','needs_client')"));
    const QList<SqlRow> rows = co_await read;
    if (rows.isEmpty())
        co_return 0;
    const SqlValue value = rows.first().value(u"n");
    const auto *count = std::get_if<qint64>(&value);
    co_return count ? int(*count) : 0;
}
