/*
 * Keeps a novel's reading position in step between the local reading_progress table and the
 * library service. postProgress sends a place and then either marks the local row as synced or
 * replaces it with the place the service answers with. pullIfNewer goes the other way: it compares
 * client times, writes the service's place when that is later, and otherwise marks the row or
 * sends a pending place up through postProgress. Local times are whole seconds since the epoch,
 * and each comparison in the pull is made at that precision.
 */
#include "features/auth/data/account_progress_sync.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "features/auth/data/sync_wire.h"

#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

const QString kServerProgressSyncTag = QStringLiteral("ProgressSync");

QString progressPath(const QString &novelKey)
{
    // The key is percent-encoded so that a slash or question mark inside it stays part of one path
    // segment.
    return QStringLiteral("/library/") + QString::fromLatin1(QUrl::toPercentEncoding(novelKey)) + QStringLiteral("/progress");
}

struct LocalPlace {
    int chapter = 0;
    double scroll = 0;
    std::optional<qint64> clientSecs;
    std::optional<qint64> syncedSecs;
    // A place is pending when it has a client time that synced_at does not reach: client 100 with
    // synced 90 or none is pending, client 100 with synced 100 is not. A row without a client time
    // is never pending, so it is not pushed.
    bool pending() const { return clientSecs && (!syncedSecs || *syncedSecs < *clientSecs); }
};

std::optional<LocalPlace> readPlace(SqlConnection &conn, const QString &key)
{
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT chapter_idx, scroll_percent, client_updated_at, synced_at FROM reading_progress WHERE novel_key = ?"),
        {key});
    // No row gives an empty result, which callers treat differently from a row whose times are
    // null.
    if (rows.isEmpty())
        return std::nullopt;
    const SqlRow &row = rows.first();
    return LocalPlace{int(SyncWire::intColumn(row.value(u"chapter_idx")).value_or(0)), SyncWire::realColumn(row.value(u"scroll_percent")),
                      SyncWire::intColumn(row.value(u"client_updated_at")), SyncWire::intColumn(row.value(u"synced_at"))};
}

// Writes a position with its change time (and the service's time when known) and the novel's last read time.
void writePlace(SqlConnection &conn, const QString &key, int chapter, double scroll, const QDateTime &clientTime,
                const std::optional<QDateTime> &serverTime, const QDateTime &now)
{
    // One row per novel: a conflict on novel_key updates it in place. COALESCE keeps the earlier
    // synced_at when the service gave no time, instead of erasing it with null. The caller
    // supplies the connection, so this write belongs to the caller's transaction.
    conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, "
                                "client_updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET "
                                "chapter_idx = excluded.chapter_idx, scroll_percent = excluded.scroll_percent, "
                                "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at, "
                                "synced_at = COALESCE(excluded.synced_at, reading_progress.synced_at)"),
                 {key, sqlInt(chapter), sqlReal(scroll), sqlInt(now.toSecsSinceEpoch()), sqlInt(clientTime.toSecsSinceEpoch()),
                  serverTime ? sqlInt(serverTime->toSecsSinceEpoch()) : sqlNull()});
}

} // namespace

// The client and the database are held as functions and asked for at each use, so no reference to
// either is stored here.
AccountProgressSync::AccountProgressSync(std::function<HttpClient &()> http, std::function<AppDatabase &()> db)
    : m_http(std::move(http)), m_db(std::move(db))
{
}

