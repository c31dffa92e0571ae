/*
 * Moves library rows between the local database and the sync service in both directions, with one
 * shared path for incoming data. A pull and each accepted push window end in applySyncResponse,
 * which commits the answer's rows first and then does the follow-up work on covers, book marks and
 * notices. Pushes read the pending rows into JSON arrays, cut them into windows and post them one
 * by one; whether a row is pending is decided from its stamps in the database, so an interrupted
 * push needs no record of its own. The client, the database and the book-sync switch are reached
 * through stored functions.
 */
#include "features/auth/data/server_library_sync.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/network/http_client.h"
#include "core/notifications/notification_center.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "core/network/shared_run.h"
#include "features/auth/data/cover_sync.h"
#include "features/auth/data/customization_sync.h"
#include "features/auth/data/library_sync_apply.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/data/sync_wire.h"
#include "features/auth/data/translated_metadata_sync.h"
#include "features/books/seams/book_reader_links.h"
#include "features/library/data/library_service.h"

#include <QJsonArray>
#include <QPointer>

namespace {

const QString kServerLibrarySyncTag = QStringLiteral("LibrarySync");
const QString kSyncPath = QStringLiteral("/library/sync");
// Marks a value in a novel_key column that belongs to a user's book; what follows the prefix is
// the book_key in user_books.
const QString kSyncBookPrefix = QStringLiteral("book:");

// Stamps are stored as whole seconds since the epoch and sent as UTC text. A column that yields no
// integer counts as 0 and goes out as the start of 1970.
QString secsText(const SqlValue &value)
{
    return SyncWire::text(QDateTime::fromSecsSinceEpoch(SyncWire::intColumn(value).value_or(0), Qt::UTC));
}

// Copies rows start to start + count - 1. The caller keeps that range inside the array, which the
// counts made by windows() do for the totals they were given.
QJsonArray slice(const QJsonArray &rows, int start, int count)
{
    QJsonArray out;
    for (int i = start; i < start + count; ++i)
        out.append(rows.at(i));
    return out;
}

// A change stamp is pending while no answer has confirmed it.
const QString kPendingRule = QStringLiteral("client_updated_at IS NOT NULL AND (synced_at IS NULL OR synced_at < client_updated_at)");

} // namespace

// The functions are kept, not their results, so each operation works with the client and database
// they return at that moment. An empty bookSyncEnabled tests false and gets the scheduler's answer
// as its default.
ServerLibrarySync::ServerLibrarySync(std::function<HttpClient &()> http, std::function<AppDatabase &()> db,
                                     std::function<bool()> bookSyncEnabled)
    : m_http(std::move(http)), m_db(std::move(db)), m_bookSyncEnabled(std::move(bookSyncEnabled))
{
    // Book rows, places and marks take part while the book sync allows it (never, until that area says so).
    if (!m_bookSyncEnabled)
        m_bookSyncEnabled = [] { return BookSyncScheduler::instance().syncAllowed(); };
}

// Fills each window from the first list and gives only the leftover room to the second. With 500
// and 350 rows and 400 per window: 400+0, then 100+300, then 0+50. Two empty lists give no window.
// rowsPerWindow must be above zero, or neither start would move and the loop would not end.
QList<ServerLibrarySync::Window> ServerLibrarySync::windows(int firstTotal, int secondTotal, int rowsPerWindow)
{
    QList<Window> out;
    int first = 0;
    int second = 0;
    while (first < firstTotal || second < secondTotal) {
        Window window;
        window.firstStart = first;
        window.firstCount = std::min(rowsPerWindow, firstTotal - first);
        window.secondStart = second;
        // Uses the firstCount just set, so the two counts together never exceed rowsPerWindow; the
        // room left is zero while the first list fills the window alone.
        window.secondCount = std::min(rowsPerWindow - window.firstCount, secondTotal - second);
        first += window.firstCount;
        second += window.secondCount;
        out << window;
    }
    return out;
}

