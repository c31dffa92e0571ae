/*
 * Turns the rows of the download_jobs table into the lists the downloads screen shows, and passes
 * that screen's actions on to the ClientBatchOrchestrator. DownloadsScreenModel reads the jobs in
 * load(), sorts and groups them in setRows(), and runs its row actions one id at a time through
 * onJobs(), which ends with a refresh. DownloadSheetRules checks chapter ranges, coins and network
 * before a bulk download, ChapterDownloads does the same for a single chapter, and
 * AutoDownloadSheetModel edits one novel's overrides of the app-wide settings. Much of the work
 * runs in detached coroutines that hold a QPointer to their object, since it may be gone when an
 * await returns. Chapter numbers shown to the user and charged for count from 1, while jobs and
 * the engine count from 0.
 */
#include "features/downloads/presentation/downloads_presentation.h"
#include "l10n/localizations.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "features/downloads/data/auto_download_manager.h"
#include "features/downloads/data/client_batch_orchestrator.h"
#include "features/downloads/data/download_seams.h"
#include "features/downloads/data/epub_export_notifier.h"
#include "features/library/data/library_service.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "shared/utils/novel_utils.h"
#include "l10n/gen/keys/downloads.h"
#include "l10n/gen/keys/time.h"
#include "shared/components/app_notices.h"

#include <QPointer>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace {

// Integers, reals and text keep their type. Whatever else the column holds becomes an invalid
// QVariant, which etaText() and AutoDownloadSheetModel::load() read as "no value", so it must not
// be replaced by 0 or an empty string.
QVariant valueOf(const SqlValue &value)
{
    if (const auto *n = std::get_if<qint64>(&value))
        return QVariant::fromValue(*n);
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *t = std::get_if<QString>(&value))
        return *t;
    return {};
}

// The statuses of a job that has not ended. setRows() treats a status that is neither listed here
// nor "done" or "cancelled" as failed, so a new unfinished status has to be added here to appear
// among the running downloads.
bool isActive(const QString &status)
{
    return status == QLatin1String("queued") || status == QLatin1String("running") || status == QLatin1String("needs_client");
}

} // namespace

bool downloadsOpensAsTab(const NavTabsConfig &tabs)
{
    return tabs.slot1 == AppTab::downloads || tabs.slot2 == AppTab::downloads;
}

// Both branches lead to the same route; what differs is whether the router goes to it as a tab of
// its own or pushes it.
void openDownloads(AppRouter &router, const NavTabsConfig &tabs)
{
    if (downloadsOpensAsTab(tabs))
        router.go(QStringLiteral("/downloads"));
    else
        router.push(QStringLiteral("/downloads"));
}

DownloadsTranslatingSource &DownloadsTranslatingSource::instance()
{
    // A function-local static is built on the first call and shared from then on, so the models
    // that connect to it and the code that fills in its callables meet at the same object.
    static DownloadsTranslatingSource source;
    return source;
}

// Both pointers may be null: engine() and db() then fall back to the shared instances when they
// are first needed, so building the model does not touch either of them.
DownloadsScreenModel::DownloadsScreenModel(ClientBatchOrchestrator *engine, AppDatabase *db, QObject *parent)
    : QObject(parent), m_engine(engine), m_db(db)
{
    connect(&DownloadsTranslatingSource::instance(), &DownloadsTranslatingSource::changed, this,
            &DownloadsScreenModel::changed);
    // The words are made when read; a language chosen meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &DownloadsScreenModel::changed);
}

QVariantList DownloadsScreenModel::translating() const
{
    const DownloadsTranslatingSource &source = DownloadsTranslatingSource::instance();
    // The rows are asked for on each read and not kept here; with no callable installed the list
    // is empty. The source's changed signal, passed on by the constructor, tells the screen to
    // read again.
    return source.rows ? source.rows() : QVariantList();
}

void DownloadsScreenModel::stopTranslation(const QString &novelKey)
{
    if (DownloadsTranslatingSource::instance().stop)
        DownloadsTranslatingSource::instance().stop(novelKey);
}

ClientBatchOrchestrator &DownloadsScreenModel::engine()
{
    // Entered while no engine is set, so the shared one is looked up and its signals connected on
    // the first call and not again on later ones. Each job change then leads to a refresh().
    if (!m_engine) {
        m_engine = &ClientBatchOrchestrator::instance();
        connect(m_engine, &ClientBatchOrchestrator::jobChanged, this, &DownloadsScreenModel::refresh);
        connect(m_engine, &ClientBatchOrchestrator::activeCountChanged, this, &DownloadsScreenModel::refresh);
    }
    return *m_engine;
}

AppDatabase &DownloadsScreenModel::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

