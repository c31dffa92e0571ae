/*
 * Keeps the local book shelf and the reading places in step with the account's copy on the
 * service. A push collects pending rows as JSON, posts them in windows and feeds each answer to
 * applyAnswer inside a transaction; pullShelf feeds the complete listing to the same function.
 * Conflicts are settled by time stamps in whole seconds: a place is pending until its synced stamp
 * reaches its change stamp, and an incoming place replaces the local one only when it is newer.
 * Requests run between database jobs, not inside them, so rows can change while one is under way.
 * Covers noted during an apply are fetched after it.
 */
#include "features/books/sync/book_sync.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/pending_book_removals_table.h"
#include "core/database/tables/generated/remote_books_table.h"
#include "core/config/ordered_json.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/data/sync_wire.h"
#include "features/books/data/book_fingerprint.h"
#include "features/books/data/book_formats.h"
#include "features/books/data/book_repository.h"
#include "features/books/domain/book.h"
#include "features/books/seams/book_progress_writer.h"
#include "features/books/sync/book_cover_sync.h"

#include <QHash>
#include <QUrl>
#include <atomic>
#include <cmath>

namespace {

const QString kSyncTag = QStringLiteral("BookSync");
const QString kSyncPath = QStringLiteral("/library/sync");
const QString kShelfKey = QStringLiteral("book_upserts");
const QString kPlacesKey = QStringLiteral("book_progress_upserts");

// The members of a place, and those of a shelf entry (a removal's three keep the entry's order).
QStringList memberOrder(const QString &listKey)
{
    // These names mirror what progressJson inserts, and the list below mirrors entryJson; a member
    // added there has to be added here as well.
    if (listKey == kPlacesKey)
        return {QStringLiteral("book_key"), QStringLiteral("section_idx"), QStringLiteral("scroll_pct"),
                QStringLiteral("tts_word_offset"), QStringLiteral("text_rev"), QStringLiteral("content_sha"),
                QStringLiteral("client_updated_at")};
    return {QStringLiteral("book_key"),    QStringLiteral("title"),       QStringLiteral("author"),
            QStringLiteral("format"),      QStringLiteral("section_count"), QStringLiteral("origin"),
            QStringLiteral("source_url"),  QStringLiteral("file_size"),   QStringLiteral("content_sha"),
            QStringLiteral("text_rev"),    QStringLiteral("added_at"),    QStringLiteral("last_read_at"),
            QStringLiteral("client_updated_at"), QStringLiteral("deleted")};
}
const QString kLocalBooks = QStringLiteral("SELECT * FROM user_books WHERE source = 'local'");
// Upper bound for an incoming section index, small enough that the cast to int in applyPlace
// cannot overflow.
constexpr qint64 kMaxSection = 1'073'741'824;

// Set when a push gets an answer without "books". Nothing but the test reset clears it, so one
// such answer stops pushes for the rest of the run; pullShelf does not look at it.
std::atomic<bool> g_serverLacksBookSync{false};

// The forgiving readers of incoming values. Times are compared and stored by the second, as every stamp here.
std::optional<QDateTime> readDate(const QJsonValue &value) { return SyncWire::stamp(value); }

// Cuts a fraction toward zero, so 3.9 gives 3 and -3.9 gives -3. Values near the limits of qint64
// are refused first, because casting a double outside the range is undefined. toInteger returns a
// whole number exactly, where the detour through double would round large ones; the truncated
// value is just its fallback.
std::optional<qint64> readInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = std::trunc(value.toDouble());
    if (number >= 9.2e18 || number <= -9.2e18)
        return std::nullopt;
    return value.toInteger(qint64(number));
}

