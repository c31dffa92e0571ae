/*
 * Keeps the custom covers of novels and books in step with the service in both directions. A row's
 * two stamps drive it: a cover is pending while its change time is later than its synced time, and
 * write() sets both to the same second. push() sends pending covers and removals one after
 * another; applyRemote() takes entries pulled from the service. Both end in applyEntry for a cover
 * the service holds, where the later change wins and a tie goes to the incoming one. Files are
 * written before the row names them and deleted only after it no longer does.
 */
#include "features/auth/data/cover_sync.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/shared_run.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/storage_io.h"
#include "features/auth/data/sync_wire.h"
#include "shared/utils/cover_url_fetcher.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace {

const QString kCoverSyncTag = QStringLiteral("CoverSync");
const QString kCoversPath = QStringLiteral("/covers");
const QString kNovel = QStringLiteral("novel");
const QString kBook = QStringLiteral("book");

using SyncWire::intColumn;
using SyncWire::textColumn;

struct Table {
    QString table;
    QString keyColumn;
};

// Any kind other than "novel" gives the books table, so a kind that comes from outside has to be
// checked first, as load() does.
Table tableOf(const QString &kind)
{
    return kind == kNovel ? Table{QStringLiteral("novels"), QStringLiteral("novel_key")}
                          : Table{QStringLiteral("user_books"), QStringLiteral("book_key")};
}

// Expects a row of selectItems(), where the key column is aliased to k for both tables. A NULL or
// empty path means that the item has no custom cover.
CoverSync::Item itemOf(const QString &kind, const SqlRow &row)
{
    CoverSync::Item item;
    item.kind = kind;
    item.key = textColumn(row.value(u"k"));
    const QString path = textColumn(row.value(u"custom_cover_path"));
    if (!path.isEmpty())
        item.path = path;
    // A cover never stamped counts as older than anything that arrives.
    item.updatedSecs = intColumn(row.value(u"custom_cover_updated_at")).value_or(0);
    item.syncedSecs = intColumn(row.value(u"custom_cover_synced_at"));
    const QString remote = textColumn(row.value(u"custom_cover_remote_url"));
    // A NULL address and an empty one are kept apart here: only NULL leaves remoteUrl without a
    // value.
    if (!isSqlNull(row.value(u"custom_cover_remote_url")))
        item.remoteUrl = remote;
    return item;
}

// The text ends with an open WHERE, and the caller must append a condition. Only the fixed table
// and column names are inserted into the SQL; the key is bound as a value.
QString selectItems(const QString &kind)
{
    const Table t = tableOf(kind);
    return QStringLiteral("SELECT %1 AS k, custom_cover_path, custom_cover_updated_at, custom_cover_synced_at, custom_cover_remote_url "
                          "FROM %2 WHERE ").arg(t.keyColumn, t.table);
}

// Until the storage has its root folder no cover path can be resolved. A push then skips the
// upload, which stays pending, and applyEntry leaves the row as it is.
bool storageReady(const QString &kind)
{
    return kind == kNovel ? NovelCoverStorage::hasRoot() : BookStorage::hasRoot();
}

// The cover's file as its storage resolves it: a novel's by its bare name in the novel-cover folder, a book's
// below the books folder. A name or path that leads anywhere else gives none.
std::optional<std::pair<QString, QString>> rootAndFile(const CoverSync::Item &item)
{
    if (!item.path)
        return std::nullopt;
    // The storage classes refuse a path by throwing. That is logged and becomes "no file", so one
    // bad row does not end the whole run.
    try {
        if (item.kind == kNovel)
            return std::pair(NovelCoverStorage::root(), NovelCoverStorage::pathFor(*item.path));
        return std::pair(BookStorage::root(), BookStorage::resolve(*item.path));
    } catch (const std::exception &error) {
        logLine(kCoverSyncTag, QStringLiteral("%1: cover path refused — %2").arg(item.key, QString::fromUtf8(error.what())));
        return std::nullopt;
    }
}

// The bytes of the cover file, read on the storage thread without following a link out of its folder; none
// when no regular file is there or the path leads outside.
QCoro::Task<std::optional<QByteArray>> readCover(CoverSync::Item item)
{
    const std::optional<std::pair<QString, QString>> file = rootAndFile(item);
    if (!file)
        co_return std::nullopt;
    // The job gets its own copies of root and path, as it runs on another thread.
    auto reading = StorageIo::run([root = file->first, path = file->second]() -> std::optional<QByteArray> {
        QString confined;
        try {
            confined = AppPaths::confine(root, path);
        } catch (const std::exception &) {
            return std::nullopt;
        }
        const QFileInfo info(confined);
        if (!info.isFile() || info.isSymLink())
            return std::nullopt;
        QFile in(confined);
        if (!in.open(QIODevice::ReadOnly))
            return std::nullopt;
        return in.readAll();
    });
    co_return co_await reading;
}

