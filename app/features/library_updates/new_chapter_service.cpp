/*
 * Sweeps the eligible novels for new chapters, asking the service about them in batches.
 * checkAll() applies the throttle, reads the rows once, and for one batch after another sends the
 * known counts through fetchBatch() and lets applyBatch() store the answer in a transaction of its
 * own. Growth is measured against the rows read at the start, which are shared by all batches. A
 * batch whose request fails is left out and the sweep goes on; the notices are recorded together
 * after the last batch.
 */
#include "features/library_updates/new_chapter_service.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_reads.h"
#include "core/database/tables/sql_value.h"
#include "core/database/tables/table_support.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/notifications/notification_center.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QJsonObject>
#include <QPointer>
#include <cmath>
#include <stdexcept>

namespace {

const QString kSweepTag = QStringLiteral("NewChapterService");
const QString kCheckPath = QStringLiteral("/novels/check-updates");
// Holds the start of the last sweep that passed the throttle, in milliseconds since the epoch.
const QString kLastCheckKey = QStringLiteral("last_chapter_check_ms");

// The columns of a novels row the sweep reads, as read at its start (a whole row costs far more to read for
// thousands of novels).
struct SweepRow {
    QString novelKey;
    QString title;
    // Kept optional so that a NULL column stays apart from an empty text.
    std::optional<QString> customTitle;
    // The baseline: sent to the service as the known count and compared with the count it reports.
    qint64 chapterCount = 0;
    qint64 newChapterCount = 0;
    QString coverUrl;
    std::optional<QString> cdnCoverUrl;
};

// One applied result that brought new chapters: the row as read at the sweep's start, the new chapters and
// the new total.
struct NovelUpdate {
    SweepRow row;
    qint64 added = 0;
    qint64 total = 0;
};

// What a batch hands back out of its transaction; notFound only feeds the closing log line.
struct BatchOutcome {
    QList<NovelUpdate> updates;
    int notFound = 0;
};

// A value of the wrong type at a typed key fails the whole batch (its transaction rolls back).
class CheckAnswerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A missing key and a JSON null both give nullopt. An empty text comes back as a value, so callers
// that mind must test for it.
std::optional<QString> optionalText(const QJsonObject &result, const char *key)
{
    const QJsonValue value = result.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CheckAnswerError(std::string("check-updates: \"") + key + "\" is not text");
    return value.toString();
}

// The caller picks the meaning of silence: found is taken as true and pending as false, so a
// result that carries just a key and a count is applied.
bool flag(const QJsonObject &result, const char *key, bool absent)
{
    const QJsonValue value = result.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return absent;
    if (!value.isBool())
        throw CheckAnswerError(std::string("check-updates: \"") + key + "\" is not a boolean");
    return value.toBool();
}

std::optional<qint64> optionalCount(const QJsonObject &result)
{
    const QJsonValue value = result.value(QLatin1String("chapter_count"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble(std::nan(""));
    // JSON numbers arrive as doubles. The limit of 9.0e15 lies just below 2^53 (about 9.007e15),
    // so whole numbers within it are exact and the cast to qint64 loses nothing. 12 passes; 12.5
    // throws.
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        throw CheckAnswerError("check-updates: \"chapter_count\" is not an integer");
    return qint64(number);
}

// A custom title made only of spaces counts as none, so the notice shows the novel's own title.
QString displayTitle(const SweepRow &row)
{
    const QString custom = row.customTitle.value_or(QString()).trimmed();
    return custom.isEmpty() ? row.title : custom;
}

// One result against the row read at the sweep's start: the write when anything changes, and the update when
// the total grew.
std::optional<NovelUpdate> applyResult(SqlConnection &conn, const SweepRow &row, const QJsonObject &result)
{
    // A result without a count stands for the stored one, so it brings no growth. Stored 120 with
    // badge 2 and reported 123 give 3 added and badge 5; reported 118 gives 0 added and badge 2,
    // yet 118 is still written as the count.
    const qint64 reported = optionalCount(result).value_or(row.chapterCount);
    const qint64 added = reported > row.chapterCount ? reported - row.chapterCount : 0;
    const qint64 badge = row.newChapterCount + added;
    const std::optional<QString> cover = optionalText(result, "cover_url");
    const std::optional<QString> cdnCover = optionalText(result, "cdn_cover_url");
    const bool coverChanges = cover && !cover->isEmpty() && *cover != row.coverUrl;
    // A NULL column is compared as an empty text. As the new address is known not to be empty, it
    // then counts as a change.
    const bool cdnCoverChanges = cdnCover && !cdnCover->isEmpty() && *cdnCover != row.cdnCoverUrl.value_or(QString());

    // Joined, not filled in: a key made from an escaped address holds "%2F"-like runs.
    logLine(kSweepTag, row.novelKey + QStringLiteral(": chapters ") + QString::number(row.chapterCount)
                           + QStringLiteral(" → ") + QString::number(reported)
                           + (added < 1 ? QStringLiteral(" (no change)")
                                        : QStringLiteral(" (+%1 new, badge=%2)").arg(added).arg(badge)));

    // An unchanged novel gets no write here; only the check time set by applyBatch() touches its
    // row.
    if (added != 0 || reported != row.chapterCount || coverChanges || cdnCoverChanges) {
        QString sql = QStringLiteral("UPDATE novels SET chapter_count = ?, new_chapter_count = ?");
        // The values must follow the order of the question marks: the two counts, then the covers
        // in the order their columns are added, then the key.
        QList<SqlValue> args{reported, badge};
        if (coverChanges) {
            sql += QStringLiteral(", cover_url = ?");
            args.append(*cover);
        }
        if (cdnCoverChanges) {
            sql += QStringLiteral(", cdn_cover_url = ?");
            args.append(*cdnCover);
        }
        sql += QStringLiteral(" WHERE novel_key = ?");
        args.append(row.novelKey);
        conn.execute(sql, args);
    }
    // A smaller count or a new cover has been stored by now but is not an update, so it brings no
    // growth entry and no notice.
    if (added < 1)
        return std::nullopt;
    return NovelUpdate{row, added, reported};
}

// One batch's results in one transaction; the check stamp goes on every novel the service answered for, in
// one statement.
BatchOutcome applyBatch(SqlConnection &conn, const QHash<QString, SweepRow> &rows, const QJsonArray &results,
                        const QDateTime &now)
{
    // Runs inside the transaction opened by checkAll(). Elements that are not objects, carry no
    // key or name a novel outside the sweep are passed over, while a wrong type throws and takes
    // the batch's earlier writes back with it.
    BatchOutcome outcome;
    QStringList answered;
    for (const QJsonValue &element : results) {
        if (!element.isObject())
            continue;
        const QJsonObject result = element.toObject();
        const std::optional<QString> key = optionalText(result, "novel_key");
        if (!key)
            continue;
        const auto row = rows.constFind(*key);
        if (row == rows.constEnd())
            continue;
        // Both flags are read before either is tested, so a wrong type in pending fails the batch
        // even for a novel that was not found.
        const bool found = flag(result, "found", true);
        const bool pending = flag(result, "pending", false);
        // Novels not found or still pending stay out of answered, so their last_checked_at keeps
        // its old value.
        if (!found) {
            logLine(kSweepTag, *key + QStringLiteral(": not found server-side — skip"));
            ++outcome.notFound;
            continue;
        }
        if (pending) {
            logLine(kSweepTag, *key + QStringLiteral(": pending (not crawled) — skip"));
            continue;
        }
        // Added before the result is applied and whatever it brings: an answer without news is a
        // check too.
        answered.append(*key);
        if (std::optional<NovelUpdate> update = applyResult(conn, *row, result))
            outcome.updates.append(std::move(*update));
    }
    if (!answered.isEmpty()) {
        // One mark for each key, while args starts with the time: 3 keys make 3 marks and 4
        // values.
        QStringList marks(answered.size(), QStringLiteral("?"));
        QList<SqlValue> args{FieldCodec::toSql(now)};
        for (const QString &key : answered)
            args.append(key);
        conn.execute(QStringLiteral("UPDATE novels SET last_checked_at = ? WHERE novel_key IN (") + marks.join(u',')
                         + u')',
                     args);
    }
    return outcome;
}

} // namespace

// A null pointer makes api() or db() use the app-wide instance, looked up at the time of the call.
// Passing objects in lets the sweep run against another client or database.
LiveNewChapterService::LiveNewChapterService(HttpClient *api, AppDatabase *db) : m_api(api), m_db(db) {}

void LiveNewChapterService::install()
{
    NewChapterService::installFactory(
        [](AppScope &) -> std::unique_ptr<NewChapterService> { return std::make_unique<LiveNewChapterService>(); });
}

HttpClient &LiveNewChapterService::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

AppDatabase &LiveNewChapterService::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// Leaves out novels read through client-side pages, completed ones and those with a "local:" key.
// IS NOT treats NULL as a value, so a novel with neither status set is still swept; with <> the
// comparison would give NULL and drop the row. A custom status other than 'completed' also keeps a
// novel in when its own status is 'completed'.
QString LiveNewChapterService::sweepFilter()
{
    // COALESCE compares the first status set, so an empty custom status counts as set.
    return QStringLiteral("is_byo_html = 0 AND COALESCE(custom_status, status) IS NOT 'completed' "
                          "AND novel_key NOT LIKE 'local:%'");
}

// Returns the novels that grew, with their old and new totals. The list is empty when the sweep is
// throttled, when no novel is eligible and when nothing grew, so a caller can't tell these apart
// by the result.
QCoro::Task<QList<NovelGrowth>> LiveNewChapterService::checkAll(bool force)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    const qint64 now = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
    // force skips the test but not the write below, so a forced sweep also holds back the next
    // unforced one.
    if (!force) {
        // With nothing stored the last sweep counts as 1970, so the first one is not throttled.
        const qint64 last = prefs.getInt(kLastCheckKey).value_or(0);
        if (now - last < kThrottleMs) {
            logLine(kSweepTag, QStringLiteral("checkAll skipped — throttled (%1m since last check, need %2m)")
                                   .arg((now - last) / 60000)
                                   .arg(kThrottleMs / 60000));
            co_return {};
        }
    }
    // Written first: a sweep that finds nothing eligible, or whose requests all fail, still counts.
    prefs.setInt(kLastCheckKey, now);

    AppDatabase &database = db();
    // The most recently read novels come first and so land in the earliest batches.
    auto reading = database.run([](SqlConnection &conn) {
        QList<SweepRow> out;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, title, custom_title, chapter_count, "
                                                            "new_chapter_count, cover_url, cdn_cover_url FROM novels WHERE ")
                                             + sweepFilter() + QStringLiteral(" ORDER BY last_read_at DESC"))) {
            // Values are taken by position, so a column added to or moved in the SELECT above must
            // be matched here.
            const QList<SqlValue> &v = row.values();
            out.append(SweepRow{sqlTextOf(v.at(0)), sqlTextOf(v.at(1)),
                                isSqlNull(v.at(2)) ? std::nullopt : std::optional<QString>(sqlTextOf(v.at(2))),
                                sqlIntOf(v.at(3)), sqlIntOf(v.at(4)), sqlTextOf(v.at(5)),
                                isSqlNull(v.at(6)) ? std::nullopt : std::optional<QString>(sqlTextOf(v.at(6)))});
        }
        return out;
    });
    const QList<SweepRow> eligible = co_await reading;
    if (eligible.isEmpty()) {
        logLine(kSweepTag, QStringLiteral("checkAll — no eligible novels"));
        co_return {};
    }
    // Finds a row by the key in a result, while eligible keeps the reading order from which the
    // batches are cut.
    QHash<QString, SweepRow> rows;
    rows.reserve(eligible.size());
    for (const SweepRow &row : eligible)
        rows.insert(row.novelKey, row);
    const int count = int(eligible.size());
    // Rounds up. With a batch size of 50, 101 novels would make (101 + 49) / 50 = 3 batches.
    const int batches = (count + kBatchSize - 1) / kBatchSize;
    logLine(kSweepTag, QStringLiteral("checkAll(force=%1) — checking %2 novels in %3 batch request(s) of ≤%4")
                           .arg(force ? QStringLiteral("true") : QStringLiteral("false"))
                           .arg(count)
                           .arg(batches)
                           .arg(kBatchSize));

    QList<NovelUpdate> updates;
    QList<NovelGrowth> growths;
    int notFound = 0;
    for (int batch = 1; batch <= batches; ++batch) {
        QList<std::pair<QString, qint64>> novels;
        // Batches are counted from 1. In that example batch 3 starts at index 100 and stops at
        // min(101, 150), so it holds the one novel left over.
        for (int i = (batch - 1) * kBatchSize; i < std::min(count, batch * kBatchSize); ++i)
            novels.append({eligible.at(i).novelKey, eligible.at(i).chapterCount});
        auto fetching = fetchBatch(novels, batch, batches);
        const std::optional<QJsonArray> results = co_await fetching;
        // No usable answer: these novels keep their counts and check time, and the next batch is
        // still tried.
        if (!results)
            continue;
        // Taken after the answer arrives, so batches of one sweep can carry different check times.
        const QDateTime stamp = AppScope::instance().clock().now();
        auto applying = database.runInTransaction([rows, results = *results, stamp](SqlConnection &conn) {
            return applyBatch(conn, rows, results, stamp);
        });
        BatchOutcome outcome = co_await applying;
        notFound += outcome.notFound;
        for (NovelUpdate &update : outcome.updates) {
            // Built before the move on the next line, which empties update.
            growths.append(NovelGrowth{update.row.novelKey, int(update.row.chapterCount), int(update.total)});
            updates.append(std::move(update));
        }
    }
    logLine(kSweepTag, QStringLiteral("checkAll done — %1 novel(s) grew, %2 with new chapters, %3 not found server-side")
                           .arg(growths.size())
                           .arg(updates.size())
                           .arg(notFound));

    // Each batch is committed already: a notice that fails is logged by the inbox and undoes nothing.
    QList<NotificationCenter::NewChapters> notices;
    for (const NovelUpdate &update : updates)
        notices.append({update.added, update.row.novelKey, displayTitle(update.row), update.total});
    auto recording = NotificationCenter(database).recordNewChapters(notices);
    co_await recording;
    co_return growths;
}