std::optional<double> readDouble(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A missing, null or wrongly typed member reads as empty text, so one bad field does not reject
// the whole entry.
QString readText(const QJsonValue &value) { return value.isString() ? value.toString() : QString(); }

// Treats a blank text as absent, which makes entryJson fall back from a custom title of spaces to
// the book's own title. Outer spaces are trimmed from what remains.
std::optional<QString> shown(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// An absent time goes out as an explicit null, so the member is present either way.
QJsonValue timeOrNull(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(SyncWire::text(time->toUTC())) : QJsonValue(QJsonValue::Null);
}

QDateTime utcSecs(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

QDateTime nowUtc() { return AppScope::instance().clock().nowUtc(); }

// A place without a change stamp is not pending. Otherwise it is pending when it was not synced
// yet or was synced before the change: synced 100 and changed 101 is pending, 100 and 100 is
// settled.
bool placePending(const BookProgressLocal &place)
{
    return place.clientUpdatedAt && (!place.syncedAt || place.syncedAt->toUTC() < place.clientUpdatedAt->toUTC());
}

QList<UserBookLocal> localBooks(SqlConnection &conn) { return conn.selectRows(UserBooksTable(), kLocalBooks); }

std::optional<BookProgressLocal> placeRow(SqlConnection &conn, const QString &key)
{
    const QList<BookProgressLocal> rows = conn.selectRows(
        BookProgressesTable(), QStringLiteral("SELECT * FROM book_progresses WHERE book_key = ?"), {SqlValue{key}});
    return rows.isEmpty() ? std::nullopt : std::optional<BookProgressLocal>(rows.first());
}

std::optional<RemoteBookLocal> remoteRow(SqlConnection &conn, const QString &key)
{
    const QList<RemoteBookLocal> rows = conn.selectRows(
        RemoteBooksTable(), QStringLiteral("SELECT * FROM remote_books WHERE book_key = ?"), {SqlValue{key}});
    return rows.isEmpty() ? std::nullopt : std::optional<RemoteBookLocal>(rows.first());
}

// Queues the server's cover of a cloud-only entry for download, or forgets a cover the server no longer has
// (the file goes with the next sweep).
void noteCover(SqlConnection &conn, const QString &key, const QJsonObject &entry)
{
    // An entry that does not mention the cover says nothing about it. Only a member that is
    // present without a readable time leads to the clearing below.
    if (!entry.contains(QLatin1String("cover_updated_at")))
        return;
    const std::optional<QDateTime> coverTime = readDate(entry.value(QLatin1String("cover_updated_at")));
    const QString url = readText(entry.value(QLatin1String("cover_url")));
    const std::optional<RemoteBookLocal> row = remoteRow(conn, key);
    if (coverTime) {
        // An equal stamp means the stored file is already the server's cover. A row without a file
        // gets past this check and is noted again, so a download that did not succeed gets another
        // chance.
        if (row && row->coverPath && row->coverUpdatedAt && *coverTime <= row->coverUpdatedAt->toUTC())
            return;
        if (!url.isEmpty())
            BookCoverSync::noteRemote(key, url, *coverTime);
    } else if (row && row->coverPath) {
        // Clearing the path takes away the reference that protects the file from the sweep.
        conn.execute(QStringLiteral("UPDATE remote_books SET cover_updated_at = NULL, cover_path = NULL WHERE book_key = ?"),
                     {key});
    }
}

// Applies one shelf entry in one of two ways. Without a `local` book the entry becomes, updates or
// removes a cloud-only row in remote_books. With one, only the bookkeeping stamps and the last
// reading time of the user_books row can move. `catalogueMatch` means that a local catalogue book
// has the same source URL, possibly under another key.
void applyEntry(SqlConnection &conn, const QString &key, const QJsonObject &entry, const UserBookLocal *local,
                bool catalogueMatch)
{
    const std::optional<QDateTime> stamp = readDate(entry.value(QLatin1String("client_updated_at")));
    // Without a change stamp the entry cannot be ordered against local changes or a pending
    // removal, so it is left alone.
    if (!stamp)
        return;
    const bool deleted = SyncWire::isTrue(entry.value(QLatin1String("deleted")));
    const bool hasLastRead = entry.contains(QLatin1String("last_read_at"));
    const std::optional<QDateTime> lastRead = readDate(entry.value(QLatin1String("last_read_at")));

    if (!local) {
        // A deleted book leaves the cloud-only list. So does one already here as a catalogue book,
        // which would otherwise stand on the shelf twice.
        if (deleted || catalogueMatch) {
            conn.execute(QStringLiteral("DELETE FROM remote_books WHERE book_key = ?"), {key});
            return;
        }
        const SqlValue removedAt =
            conn.selectValue(QStringLiteral("SELECT client_updated_at FROM pending_book_removals WHERE book_key = ?"), {key});
        // A removal made at 500 holds back an entry stamped 500 or earlier; one stamped 501 was
        // changed after the removal and is listed again. Returning here also keeps the book's
        // cover out of the download queue.
        if (const qint64 *removed = std::get_if<qint64>(&removedAt); removed && *removed >= stamp->toSecsSinceEpoch())
            return; // this device's removal is at least as new and goes out with the next push
        // The cover is judged against the row as stored; the companion built below carries neither
        // of the cover columns.
        noteCover(conn, key, entry);
        const std::optional<QDateTime> addedAt = readDate(entry.value(QLatin1String("added_at")));
        RemoteBooksCompanion row =
            RemoteBooksCompanion::insert(key, readText(entry.value(QLatin1String("title"))), addedAt.value_or(*stamp), *stamp)
                .withAuthor(Value<QString>(readText(entry.value(QLatin1String("author")))))
                .withFormat(Value<QString>(readText(entry.value(QLatin1String("format")))))
                .withOrigin(Value<QString>(readText(entry.value(QLatin1String("origin")))))
                .withSourceUrl(Value<QString>(readText(entry.value(QLatin1String("source_url")))))
                .withContentSha(Value<QString>(readText(entry.value(QLatin1String("content_sha")))))
                .withTextRev(Value<QString>(readText(entry.value(QLatin1String("text_rev")))))
                .withSectionCount(Value<qint64>(readInt(entry.value(QLatin1String("section_count"))).value_or(0)))
                .withFileSize(Value<qint64>(readInt(entry.value(QLatin1String("file_size"))).value_or(0)));
        // An absent member leaves the column out of the write, whereas a present null is handed on
        // as an empty value.
        if (hasLastRead)
            row = row.withLastReadAt(Value<QDateTime>(lastRead));
        conn.execute(RemoteBooksTable().upsert(row));
        return;
    }

    // A book stored here: its metadata is this device's and it stays, whatever "deleted" says.
    const QDateTime entryStamp = BookShelfStamps::entryStamp(*local);
    // Once the server's stamp reaches the local one, the server has this state or a newer one. The
    // local stamp is what gets stored as synced, not the server's: local 100 and server 130 store
    // 100.
    const bool acknowledged = *stamp >= entryStamp;
    const bool newerRead = lastRead && (!local->lastReadAt || local->lastReadAt->toUTC() < *lastRead);
    const std::optional<QDateTime> sent =
        local->entryReadSentAt ? std::optional<QDateTime>(local->entryReadSentAt->toUTC()) : std::nullopt;
    std::optional<QDateTime> newSent = sent;
    // entry_read_sent_at tracks the latest reading time the server is known to hold and does not
    // move back. A last_read_at in the answer counts directly. If the member is missing, an
    // acknowledged entry is taken to have delivered the local time: sent 100, local reading 150,
    // no member and an acknowledged stamp make it 150.
    if (hasLastRead) {
        if (lastRead && (!sent || *lastRead > *sent))
            newSent = lastRead;
    } else if (acknowledged && local->lastReadAt) {
        const QDateTime localRead = local->lastReadAt->toUTC();
        if (!sent || localRead > *sent)
            newSent = localRead;
    }
    const bool sentChanged = newSent != sent;
    // With none of the three the companion would stay empty and the UPDATE would have no column to
    // set.
    if (!acknowledged && !newerRead && !sentChanged)
        return;
    UserBooksCompanion change;
    if (acknowledged)
        change.entrySyncedAt = entryStamp;
    if (newerRead)
        change.lastReadAt = *lastRead;
    if (sentChanged)
        change.entryReadSentAt = newSent;
    const UserBooksTable table;
    conn.execute(table.update(change, SqlFilter::equals(table.bookKey(), SqlValue{key})));
}

} // namespace

LiveBookSync::LiveBookSync(std::function<AppDatabase &()> db, std::function<HttpClient *()> client)
    : m_db(std::move(db)), m_client(std::move(client))
{
}

bool LiveBookSync::serverLacksBookSync() { return g_serverLacksBookSync.load(); }

void LiveBookSync::resetServerFlagForTests() { g_serverLacksBookSync.store(false); }

HttpClient *LiveBookSync::client() const { return m_client ? m_client() : nullptr; }

// ---- Fingerprints ----

QCoro::Task<int> LiveBookSync::backfillTextRevs()
{
    struct Missing
    {
        QString key;
        QString format;
        int sections = 0;
    };
    AppDatabase &db = m_db();
    auto reading = db.run([](SqlConnection &conn) {
        QList<Missing> out;
        for (const SqlRow &row : conn.select(QStringLiteral(
                 "SELECT book_key, format, section_count FROM user_books WHERE source = 'local' AND text_rev IS NULL"))) {
            out << Missing{SyncWire::textColumn(row.value(u"book_key")), SyncWire::textColumn(row.value(u"format")),
                           int(SyncWire::intColumn(row.value(u"section_count")).value_or(0))};
        }
        return out;
    });
    const QList<Missing> missing = co_await reading;
    int updated = 0;
    // Hashing happens outside the database jobs and each book has its own transaction, so a
    // failure in one book leaves the fingerprints written before it in place.
    for (const Missing &book : missing) {
        QString rev;
        // Comics and audiobooks keep no text sections to fingerprint.
        if (!isComicFormat(book.format) && !bookFormatIsAudioName(book.format)) {
            QStringList paths;
            for (int i = 0; i < book.sections; ++i)
                paths << BookStorage::pathFor(book.key, i);
            auto hashing = bookTextRevOfFiles(paths);
            rev = co_await hashing;
        }
        const qint64 now = nowUtc().toSecsSinceEpoch();
        auto writing = db.runInTransaction([key = book.key, rev, now](SqlConnection &conn) {
            // text_rev is part of what entryJson sends, so the entry's change stamp moves in the
            // same statement.
            conn.execute(QStringLiteral("UPDATE user_books SET text_rev = ?, entry_updated_at = ? WHERE book_key = ?"),
                         {rev, now, key});
        });
        co_await writing;
        ++updated;
    }
    co_return updated;
}

// ---- Shelf push ----

QJsonObject LiveBookSync::entryJson(const UserBookLocal &row)
{
    QJsonObject entry;
    entry.insert(QLatin1String("book_key"), row.bookKey);
    // The server gets the title and author as the user has renamed them; the book's own are the
    // fallback.
    entry.insert(QLatin1String("title"), shown(row.customTitle).value_or(row.title));
    entry.insert(QLatin1String("author"), shown(row.customAuthor).value_or(row.author.value_or(QString())));
    entry.insert(QLatin1String("format"), row.format);
    entry.insert(QLatin1String("section_count"), row.sectionCount);
    entry.insert(QLatin1String("origin"), row.origin);
    entry.insert(QLatin1String("source_url"), row.sourceUrl.value_or(QString()));
    entry.insert(QLatin1String("file_size"), row.fileSize.value_or(0));
    entry.insert(QLatin1String("content_sha"), row.contentSha.value_or(QString()));
    entry.insert(QLatin1String("text_rev"), row.textRev.value_or(QString()));
    entry.insert(QLatin1String("added_at"), SyncWire::text(row.createdAt.toUTC()));
    entry.insert(QLatin1String("last_read_at"), timeOrNull(row.lastReadAt));
    // applyEntry compares the server's stamp with this same entryStamp value. Stamping the entry
    // differently here would make acknowledgements come too early or not at all.
    entry.insert(QLatin1String("client_updated_at"), SyncWire::text(BookShelfStamps::entryStamp(row)));
    entry.insert(QLatin1String("deleted"), false);
    return entry;
}

// The JSON is built inside the database job, so the entries come from one reading of the table.
QCoro::Task<QJsonArray> LiveBookSync::pendingEntries()
{
    auto reading = m_db().run([](SqlConnection &conn) {
        QJsonArray out;
        for (const UserBookLocal &row : localBooks(conn)) {
            if (BookShelfStamps::isEntryPending(row))
                out.append(entryJson(row));
        }
        return out;
    });
    co_return co_await reading;
}

// Runs in a transaction because it writes as well as reads: checking for a local copy and dropping
// the outdated removal belong together. Removals that are returned stay in the table until postAll
// has the server's answer.
QCoro::Task<QJsonArray> LiveBookSync::pendingRemovals()
{
    auto reading = m_db().runInTransaction([](SqlConnection &conn) {
        QJsonArray out;
        const QList<SqlRow> rows =
            conn.select(QStringLiteral("SELECT book_key, client_updated_at FROM pending_book_removals"));
        if (rows.isEmpty())
            return out;
        const QSet<QString> local =
            conn.selectTextSet(QStringLiteral("SELECT book_key FROM user_books WHERE source = 'local'"));
        for (const SqlRow &row : rows) {
            const QString key = SyncWire::textColumn(row.value(u"book_key"));
            // Imported again since it was removed: the removal is dropped unsent.
            if (local.contains(key)) {
                conn.execute(QStringLiteral("DELETE FROM pending_book_removals WHERE book_key = ?"), {key});
                continue;
            }
            QJsonObject removal;
            removal.insert(QLatin1String("book_key"), key);
            removal.insert(QLatin1String("client_updated_at"),
                           SyncWire::text(utcSecs(SyncWire::intColumn(row.value(u"client_updated_at")).value_or(0))));
            removal.insert(QLatin1String("deleted"), true);
            out.append(removal);
        }
        return out;
    });
    co_return co_await reading;
}

// The time is taken at the call, before the job waits for its turn at the database, so a busy
// database does not make the removal look later than it was.
QCoro::Task<> LiveBookSync::recordRemoval(QString bookKey)
{
    auto recording = m_db().runInTransaction(
        [bookKey, at = nowUtc()](SqlConnection &conn) { BookSyncFacts::recordRemoval(conn, bookKey, at); });
    co_await recording;
}

// Takes a cloud-only book off the shelf. The row disappears at once and the removal waits for the
// next push. Both happen in one transaction, because a deleted row without a pending removal would
// come back with the next listing. Removing the same book again renews the stamp. The cover run
// afterwards sweeps the file that the deleted row named.
QCoro::Task<> LiveBookSync::forgetRemote(QString bookKey)
{
    const qint64 now = nowUtc().toSecsSinceEpoch();
    auto forgetting = m_db().runInTransaction([bookKey, now](SqlConnection &conn) {
        conn.execute(QStringLiteral("INSERT OR REPLACE INTO pending_book_removals (book_key, client_updated_at) VALUES (?, ?)"),
                     {bookKey, now});
        conn.execute(QStringLiteral("DELETE FROM remote_books WHERE book_key = ?"), {bookKey});
    });
    co_await forgetting;
    auto covers = fetchRemoteCovers();
    co_await covers;
}

// Posts the list in windows of kWindow and applies each answer before sending the next, so a list
// one longer than kWindow takes two requests. It stops with false at the first window that fails:
// the windows before it stay applied and the remaining rows stay pending. An empty list succeeds
// without a request.
QCoro::Task<bool> LiveBookSync::postAll(HttpClient &api, QString key, QJsonArray list, bool places)
{
    if (list.isEmpty())
        co_return true;
    AppDatabase &db = m_db();
    for (qsizetype start = 0; start < list.size(); start += kWindow) {
        QJsonArray window;
        for (qsizetype i = start; i < std::min<qsizetype>(list.size(), start + kWindow); ++i)
            window.append(list.at(i));
        HttpResponse response;
        try {
            // Sent with each object's members in the order the service reads them.
            const QJsonObject body{{key, window}};
            RequestOptions options;
            // QJsonObject keeps its members sorted by name, so any other order has to be written
            // out as raw text.
            options.rawBody = OrderedJson::write(body, memberOrder(key));
            auto posting = api.post(kSyncPath, body, std::move(options));
            response = co_await posting;
        } catch (const HttpRequestError &error) {
            logLine(kSyncTag, QStringLiteral("POST ") + key + QStringLiteral(" failed status=") + SyncWire::statusOf(error)
                              + QStringLiteral(" msg=") + error.message() + QStringLiteral(" — rows stay pending"));
            co_return false;
        }
        // A service that does not know book sync answers without "books". The rows are kept
        // pending, and the flag set here makes pushShelf and pushProgress return early from then
        // on.
        if (!response.data.isObject() || !response.data.toObject().contains(QLatin1String("books"))) {
            logLine(kSyncTag, QStringLiteral("server predates book sync — holding rows"));
            g_serverLacksBookSync.store(true);
            co_return false;
        }
        const QJsonObject answer = response.data.toObject();
        QStringList removed;
        // Collects the removals of this window alone. Their rows are deleted after the answer has
        // come, since deleting them before the request would lose them if it failed.
        if (key == kShelfKey) {
            for (const QJsonValue &sent : std::as_const(window)) {
                const QJsonObject object = sent.toObject();
                if (SyncWire::isTrue(object.value(QLatin1String("deleted"))))
                    removed << object.value(QLatin1String("book_key")).toString();
            }
        }
        // Places in the answer to a shelf push are not this push's to apply.
        const QJsonObject applied =
            places ? answer
                   : QJsonObject{{QStringLiteral("books"), answer.value(QLatin1String("books"))},
                                 {QStringLiteral("book_progress"), QJsonArray()}};
        // Asked after the answer has arrived, so a book opened during the request is protected
        // too. The set is copied into the job.
        const QSet<QString> held = ReaderPlaceHolds::heldKeys();
        auto applying = db.runInTransaction([removed, applied, held](SqlConnection &conn) {
            // The sent removals go first, so that applyEntry no longer holds them against the
            // entries of this very answer and the server's word on those books counts.
            for (const QString &removedKey : removed)
                conn.execute(QStringLiteral("DELETE FROM pending_book_removals WHERE book_key = ?"), {removedKey});
            applyAnswer(conn, applied, false, true, held);
        });
        co_await applying;
        logLine(kSyncTag, QStringLiteral("POST ") + key + QStringLiteral(" ×") + QString::number(window.size())
                          + QStringLiteral(" ok"));
    }
    // Covers noted by the windows above are fetched together, once. After a failed window this is
    // not reached, and the notes wait for the next fetch.
    auto covers = fetchRemoteCovers();
    co_await covers;
    co_return true;
}

// The order matters. Fingerprints come first because entries and places carry text_rev, then
// removals and entries go out as one list. Covers are last, since uploadPending deals only with
// books the server already lists. Trouble with fingerprints or covers is logged and does not fail
// the push.
QCoro::Task<bool> LiveBookSync::pushShelf(HttpClient &api)
{
    if (serverLacksBookSync())
        co_return false;
    try {
        auto backfilling = backfillTextRevs();
        co_await backfilling;
    } catch (...) {
        logLine(kSyncTag, QStringLiteral("fingerprint backfill failed: ") + describeException(std::current_exception()));
    }
    auto removals = pendingRemovals();
    QJsonArray list = co_await removals;
    auto entries = pendingEntries();
    for (const QJsonValue &entry : co_await entries)
        list.append(entry);
    auto posting = postAll(api, kShelfKey, list, false);
    if (!co_await posting)
        co_return false;
    try {
        BookCoverSync covers(m_db());
        auto uploading = covers.uploadPending(api);
        co_await uploading;
    } catch (...) {
        logLine(kSyncTag, QStringLiteral("cover upload failed: ") + describeException(std::current_exception()));
    }
    co_return true;
}

// Places go out only after the shelf push succeeded, so that no place is sent ahead of the entry
// of its book.
QCoro::Task<bool> LiveBookSync::push(HttpClient &api)
{
    auto shelf = pushShelf(api);
    if (!co_await shelf)
        co_return false;
    auto places = pushProgress(api);
    co_return co_await places;
}

// ---- Apply and pull ----

void LiveBookSync::applyAnswer(SqlConnection &conn, const QJsonObject &response, bool full, bool includePlaces,
                               const QSet<QString> &heldKeys)
{
    // An answer without "books" must not pass for an empty shelf: with `full` set, that would
    // delete the whole remote_books table.
    if (!response.contains(QLatin1String("books")))
        return;
    const QJsonArray entries = response.value(QLatin1String("books")).toArray();
    const QJsonArray places = includePlaces ? response.value(QLatin1String("book_progress")).toArray() : QJsonArray();

    QHash<QString, UserBookLocal> local;
    QHash<QString, QString> catalogue; // source URL → local book key
    // Both maps are a snapshot from before the entries are applied. applyEntry may change reading
    // times and sync stamps afterwards, but applyPlace takes only textRev from these rows, and
    // that stays as it was. If two local books share a source URL, the one read last stays in
    // `catalogue`.
    for (const UserBookLocal &row : localBooks(conn)) {
        local.insert(row.bookKey, row);
        if (row.origin == QLatin1String("catalog") && row.sourceUrl && !row.sourceUrl->isEmpty())
            catalogue.insert(*row.sourceUrl, row.bookKey);
    }

    QSet<QString> seen;
    QHash<QString, QString> aliases; // server key → source URL of the local catalogue book it is
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QString key = readText(entry.value(QLatin1String("book_key")));
        if (key.isEmpty())
            continue;
        // Noted before applyEntry can ignore the entry, so a listed book with an unreadable stamp
        // is not deleted as missing from a full listing.
        seen.insert(key);
        const QString url = readText(entry.value(QLatin1String("source_url")));
        // The same catalogue book can have one key on the server and another here, so it is
        // recognised by its source URL. If the server lists key A and this device holds key B for
        // one URL, A becomes an alias and a place sent for A is stored under B.
        const bool match = readText(entry.value(QLatin1String("origin"))) == QLatin1String("catalog") && !url.isEmpty()
                           && catalogue.contains(url);
        if (match)
            aliases.insert(key, url);
        // The pointer handed on leads into `local`, so that hash must not be changed inside this
        // loop.
        const auto found = local.constFind(key);
        applyEntry(conn, key, entry, found == local.constEnd() ? nullptr : &found.value(), match);
    }

    // Needs `seen` to be complete, hence after the loop. An answer to a push covers just part of
    // the shelf and comes with `full` false, so books it leaves out are kept.
    if (full) {
        // A full listing is the whole shelf.
        for (const QString &key : conn.selectTextSet(QStringLiteral("SELECT book_key FROM remote_books"))) {
            if (!seen.contains(key))
                conn.execute(QStringLiteral("DELETE FROM remote_books WHERE book_key = ?"), {key});
        }
    }
    // A book imported since the last answer may still have its cloud-only row. This delete clears
    // such rows by key and the loop below by source URL, whether or not the answer named the book.
    if (!local.isEmpty())
        conn.execute(QStringLiteral(
            "DELETE FROM remote_books WHERE book_key IN (SELECT book_key FROM user_books WHERE source = 'local')"));
    for (auto it = catalogue.constBegin(); it != catalogue.constEnd(); ++it)
        conn.execute(QStringLiteral("DELETE FROM remote_books WHERE origin = 'catalog' AND source_url = ?"), {it.key()});

    for (const QJsonValue &value : places) {
        if (!value.isObject())
            continue;
        const QJsonObject place = value.toObject();
        const QString key = readText(place.value(QLatin1String("book_key")));
        if (key.isEmpty())
            continue;
        QString target = key;
        // Places are kept for local books: a key that is neither local nor an alias is skipped.
        if (!local.contains(target)) {
            if (!aliases.contains(key))
                continue;
            target = catalogue.value(aliases.value(key));
        }
        // An open reader (or the launch resume) keeps its place; its own check asks the server.
        if (heldKeys.contains(QStringLiteral("book:") + target))
            continue;
        applyPlace(conn, target, place, local.value(target));
    }
}

// Replaces the cloud-only list with the server's complete listing. An HTTP error or an unusable
// body gives false and leaves the tables untouched; other exceptions reach the caller.
QCoro::Task<bool> LiveBookSync::pullShelf(HttpClient &api)
{
    HttpResponse response;
    try {
        auto getting = api.get(QStringLiteral("/library/books"));
        response = co_await getting;
    } catch (const HttpRequestError &error) {
        logLine(kSyncTag, QStringLiteral("GET /library/books failed status=") + SyncWire::statusOf(error)
                          + QStringLiteral(" msg=") + error.message());
        co_return false;
    }
    const QJsonObject body = response.data.toObject();
    // Strict because the listing is applied as full: a malformed "books" would read as an empty
    // array and wipe the cloud-only shelf.
    if (!response.data.isObject() || !body.value(QLatin1String("books")).isArray())
        co_return false;
    // Only the shelf is taken from this answer. With an empty list of places no reader can be
    // disturbed, so the held keys are passed as an empty set.
    const QJsonObject listing{{QStringLiteral("books"), body.value(QLatin1String("books"))},
                              {QStringLiteral("book_progress"), QJsonArray()}};
    auto applying = m_db().runInTransaction(
        [listing](SqlConnection &conn) { applyAnswer(conn, listing, true, true, {}); });
    co_await applying;
    auto covers = fetchRemoteCovers();
    co_await covers;
    co_return true;
}

// Carries the reading time and shelf position of a cloud-only row over to the stored book of the
// same key. It needs both rows, so it has to run before applyAnswer removes the remote_books row
// of a book that became local.
void LiveBookSync::adoptRemoteShelfFacts(SqlConnection &conn, const QString &bookKey)
{
    const std::optional<RemoteBookLocal> remote = remoteRow(conn, bookKey);
    if (!remote)
        return;
    const UserBooksTable table;
    const QList<UserBookLocal> rows =
        conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
    if (rows.isEmpty())
        return;
    const UserBookLocal &local = rows.first();
    UserBooksCompanion change;
    bool any = false;
    if (remote->lastReadAt) {
        if (!local.lastReadAt || *local.lastReadAt < *remote->lastReadAt)
            change.lastReadAt = *remote->lastReadAt;
        // The server already has this time, so it is recorded as sent even if the local one is
        // newer: local 200 and remote 150 keep last_read_at at 200 and set entry_read_sent_at to
        // 150.
        change.entryReadSentAt = *remote->lastReadAt;
        any = true;
    }
    // A position set on this device wins. An adopted one gets its own stamp as synced stamp too,
    // as it came from the server.
    if (!local.shelfPositionAt && remote->shelfPosition && remote->shelfPositionAt) {
        change.shelfPosition = *remote->shelfPosition;
        change.shelfPositionAt = *remote->shelfPositionAt;
        change.shelfPositionSyncedAt = *remote->shelfPositionAt;
        any = true;
    }
    if (any)
        conn.execute(table.update(change, SqlFilter::equals(table.bookKey(), SqlValue{bookKey})));
}

// Clears what ties the tables to an account and keeps the books and places themselves. With
// synced_at gone, every place that has a change stamp is pending again, and cleared cover stamps
// forget what was uploaded.
QCoro::Task<> LiveBookSync::resetForAccountChange()
{
    auto clearing = m_db().runInTransaction([](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM remote_books"));
        conn.execute(QStringLiteral("DELETE FROM pending_book_removals"));
        conn.execute(QStringLiteral("UPDATE user_books SET entry_synced_at = NULL, cover_uploaded_at = NULL"));
        conn.execute(QStringLiteral("UPDATE book_progresses SET synced_at = NULL"));
    });
    co_await clearing;
    // The waiting notes belong to the former account's books. They are dropped after the rows, so
    // the run below is left with sweeping files that no row names any more.
    BookCoverSync::forgetPending();
    auto covers = fetchRemoteCovers();
    co_await covers;
}

// No exception gets out of here: by now the shelf change is stored, and a failed picture download
// must not turn that into a failed push or pull.
QCoro::Task<> LiveBookSync::fetchRemoteCovers()
{
    try {
        BookCoverSync covers(m_db());
        auto fetching = covers.fetchPending();
        co_await fetching;
    } catch (...) {
        logLine(kSyncTag, QStringLiteral("cover fetch failed: ") + describeException(std::current_exception()));
    }
}

// ---- Places ----

QJsonObject LiveBookSync::progressJson(const BookProgressLocal &place, const UserBookLocal &book)
{
    QJsonObject out;
    out.insert(QLatin1String("book_key"), place.bookKey);
    out.insert(QLatin1String("section_idx"), place.sectionIdx);
    // Values out of range are pulled in before sending: a scroll of 1.02 goes out as 1.0 and a
    // word offset of -1 as 0.
    out.insert(QLatin1String("scroll_pct"), std::clamp(place.scrollPct, 0.0, 1.0));
    out.insert(QLatin1String("tts_word_offset"), std::max<qint64>(0, place.ttsWordOffset));
    // Taken from the book, not the place: applyPlace on the receiving device compares this
    // revision with its own before it uses the word offset.
    out.insert(QLatin1String("text_rev"), book.textRev.value_or(QString()));
    out.insert(QLatin1String("content_sha"), book.contentSha.value_or(QString()));
    out.insert(QLatin1String("client_updated_at"), timeOrNull(place.clientUpdatedAt));
    return out;
}

QCoro::Task<QJsonArray> LiveBookSync::pendingProgress()
{
    auto reading = m_db().run([](SqlConnection &conn) {
        QJsonArray out;
        QHash<QString, UserBookLocal> local;
        for (const UserBookLocal &row : localBooks(conn))
            local.insert(row.bookKey, row);
        if (local.isEmpty())
            return out;
        for (const BookProgressLocal &place : conn.selectRows(
                 BookProgressesTable(), QStringLiteral("SELECT * FROM book_progresses WHERE client_updated_at IS NOT NULL"))) {
            // A place whose book is not stored here is left out, since the fingerprints sent with
            // it come from the book's row.
            const auto book = local.constFind(place.bookKey);
            if (book != local.constEnd() && placePending(place))
                out.append(progressJson(place, book.value()));
        }
        return out;
    });
    co_return co_await reading;
}

// Sends the pending places of all local books, also when pullProgressIfNewer calls it on behalf of
// a single one.
QCoro::Task<bool> LiveBookSync::pushProgress(HttpClient &api)
{
    if (serverLacksBookSync())
        co_return false;
    auto reading = pendingProgress();
    const QJsonArray places = co_await reading;
    auto posting = postAll(api, kPlacesKey, places, true);
    co_return co_await posting;
}

// Moves the reading time forward only, with the comparison inside the statement: against a stored
// 100, a time of 90 changes nothing and 120 is written.
void LiveBookSync::raiseLastRead(SqlConnection &conn, const QString &bookKey, const QDateTime &at)
{
    const qint64 secs = at.toSecsSinceEpoch();
    conn.execute(QStringLiteral("UPDATE user_books SET last_read_at = ? WHERE book_key = ? AND "
                                "(last_read_at IS NULL OR last_read_at < ?)"),
                 {secs, bookKey, secs});
}

// Settles one server place against the local one by change stamp. A position comes back only if
// the server's place was written; an unreadable stamp, an equal one and an older one give nothing.
std::optional<RemoteReadingPosition> LiveBookSync::applyPlace(SqlConnection &conn, const QString &bookKey,
                                                              const QJsonObject &place, const UserBookLocal &book)
{
    const std::optional<QDateTime> serverTime = readDate(place.value(QLatin1String("client_updated_at")));
    if (!serverTime)
        return std::nullopt;
    // Done before the comparison: a place that loses below still tells when the book was read.
    raiseLastRead(conn, bookKey, *serverTime);
    const std::optional<BookProgressLocal> local = placeRow(conn, bookKey);
    const std::optional<QDateTime> localStamp =
        local && local->clientUpdatedAt ? std::optional<QDateTime>(local->clientUpdatedAt->toUTC()) : std::nullopt;
    // A local place without a change stamp yields to any stamped one. Against a local 100, a
    // server stamp of 120 overwrites the row, 100 just marks it synced, and 90 leaves it as it is,
    // pending if it was.
    if (!localStamp || *serverTime > *localStamp) {
        const int section = int(std::clamp<qint64>(readInt(place.value(QLatin1String("section_idx"))).value_or(0), 0, kMaxSection));
        const double scroll = std::clamp(readDouble(place.value(QLatin1String("scroll_pct"))).value_or(0.0), 0.0, 1.0);
        // Word offsets only mean something on the same text.
        const QString rev = book.textRev.value_or(QString());
        // Stays 0 when the revisions differ or this book has none; section and scroll are still
        // taken over.
        qint64 words = 0;
        if (!rev.isEmpty() && rev == readText(place.value(QLatin1String("text_rev"))))
            words = std::max<qint64>(0, readInt(place.value(QLatin1String("tts_word_offset"))).value_or(0));
        const qint64 secs = serverTime->toSecsSinceEpoch();
        // All three times get the server's stamp. placePending then sees equal stamps, so the
        // place just received is not sent back.
        conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, tts_word_offset, updated_at, "
                                    "client_updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(book_key) DO UPDATE SET "
                                    "section_idx = excluded.section_idx, scroll_pct = excluded.scroll_pct, "
                                    "tts_word_offset = excluded.tts_word_offset, updated_at = excluded.updated_at, "
                                    "client_updated_at = excluded.client_updated_at, synced_at = excluded.synced_at"),
                     {bookKey, qint64(section), scroll, words, secs, secs, secs});
        logLine(kSyncTag, QStringLiteral("↓ place ") + bookKey + QStringLiteral(" section=") + QString::number(section)
                          + QStringLiteral(" scroll=") + QString::number(scroll, 'f', 3) + QStringLiteral(" ts=")
                          + serverTime->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z'));
        return RemoteReadingPosition{section, scroll, *serverTime};
    }
    // When a pushed place returns with its own stamp, this is what ends its pending state.
    if (*serverTime == *localStamp)
        conn.execute(QStringLiteral("UPDATE book_progresses SET synced_at = ? WHERE book_key = ?"),
                     {localStamp->toSecsSinceEpoch(), bookKey});
    return std::nullopt;
}