// A file that cannot be deleted is logged and left behind. It must not fail the sync, because the
// database row has already been settled when this is called.
QCoro::Task<> deleteFile(QString kind, QString path)
{
    try {
        if (kind == kNovel) {
            auto removing = NovelCoverStorage::remove(path);
            co_await removing;
        } else {
            auto removing = BookStorage::remove(path);
            co_await removing;
        }
    } catch (const std::exception &error) {
        logLine(kCoverSyncTag, QStringLiteral("could not delete %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
}

// Builds the upload body: three text fields, then the picture. The item must have a path, since
// the file name is taken from it. Each part opens with "--" and the boundary, and the last
// delimiter carries another "--" that closes the body.
QByteArray multipart(const CoverSync::Item &item, const QByteArray &bytes, const QByteArray &boundary)
{
    QByteArray body;
    const auto field = [&](const char *name, const QString &value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    };
    field("item_kind", item.kind);
    field("item_key", item.key);
    field("client_updated_at", SyncWire::text(QDateTime::fromSecsSinceEpoch(item.updatedSecs, Qt::UTC)));
    QString name = QFileInfo(*item.path).fileName();
    // The name stands between double quotes in the header, so a quote inside would end it early:
    // a"b.png is sent as a_b.png.
    name.replace(QLatin1Char('"'), QLatin1Char('_'));
    // The content type follows the extension alone and the bytes are not examined, so it is only
    // as right as the file's name.
    const QString type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" + name.toUtf8()
            + "\"\r\nContent-Type: " + type.toUtf8() + "\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
    return body;
}

// The fetcher is a local of this coroutine and so lives until the download has finished.
QCoro::Task<QByteArray> fetchCover(QString url)
{
    CoverUrlFetcher fetcher;
    auto fetching = fetcher.fetch(url);
    const CoverUrlResult result = co_await fetching;
    co_return result.bytes;
}

// One object for the whole process, so that several CoverSync instances share the same run state.
SharedRun<bool> &runningPush()
{
    static SharedRun<bool> running;
    return running;
}

} // namespace

// The client and the database are passed as functions and asked for at each use, so no reference
// to either is kept between calls.
CoverSync::CoverSync(std::function<HttpClient &()> api, std::function<AppDatabase &()> db, Download download)
    : m_api(std::move(api)), m_db(std::move(db)), m_download(std::move(download))
{
    // The plain road for pulled covers: http(s) only, no token, the cover download's size and time limits.
    if (!m_download)
        m_download = fetchCover;
}

// Answers none for an unknown kind and for a key without a row, so an entry for something this
// device does not have is simply ignored.
QCoro::Task<std::optional<CoverSync::Item>> CoverSync::load(QString kind, QString key)
{
    if (kind != kNovel && kind != kBook)
        co_return std::nullopt;
    auto reading = m_db().select(selectItems(kind) + tableOf(kind).keyColumn + QStringLiteral(" = ?"), {key});
    const QList<SqlRow> rows = co_await reading;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return itemOf(kind, rows.first());
}

// Records a settled cover. For path and remoteUrl, nullopt leaves the column alone, an empty
// string sets it to NULL and other text is stored. Both stamps get the same second, so the row no
// longer counts as pending.
QCoro::Task<> CoverSync::write(Item item, std::optional<QString> path, std::optional<QString> remoteUrl, qint64 stampSecs)
{
    const Table t = tableOf(item.kind);
    const auto orNull = [](const QString &text) { return text.isEmpty() ? sqlNull() : sqlText(text); };
    auto writing = m_db().runInTransaction([t, item, path, remoteUrl, stampSecs, orNull](SqlConnection &conn) {
        QString set = QStringLiteral("custom_cover_updated_at = ?, custom_cover_synced_at = ?");
        QList<SqlValue> args{sqlInt(stampSecs), sqlInt(stampSecs)};
        if (path) {
            set += QStringLiteral(", custom_cover_path = ?");
            args << orNull(*path);
        }
        if (remoteUrl) {
            set += QStringLiteral(", custom_cover_remote_url = ?");
            args << orNull(*remoteUrl);
        }
        // The key is bound last because its placeholder, in the WHERE part, follows those of the
        // SET part.
        args << sqlText(item.key);
        conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(t.table, set, t.keyColumn), args);
    });
    co_await writing;
}

// The result of the run is dropped, so a push that stopped early ends here like one that went
// through. What was not sent is still pending in the database.
QCoro::Task<> CoverSync::push()
{
    auto joining = runningPush().run([this] { return sendPending(); });
    co_await joining;
}

// Sends the pending items in turn, novels before books. The answer is false only when a failure
// stopped the loop; reaching the request limit still gives true, and the rest waits for a later
// push.
QCoro::Task<bool> CoverSync::sendPending()
{
    auto reading = m_db().run([](SqlConnection &conn) {
        QList<Item> items;
        // A change time of 200 with a synced time of 100, or with none, is pending; 200 with 200
        // is not. Rows without a change time are never sent.
        const QString pending = QStringLiteral("custom_cover_updated_at IS NOT NULL AND "
                                               "(custom_cover_synced_at IS NULL OR custom_cover_synced_at < custom_cover_updated_at)");
        for (const QString &kind : {kNovel, kBook}) {
            for (const SqlRow &row : conn.select(selectItems(kind) + pending))
                items << itemOf(kind, row);
        }
        return items;
    });
    const QList<Item> items = co_await reading;
    if (items.isEmpty())
        co_return true;
    logLine(kCoverSyncTag, QStringLiteral("push pending=%1").arg(items.size()));
    int requests = 0;
    // One download budget for the conflicts of this push together, not one for each conflict.
    Apply conflicts;
    for (const Item &item : items) {
        // Only requests really sent are counted, so covers skipped for a missing file do not use
        // up the limit.
        if (requests >= kMaxRequests)
            break;
        RequestOptions options;
        std::optional<QByteArray> bytes;
        // An item with a path is uploaded with PUT. One without a path is a removal and goes out
        // as a DELETE with its key and time in the query.
        if (item.path) {
            if (!storageReady(item.kind))
                continue;
            auto readingFile = readCover(item);
            bytes = co_await readingFile;
            // A missing file is not counted; the cover stays pending until it is there or changed.
            if (!bytes)
                continue;
            // The random part makes it practically impossible for the boundary to occur inside the
            // picture, where it would cut the body short.
            const QByteArray boundary = "----velmora" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            options.rawBody = multipart(item, *bytes, boundary);
            options.headers.set(QStringLiteral("content-type"), QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary));
        } else {
            options.query.insert(QStringLiteral("item_kind"), item.kind);
            options.query.insert(QStringLiteral("item_key"), item.key);
            options.query.insert(QStringLiteral("client_updated_at"), SyncWire::text(QDateTime::fromSecsSinceEpoch(item.updatedSecs, Qt::UTC)));
        }
        ++requests;
        // Keeps the error for after the handler, because the replies to it below need co_await,
        // which a catch block does not allow.
        std::optional<HttpRequestError> failure;
        HttpResponse response;
        try {
            auto sending = item.path ? m_api().put(kCoversPath, QJsonValue(QJsonValue::Undefined), options) : m_api().del(kCoversPath, options);
            response = co_await sending;
        } catch (const HttpRequestError &error) {
            failure = error;
        }
        if (!failure) {
            // Only an object says the service took it; anything else leaves the cover pending.
            if (response.data.isObject()) {
                const QJsonValue url = response.data.toObject().value(QLatin1String("url"));
                // The path stays as it is. The address is remembered when the service names one,
                // so that a later pull with the same address can be recognised without a download.
                auto acknowledging = write(item, std::nullopt, url.isString() ? std::optional<QString>(url.toString()) : std::nullopt, item.updatedSecs);
                co_await acknowledging;
            }
            continue;
        }
        const int status = failure->statusCode();
        const QJsonValue body = failure->response() ? failure->response()->data : QJsonValue();
        if (status == 409 && body.isObject() && body.toObject().value(QLatin1String("cover")).isObject()) {
            // The service holds another cover: it is taken like a pulled one (a newer one wins there).
            auto applying = applyEntry(body.toObject().value(QLatin1String("cover")).toObject(), conflicts);
            co_await applying;
            continue;
        }
        // The service will not take this picture, so it is marked as synced to keep it from being
        // sent on every push. The file stays, and a later change of the cover makes it pending
        // again.
        if (status == 413 || status == 422) {
            logLine(kCoverSyncTag, QStringLiteral("%1: rejected (%2) — kept local").arg(item.key, QString::number(status)));
            auto acknowledging = write(item, std::nullopt, std::nullopt, item.updatedSecs);
            co_await acknowledging;
            continue;
        }
        // Any other failure ends the run instead of trying the remaining items. They keep their
        // stamps and are found again by the next push.
        logLine(kCoverSyncTag, QStringLiteral("push stopped status=%1 msg=%2").arg(SyncWire::statusOf(*failure), failure->message()));
        co_return false;
    }
    co_return true;
}