// Builds the POST for one batch. A single novel "a" with 12 known chapters gives
// {"novels":[{"novel_key":"a","known_chapter_count":12}]}.
RequestOptions checkUpdatesRequest(const QList<std::pair<QString, qint64>> &novels)
{
    QJsonArray entries;
    for (const auto &[key, known] : novels)
        entries.append(QJsonObject{{QStringLiteral("novel_key"), key}, {QStringLiteral("known_chapter_count"), known}});
    RequestOptions options;
    options.method = QStringLiteral("POST");
    options.path = kCheckPath;
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // QJsonObject sorts its keys, which would put known_chapter_count before novel_key; the list
    // given here sets the order in which they are written.
    options.rawBody = OrderedJson::write(QJsonObject{{QStringLiteral("novels"), entries}},
                                         {QStringLiteral("novels"), QStringLiteral("novel_key"), QStringLiteral("known_chapter_count")});
    return options;
}

// Gives nullopt for a failed request or an answer of the wrong shape, and an array, possibly
// empty, for a proper answer. Failures are logged here and not passed on, so one bad request
// doesn't end the sweep.
QCoro::Task<std::optional<QJsonArray>> LiveNewChapterService::fetchBatch(QList<std::pair<QString, qint64>> novels, int batch,
                                                                         int batches)
{
    logLine(kSweepTag, QStringLiteral("batch %1/%2 → POST %3 (%4 novels)").arg(batch).arg(batches).arg(kCheckPath).arg(novels.size()));
    try {
        auto call = api().fetch(checkUpdatesRequest(novels));
        const HttpResponse response = co_await call;
        // toObject() gives an empty object when the answer is something else, so the lookup can
        // come before the shape is tested.
        const QJsonValue results = response.data.toObject().value(QLatin1String("results"));
        if (!response.data.isObject() || !results.isArray()) {
            logLine(kSweepTag, QStringLiteral("batch %1: unexpected response shape").arg(batch));
            co_return std::nullopt;
        }
        co_return results.toArray();
    } catch (const HttpRequestError &e) {
        // Without a response there is no status code, so the kind of failure is logged in its
        // place.
        const QString status = e.response() ? QString::number(e.response()->statusCode) : toString(e.kind());
        logLine(kSweepTag, QStringLiteral("batch %1 failed — %2: %3").arg(batch).arg(status, e.message()));
    } catch (...) {
        logLine(kSweepTag, QStringLiteral("batch %1 error — %2").arg(batch).arg(describeException(std::current_exception())));
    }
    // Reached only from the two handlers above.
    co_return std::nullopt;
}