namespace {

// A missing key gives an empty string, which the callers use as "none", for instance for a job
// without a batch.
QString rowText(const QVariantMap &row, const char *name)
{
    return row.value(QString::fromLatin1(name)).toString();
}

// A missing key or a null column counts as 0.
int rowInt(const QVariantMap &row, const char *name)
{
    return row.value(QString::fromLatin1(name)).toInt();
}

// The request a job came from: its batch, or the job alone when it has none.
QString requestKey(const QVariantMap &job)
{
    const QString batch = rowText(job, "batchId");
    // The "job:" prefix keeps a lone job's id from ever matching a batch id made of the same
    // characters, which would merge two unrelated requests into one row.
    return batch.isEmpty() ? QStringLiteral("job:") + rowText(job, "jobId") : batch;
}

// The chapter ranges of jobs as separate ranges: overlapping or adjoining ones joined, in chapter order.
QList<QPair<int, int>> joinedRanges(QList<QPair<int, int>> ranges)
{
    // Sorting by start comes first because the loop compares each range with the last joined one
    // alone. With 0-9, 30-39 and 10-19 the order becomes 0-9, 10-19, 30-39 and the result 0-19,
    // 30-39.
    std::sort(ranges.begin(), ranges.end());
    QList<QPair<int, int>> out;
    for (const auto &range : ranges) {
        // The + 1 joins ranges that merely touch: 10 is within 9 + 1. The larger end is kept
        // because a range may lie inside the one before it, as 5-10 does in 0-20.
        if (!out.isEmpty() && range.first <= out.last().second + 1)
            out.last().second = std::max(out.last().second, range.second);
        else
            out << range;
    }
    return out;
}

// Jobs shown as one row: the jobs of one request split into slices while they run, a novel's finished,
// failed or cancelled jobs once they have ended. The row keeps the first job's fields and adds the jobs' ids,
// the requests ("batches") and slices they came from, their chapter range and their counts.
QVariantMap groupedRow(const QList<QVariantMap> &jobs)
{
    // The list must not be empty, since first() is taken here and again from the joined ranges
    // below. groupRows() makes a group only when it has a job to put in it.
    QVariantMap row = jobs.first();
    QStringList ids, incomplete, activeIds;
    QSet<QString> batches;
    QList<QPair<int, int>> ranges;
    int progress = 0, total = 0;
    bool running = false, extracting = false;
    for (const QVariantMap &job : jobs) {
        ids << rowText(job, "jobId");
        batches.insert(requestKey(job));
        ranges << qMakePair(rowInt(job, "chStart"), rowInt(job, "chEnd"));
        progress += rowInt(job, "progress");
        total += rowInt(job, "total");
        // These ids are what getMissing() retries, so a finished job that fell short of its total
        // is included whatever its status.
        if (rowInt(job, "progress") < rowInt(job, "total"))
            incomplete << ids.last();
        const QString status = rowText(job, "status");
        if (isActive(status))
            activeIds << ids.last();
        if (status == QLatin1String("running")) {
            running = true;
            // The copied fields come from the first job, which may be a finished or queued slice,
            // so the estimate and rate are taken from a running one. If several run, the last in
            // the list wins.
            row.insert(QStringLiteral("etaSeconds"), job.value(QStringLiteral("etaSeconds")));
            row.insert(QStringLiteral("rate"), job.value(QStringLiteral("rate")));
        }
        extracting = extracting || status == QLatin1String("needs_client");
    }
    const QList<QPair<int, int>> joined = joinedRanges(ranges);
    // Counts the distinct chapters covered, both ends included: 0-19 and 30-39 give 20 + 10 = 30.
    int span = 0;
    for (const auto &range : joined)
        span += range.second - range.first + 1;
    row.insert(QStringLiteral("jobIds"), ids);
    row.insert(QStringLiteral("incompleteJobIds"), incomplete);
    row.insert(QStringLiteral("activeJobIds"), activeIds);
    row.insert(QStringLiteral("batches"), int(batches.size()));
    row.insert(QStringLiteral("slices"), int(jobs.size()));
    row.insert(QStringLiteral("ranges"), int(joined.size()));
    row.insert(QStringLiteral("chStart"), joined.first().first);
    row.insert(QStringLiteral("chEnd"), joined.last().second);
    // A single job keeps its own total, progress, status and estimate. For several, sums are
    // capped by the distinct chapters: jobs 0-9 and 5-14 add up to a total of 20 but span 15, so
    // 15 is shown.
    if (jobs.size() > 1) {
        // A chapter fetched by two of the jobs counts once.
        row.insert(QStringLiteral("total"), std::min(total, span));
        row.insert(QStringLiteral("progress"), std::min(progress, span));
        // One active slice makes the whole row active, even if its first job is done. Running
        // outranks extracting, and extracting outranks queued. With no active job the first job's
        // status stays, which fits because setRows() groups ended jobs by outcome.
        if (!activeIds.isEmpty())
            row.insert(QStringLiteral("status"), running      ? QStringLiteral("running")
                                                 : extracting ? QStringLiteral("needs_client")
                                                              : QStringLiteral("queued"));
        // While slices run one after another, the time left covers every chapter still to fetch.
        const double rate = row.value(QStringLiteral("rate")).toDouble();
        // The rate is in chapters per minute, hence the factor 60 for seconds: 100 chapters with
        // 40 done at 12 a minute leave 60 * 60 / 12 = 300 seconds. Testing the rate first also
        // avoids dividing by zero.
        if (running && rate > 0)
            row.insert(QStringLiteral("etaSeconds"),
                       int(std::lround((std::min(total, span) - std::min(progress, span)) * 60.0 / rate)));
    }
    return row;
}

// Rows grouped by `key`, each group where its first (newest) job stands.
QVariantList groupRows(const QList<QVariantMap> &jobs, const std::function<QString(const QVariantMap &)> &key)
{
    // QHash keeps no order of its own, so the keys are listed separately in the order they first
    // appear. The jobs arrive newest first from load(), and each group keeps that order too.
    QStringList order;
    QHash<QString, QList<QVariantMap>> groups;
    for (const QVariantMap &job : jobs) {
        const QString k = key(job);
        if (!groups.contains(k))
            order << k;
        groups[k] << job;
    }
    QVariantList out;
    for (const QString &k : order)
        out << groupedRow(groups.value(k));
    return out;
}

} // namespace

// Splits the jobs by status and groups each part: active ones by request, ended ones by novel. It
// takes two passes, because a finished slice may stand before the running slice that keeps it
// among the downloads. Listeners are told on every call, even if the rows are the same as before.
void DownloadsScreenModel::setRows(const QVariantList &rows)
{
    // A request's slices stay together while any of them runs, the finished ones included.
    QSet<QString> runningBatches;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        // Jobs without a batch are left out. An empty id in this set would match every other job
        // without a batch and pull finished ones into the running list.
        if (isActive(rowText(row, "status")) && !rowText(row, "batchId").isEmpty())
            runningBatches.insert(rowText(row, "batchId"));
    }
    QList<QVariantMap> active, done, failed, cancelled;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString status = rowText(row, "status");
        if (isActive(status) || runningBatches.contains(rowText(row, "batchId")))
            active << row;
        else if (status == QLatin1String("done"))
            done << row;
        else if (status == QLatin1String("cancelled"))
            cancelled << row;
        else
            failed << row;
    }
    const auto byNovel = [](const QVariantMap &row) { return rowText(row, "novelKey"); };
    m_downloading = groupRows(active, requestKey);
    m_completed = groupRows(done, byNovel);
    // Failed and cancelled jobs of one novel are grouped apart, so each row has one kind of
    // outcome to describe; the failed rows come first.
    m_failed = groupRows(failed, byNovel) + groupRows(cancelled, byNovel);
    m_loaded = true;
    emit changed();
}