// Serves only the before and after figures in the pull's log; an empty result counts as 0.
QCoro::Task<int> ServerLibrarySync::localNovelCount()
{
    auto counting = m_db().select(QStringLiteral("SELECT COUNT(*) AS n FROM novels"));
    const QList<SqlRow> rows = co_await counting;
    co_return rows.isEmpty() ? 0 : int(SyncWire::intColumn(rows.first().value(u"n")).value_or(0));
}

// Fetches the library in a single GET and applies it as a full answer. Failures reach the caller
// as exceptions, unlike in the pushes, where a failed request is logged and ends the sending
// quietly.
QCoro::Task<> ServerLibrarySync::pullFull()
{
    auto before = localNovelCount();
    const int countBefore = co_await before;
    logLine(kServerLibrarySyncTag, QStringLiteral("GET /library/sync — local novels before=%1").arg(countBefore));
    RequestOptions options;
    // The header is sent only while book sync is allowed; with it off the request does not mention
    // books at all.
    if (m_bookSyncEnabled())
        options.headers.set(QStringLiteral("X-Sync-Books"), QStringLiteral("1"));
    // The limit is read from the preferences on each pull, so a changed setting counts from the
    // next one. Without a stored value it is 256 * 1024 * 1024 = 268435456 bytes.
    options.maxBodyBytes = AppScope::instance().prefs().getInt(QString::fromLatin1(kMaxPullBytesKey)).value_or(kDefaultMaxPullBytes);
    HttpResponse response;
    try {
        auto getting = m_http().get(kSyncPath, options);
        response = co_await getting;
    } catch (const HttpRequestError &error) {
        logLine(kServerLibrarySyncTag, QStringLiteral("pull failed status=%1 msg=%2").arg(SyncWire::statusOf(error), error.message()));
        // Rethrown after logging, because a caller that saw a normal return would take the pull as
        // done.
        throw;
    }
    if (!response.data.isObject()) {
        // Nothing was applied, so the pull failed: its caller must not take the library as up to date.
        logLine(kServerLibrarySyncTag, QStringLiteral("unexpected /library/sync body shape — abort"));
        throw SyncFormatError("the library pull answered no object");
    }
    auto applying = applySyncResponse(response.data.toObject(), true);
    co_await applying;
    auto after = localNovelCount();
    const int countAfter = co_await after;
    logLine(kServerLibrarySyncTag, QStringLiteral("pull done — local novels after=%1 (delta=%2)").arg(countAfter).arg(countAfter - countBefore));
}

// Commits the sections in one transaction, then runs the steps that need the stored rows. An
// exception from the transaction, the catch-ups or the cover steps reaches the caller;
// re-anchoring and notices only log theirs. The response is taken by value so that it lives in the
// coroutine across its suspensions.
QCoro::Task<> ServerLibrarySync::applySyncResponse(QJsonObject response, bool full)
{
    logLine(kServerLibrarySyncTag, syncResponseSummary(response));
    // Everything the transaction needs from outside the database is collected before it starts, so
    // all sections see the same held keys, the same time and the same book-sync switch. The switch
    // is asked again here, after the request, and not carried over from pullFull.
    SyncApplyContext context;
    context.heldKeys = ReaderPlaceHolds::heldKeys();
    context.bookSyncEnabled = m_bookSyncEnabled();
    context.nowUtc = AppScope::instance().clock().nowUtc();
    context.books = &BookSync::instance();
    // True only when pullFull calls; the answer to a push window arrives with the default, false.
    context.full = full;
    AppDatabase &db = m_db();
    auto applying = db.runInTransaction([response, context](SqlConnection &conn) {
        return applyLibrarySections(conn, response, context);
    });
    const SyncApplyOutcome outcome = co_await applying;
    // These run after the transaction has finished, one key at a time, and so work on rows already
    // committed.
    for (const QString &key : outcome.catchUps) {
        auto catchingUp = catchUpToLastChapter(db, key);
        co_await catchingUp;
    }
    // An answer without a covers section hands over an empty array, since a missing JSON value
    // converts to one.
    CoverSync covers(m_http, m_db);
    auto applyingCovers = covers.applyRemote(response.value(QLatin1String("covers")).toArray());
    co_await applyingCovers;
    auto fetchingBookCovers = BookSync::instance().fetchRemoteCovers();
    co_await fetchingBookCovers;
    // The rows are already committed, so a failure here is logged and the notices below still get
    // their turn.
    try {
        auto reanchoring = BookMarkAnchors::instance().reanchor(QString());
        co_await reanchoring;
    } catch (...) {
        logLine(kServerLibrarySyncTag, QStringLiteral("re-anchoring book marks failed: ") + describeException(std::current_exception()));
    }
    if (outcome.growths.isEmpty())
        co_return;
    logLine(kServerLibrarySyncTag, QStringLiteral("%1 novel(s) grew chapters during pull — recording notifications").arg(outcome.growths.size()));
    NotificationCenter notices(db);
    // One try spans the whole loop: if the second of three notices fails, the first stays recorded
    // and the third is not attempted. The applied library is untouched either way.
    try {
        for (const NewChapterGrowth &growth : outcome.growths) {
            auto recording = notices.recordNewChapter(growth.added, growth.novelKey, growth.title, growth.total);
            co_await recording;
        }
    } catch (...) {
        logLine(kServerLibrarySyncTag, QStringLiteral("new-chapter notification emit failed: ") + describeException(std::current_exception()));
    }
}

