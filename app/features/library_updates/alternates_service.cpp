/*
 * Asks the API for a novel's other sources, renews their outdated chapter counts, and turns one of
 * them into a library novel. fetch() fills an in-memory cache per novel; refreshStale() takes such
 * an answer, sends its stale rows through checkBatch(), merges the results and overwrites the
 * cache entry. The switch service works on the database instead: it looks for the target's row,
 * has the novel resolved and added if there is none, then seeds a reading position. That order
 * matters, because the position is limited by the chapter count stored in the row. The two classes
 * share no state.
 */
#include "features/library_updates/alternates_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_reads.h"
#include "core/database/tables/table_support.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "features/add_novel/data/add_novel_service.h"
#include "features/add_novel/data/resolve_service.h"
#include "features/library_updates/new_chapter_service.h"

#include <QJsonArray>
#include <stdexcept>

namespace {

const QString kAlternatesTag = QStringLiteral("AlternatesService");
const QString kSwitchTag = QStringLiteral("AlternateSwitch");

// One alternate with its batched-check result: a counted, crawled answer above 0 makes it fresh.
NovelAlternate mergeResult(const NovelAlternate &alternate, const std::optional<QJsonObject> &result, const QDateTime &now)
{
    // A missing "found" or "pending" does not stop the merge: an absent field reads as undefined,
    // which equals neither false nor true. Only an explicit found=false or pending=true leaves the
    // row as it was, still stale.
    if (!result || result->value(QLatin1String("found")) == QJsonValue(false)
        || result->value(QLatin1String("pending")) == QJsonValue(true))
        return alternate;
    const std::optional<int> count = JsonRead::truncatedInt(*result, QStringLiteral("chapter_count"));
    // A zero or negative count is no usable answer, so the old count and the stale mark both stay.
    // A row at 100 that gets 0 back keeps 100.
    if (!count || *count <= 0)
        return alternate;
    NovelAlternate merged = alternate;
    merged.chapterCount = *count;
    merged.stale = false;
    merged.lastChecked = now;
    // Covers are replaced only by non-blank values, so a result without one does not wipe the
    // cover already known.
    const QString cover = JsonRead::string(*result, QStringLiteral("cover_url")).value_or(QString()).trimmed();
    if (!cover.isEmpty())
        merged.coverUrl = cover;
    const QString cdnCover = JsonRead::string(*result, QStringLiteral("cdn_cover_url")).value_or(QString()).trimmed();
    if (!cdnCover.isEmpty())
        merged.cdnCoverUrl = cdnCover;
    return merged;
}

} // namespace

AlternatesService &AlternatesService::instance()
{
    return AppScope::instance().get<AlternatesService>();
}

std::unique_ptr<AlternatesService> AlternatesService::create(AppScope &)
{
    return std::make_unique<AlternatesService>();
}

AlternatesService::AlternatesService(HttpClient *api) : m_api(api) {}

// An injected client is held as a plain pointer and not owned, so it must outlive this service.
// The shared client is looked up on each call rather than stored.
HttpClient &AlternatesService::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