QString DownloadsScreenModel::rangeText(const QVariantMap &row)
{
    // Stored indexes count from 0, so 0 to 19 reads as chapters 1 to 20. With several separate
    // ranges these are the outermost ends, and the label adds how many ranges lie between them.
    const int from = rowInt(row, "chStart") + 1, to = rowInt(row, "chEnd") + 1;
    const int ranges = rowInt(row, "ranges");
    return ranges > 1 ? L10n::downloadsRangeLabelWithRanges(from, to, ranges) : L10n::downloadsRangeLabel(from, to);
}

// The wording follows the status: active rows show their range with progress, finished ones tell a
// full result from a partial one, and any status not handled before the last line reads as failed,
// with the number of chapters still missing. A job of 50 that ended at 47 and is "done" is
// reported as 3 short.
QString DownloadsScreenModel::progressText(const QVariantMap &row)
{
    const int progress = rowInt(row, "progress"), total = rowInt(row, "total");
    const QString status = rowText(row, "status");
    if (isActive(status))
        return L10n::downloadsChapterRangeProgress(rowInt(row, "chStart") + 1, rowInt(row, "chEnd") + 1, progress, total);
    if (status == QLatin1String("done"))
        return progress >= total ? L10n::downloadsCompletedChaptersCount(rangeText(row), total)
                                 : L10n::downloadsCompletedIncomplete(rangeText(row), progress, total, total - progress);
    if (status == QLatin1String("cancelled")) {
        // A row that did not pass through groupedRow() has no count and is taken as one batch.
        const int batches = std::max(1, rowInt(row, "batches"));
        return batches > 1 ? L10n::downloadsCancelledBatches(batches) : L10n::downloadsCancelledWithRange(rangeText(row));
    }
    return L10n::downloadsFailedMissing(total - progress, total);
}

QString DownloadsScreenModel::badgeText(const QVariantMap &row)
{
    const int batches = rowInt(row, "batches");
    // Active rows belong to a single request, and progressText() already names the number of
    // batches for cancelled ones, so a badge is left to finished and failed rows made of several
    // requests.
    if (batches <= 1 || isActive(rowText(row, "status")) || rowText(row, "status") == QLatin1String("cancelled"))
        return {};
    return L10n::downloadsBatchCountBadge(batches);
}

QString DownloadsScreenModel::slicesText(const QVariantMap &row)
{
    const int slices = rowInt(row, "slices");
    return slices > 1 && isActive(rowText(row, "status")) ? L10n::downloadsSlicesCount(slices) : QString();
}

namespace {

// The library novels (without the bundled local ones) whose downloads leave a gap from the chapter being read
// to the end of the book, with what the section shows of each.
struct SavedChapters {
    // One map per novel with a gap, ready for the screen. The two numbers below cover every web
    // novel with saved chapters, including those without a gap, so they can exceed what this list
    // adds up to.
    QVariantList behind;
    int chapters = 0;
    int novels = 0;
};

QVariantList sqlBehindReader(SqlConnection &conn, const QHash<QString, NovelDownloadCount> &counts)
{
    // Without any download counts there is nothing to compare, so the query over the whole library
    // is skipped.
    if (counts.isEmpty())
        return {};
    // The LEFT JOIN keeps novels that were never opened; their chapter index is null. The
    // comparison takes six characters because 'local:' has six, and substr counts from 1.
    const QList<SqlRow> rows = conn.select(QStringLiteral(
        "SELECT n.novel_key AS k, n.title AS t, n.custom_title AS ct, n.chapter_count AS c, n.last_read_at AS r, "
        "p.chapter_idx AS i FROM novels n LEFT JOIN reading_progress p ON p.novel_key = n.novel_key "
        "WHERE substr(n.novel_key, 1, 6) <> 'local:'"));
    QList<BehindReaderCandidate> novels;
    QHash<QString, int> reading;
    QHash<QString, QString> titles;
    for (const SqlRow &row : rows) {
        // The key and the title have to be text columns with a value: std::get throws
        // std::bad_variant_access for anything else. The columns that may be null are tested with
        // holds_alternative or get_if instead.
        const QString key = std::get<QString>(row.value(u"k"));
        const SqlValue count = row.value(u"c");
        const SqlValue readAt = row.value(u"r");
        // A null chapter count becomes 0 and a novel never read gets the epoch as its reading
        // time.
        novels.append({std::holds_alternative<qint64>(count) ? int(std::get<qint64>(count)) : 0, key,
                       QDateTime::fromSecsSinceEpoch(std::holds_alternative<qint64>(readAt) ? std::get<qint64>(readAt) : 0,
                                                     Qt::UTC)});
        const SqlValue readingIdx = row.value(u"i");
        // A novel without reading progress gets no entry, rather than 0, so that it stays distinct
        // from one being read at its first chapter.
        if (const auto *idx = std::get_if<qint64>(&readingIdx))
            reading.insert(key, int(*idx));
        const SqlValue custom = row.value(u"ct");
        titles.insert(key, customOrSource(std::holds_alternative<QString>(custom) ? std::optional<QString>(std::get<QString>(custom))
                                                                                 : std::nullopt,
                                          std::get<QString>(row.value(u"t"))));
    }
    QHash<QString, int> chapterCounts;
    for (const BehindReaderCandidate &novel : novels)
        chapterCounts.insert(novel.key, novel.chapterCount);
    QVariantList out;
    for (const NovelBehindReader &gap : novelsBehindReader(counts, novels, reading))
        out << QVariantMap{{QStringLiteral("novelKey"), gap.novelKey},
                           {QStringLiteral("title"), titles.value(gap.novelKey)},
                           {QStringLiteral("chapterCount"), chapterCounts.value(gap.novelKey)},
                           {QStringLiteral("fromChapter"), gap.fromChapter},
                           {QStringLiteral("missing"), gap.missing}};
    return out;
}

// The web novels' saved chapters (owned books are files of their own, not downloads) and the gaps ahead.
SavedChapters sqlSavedChapters(SqlConnection &conn)
{
    const QHash<QString, NovelDownloadCount> counts = LibraryService::sqlDownloadCounts(conn);
    // Only the list is set here; the two counters start at their default of 0 and are summed
    // below.
    SavedChapters saved{sqlBehindReader(conn, counts)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The counts cover bundled novels and novels with nothing saved as well, and neither may
        // add to the totals.
        if (it.key().startsWith(QLatin1String("local:")) || it.value().downloaded <= 0)
            continue;
        saved.chapters += it.value().downloaded;
        ++saved.novels;
    }
    return saved;
}

} // namespace