// Only HttpRequestError becomes an empty result; other exceptions pass through. An answer with a
// null body still counts as a result, so callers test the optional to learn whether the request
// went through, and leave the body to applyAnswer.
QCoro::Task<std::optional<QJsonValue>> ServerLibrarySync::postWindow(QJsonObject body, QString failureLine)
{
    try {
        auto posting = m_http().post(kSyncPath, body);
        const HttpResponse response = co_await posting;
        co_return response.data;
    } catch (const HttpRequestError &error) {
        // Both values go into one arg() call, which replaces them together, so a percent sign and
        // digit in the error message is not taken for a placeholder. The text passed in needs %1
        // and %2.
        logLine(kServerLibrarySyncTag, failureLine.arg(SyncWire::statusOf(error), error.message()));
    }
    co_return std::nullopt;
}

// Returning early here is no failure: the caller goes on with its next window.
QCoro::Task<> ServerLibrarySync::applyAnswer(QJsonValue answer)
{
    // Anything but an object says nothing about the rows sent.
    if (!answer.isObject())
        co_return;
    auto applying = applySyncResponse(answer.toObject());
    co_await applying;
}

// Sends removals and reading positions first, then hands over to annotations, customisations and
// books in that order. Both lists are read before the first request, so a change made while
// windows are under way is not part of these windows.
QCoro::Task<> ServerLibrarySync::pushBatch()
{
    auto reading = m_db().run([](SqlConnection &conn) {
        QJsonArray removals;
        QJsonArray positions;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, client_updated_at FROM pending_library_removals"))) {
            const QString key = SyncWire::textColumn(row.value(u"novel_key"));
            // A key that cannot be synced is passed over and its row stays in the table; it is
            // neither sent nor deleted.
            if (isSyncableNovelKey(key))
                removals.append(QJsonObject{{"novel_key", key}, {"client_updated_at", secsText(row.value(u"client_updated_at"))}});
        }
        // A position changed at 100 and synced at 90 is pending; synced at 100 or later it is not.
        // A row with no change stamp is never picked.
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, chapter_idx, scroll_percent, client_updated_at "
                                                            "FROM reading_progress WHERE ") + kPendingRule)) {
            const QString key = SyncWire::textColumn(row.value(u"novel_key"));
            if (isSyncableNovelKey(key))
                positions.append(QJsonObject{{"novel_key", key},
                                             {"chapter_index", SyncWire::intColumn(row.value(u"chapter_idx")).value_or(0)},
                                             {"scroll_percent", SyncWire::realColumn(row.value(u"scroll_percent"))},
                                             {"client_updated_at", secsText(row.value(u"client_updated_at"))}});
        }
        return std::pair<QJsonArray, QJsonArray>(removals, positions);
    });
    const std::pair<QJsonArray, QJsonArray> pending = co_await reading;
    const QJsonArray &removals = pending.first;
    const QJsonArray &positions = pending.second;
    if (removals.isEmpty() && positions.isEmpty()) {
        // Only this part is skipped; annotations, customisations and books below have their own
        // pending rows and still run.
        logLine(kServerLibrarySyncTag, QStringLiteral("pushBatch: nothing library/progress pending"));
    } else {
        for (const Window &window : windows(int(removals.size()), int(positions.size()))) {
            logLine(kServerLibrarySyncTag, QStringLiteral("POST /library/sync removals=%1 progress=%2 (window %3/%4,%5/%6)")
                              .arg(window.firstCount).arg(window.secondCount).arg(window.firstStart).arg(removals.size())
                              .arg(window.secondStart).arg(positions.size()));
            QJsonObject body;
            // Kept in a variable because the same rows are needed again after the request, to
            // delete exactly the removals that were sent.
            const QJsonArray windowRemovals = slice(removals, window.firstStart, window.firstCount);
            // A section with no rows is left out of the body instead of being sent as an empty
            // array.
            if (!windowRemovals.isEmpty())
                body.insert(QStringLiteral("library_removals"), windowRemovals);
            if (window.secondCount > 0)
                body.insert(QStringLiteral("progress_upserts"), slice(positions, window.secondStart, window.secondCount));
            auto posting = postWindow(body, QStringLiteral("push batch failed status=%1 msg=%2 — aborting further batches"));
            const std::optional<QJsonValue> answer = co_await posting;
            // Leaves the whole push, not just the loop: annotations, customisations and books are
            // not tried after a failed request here. The removals of this window are still queued
            // because their deletion comes later.
            if (!answer)
                co_return;
            // The accepted removals are the service's now; only they leave the queue.
            QList<SqlValue> keys;
            for (const QJsonValue &row : windowRemovals)
                keys << sqlText(row.toObject().value(QLatin1String("novel_key")).toString());
            // A window that holds positions only has nothing to delete and opens no transaction.
            if (!keys.isEmpty()) {
                auto dropping = m_db().runInTransaction([keys](SqlConnection &conn) {
                    for (const SqlValue &key : keys)
                        conn.execute(QStringLiteral("DELETE FROM pending_library_removals WHERE novel_key = ?"), {key});
                });
                // Awaited before the answer is applied, so the rows of this window are already out
                // of the queue when its sections are processed.
                co_await dropping;
            }
            auto applying = applyAnswer(*answer);
            co_await applying;
        }
    }
    // A failed request in here ends only the annotations: sendAnnotations returns normally and the
    // steps below still follow. Other exceptions do end the push.
    auto annotations = sendAnnotations();
    co_await annotations;
    auto customizations = pushCustomizations();
    co_await customizations;
    auto books = pushBooks();
    co_await books;
}