// Gives true when the local place stands, which includes keys that are not synced and answers
// without a JSON object, and false when the service's place has replaced it. A failed request is
// logged and thrown on to the caller, with the local row untouched.
QCoro::Task<bool> AccountProgressSync::postProgress(int chapterIdx, QDateTime clientTime, QString novelKey, double fraction)
{
    if (!isSyncableNovelKey(novelKey))
        co_return true;
    const QString sent = SyncWire::text(clientTime);
    logLine(kServerProgressSyncTag, QStringLiteral("POST /library/%1/progress ch=%2 scroll=%3 clientTs=%4")
                      .arg(novelKey, QString::number(chapterIdx), QString::number(fraction, 'f', 3), sent));
    const QJsonObject body{{"chapter_index", chapterIdx}, {"scroll_percent", fraction}, {"client_updated_at", sent}};
    HttpResponse response;
    try {
        auto posting = m_http().post(progressPath(novelKey), body);
        response = co_await posting;
    } catch (const HttpRequestError &error) {
        logLine(kServerProgressSyncTag, QStringLiteral("POST failed status=%1 msg=%2").arg(SyncWire::statusOf(error), error.message()));
        throw;
    }
    if (!response.data.isObject()) {
        // Nothing confirms the position: it stays pending for the library push.
        logLine(kServerProgressSyncTag, QStringLiteral("empty response body — treating as accepted"));
        co_return true;
    }
    const QJsonObject answer = response.data.toObject();
    const std::optional<QDateTime> echoed = SyncWire::date(answer.value(QLatin1String("client_updated_at")));
    const std::optional<QDateTime> serverTime = SyncWire::date(answer.value(QLatin1String("updated_at")));
    // The service echoes the client time of the place it holds. The same time as the one sent
    // means this place was taken; another time, or none, means the answer describes a different
    // place.
    if (echoed && *echoed == clientTime.toUTC()) {
        auto marking = markSynced(novelKey, serverTime);
        co_await marking;
        logLine(kServerProgressSyncTag, QStringLiteral("✓ accepted (syncedAt=%1)").arg(serverTime ? SyncWire::text(*serverTime) : QStringLiteral("null")));
        co_return true;
    }
    // Fields absent from the answer fall back to the values just sent, and the scroll is kept
    // within 0 to 1.
    const int chapter = int(SyncWire::integer(SyncWire::first(answer, {"chapterIdx", "chapter_idx"})).value_or(chapterIdx));
    const double scroll = std::clamp(SyncWire::real(SyncWire::first(answer, {"scrollPercent", "scroll_percent"})).value_or(fraction), 0.0, 1.0);
    logLine(kServerProgressSyncTag, QStringLiteral("↺ server newer ch=%1 scroll=%2 serverClientTs=%3")
                      .arg(QString::number(chapter), QString::number(scroll, 'f', 3),
                           echoed ? SyncWire::text(*echoed) : QStringLiteral("null")));
    auto overwriting = overwriteLocal(chapter, echoed.value_or(clientTime), novelKey, serverTime, scroll);
    co_await overwriting;
    co_return false;
}

QCoro::Task<> AccountProgressSync::markSynced(QString novelKey, std::optional<QDateTime> serverTime)
{
    // Without a service time synced_at stays as it was, so a pending place remains pending and can
    // be sent again later.
    if (!serverTime)
        co_return;
    auto marking = m_db().execute(QStringLiteral("UPDATE reading_progress SET synced_at = ? WHERE novel_key = ?"),
                                  {sqlInt(serverTime->toSecsSinceEpoch()), novelKey});
    co_await marking;
}

// Replaces the local place without comparing times; that decision belongs to the caller. The
// position and the novel's last_read_at are written in one transaction, so neither is stored
// without the other.
QCoro::Task<> AccountProgressSync::overwriteLocal(int chapterIdx, QDateTime clientTime, QString novelKey,
                                                 std::optional<QDateTime> serverTime, double fraction)
{
    const QDateTime now = AppScope::instance().clock().nowUtc();
    auto writing = m_db().runInTransaction([=](SqlConnection &conn) {
        writePlace(conn, novelKey, chapterIdx, fraction, clientTime, serverTime, now);
        conn.execute(QStringLiteral("UPDATE novels SET last_read_at = ? WHERE novel_key = ?"), {sqlInt(now.toSecsSinceEpoch()), novelKey});
    });
    co_await writing;
}