void DownloadsScreenModel::refresh()
{
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // copied into the coroutine's frame while captures would be lost with the temporary lambda at
    // the first suspension. Nobody awaits this coroutine, so exceptions are logged here.
    [](QPointer<DownloadsScreenModel> self) -> QCoro::Task<> {
        try {
            auto run = self->load();
            co_await run;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("DownloadsScreen"), QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
        }
    }(this);
}

// Reads the jobs, publishes them, then reads the saved chapters and publishes those if they
// differ.
QCoro::Task<> DownloadsScreenModel::load()
{
    // Loads do not overlap. A call made during a load only leaves a mark, and the running one goes
    // round once more; ten calls in the meantime cost one extra read, and a change made after the
    // query is still picked up.
    if (m_loading) {
        m_again = true;
        co_return;
    }
    m_loading = true;
    // Called for its side effect: it connects the shared engine's signals, so that later job
    // changes refresh the screen.
    engine();
    const QPointer<DownloadsScreenModel> self(this);
    do {
        // Cleared before the query starts, so a call that arrives while it runs is kept for
        // another round.
        m_again = false;
        // The LEFT JOIN keeps jobs whose novel is not in the library; in_library tells the two
        // apart. Ordering by id, newest first, is what groupRows() relies on for the order of the
        // rows.
        auto read = db().select(QStringLiteral(
            "SELECT j.job_id, j.novel_key, COALESCE(n.custom_title, n.title) AS title, j.ch_start, j.ch_end, j.progress, "
            "j.total, j.status, j.batch_id, j.eta_seconds, j.chapters_per_minute, n.novel_key IS NOT NULL AS in_library "
            "FROM download_jobs j LEFT JOIN novels n ON n.novel_key = j.novel_key ORDER BY j.id DESC"));
        const QList<SqlRow> rows = co_await read;
        // The model may have been destroyed during the await, so no member may be touched before
        // this test. The same holds after the second read.
        if (!self)
            co_return;
        QVariantList out;
        for (const SqlRow &row : rows) {
            QVariantMap map;
            map.insert(QStringLiteral("jobId"), valueOf(row.value(u"job_id")));
            map.insert(QStringLiteral("novelKey"), valueOf(row.value(u"novel_key")));
            const QString title = valueOf(row.value(u"title")).toString();
            // A job whose novel is not in the library has no title and shows its novel key
            // instead.
            map.insert(QStringLiteral("title"), title.isEmpty() ? valueOf(row.value(u"novel_key")) : title);
            map.insert(QStringLiteral("chStart"), valueOf(row.value(u"ch_start")));
            map.insert(QStringLiteral("chEnd"), valueOf(row.value(u"ch_end")));
            map.insert(QStringLiteral("progress"), valueOf(row.value(u"progress")));
            map.insert(QStringLiteral("total"), valueOf(row.value(u"total")));
            map.insert(QStringLiteral("status"), valueOf(row.value(u"status")));
            map.insert(QStringLiteral("batchId"), valueOf(row.value(u"batch_id")));
            map.insert(QStringLiteral("etaSeconds"), valueOf(row.value(u"eta_seconds")));
            map.insert(QStringLiteral("rate"), valueOf(row.value(u"chapters_per_minute")));
            map.insert(QStringLiteral("inLibrary"), valueOf(row.value(u"in_library")).toLongLong() != 0);
            out << map;
        }
        // The job lists are shown before the saved chapters are read, so they do not wait for the
        // second query.
        setRows(out);
        auto gaps = db().run([](SqlConnection &conn) { return sqlSavedChapters(conn); });
        const SavedChapters saved = co_await gaps;
        if (!self)
            co_return;
        // setRows() has already announced this round; a second signal is sent only when the saved
        // chapters differ from those shown.
        if (saved.behind != m_behind || saved.chapters != m_savedChapters || saved.novels != m_savedNovels) {
            m_behind = saved.behind;
            m_savedChapters = saved.chapters;
            m_savedNovels = saved.novels;
            emit changed();
        }
    } while (m_again);
    m_loading = false;
}

void DownloadsScreenModel::cancel(const QString &jobId)
{
    // std::function calls the member pointer on the engine it is given as first argument, with the
    // job id as the second.
    onJobs({jobId}, &ClientBatchOrchestrator::cancel);
}

void DownloadsScreenModel::retry(const QString &jobId)
{
    // The coroutine waits for the retry and hands back a plain task, the form onJobs() takes. It
    // captures nothing and holds the id by value, so it does not depend on the list the id came
    // from.
    onJobs({jobId}, [](ClientBatchOrchestrator &engine, QString id) -> QCoro::Task<> {
        auto run = engine.retry(id);
        co_await run;
    });
}

void DownloadsScreenModel::remove(const QString &jobId)
{
    onJobs({jobId}, &ClientBatchOrchestrator::remove);
}

namespace {
// `list` names one of the id lists that groupedRow() adds: all jobs, the active ones or the
// incomplete ones. It is ignored for a row without "jobIds". An empty list is valid and means
// there is nothing to act on.
QStringList rowJobIds(const QVariantMap &row, const char *list = "jobIds")
{
    // A row made by hand (previews) names only its one job.
    if (!row.contains(QStringLiteral("jobIds")))
        return {rowText(row, "jobId")};
    return row.value(QString::fromLatin1(list)).toStringList();
}
} // namespace

void DownloadsScreenModel::cancelRow(const QVariantMap &row)
{
    // A row can hold finished slices beside the running ones, so only the ids still active are
    // cancelled.
    onJobs(rowJobIds(row, "activeJobIds"), &ClientBatchOrchestrator::cancel);
}