QCoro::Task<NovelAlternates> AlternatesService::fetch(QString novelKey)
{
    // No key yet (a sheet asks before its novel is known) names no novel: nothing to ask the service.
    if (novelKey.isEmpty() || !isSyncableNovelKey(novelKey))
        co_return NovelAlternates{};
    const QDateTime now = AppScope::instance().clock().now();
    // The age is compared in milliseconds and the limit is inclusive: an entry exactly 600 s old
    // is still served, one a millisecond older is asked again.
    if (const auto it = m_cache.constFind(novelKey); it != m_cache.constEnd() && it->fetchedAt.msecsTo(now) <= kKeepSecs * 1000)
        co_return it->value;

    RequestOptions options;
    options.query.insert(QStringLiteral("limit"), std::clamp(kLimit, 1, 50));
    HttpResponse response;
    try {
        // The key is one percent-encoded path segment, so no key can change which request is made.
        auto call = api().get(ResolveService::novelPath(novelKey) + QStringLiteral("/alternates"), options);
        response = co_await call;
    } catch (const HttpRequestError &e) {
        const int status = e.statusCode();
        // The status is considered only when a response came with the error; a failure without one
        // goes on to the rethrow, so it is not cached as an empty answer.
        if (e.response() && (status == 401 || status == 404 || status == 422)) {
            logLine(kAlternatesTag, novelKey + QStringLiteral(" → ") + QString::number(status) + QStringLiteral(", treating as empty"));
            // The clock is read again here, as the request may have taken a while: the keep time
            // runs from the answer and not from the question.
            m_cache.insert(novelKey, Entry{NovelAlternates{}, AppScope::instance().clock().now()});
            co_return NovelAlternates{};
        }
        logLine(kAlternatesTag, QStringLiteral("%1 failed — %2")
                                    .arg(novelKey, e.response() ? QString::number(status) : toString(e.kind())));
        throw;
    }
    const QJsonObject body = response.data.toObject();
    NovelAlternates answer;
    answer.workId = JsonRead::string(body, QStringLiteral("work_id"));
    int stale = 0;
    const QJsonValue list = body.value(QLatin1String("alternates"));
    if (list.isArray())
        for (const QJsonValue &element : list.toArray()) {
            if (!element.isObject())
                continue;
            NovelAlternate alternate = NovelAlternate::fromJson(element.toObject());
            // A row without a key could not be switched to, and the service may list the asked
            // novel itself, which is no alternate of its own. Both are dropped before the stale
            // count, which serves the log line below only.
            if (alternate.novelKey.isEmpty() || alternate.novelKey == novelKey)
                continue;
            stale += alternate.stale ? 1 : 0;
            answer.alternates.append(std::move(alternate));
        }
    logLine(kAlternatesTag, QStringLiteral("%1 → workId=%2 rows=%3 stale=%4")
                                .arg(novelKey, answer.workId.value_or(QStringLiteral("null")),
                                     QString::number(answer.alternates.size()), QString::number(stale)));
    m_cache.insert(novelKey, Entry{answer, AppScope::instance().clock().now()});
    co_return answer;
}

QCoro::Task<NovelAlternates> AlternatesService::refreshStale(QString novelKey, NovelAlternates current)
{
    // Only rows that are stale and have a key are sent. Without any, the answer returns at once,
    // with no request and no change to the cached entry's age.
    QList<NovelAlternate> staleRows;
    for (const NovelAlternate &alternate : current.alternates)
        if (alternate.stale && !alternate.novelKey.isEmpty())
            staleRows.append(alternate);
    if (staleRows.isEmpty())
        co_return current;
    auto checking = checkBatch(staleRows);
    const std::optional<QJsonArray> results = co_await checking;
    if (!results)
        co_return current;
    // Results are matched by key, so their order in the response does not matter. If a key comes
    // twice, the later result replaces the earlier one.
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue &element : *results) {
        if (!element.isObject())
            continue;
        const QJsonObject result = element.toObject();
        if (const std::optional<QString> key = JsonRead::string(result, QStringLiteral("novel_key")))
            byKey.insert(*key, result);
    }
    const QDateTime now = AppScope::instance().clock().now();
    NovelAlternates refreshed{current.workId, {}};
    // Walking the current rows, not the results, keeps the service's order and drops nothing. With
    // A stale at 100, B fresh at 120 and one result giving A 130, A becomes 130 and fresh while B
    // is copied unchanged.
    for (const NovelAlternate &alternate : current.alternates) {
        const auto it = byKey.constFind(alternate.novelKey);
        refreshed.alternates.append(
            mergeResult(alternate, it == byKey.constEnd() ? std::nullopt : std::optional<QJsonObject>(*it), now));
    }
    // Storing the merged answer also restarts the ten minutes for this novel, even if no row
    // changed.
    m_cache.insert(novelKey, Entry{refreshed, now});
    co_return refreshed;
}