// Gives a position only when the service's place was written locally and differs from the one read
// at the start. An empty result covers everything else: nothing on the service, a local place that
// is as new or newer, or the same place with a later time. Request errors other than 404 reach the
// caller.
QCoro::Task<std::optional<RemoteReadingPosition>> AccountProgressSync::pullIfNewer(QString novelKey)
{
    if (!isSyncableNovelKey(novelKey))
        co_return std::nullopt;
    auto reading = m_db().run([novelKey](SqlConnection &conn) { return readPlace(conn, novelKey); });
    const std::optional<LocalPlace> local = co_await reading;
    HttpResponse response;
    bool missing = false;
    try {
        auto getting = m_http().get(progressPath(novelKey));
        response = co_await getting;
    } catch (const HttpRequestError &error) {
        if (error.statusCode() != 404)
            throw;
        // C++ allows no co_await inside a catch handler, so the 404 is only noted here and the
        // push follows after the block.
        missing = true;
    }
    // The service has no position of this novel: a pending local one goes up.
    const auto pushPending = [this, novelKey](const LocalPlace &place) -> QCoro::Task<> {
        // This lambda is a coroutine: its captures live in the lambda object and the place is
        // taken by reference, so both must outlive the await. Here they are locals of the
        // suspended caller, which awaits each push before it returns.
        if (!place.pending())
            co_return;
        auto posting = postProgress(place.chapter, QDateTime::fromSecsSinceEpoch(*place.clientSecs, Qt::UTC), novelKey, place.scroll);
        co_await posting;
    };
    if (missing) {
        if (local) {
            auto pushing = pushPending(*local);
            co_await pushing;
        }
        co_return std::nullopt;
    }
    if (!response.data.isObject())
        co_return std::nullopt;
    const QJsonObject answer = response.data.toObject();
    const std::optional<QDateTime> serverTime = SyncWire::date(answer.value(QLatin1String("updated_at")));
    // The time of the change on the client decides, with the service's own update time as a
    // substitute. With neither there is nothing to compare, and the local place stays.
    std::optional<QDateTime> positionTime = SyncWire::date(answer.value(QLatin1String("client_updated_at")));
    if (!positionTime)
        positionTime = serverTime;
    if (!positionTime)
        co_return std::nullopt;
    const int chapter = int(SyncWire::integer(SyncWire::first(answer, {"chapter_index", "chapter_idx"})).value_or(0));
    const double scroll = std::clamp(SyncWire::real(answer.value(QLatin1String("scroll_percent"))).value_or(0.0), 0.0, 1.0);
    const qint64 positionSecs = positionTime->toSecsSinceEpoch();
    // With a local time of 1000, a service time of 990 sends the local place up if it is pending,
    // 1000 marks the row as synced, and 1010 goes on to the write below. A local row without a
    // client time also yields to the service.
    if (local && local->clientSecs && positionSecs <= *local->clientSecs) {
        if (*local->clientSecs > positionSecs) {
            auto pushing = pushPending(*local);
            co_await pushing;
        } else {
            auto marking = markSynced(novelKey, serverTime);
            co_await marking;
        }
        co_return std::nullopt;
    }
    // Read again in the write: a place the reader recorded since the request keeps its position.
    const QDateTime now = AppScope::instance().clock().nowUtc();
    const QDateTime clientTime = *positionTime;
    auto applying = m_db().runInTransaction([=](SqlConnection &conn) {
        const std::optional<LocalPlace> current = readPlace(conn, novelKey);
        // If the local time was 1000 at the first read, the service answered 1010 and the reader
        // stored 1020 meanwhile, this check finds 1010 <= 1020 and writes nothing. Check and write
        // share one transaction, so no other write can come between them.
        if (current && current->clientSecs && positionSecs <= *current->clientSecs)
            return false;
        writePlace(conn, novelKey, chapter, scroll, clientTime, serverTime, now);
        return true;
    });
    if (!co_await applying)
        co_return std::nullopt;
    const RemoteReadingPosition position{chapter, scroll, clientTime};
    // The row now carries the newer time, but the caller hears of it only if the place itself
    // changed. Without an earlier local row the position is reported in any case.
    if (local && !position.differsFrom(local->chapter, local->scroll))
        co_return std::nullopt;
    logLine(kServerProgressSyncTag, QStringLiteral("↓ %1 newer on server ch=%2 scroll=%3 clientTs=%4")
                      .arg(novelKey, QString::number(chapter), QString::number(scroll, 'f', 3), SyncWire::text(clientTime)));
    co_return position;
}