void DownloadsScreenModel::retryRow(const QVariantMap &row)
{
    onJobs(rowJobIds(row), [](ClientBatchOrchestrator &engine, QString id) -> QCoro::Task<> {
        auto run = engine.retry(id);
        co_await run;
    });
}

void DownloadsScreenModel::getMissing(const QVariantMap &row)
{
    // Unlike retryRow(), this leaves out the jobs that reached their total. In a row with jobs at
    // 10 of 10 and 7 of 10, only the second is run again.
    onJobs(rowJobIds(row, "incompleteJobIds"), [](ClientBatchOrchestrator &engine, QString id) -> QCoro::Task<> {
        auto run = engine.retry(id);
        co_await run;
    });
}

void DownloadsScreenModel::removeRow(const QVariantMap &row)
{
    onJobs(rowJobIds(row), &ClientBatchOrchestrator::remove);
}

// Runs the action on the jobs one after another, each awaited before the next, then refreshes once
// for all of them. An empty list goes straight to the refresh. The ids and the action are moved
// into the coroutine's parameters, which keeps them alive across the awaits.
void DownloadsScreenModel::onJobs(QStringList jobIds, std::function<QCoro::Task<>(ClientBatchOrchestrator &, QString)> action)
{
    [](QPointer<DownloadsScreenModel> self, QStringList ids,
       std::function<QCoro::Task<>(ClientBatchOrchestrator &, QString)> act) -> QCoro::Task<> {
        for (const QString &id : ids) {
            // Tested before every job, since the model may go away while the previous one is
            // awaited; the remaining ids are then not handled.
            if (!self)
                co_return;
            auto run = act(self->engine(), id);
            co_await run;
        }
        if (self)
            self->refresh();
    }(this, std::move(jobIds), std::move(action));
}

void DownloadsScreenModel::clearFinished()
{
    [](QPointer<DownloadsScreenModel> self) -> QCoro::Task<> {
        auto run = self->engine().clearFinished();
        co_await run;
        if (self)
            self->refresh();
    }(this);
}

// `downloaded` must hold chapter numbers in ascending order without duplicates, as both searches
// are binary and the count is the distance between them. With 1, 2, 3, 7, 8 and a range of 3 to 7,
// two are saved (3 and 7) and 5 - 2 = 3 are missing. A reversed range gives 0 for both.
QVariantMap DownloadSheetRules::rangeCounts(const QVariantList &downloaded, int from, int to)
{
    int saved = 0;
    if (from <= to) {
        // Finds the first number not below `from`, and the search after it the first number above
        // `to`, so both ends count. The two comparators take their arguments in opposite order
        // because the standard algorithms call them that way.
        const auto low = std::lower_bound(downloaded.cbegin(), downloaded.cend(), from,
                                          [](const QVariant &v, int n) { return v.toInt() < n; });
        const auto high = std::upper_bound(downloaded.cbegin(), downloaded.cend(), to,
                                           [](int n, const QVariant &v) { return n < v.toInt(); });
        saved = int(std::distance(low, high));
    }
    const int span = from <= to ? to - from + 1 : 0;
    return {{QStringLiteral("saved"), saved}, {QStringLiteral("missing"), span - saved}};
}

// The answer comes later through downloadedRead, which carries the novel key so that a receiver
// can tell which request it belongs to. If the read fails, the error is logged and no signal is
// sent.
void DownloadSheetRules::readDownloaded(const QString &novelKey)
{
    [](QPointer<DownloadSheetRules> self, QString key) -> QCoro::Task<> {
        QVariantList numbers;
        try {
            auto read = EpubExportNotifier::downloadedChapterNumbers(DatabaseService::instance().db(), key);
            numbers = co_await read;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("DownloadSheet"), QStringLiteral("could not read the downloaded chapters: ")
                                                         + QString::fromUtf8(e.what()));
            co_return;
        }
        if (self)
            emit self->downloadedRead(key, numbers);
    }(QPointer<DownloadSheetRules>(this), novelKey);
}

QString DownloadsScreenModel::remainingText(int seconds)
{
    // Rounds to the nearest unit: 5400 seconds is 1.5 hours and shows as 2, while 3599 seconds
    // still shows as 60 minutes. Anything that would round to 0 minutes, such as 20 seconds, shows
    // as 1.
    if (seconds >= 3600)
        return L10n::timeHoursShort(int(std::lround(seconds / 3600.0)));
    return L10n::timeMinutesShort(std::max(1, int(std::lround(seconds / 60.0))));
}

// Meant for active rows: a status other than queued or extracting is worded as downloading.
QString DownloadsScreenModel::statusText(const QVariantMap &row)
{
    const QString status = row.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("queued"))
        return L10n::downloadsStatusQueued();
    if (status == QLatin1String("needs_client"))
        return L10n::downloadsStatusExtracting();
    return L10n::downloadsStatusDownloading();
}

QString DownloadsScreenModel::etaText(const QVariantMap &row)
{
    const QString status = row.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("queued"))
        return L10n::downloadsEtaQueued();
    if (status == QLatin1String("needs_client"))
        return L10n::downloadsEtaExtracting();
    const QVariant eta = row.value(QStringLiteral("etaSeconds"));
    // Until a job has an estimate its column is null. That has to be told apart from 0, which
    // would be shown as one minute left.
    if (!eta.isValid() || eta.isNull())
        return L10n::downloadsEtaEstimating();
    const QString left = remainingText(eta.toInt());
    const double rate = row.value(QStringLiteral("rate")).toDouble();
    return rate > 0 ? L10n::downloadsEtaAboutLeftWithRate(left, QString::number(qRound(rate)))
                    : L10n::downloadsEtaAboutLeft(left);
}

void DownloadsScreenModel::cancelAll(const QVariantList &rows)
{
    // The ids of all rows go into one list, so the screen is refreshed once at the end and not
    // after each row.
    QStringList ids;
    for (const QVariant &row : rows)
        ids << rowJobIds(row.toMap(), "activeJobIds");
    onJobs(ids, &ClientBatchOrchestrator::cancel);
}