// Nothing returned means that the check failed or its body had the wrong shape; an empty array is
// a valid answer without results. refreshStale() relies on the difference: the first leaves the
// cache alone, the second rewrites the entry.
QCoro::Task<std::optional<QJsonArray>> AlternatesService::checkBatch(QList<NovelAlternate> rows)
{
    QList<std::pair<QString, qint64>> novels;
    for (const NovelAlternate &row : rows)
        novels.append({row.novelKey, row.chapterCount});
    const RequestOptions request = checkUpdatesRequest(novels);
    logLine(kAlternatesTag, QStringLiteral("POST %1 (%2 stale rows)").arg(request.path, QString::number(rows.size())));
    try {
        auto call = api().fetch(request);
        const HttpResponse response = co_await call;
        const QJsonValue results = response.data.toObject().value(QLatin1String("results"));
        if (response.data.isObject() && results.isArray())
            co_return results.toArray();
        logLine(kAlternatesTag, QStringLiteral("batch: unexpected response shape"));
    } catch (...) {
        logLine(kAlternatesTag, QStringLiteral("batch failed — ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

AlternateSwitchService &AlternateSwitchService::instance()
{
    return AppScope::instance().get<AlternateSwitchService>();
}

std::unique_ptr<AlternateSwitchService> AlternateSwitchService::create(AppScope &)
{
    return std::make_unique<AlternateSwitchService>();
}

QCoro::Task<QString> AlternateSwitchService::switchTo(NovelAlternate alternate, std::optional<int> currentChapterIdx,
                                                      QString currentNovelKey, bool signedIn)
{
    const QString target = alternate.novelKey;
    logLine(kSwitchTag, QStringLiteral("%1 → %2 (idx=%3)")
                            .arg(currentNovelKey, target,
                                 currentChapterIdx ? QString::number(*currentChapterIdx) : QStringLiteral("null")));
    AppDatabase &db = DatabaseService::instance().db();
    // Tells a missing row (no value) from a row whose count is 0. Only the first makes switchTo()
    // add the novel. The key is copied into the database job, so the job does not depend on the
    // caller's reference.
    auto countOf = [&db](const QString &key) {
        return db.run([key](SqlConnection &conn) -> std::optional<int> {
            const QList<SqlRow> rows =
                conn.select(QStringLiteral("SELECT chapter_count FROM novels WHERE novel_key = ? LIMIT 1"), {key});
            if (rows.isEmpty())
                return std::nullopt;
            return int(sqlIntOf(rows.first().values().at(0)));
        });
    };
    auto reading = countOf(target);
    std::optional<int> chapterCount = co_await reading;
    if (!chapterCount) {
        auto resolving = ResolveService::instance().resolveByKey(target);
        NovelPreview preview = co_await resolving;
        auto adding = AddNovelService::instance().addNovel(std::move(preview), signedIn);
        co_await adding;
        auto again = countOf(target);
        // The count is read back from the stored row, not taken from the preview, so this also
        // proves that the add created the row.
        chapterCount = co_await again;
        fetchChapters(target); // not awaited: the page may open before the rows exist
    }
    if (!chapterCount)
        throw std::logic_error(("novel row missing after add: " + target).toStdString());
    // Without progress, or at the first chapter (index 0), no position is written for the target.
    if (currentChapterIdx && *currentChapterIdx > 0) {
        auto seeding = seedProgress(target, *currentChapterIdx, *chapterCount);
        co_await seeding;
    }
    co_return target;
}

QCoro::Task<int> AlternateSwitchService::seedProgress(QString novelKey, int idx, int chapterCount)
{
    const QDateTime now = AppScope::instance().clock().now();
    // Looking for a position and inserting one happen in a single transaction, so no other write
    // can slip in between. An existing position is returned as stored, even when it differs from
    // idx.
    auto writing = DatabaseService::instance().db().runInTransaction([novelKey, idx, chapterCount, now](SqlConnection &conn) {
        const QList<SqlRow> existing =
            conn.select(QStringLiteral("SELECT chapter_idx FROM reading_progress WHERE novel_key = ? LIMIT 1"), {novelKey});
        if (!existing.isEmpty())
            return int(sqlIntOf(existing.first().values().at(0)));
        // With idx 57 and 50 chapters the place becomes 49, the last index. With a count of 0 the
        // upper bound is idx itself, so 57 stays 57. The inner max keeps that bound at 0 or above
        // for a negative idx, as std::clamp needs a lower bound no greater than the upper one.
        const int clamped = std::clamp(idx, 0, chapterCount < 1 ? std::max(idx, 0) : chapterCount - 1);
        conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, "
                                    "client_updated_at) VALUES (?, ?, 0.0, ?, ?)"),
                     {novelKey, qint64(clamped), FieldCodec::toSql(now), FieldCodec::toSql(now.toUTC())});
        return clamped;
    });
    co_return co_await writing;
}

// switchTo() drops the returned task, so nobody would receive an exception from here: every
// failure ends in the log, and the switch itself still succeeds. The key is taken by value because
// the coroutine goes on after its caller has moved on.
QCoro::Task<> AlternateSwitchService::fetchChapters(QString novelKey)
{
    try {
        auto fetching = ResolveService::instance().fetchChapters(novelKey);
        const ChapterListResult list = co_await fetching;
        auto saving = AddNovelService::instance().saveChapters(list.chapters, list.count, novelKey);
        co_await saving;
    } catch (...) {
        logLine(kSwitchTag, QStringLiteral("chapter fetch failed for %1 — %2").arg(novelKey, describeException(std::current_exception())));
    }
}