QCoro::Task<> ServerLibrarySync::pushBooks()
{
    // The shelf always; the book places only while book sync runs. Never fails the push.
    try {
        BookSync &books = BookSync::instance();
        auto pushing = m_bookSyncEnabled() ? books.push() : books.pushShelf();
        co_await pushing;
    } catch (...) {
        logLine(kServerLibrarySyncTag, QStringLiteral("book push failed: ") + describeException(std::current_exception()));
    }
}

// Starts sendAnnotations and returns to the caller without waiting. The running coroutine holds a
// plain pointer to this object, which therefore has to outlive it.
void ServerLibrarySync::pushAnnotations()
{
    // The object is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures belong to the lambda object, which is gone once this
    // method returns.
    auto sending = [](ServerLibrarySync *sync) -> QCoro::Task<> {
        // Nobody awaits this task, so an exception that left it would go unseen; it has to be
        // logged inside.
        try {
            auto pushing = sync->sendAnnotations();
            co_await pushing;
        } catch (...) {
            logLine(kServerLibrarySyncTag, QStringLiteral("pushAnnotations failed: ") + describeException(std::current_exception()));
        }
    };
    // The coroutine runs at once up to its first suspension, and dropping a QCoro task does not
    // stop it.
    auto task = sending(this);
    Q_UNUSED(task);
}