// Returns the key of the message to show, or an empty string for a valid range. Bounds count from
// 1 and include both ends, so equal ends are one chapter. The order of the tests decides which
// message wins: with 20 chapters, 0 to 30 reports the start, 5 to 30 the end, and 8 to 5 the
// order.
QString DownloadSheetRules::rangeError(int from, int to, int max)
{
    if (from < 1 || from > max)
        return QStringLiteral("downloadsFromChapterRangeError");
    if (to < 1 || to > max)
        return QStringLiteral("downloadsToChapterRangeError");
    if (to < from)
        return QStringLiteral("downloadsToMustBeAfterFrom");
    return {};
}

// Ranges offered for one tap, each with its message key, the number in its text, and its first and
// last chapter counted from 1. For 60 chapters while reading chapter 20 these are 20-60, 20-29,
// 1-10, 1-50, 51-60 and 1-60; the next 50 would end at 69 and is left out.
QVariantList DownloadSheetRules::quickPicks(int chapterCount, int fromChapter)
{
    QVariantList picks;
    auto pick = [&](const QString &key, int arg, int from, int to) {
        picks << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("arg"), arg}, {QStringLiteral("from"), from},
                             {QStringLiteral("to"), to}};
    };
    if (chapterCount <= 0)
        return picks;
    // A position outside the book, such as 0, drops the picks that start from the chapter being
    // read and keeps the others.
    if (fromChapter >= 1 && fromChapter <= chapterCount) {
        pick(QStringLiteral("downloadsQuickFromReading"), fromChapter, fromChapter, chapterCount);
        for (int n : {10, 50})
            if (fromChapter + n - 1 <= chapterCount)
                pick(QStringLiteral("downloadsQuickNext"), n, fromChapter, fromChapter + n - 1);
    }
    // Strictly less, because for a book of exactly n chapters this pick would be the same as the
    // one for the whole book.
    for (int n : {10, 50, 100})
        if (n < chapterCount)
            pick(QStringLiteral("downloadsQuickFirst"), n, 1, n);
    if (chapterCount > 10)
        pick(QStringLiteral("downloadsQuickLast"), 10, chapterCount - 9, chapterCount);
    pick(QStringLiteral("downloadsQuickAll"), chapterCount, 1, chapterCount);
    return picks;
}

// Takes the payment, then queues the range, and refunds it if queuing throws. The coroutine holds
// copies of the arguments and no pointer to this object, so payment and refund are carried through
// even when the sheet is closed meanwhile.
void DownloadSheetRules::start(const QString &novelKey, int from, int to, bool replaceDownloaded)
{
    [](QString key, int first, int last, bool replace) -> QCoro::Task<> {
        bool paid = false;
        bool failed = false;
        try {
            auto paying = DownloadCoinWallet::instance().pay(key, first, last);
            const DownloadCoinWallet::Charge charge = co_await paying;
            // Set only once the payment has returned, so a payment that throws is not refunded.
            paid = charge.paid;
            // The sheet let this range through with the coins there were then; when they no longer cover it,
            // the user is told and the download goes ahead uncharged.
            if (!paid) {
                logLine(QStringLiteral("DownloadSheet"), QStringLiteral("charge failed: the coins changed since the sheet was read"));
                AppNotices::instance().showText(L10n::downloadsCoinBalanceChanged(charge.price, charge.balance));
            }
            DownloadRequestOptions options;
            options.replaceDownloaded = replace;
            options.reason = QStringLiteral("manual");
            // The engine counts chapters from 0 and the wallet from 1: chapters 1 to 10 are paid
            // for as 1 to 10 and queued as 0 to 9.
            auto run = ClientBatchOrchestrator::instance().enqueue(key, first - 1, last - 1, options);
            co_await run;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("DownloadSheet"), QStringLiteral("start failed: ") + QString::fromUtf8(e.what()));
            AppNotices::instance().showText(L10n::downloadsDownloadFailedDetail(QString::fromUtf8(e.what())));
            // The refund is left until after the handler, because co_await is not allowed inside a
            // catch block.
            failed = true;
        }
        // Coins paid for a download that could not start go back.
        if (failed && paid) {
            // Has its own handler, since nobody awaits this coroutine and a failed refund would
            // otherwise go unlogged.
            try {
                auto refunding = DownloadCoinWallet::instance().refund(key, first, last);
                co_await refunding;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("DownloadSheet"), QStringLiteral("refund failed: ") + QString::fromUtf8(e.what()));
            }
        }
    }(novelKey, from, to, replaceDownloaded);
}

bool DownloadSheetRules::needsMobileDataQuestion(bool wifiOnly)
{
    // The network is looked at only if the user limits downloads to Wi-Fi; without that limit
    // there is no question to ask.
    return wifiOnly && !ConnectivityGuard::isOnUnmeteredNetwork();
}

bool DownloadSheetRules::wifiOnly()
{
    ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
    // Without reader preferences the stricter answer is given, so that mobile data is not used
    // unasked.
    return prefs ? prefs->state().downloadWifiOnly : true;
}

// When downloads are free the map holds nothing but "costs", so a reader has to test that before
// using the price, the balance or the cap.
QVariantMap DownloadSheetRules::coins()
{
    const DownloadCoinWallet &wallet = DownloadCoinWallet::instance();
    if (!wallet.downloadsCostCoins())
        return {{QStringLiteral("costs"), false}};
    return {{QStringLiteral("costs"), true},
            {QStringLiteral("cost"), wallet.chapterCost()},
            {QStringLiteral("balance"), wallet.balance()},
            {QStringLiteral("cap"), kCoinDownloadBatchCap}};
}

// Returns the key of the message that blocks the download, or an empty string when there is none.
// The cap is tested before the balance, so a batch that breaks both rules reports its size.
// Exactly the cap and a price equal to the balance both pass. Neither limit applies while
// downloads are free.
QString DownloadSheetRules::coinLimit(int count)
{
    const DownloadCoinWallet &wallet = DownloadCoinWallet::instance();
    if (!wallet.downloadsCostCoins() || count <= 0)
        return {};
    if (count > kCoinDownloadBatchCap)
        return QStringLiteral("downloadsMaxChaptersPerBatch");
    if (wallet.batchPrice(count) > wallet.balance())
        return QStringLiteral("coinsInsufficientTitle");
    return {};
}