// Applies the entries one after another with a single download budget. Elements that are not
// objects are skipped.
QCoro::Task<> CoverSync::applyRemote(QJsonArray entries)
{
    Apply budget;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        auto applying = applyEntry(entry.toObject(), budget);
        co_await applying;
    }
}

// Brings one item to the state the service reports. The budget is a reference held across
// suspensions, so the caller must await the task while its Apply is alive. An entry without a text
// kind, a text key and a readable time is ignored.
QCoro::Task<> CoverSync::applyEntry(QJsonObject entry, Apply &budget)
{
    const QJsonValue kindValue = entry.value(QLatin1String("item_kind"));
    const QJsonValue keyValue = entry.value(QLatin1String("item_key"));
    const std::optional<QDateTime> stamp = SyncWire::stamp(entry.value(QLatin1String("client_updated_at")));
    if (!kindValue.isString() || !keyValue.isString() || !stamp)
        co_return;
    const qint64 secs = stamp->toSecsSinceEpoch();
    const QJsonValue urlValue = entry.value(QLatin1String("url"));
    // An entry without a text address has no picture to fetch, so it counts as a removal even when
    // it is not marked as deleted.
    const bool removal = SyncWire::isTrue(entry.value(QLatin1String("deleted"))) || !urlValue.isString();
    auto loading = load(kindValue.toString(), keyValue.toString());
    const std::optional<Item> local = co_await loading;
    if (!local || !storageReady(local->kind))
        co_return;
    // A cover changed here later than this one stays (the same second lets the incoming one win).
    if (local->updatedSecs > secs)
        co_return;
    if (removal) {
        // The removal is already recorded with this very stamp, so neither the row nor a file
        // needs touching.
        if (!local->path && local->syncedSecs == secs)
            co_return;
        // The empty strings clear path and address. The row is written before the file is deleted,
        // so it does not point at a file that is gone.
        auto clearing = write(*local, QString(), QString(), secs);
        co_await clearing;
        if (local->path) {
            auto deleting = deleteFile(local->kind, *local->path);
            co_await deleting;
        }
        co_return;
    }
    const QString url = urlValue.toString();
    // The same address means the picture is already here. If only the time differs, say synced 100
    // and incoming 120, the stamps move to 120 without a download.
    if (local->path && local->remoteUrl == url) {
        if (local->syncedSecs != secs) {
            auto stamping = write(*local, std::nullopt, std::nullopt, secs);
            co_await stamping;
        }
        co_return;
    }
    // With the budget used up the row stays untouched, so the same entry can still be applied when
    // it arrives again.
    if (budget.downloadsLeft <= 0)
        co_return;
    // Counted before the attempt, so a failed download uses up budget too.
    --budget.downloadsLeft;
    QByteArray bytes;
    try {
        auto downloading = m_download(url);
        bytes = co_await downloading;
    } catch (const std::exception &error) {
        logLine(kCoverSyncTag, QStringLiteral("download failed for %1: %2").arg(local->key, QString::fromUtf8(error.what())));
        co_return;
    }
    if (bytes.isEmpty())
        co_return;
    const qint64 ms = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
    // Named by what the bytes are (another device may have sent a PNG), so the name never lies about them and a
    // later upload sends the right content type; "jpg" when they name no known picture format.
    const QString extension = resolveCoverExtension(bytes, std::nullopt, QUrl()).value_or(QStringLiteral("jpg"));
    QString stored;
    try {
        // A novel's file name is built first and then written; for a book the storage chooses the
        // place and returns the path to record.
        if (local->kind == kNovel) {
            stored = NovelCoverStorage::buildFilename(local->key, extension, ms);
            auto writing = NovelCoverStorage::writeBytes(bytes, stored);
            co_await writing;
        } else {
            auto writing = BookStorage::writeCustomCover(local->key, bytes, extension, ms);
            stored = co_await writing;
        }
    } catch (const std::exception &error) {
        logLine(kCoverSyncTag, QStringLiteral("could not store the cover of %1: %2").arg(local->key, QString::fromUtf8(error.what())));
        co_return;
    }
    // The user may have changed the cover while it downloaded: theirs stays.
    auto reloading = load(local->kind, local->key);
    const std::optional<Item> now = co_await reloading;
    // The row is read again because the download took time. With an incoming time of 100 and a
    // local change at 150 in the meantime, or with the row gone, the new file has no owner and is
    // deleted again.
    if (!now || now->updatedSecs > secs) {
        auto dropping = deleteFile(local->kind, stored);
        co_await dropping;
        co_return;
    }
    // Uses the row as just read, not the one from before the download, so the file removed below
    // is the one the row named last.
    auto writing = write(*now, stored, url, secs);
    co_await writing;
    // The old file goes only once the row names the new one. When both have the same name nothing
    // may be deleted, as that would remove the picture just stored.
    if (now->path && *now->path != stored) {
        auto deleting = deleteFile(now->kind, *now->path);
        co_await deleting;
    }
}