// Sends pending highlights and bookmarks, deleted ones included, and finally purges deletions. A
// failed request returns before the purge, so the deleted rows are kept.
QCoro::Task<> ServerLibrarySync::sendAnnotations()
{
    // Asked once, so highlights and bookmarks are filtered by the same setting even if it changes
    // during the read.
    const bool books = m_bookSyncEnabled();
    auto reading = m_db().run([books](SqlConnection &conn) {
        QHash<QString, QString> localBooks; // book key → its text revision
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT book_key, text_rev FROM user_books WHERE source = 'local'")))
            localBooks.insert(SyncWire::textColumn(row.value(u"book_key")), SyncWire::textColumn(row.value(u"text_rev")));
        // Novel keys follow the general rule. A book key passes only while book sync is on and the
        // book's source is local: for "book:abc" the lookup is for "abc".
        const auto syncable = [&](const QString &key) {
            if (!key.startsWith(kSyncBookPrefix))
                return isSyncableNovelKey(key);
            return books && localBooks.contains(key.mid(kSyncBookPrefix.size()));
        };
        QJsonArray highlights;
        // Rows with an empty uuid are left out, as the uuid is what identifies the highlight in
        // the request. Rows with deleted_at set are read too, because the service has to learn of
        // the deletion.
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM highlights WHERE uuid <> '' AND ") + kPendingRule)) {
            const QString key = SyncWire::textColumn(row.value(u"novel_key"));
            if (!syncable(key))
                continue;
            QJsonObject out;
            if (key.startsWith(kSyncBookPrefix)) {
                // Offsets are positions in one particular text, so a book highlight names its text
                // revision. A row without its own takes the book's current one.
                const QString own = SyncWire::textColumn(row.value(u"text_rev"));
                out.insert(QStringLiteral("text_rev"), own.isEmpty() ? localBooks.value(key.mid(kSyncBookPrefix.size())) : own);
            }
            out.insert(QStringLiteral("uuid"), SyncWire::textColumn(row.value(u"uuid")));
            out.insert(QStringLiteral("novel_key"), key);
            out.insert(QStringLiteral("chapter_index"), SyncWire::intColumn(row.value(u"chapter_idx")).value_or(0));
            out.insert(QStringLiteral("start_offset"), SyncWire::intColumn(row.value(u"start_offset")).value_or(0));
            out.insert(QStringLiteral("end_offset"), SyncWire::intColumn(row.value(u"end_offset")).value_or(0));
            out.insert(QStringLiteral("color"), SyncWire::textColumn(row.value(u"color")));
            out.insert(QStringLiteral("note"), SyncWire::textColumn(row.value(u"note")));
            out.insert(QStringLiteral("snippet"), SyncWire::textColumn(row.value(u"snippet")));
            out.insert(QStringLiteral("created_at"), secsText(row.value(u"created_at")));
            out.insert(QStringLiteral("client_updated_at"), secsText(row.value(u"client_updated_at")));
            // The deletion time itself is not sent, only the fact; client_updated_at carries the
            // time of the change.
            out.insert(QStringLiteral("deleted"), !isSqlNull(row.value(u"deleted_at")));
            highlights.append(out);
        }
        QJsonArray bookmarks;
        // Same selection as for highlights. Bookmarks point to a chapter and a scroll percentage,
        // and no text revision goes with them.
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM bookmarks WHERE uuid <> '' AND ") + kPendingRule)) {
            const QString key = SyncWire::textColumn(row.value(u"novel_key"));
            if (!syncable(key))
                continue;
            bookmarks.append(QJsonObject{{"uuid", SyncWire::textColumn(row.value(u"uuid"))},
                                         {"novel_key", key},
                                         {"chapter_index", SyncWire::intColumn(row.value(u"chapter_idx")).value_or(0)},
                                         {"scroll_percent", SyncWire::realColumn(row.value(u"scroll_percent"))},
                                         {"label", SyncWire::textColumn(row.value(u"label"))},
                                         {"created_at", secsText(row.value(u"created_at"))},
                                         {"client_updated_at", secsText(row.value(u"client_updated_at"))},
                                         {"deleted", !isSqlNull(row.value(u"deleted_at"))}});
        }
        return std::pair<QJsonArray, QJsonArray>(highlights, bookmarks);
    });
    const std::pair<QJsonArray, QJsonArray> pending = co_await reading;
    const QJsonArray &highlights = pending.first;
    const QJsonArray &bookmarks = pending.second;
    // Returns before the purge as well, which then waits for a call that has something to send.
    if (highlights.isEmpty() && bookmarks.isEmpty())
        co_return;
    logLine(kServerLibrarySyncTag, QStringLiteral("pushAnnotations: highlights=%1 bookmarks=%2").arg(highlights.size()).arg(bookmarks.size()));
    for (const Window &window : windows(int(highlights.size()), int(bookmarks.size()))) {
        QJsonObject body;
        if (window.firstCount > 0)
            body.insert(QStringLiteral("highlight_upserts"), slice(highlights, window.firstStart, window.firstCount));
        if (window.secondCount > 0)
            body.insert(QStringLiteral("bookmark_upserts"), slice(bookmarks, window.secondStart, window.secondCount));
        auto posting = postWindow(body, QStringLiteral("pushAnnotations batch failed status=%1 msg=%2 — aborting further batches"));
        const std::optional<QJsonValue> answer = co_await posting;
        if (!answer)
            co_return;
        auto applying = applyAnswer(*answer);
        co_await applying;
    }
    // Deletions the service has confirmed are no longer needed here.
    auto purging = m_db().runInTransaction([](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM highlights WHERE deleted_at IS NOT NULL AND synced_at IS NOT NULL"));
        conn.execute(QStringLiteral("DELETE FROM bookmarks WHERE deleted_at IS NOT NULL AND synced_at IS NOT NULL"));
    });
    co_await purging;
}