AutoDownloadSheetModel::AutoDownloadSheetModel(AppDatabase *db, QObject *parent) : QObject(parent), m_db(db) {}

AppDatabase &AutoDownloadSheetModel::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

void AutoDownloadSheetModel::setNovelKey(const QString &key)
{
    // Setting the same key again does not reload; the values change only with another key or after
    // a write.
    if (key == m_key)
        return;
    m_key = key;
    emit changed();
    [](QPointer<AutoDownloadSheetModel> self) -> QCoro::Task<> {
        try {
            auto run = self->load();
            co_await run;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AutoDownloadSheet"), QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
        }
    }(this);
}

// The first three are the novel's own settings, where an invalid value means that the novel
// follows the app, and the last three are the app's settings to fall back on. All six are stored
// before the one signal, so listeners never see a mix of old and new.
void AutoDownloadSheetModel::setValues(QVariant ahead, QVariant keep, QVariant autoNew, int appAhead, int appKeep, bool appAutoNew)
{
    m_ahead = ahead;
    m_keep = keep;
    m_autoNew = autoNew;
    m_appAhead = appAhead;
    m_appKeep = appKeep;
    m_appAutoNew = appAutoNew;
    emit changed();
}

QCoro::Task<> AutoDownloadSheetModel::load()
{
    const QPointer<AutoDownloadSheetModel> self(this);
    auto readGlobals = NovelDownloadSettings::globals(db());
    const NovelDownloadSettings::Globals globals = co_await readGlobals;
    auto read = db().select(QStringLiteral("SELECT ahead, keep_behind, auto_new FROM novel_download_prefs WHERE novel_key = ?"), {m_key});
    const QList<SqlRow> rows = co_await read;
    if (!self)
        co_return;
    // These stay invalid if the novel has no row or the column is null, which is how "follow the
    // app" is told to setValues().
    QVariant ahead, keep, autoNew;
    if (!rows.isEmpty()) {
        ahead = valueOf(rows.first().value(u"ahead"));
        keep = valueOf(rows.first().value(u"keep_behind"));
        const QVariant flag = valueOf(rows.first().value(u"auto_new"));
        // The test keeps three states apart. Converting a null directly would give false and look
        // as if the novel had switched the feature off.
        if (flag.isValid())
            autoNew = flag.toLongLong() != 0;
    }
    setValues(ahead, keep, autoNew, globals.ahead, globals.keepBehind, globals.autoNew);
}

