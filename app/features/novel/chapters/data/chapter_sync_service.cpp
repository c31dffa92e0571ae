/*
 * Copies chapter lists from the API into the novels and chapters tables. A shown page goes through
 * start or restart to sync, which makes a request only when rows are missing; a sweep goes through
 * syncNovels to syncOne, which asks whatever is stored. Both finish in writeChapterList inside one
 * transaction. m_running and m_rerun allow one run per key and one more queued behind it, for
 * start and restart only. The service may be destroyed during a wait, so the coroutines test a
 * QPointer before they use members again.
 */
#include "features/novel/chapters/data/chapter_sync_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_reads.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/needs_client_html.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/add_novel/presentation/resolve_notifier.h"
#include "features/novel/chapters/domain/chapter_list_rules.h"
#include "features/reader/data/chapter_service.h"

#include <QPointer>
#include <vector>

namespace {

const QString kTag = QStringLiteral("chapterSync");
const QString kTargetedTag = QStringLiteral("ChapterSyncService");
constexpr qsizetype kTargetedGroup = 3;

// What the database holds before a request: the stored chapter rows against the total the novel's
// row claims. The defaults describe a novel that has no row.
struct SyncStart {
    bool hasNovel = false;
    qint64 rows = 0;
    qint64 chapterCount = 0;
};

// The same statement for every row, so it is prepared once per transaction.
const QString kUpsert = QStringLiteral(
    "INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, ?, ?, '', 0, ?) "
    "ON CONFLICT (novel_key, idx) DO UPDATE SET title = excluded.title, cached_at = excluded.cached_at");

} // namespace

ChapterSyncService &ChapterSyncService::instance()
{
    return AppScope::instance().get<ChapterSyncService>();
}

std::unique_ptr<ChapterSyncService> ChapterSyncService::create(AppScope &)
{
    return std::make_unique<ChapterSyncService>();
}

ChapterSyncService::ChapterSyncService(HttpClient *api, AppDatabase *db, ChaptersLoadingNovels *loading, QObject *parent)
    : QObject(parent), m_api(api), m_db(db), m_loading(loading)
{
}

ChapterSyncService::~ChapterSyncService() = default;

HttpClient &ChapterSyncService::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

AppDatabase &ChapterSyncService::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

ChaptersLoadingNovels &ChapterSyncService::loading()
{
    return m_loading ? *m_loading : ChaptersLoadingNovels::instance();
}