QCoro::Task<> ServerLibrarySync::pushCustomizations()
{
    // Application-wide: every instance's callers share the one running push.
    static SharedRun<bool> running;
    // A caller that joins gets the outcome of a run that may already have read its rows; a change
    // made after that read stays pending for a later push.
    auto joining = running.run([this]() -> QCoro::Task<bool> {
        // The returned bool is deliberately not looked at, so a failed request does not hold back
        // the covers. An exception, however, leaves before they are pushed.
        auto sending = sendCustomizations();
        co_await sending;
        // The covers go even when a window above stopped on a failed request.
        CoverSync covers(m_http, m_db);
        auto pushingCovers = covers.push();
        co_await pushingCovers;
        co_return true;
    });
    co_await joining;
}

// Works in three stages: customisation rows, shelf orders, translated metadata. Gives false as
// soon as one request fails, leaving the later stages unsent, and true when all went out or
// nothing was pending.
QCoro::Task<bool> ServerLibrarySync::sendCustomizations()
{
    auto reading = m_db().run([](SqlConnection &conn) {
        // Comes before the pending read within the same database call, so that what it drops is
        // not collected for sending.
        CustomizationSync::dropUnsyncedTombstones(conn);
        return std::pair(CustomizationSync::pending(conn), TranslatedMetadataSync::pending(conn));
    });
    const std::pair<CustomizationSync::Pending, QJsonArray> read = co_await reading;
    const CustomizationSync::Pending &pending = read.first;
    const QJsonArray &translated = read.second;
    if (pending.isEmpty() && translated.isEmpty())
        co_return true;
    logLine(kServerLibrarySyncTag, QStringLiteral("pushCustomizations: categories=%1 items=%2 overrides=%3 orders=%4 translated=%5")
                      .arg(pending.categories.size()).arg(pending.items.size()).arg(pending.overrides.size()).arg(pending.orders.size())
                      .arg(translated.size()));
    // Categories, then memberships, then overrides, in windows of consecutive rows grouped by section.
    QList<std::pair<QString, QJsonValue>> rows;
    for (const QJsonValue &row : pending.categories)
        rows.append({QStringLiteral("category_upserts"), row});
    for (const QJsonValue &row : pending.items)
        rows.append({QStringLiteral("category_item_upserts"), row});
    for (const QJsonValue &row : pending.overrides)
        rows.append({QStringLiteral("override_upserts"), row});
    // Windows are cut across the joined list, so one request may mix sections. With 390 categories
    // and 30 memberships the first carries 390 and 10, the second the remaining 20.
    for (qsizetype start = 0; start < rows.size(); start += kWindowRows) {
        QJsonObject body;
        for (qsizetype i = start; i < std::min(rows.size(), start + kWindowRows); ++i) {
            // A JSON object hands out copies, so the section is taken out, extended and put back.
            // The first row of a section starts from an empty array.
            QJsonArray section = body.value(rows.at(i).first).toArray();
            section.append(rows.at(i).second);
            body.insert(rows.at(i).first, section);
        }
        auto posting = postWindow(body, QStringLiteral("pushCustomizations batch failed status=%1 msg=%2 — aborting further batches"));
        const std::optional<QJsonValue> answer = co_await posting;
        if (!answer)
            co_return false;
        auto applying = applyAnswer(*answer);
        co_await applying;
    }
    // Reached only after every window above was accepted, or when there were none; a failed
    // request has returned by then.
    auto purging = m_db().run([](SqlConnection &conn) { CustomizationSync::purgeSyncedTombstones(conn); });
    co_await purging;
    // With 0 for the second list, windows() simply cuts one list. Orders travel in the same
    // section as overrides but in requests of their own, after them.
    for (const Window &window : windows(int(pending.orders.size()), 0)) {
        const QJsonObject body{{"override_upserts", slice(pending.orders, window.firstStart, window.firstCount)}};
        auto posting = postWindow(body, QStringLiteral("pushCustomizations order batch failed status=%1 msg=%2"));
        const std::optional<QJsonValue> answer = co_await posting;
        if (!answer)
            co_return false;
        auto applying = applyAnswer(*answer);
        co_await applying;
    }
    // Translated metadata alone, in smaller windows: each accepted window is marked before its answer applies.
    for (const Window &window : windows(int(translated.size()), 0, TranslatedMetadataSync::kWindowItems)) {
        // This list is one window's slice and hides the joined list of the same name. The request
        // and the marking use the same copy, so exactly the rows sent are marked.
        const QJsonArray rows = slice(translated, window.firstStart, window.firstCount);
        auto posting = postWindow(QJsonObject{{"override_upserts", rows}},
                                  QStringLiteral("pushCustomizations translated batch failed status=%1 msg=%2"));
        const std::optional<QJsonValue> answer = co_await posting;
        if (!answer)
            co_return false;
        auto marking = m_db().runInTransaction([rows](SqlConnection &conn) { TranslatedMetadataSync::markPushed(conn, rows); });
        co_await marking;
        auto applying = applyAnswer(*answer);
        co_await applying;
    }
    co_return true;
}

// Empties the removal queue and resets the book sync for a change of account. A removal left in
// the queue would go out with the next pushBatch, whichever account is then in use.
QCoro::Task<> ServerLibrarySync::resetSyncState()
{
    auto clearing = m_db().execute(QStringLiteral("DELETE FROM pending_library_removals"));
    co_await clearing;
    auto resettingBooks = BookSync::instance().resetForAccountChange();
    co_await resettingBooks;
}