// An invalid or null value is passed on as nullopt, meaning no override, and anything else as a
// number. The novel key is copied at the call, so choosing another novel during the write does not
// redirect it.
void AutoDownloadSheetModel::write(int field, const QVariant &value)
{
    const std::optional<int> stored = value.isValid() && !value.isNull() ? std::optional<int>(value.toInt()) : std::nullopt;
    [](QPointer<AutoDownloadSheetModel> self, QString key, int field, std::optional<int> stored) -> QCoro::Task<> {
        try {
            auto run = setNovelDownloadOverride(self->db(), key, NovelDownloadField(field), stored);
            co_await run;
            if (!self)
                co_return;
            // Reads the settings back after the write, so the sheet shows what the database holds
            // and not what was asked for.
            auto again = self->load();
            co_await again;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AutoDownloadSheet"), QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, m_key, field, stored);
}

void AutoDownloadSheetModel::setAhead(const QVariant &value)
{
    write(int(NovelDownloadField::ahead), value);
}

void AutoDownloadSheetModel::setKeepBehind(const QVariant &value)
{
    write(int(NovelDownloadField::keepBehind), value);
}

void AutoDownloadSheetModel::setAutoNew(const QVariant &value)
{
    // "No value" is passed through as it is, because toBool() would turn it into false and store
    // an override. A real choice is stored as 1 or 0.
    write(int(NovelDownloadField::autoNew), value.isValid() && !value.isNull() ? QVariant(value.toBool() ? 1 : 0) : QVariant());
}

ChapterDownloads::ChapterDownloads(QObject *parent) : QObject(parent) {}

// The own set covers the whole of a download or deletion started here, including the payment
// before the engine knows the chapter; the engine adds what was started elsewhere. It is looked up
// with find(), and if there is none the own set decides alone. The entry for index 4 of novel
// "abc" is "abc#4".
bool ChapterDownloads::isBusy(const QString &novelKey, int idx) const
{
    const QString key = novelKey + QLatin1Char('#') + QString::number(idx);
    if (m_busy.contains(key))
        return true;
    ClientBatchOrchestrator *engine = AppScope::instance().find<ClientBatchOrchestrator>();
    return engine && engine->isChapterBusy(novelKey, idx);
}

// Pays for one chapter, queues it and waits for it to end, then reports through finished. The
// chapter is marked busy before the coroutine starts, so isBusy() already answers true when this
// call returns.
void ChapterDownloads::download(const QString &novelKey, int idx)
{
    const QString key = novelKey + QLatin1Char('#') + QString::number(idx);
    m_busy.insert(key);
    ++m_revision;
    emit busyChanged();
    [](QPointer<ChapterDownloads> self, QString novel, int index, QString key) -> QCoro::Task<> {
        bool ok = false;
        bool paid = false;
        try {
            // The wallet counts from 1 and the engine from 0: index 4 is paid for as chapter 5 and
            // queued as 4.
            auto paying = DownloadCoinWallet::instance().pay(novel, index + 1, index + 1);
            const DownloadCoinWallet::Charge charge = co_await paying;
            paid = charge.paid;
            if (!paid) {
                DownloadCoinWallet::instance().openCoinsShort(charge.balance, charge.price);
                // Jumps to the handler below, past the queuing. `paid` is still false, so nothing
                // is refunded, and the caller gets finished with false.
                throw std::runtime_error("not enough coins");
            }
            DownloadRequestOptions options;
            options.reason = QStringLiteral("chapter");
            ClientBatchOrchestrator &engine = ClientBatchOrchestrator::instance();
            auto start = engine.enqueue(novel, index, index, options);
            const QStringList ids = co_await start;
            auto wait = engine.waitFor(ids);
            const QStringList statuses = co_await wait;
            // A single chapter was asked for, so the first status is the one looked at; an empty
            // list counts as not downloaded.
            ok = !statuses.isEmpty() && statuses.first() == QLatin1String("done");
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ChapterDownloadButton"), QStringLiteral("download failed: ") + QString::fromUtf8(e.what()));
        }
        // A chapter paid for and not downloaded gives its coins back.
        if (paid && !ok) {
            // Comes before the test of `self`, so the coins go back even if this object has gone,
            // and after the handler, where co_await is allowed.
            try {
                auto refunding = DownloadCoinWallet::instance().refund(novel, index + 1, index + 1);
                co_await refunding;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("ChapterDownloadButton"), QStringLiteral("refund failed: ") + QString::fromUtf8(e.what()));
            }
        }
        if (!self)
            co_return;
        // The mark goes before finished is sent, so a receiver that asks isBusy() is no longer
        // answered by this entry. The revision rises with each change of the set.
        self->m_busy.remove(key);
        ++self->m_revision;
        emit self->busyChanged();
        emit self->finished(novel, index, ok);
    }(this, novelKey, idx, key);
}

// Gathers what the decision depends on, lets nextChapterDownloadStep() choose, and reports the
// choice through step. The two flags say what the user has already agreed to in this attempt.
void ChapterDownloads::request(const QString &novelKey, int idx, bool noticeAccepted, bool mobileAccepted)
{
    [](QPointer<ChapterDownloads> self, QString novel, int index, bool notice, bool mobile) -> QCoro::Task<> {
        ChapterDownloadFacts facts;
        auto check = ConnectivityGuard::hasNetwork();
        facts.online = co_await check;
        if (!self)
            co_return;
        // The wallet and the settings are read after the network check was awaited, so the
        // decision uses their current state and not that of the moment of the tap.
        const DownloadCoinWallet &wallet = DownloadCoinWallet::instance();
        facts.costsCoins = wallet.downloadsCostCoins();
        facts.noticeSeen = wallet.costNoticeSeen();
        facts.cost = wallet.chapterCost();
        facts.balance = wallet.balance();
        facts.wifiOnly = DownloadSheetRules::wifiOnly();
        facts.unmetered = ConnectivityGuard::isOnUnmeteredNetwork();
        const ChapterDownloadStep next = nextChapterDownloadStep(facts, notice, mobile);
        // The download begins before the signal goes out, so the chapter is already marked busy
        // when a receiver hears of the step.
        if (next == ChapterDownloadStep::start)
            self->download(novel, index);
        emit self->step(novel, index, chapterDownloadStepId(next), facts.cost, facts.balance);
    }(this, novelKey, idx, noticeAccepted, mobileAccepted);
}

// Sets the flag that request() reads as noticeSeen the next time.
void ChapterDownloads::acceptCostNotice()
{
    DownloadCoinWallet::instance().markCostNoticeSeen();
}

void ChapterDownloads::earnCoins()
{
    DownloadCoinWallet::instance().openEarnCoins();
}

void ChapterDownloads::coinsShort(int balance, int price)
{
    DownloadCoinWallet::instance().openCoinsShort(balance, price);
}

// Uses the same busy mark and finished signal as download(), so a button needs one set of handlers
// for both. Success means that dropping the stored text did not throw; no coins are involved.
void ChapterDownloads::deleteDownload(const QString &novelKey, int idx)
{
    const QString key = novelKey + QLatin1Char('#') + QString::number(idx);
    m_busy.insert(key);
    ++m_revision;
    emit busyChanged();
    [](QPointer<ChapterDownloads> self, QString novel, int index, QString key) -> QCoro::Task<> {
        bool ok = false;
        try {
            auto drop = AppScope::instance().get<ChapterService>().dropLocalBody(novel, index);
            co_await drop;
            ok = true;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ChapterDownloadButton"), QStringLiteral("delete failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        self->m_busy.remove(key);
        ++self->m_revision;
        emit self->busyChanged();
        emit self->finished(novel, index, ok);
    }(this, novelKey, idx, key);
}

QList<QPair<QString, QUrl>> downloadsScreens()
{
    return {{QStringLiteral("DownloadsScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Downloads/DownloadsScreen.qml"))}};
}

// Produced by Qt's build tools for the QML module. Calling it by name gives the linker a reference
// to resolve, so a statically linked module keeps its registration code.
extern void qml_register_types_Velmora_Downloads();

// Has to run before any QML that imports the module is loaded.
void registerDownloadsQml()
{
    qml_register_types_Velmora_Downloads();
    // The engine takes ownership of the object returned here, so each QML engine has its own
    // instance and deletes it. DownloadSheetRules is handled the same way.
    qmlRegisterSingletonType<ChapterDownloads>("Velmora.Downloads", 1, 0, "ChapterDownloads",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * { return new ChapterDownloads(); });
    qmlRegisterType<DownloadsScreenModel>("Velmora.Downloads", 1, 0, "DownloadsScreenModel");
    qmlRegisterType<AutoDownloadSheetModel>("Velmora.Downloads", 1, 0, "AutoDownloadSheetModel");
    qmlRegisterSingletonType<DownloadSheetRules>("Velmora.Downloads", 1, 0, "DownloadSheetRules",
                                                 [](QQmlEngine *, QJSEngine *) -> QObject * { return new DownloadSheetRules(); });
    qmlRegisterSingletonType<EpubExportNotifier>("Velmora.Downloads", 1, 0, "EpubExport", [](QQmlEngine *engine, QJSEngine *) -> QObject * {
        EpubExportNotifier *notifier = &EpubExportNotifier::instance();
        // The notifier is shared with C++ code, so ownership must stay there; otherwise the QML
        // engine would delete it on its own shutdown. The same applies to the engine registered
        // below.
        QQmlEngine::setObjectOwnership(notifier, QQmlEngine::CppOwnership);
        Q_UNUSED(engine);
        return notifier;
    });
    qmlRegisterSingletonType<ClientBatchOrchestrator>("Velmora.Downloads", 1, 0, "DownloadEngine", [](QQmlEngine *, QJSEngine *) -> QObject * {
        ClientBatchOrchestrator *engine = &ClientBatchOrchestrator::instance();
        QQmlEngine::setObjectOwnership(engine, QQmlEngine::CppOwnership);
        return engine;
    });
}