// Asks the server for the place of one local book and returns a position only when it is newer and
// differs from the one stored before. Pending places are pushed when the server has none or its
// place was not taken over. Unlike in the pushes, HTTP errors other than 404 are thrown on to the
// caller.
QCoro::Task<std::optional<RemoteReadingPosition>> LiveBookSync::pullProgressIfNewer(HttpClient &api, QString bookKey)
{
    struct Before
    {
        std::optional<UserBookLocal> book;
        std::optional<BookProgressLocal> place;
    };
    AppDatabase &db = m_db();
    auto reading = db.run([bookKey](SqlConnection &conn) {
        Before out;
        const QList<UserBookLocal> rows = conn.selectRows(
            UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE book_key = ? AND source = 'local'"), {SqlValue{bookKey}});
        if (rows.isEmpty())
            return out;
        out.book = rows.first();
        out.place = placeRow(conn, bookKey);
        return out;
    });
    const Before before = co_await reading;
    if (!before.book)
        co_return std::nullopt;
    HttpResponse response;
    // C++ does not allow co_await inside a catch block, so the 404 is only noted there and dealt
    // with after it.
    bool noPlace = false;
    try {
        // The key has to remain a single path segment: "a/b" is sent as "a%2Fb".
        auto getting = api.get(QStringLiteral("/library/books/") + QString::fromLatin1(QUrl::toPercentEncoding(bookKey))
                               + QStringLiteral("/progress"));
        response = co_await getting;
    } catch (const HttpRequestError &error) {
        if (error.statusCode() != 404)
            throw;
        noPlace = true;
    }
    if (noPlace) {
        // No place on the server: a pending one of this device goes there.
        if (before.place && placePending(*before.place)) {
            auto pushing = pushProgress(api);
            co_await pushing;
        }
        co_return std::nullopt;
    }
    if (!response.data.isObject())
        co_return std::nullopt;
    QJsonObject place = response.data.toObject();
    place.insert(QLatin1String("book_key"), bookKey);
    auto applying = db.runInTransaction(
        [bookKey, place, book = *before.book](SqlConnection &conn) { return applyPlace(conn, bookKey, place, book); });
    const std::optional<RemoteReadingPosition> position = co_await applying;
    if (position) {
        // The server's place is stored by now. The comparison uses the row from before the
        // request, so a newer stamp on practically the same spot does not move the reader.
        if (before.place && !position->differsFrom(int(before.place->sectionIdx), before.place->scrollPct))
            co_return std::nullopt;
        co_return position;
    }
    // Read afresh because the place may have changed during the request, and applyPlace may just
    // have marked it as synced.
    auto rereading = db.run([bookKey](SqlConnection &conn) { return placeRow(conn, bookKey); });
    const std::optional<BookProgressLocal> now = co_await rereading;
    if (now && placePending(*now)) {
        auto pushing = pushProgress(api);
        co_await pushing;
    }
    co_return std::nullopt;
}

// ---- The seam ----

void LiveBookSync::apply(SqlConnection &conn, const QJsonObject &response, bool full, bool includePlaces,
                         const QSet<QString> &heldKeys)
{
    applyAnswer(conn, response, full, includePlaces, heldKeys);
}

QCoro::Task<bool> LiveBookSync::push()
{
    HttpClient *api = client();
    // Without a client the result is the same as for a failed push, and the rows stay pending.
    if (!api)
        co_return false;
    // The client goes into the coroutine by reference, so it has to live until the awaited push
    // has ended.
    auto pushing = push(*api);
    co_return co_await pushing;
}

QCoro::Task<bool> LiveBookSync::pushShelf()
{
    HttpClient *api = client();
    if (!api)
        co_return false;
    auto pushing = pushShelf(*api);
    co_return co_await pushing;
}

QCoro::Task<std::optional<RemoteReadingPosition>> LiveBookSync::pullProgressIfNewer(QString bookKey)
{
    HttpClient *api = client();
    // The caller cannot tell this from a server without a newer place; in both cases the local
    // place stands.
    if (!api)
        co_return std::nullopt;
    auto pulling = pullProgressIfNewer(*api, bookKey);
    co_return co_await pulling;
}