QCoro::Task<> ChapterSyncService::sync(QString novelKey)
{
    const QPointer<ChapterSyncService> self(this); // the service may go at shut-down while a sync waits
    AppDatabase &database = db();
    auto reading = database.run([novelKey](SqlConnection &conn) {
        SyncStart start;
        const QList<SqlRow> novel = conn.select(
            QStringLiteral("SELECT chapter_count FROM novels WHERE novel_key = ? LIMIT 1"), {novelKey});
        if (novel.isEmpty())
            return start;
        start.hasNovel = true;
        start.chapterCount = sqlIntOf(novel.first().values().at(0));
        start.rows = sqlIntOf(conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM chapters WHERE novel_key = ?"), {novelKey}));
        return start;
    });
    const SyncStart start = co_await reading;
    // The pointer is tested before loading() is called on the service. A key without a novels row
    // ends here, so no chapters are fetched for it.
    if (!self || !start.hasNovel)
        co_return;
    if (loading().contains(novelKey)) {
        logLine(kTag, QStringLiteral("novelKey=%1 already loading, skipping").arg(novelKey));
        co_return;
    }
    // The first half matters for a novel with no rows and a count of 0, where 0 >= 0 alone would
    // skip it for good. With a count of 120, 120 rows skip the request and 118 make it.
    if (start.rows >= 1 && start.rows >= start.chapterCount)
        co_return;

    logLine(kTag, QStringLiteral("novelKey=%1 — fetching from API").arg(novelKey));
    ChapterListAnswer answer;
    try {
        // The key is one path segment, so no key can change which request is made.
        auto call = api().get(QStringLiteral("/novels/") + novelKeyPathSegment(novelKey) + QStringLiteral("/chapters"));
        const HttpResponse response = co_await call;
        // Caught inside, where the response is still in scope, so that an unreadable answer is
        // logged with its own status, even if that is a success code.
        try {
            answer = readChapterListAnswer(response.data);
        } catch (const ChapterListAnswerError &) {
            logLine(kTag, QStringLiteral("fetch failed: %1").arg(response.statusCode));
            co_return;
        }
    } catch (const HttpRequestError &e) {
        // A request that got no response at all has no status and is logged as "null".
        logLine(kTag, QStringLiteral("fetch failed: %1")
                          .arg(e.response() ? QString::number(e.response()->statusCode) : QStringLiteral("null")));
        co_return;
    } catch (const NeedsClientHtmlException &) {
        logLine(kTag, QStringLiteral("fetch failed: 422"));
        co_return;
    }
    // A count of 0 is taken as no list: nothing is written and the stored rows stay.
    if (!self || answer.chapterCount == 0)
        co_return;

    const QDateTime now = AppScope::instance().clock().now();
    const qint64 cachedAt = now.toMSecsSinceEpoch() / 1000;
    const qint64 count = answer.chapterCount;
    QList<ChapterListEntry> chapters = std::move(answer.chapters);
    auto write = database.runInTransaction([novelKey, count, chapters, cachedAt](SqlConnection &conn) {
        writeChapterList(conn, novelKey, count, chapters, cachedAt);
    });
    // This wait is outside the try above, so a database error leaves sync and is logged by start.
    co_await write;
}

QCoro::Task<> ChapterSyncService::syncNovels(QStringList novelKeys)
{
    if (novelKeys.isEmpty())
        co_return;
    const QPointer<ChapterSyncService> self(this);
    auto reading = db().run([novelKeys](SqlConnection &conn) {
        QList<std::pair<QString, qint64>> rows;
        // A repeated key would start two syncs of the same novel, so only its first place in the
        // list counts. Keys without a novels row are dropped.
        QSet<QString> seen;
        for (const QString &key : novelKeys) {
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const QList<SqlRow> novel = conn.select(
                QStringLiteral("SELECT chapter_count FROM novels WHERE novel_key = ? LIMIT 1"), {key});
            if (!novel.isEmpty())
                rows.append({key, sqlIntOf(novel.first().values().at(0))});
        }
        return rows;
    });
    const QList<std::pair<QString, qint64>> rows = co_await reading;
    if (!self || rows.isEmpty())
        co_return;
    logLine(kTargetedTag, QStringLiteral("targeted sync for %1 novel(s)").arg(rows.size()));
    // Three requests at most in flight: each group's syncs start together and the next group waits for all.
    for (qsizetype start = 0; start < rows.size(); start += kTargetedGroup) {
        // A QCoro task runs as soon as it is called, up to its first wait, so filling the vector
        // already starts the requests. Seven rows make groups of 3, 3 and 1.
        std::vector<QCoro::Task<>> group;
        for (qsizetype i = start; i < std::min(rows.size(), start + kTargetedGroup); ++i)
            group.push_back(syncOne(rows.at(i).first, rows.at(i).second));
        // syncOne catches its own exceptions, so one novel's failure does not break off this loop
        // while others of the group are still running.
        for (QCoro::Task<> &task : group)
            co_await task;
        // Tested between groups, because the next syncOne is a call on the service.
        if (!self)
            co_return;
    }
    logLine(kTargetedTag, QStringLiteral("targeted sync complete"));
}

QCoro::Task<> ChapterSyncService::syncOne(QString novelKey, qint64 storedCount)
{
    const QPointer<ChapterSyncService> self(this);
    try {
        auto call = api().get(QStringLiteral("/novels/") + novelKeyPathSegment(novelKey) + QStringLiteral("/chapters"));
        const HttpResponse response = co_await call;
        // An unreadable answer throws from here to the catch-all below and is logged as an error
        // text, where sync would log a status.
        ChapterListAnswer answer = readChapterListAnswer(response.data);
        if (!self || answer.chapterCount == 0)
            co_return;
        const qint64 total = answer.chapterCount;
        // This test only decides on the log line; the update in writeChapterList keeps the higher
        // total by itself. With 118 listed and 120 stored, the count stays 120 and the listed
        // titles are still written.
        if (total < storedCount)
            // Joined, not filled in: a key made from an escaped address holds "%2F"-like runs.
            logLine(kTargetedTag, novelKey + QStringLiteral(": list has ") + QString::number(total)
                                      + QStringLiteral(" chapters, row says ") + QString::number(storedCount)
                                      + QStringLiteral(" — keeping the higher total (list lags the crawl)"));
        const qint64 cachedAt = AppScope::instance().clock().now().toMSecsSinceEpoch() / 1000;
        // Counted before the capture below moves the list away, since the log line after the write
        // needs the number.
        const qsizetype entries = answer.chapters.size();
        auto write = db().runInTransaction([novelKey, total, chapters = std::move(answer.chapters), cachedAt](SqlConnection &conn) {
            writeChapterList(conn, novelKey, total, chapters, cachedAt);
        });
        co_await write;
        logLine(kTargetedTag, QStringLiteral("✓ novelKey=") + novelKey + QStringLiteral(" count=") + QString::number(total)
                                  + QStringLiteral(" chapters=") + QString::number(entries));
    } catch (const HttpRequestError &e) {
        logLine(kTargetedTag, QStringLiteral("✗ novelKey=%1 status=%2 msg=%3")
                                  .arg(novelKey, e.response() ? QString::number(e.response()->statusCode) : QStringLiteral("null"),
                                       e.message()));
    } catch (...) {
        logLine(kTargetedTag, QStringLiteral("✗ novelKey=%1 err=%2").arg(novelKey, describeException(std::current_exception())));
    }
}

void ChapterSyncService::start(const QString &novelKey)
{
    if (novelKey.isEmpty() || m_running.contains(novelKey))
        return;
    // Entered before the coroutine is called, because that runs at once up to its first wait. Were
    // it to end without waiting, a later insert would leave the key marked as running.
    m_running.insert(novelKey);
    // The first use of self needs no test, as it happens within this call while the service
    // exists; after the wait it does.
    [](QPointer<ChapterSyncService> self, QString key) -> QCoro::Task<> {
        try {
            auto task = self->sync(key);
            co_await task;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("novelKey=%1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
        if (!self)
            co_return;
        // The key is removed before the signal, so a handler sees isRunning as false. The queued
        // run comes last, and taking its key out of m_rerun keeps it from repeating endlessly.
        self->m_running.remove(key);
        emit self->finished(key);
        if (self->m_rerun.remove(key))
            self->start(key);
    }(QPointer<ChapterSyncService>(this), novelKey);
}

void ChapterSyncService::restart(const QString &novelKey)
{
    if (novelKey.isEmpty())
        return;
    // The running sync may have read its counts before the list changed, so the wish is kept until
    // it ends. Three calls during one run still leave one entry, and so one more run.
    if (m_running.contains(novelKey)) {
        m_rerun.insert(novelKey);
        return;
    }
    start(novelKey);
}

void writeChapterList(SqlConnection &conn, const QString &novelKey, qint64 count,
                      const QList<ChapterListEntry> &chapters, qint64 cachedAtSecs)
{
    // The last condition makes this a one-way raise: 100 stored and 120 given becomes 120, while
    // 120 stored and 118 given matches no row.
    conn.execute(QStringLiteral("UPDATE novels SET chapter_count = ? WHERE novel_key = ? AND chapter_count < ?"),
                 {count, novelKey, count});
    // Entry number 1 is stored at idx 0. Stored rows that the list does not mention are left as
    // they are.
    for (const ChapterListEntry &entry : chapters)
        conn.execute(kUpsert, {novelKey, qint64(entry.number) - 1, entry.title, cachedAtSecs});
}
