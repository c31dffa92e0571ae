/*
 * Keeps linked folders in the database and brings in their books, with one sync per folder at a
 * time. sync() starts a run or joins the running one through a shared InFlight record; runSync()
 * stores the outcome of doSync() there and emits syncEnded to wake the waiters. doSync() lists the
 * folder, plans against the known file rows, saves the missing marks, queues the copies, then
 * waits for each task and records how it ended. Database work is packed into lambdas that capture
 * values and receive their connection from AppDatabase.
 */
#include "features/book_intake/data/folder_sync_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/linked_folder_files_table.h"
#include "core/database/tables/generated/linked_folders_table.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/books/domain/local_import_queue.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"

#include <stdexcept>
#include <QUuid>

// Lost access outranks the counts: a sync that imported 3 books and then lost the folder shows
// only the relink text.
QString folderSyncReport(const AppLocalizations &catalogue, const FolderSyncResult &result)
{
    if (result.needsRelink)
        return catalogue.text(L10n::booksFolderNeedsRelink);
    // foundCount includes files that needed no import, so 5 known books with nothing new take this
    // branch and report an imported count of 0.
    if (result.foundCount != 0 || result.importedCount != 0 || result.failedCount != 0) {
        QStringList parts{catalogue.text(L10n::booksFolderResult, result.importedCount)};
        if (result.failedCount > 0)
            parts << catalogue.text(L10n::booksFolderFailedCount, result.failedCount);
        if (result.waitingForWifi > 0)
            parts << catalogue.text(L10n::booksFolderWaitingForWifi, result.waitingForWifi);
        if (result.incomplete)
            parts << catalogue.text(L10n::booksFolderStillLoading);
        return parts.join(QStringLiteral(" · "));
    }
    return result.incomplete ? catalogue.text(L10n::booksFolderStillLoading) : catalogue.text(L10n::booksFolderNoBooks);
}

// Shared by the running sync and the callers waiting on it, so it outlives its removal from
// m_inFlight. Either result or error is set before done turns true, so a waiter that sees done can
// read one of them.
struct FolderSyncService::InFlight {
    std::optional<FolderSyncResult> result;
    std::exception_ptr error;
    bool done = false;
};

FolderSyncService::FolderSyncService(AppDatabase &db, LocalImportQueue &queue, FolderAccess access, Clock &clock,
                                     AllowRemoteFetch allowRemoteFetch, QObject *parent)
    : QObject(parent), m_db(db), m_queue(queue), m_access(access), m_clock(clock),
      m_allowRemoteFetch(std::move(allowRemoteFetch))
{
}

// Clears the flag that runSync() shares, so a run resuming after this returns before it touches
// m_inFlight or emits.
FolderSyncService::~FolderSyncService()
{
    *m_alive = false;
}

// Linking the same reference twice returns the uuid already stored and leaves that row as it is.
// The lookup and the insert share one transaction, so no other write can come between them.
QCoro::Task<QString> FolderSyncService::link(PickedFolder picked)
{
    const LinkedFoldersTable table = m_db.linkedFolders();
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime now = m_clock.now();
    auto job = [table, picked, fresh, now](SqlConnection &conn) {
        const QList<LinkedFolderLocal> existing = conn.selectRows(
            table, QStringLiteral("SELECT * FROM linked_folders WHERE root_ref = ? LIMIT 1"), {SqlValue{picked.ref}});
        if (!existing.isEmpty())
            return existing.first().uuid;
        conn.execute(table.insert(LinkedFoldersCompanion::insert(fresh, picked.name, picked.ref, now)));
        return fresh;
    };
    auto write = m_db.runInTransaction(std::move(job));
    co_return co_await write;
}

// The uuid stays the same, so the file rows recorded for the folder still belong to it at its new
// place.
QCoro::Task<> FolderSyncService::relink(QString folderUuid, PickedFolder picked)
{
    const LinkedFoldersTable table = m_db.linkedFolders();
    LinkedFoldersCompanion change;
    change.rootRef = picked.ref;
    change.displayName = picked.name;
    // Clears the "needs_relink" that finish() stores after lost access.
    change.lastSyncStatus = Value<QString>::null();
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.uuid(), SqlValue{folderUuid}));
    auto job = [statement](SqlConnection &conn) { conn.execute(statement); };
    auto write = m_db.runInTransaction(std::move(job));
    co_await write;
}

// The row is read before the deletes, because its reference could not be returned afterwards. File
// rows and folder row go in one transaction, so neither is left without the other.
QCoro::Task<std::optional<QString>> FolderSyncService::unlink(QString folderUuid)
{
    const LinkedFoldersTable table = m_db.linkedFolders();
    auto job = [table, folderUuid](SqlConnection &conn) -> std::optional<QString> {
        const QList<LinkedFolderLocal> rows = conn.selectRows(
            table, QStringLiteral("SELECT * FROM linked_folders WHERE uuid = ?"), {SqlValue{folderUuid}});
        conn.execute(QStringLiteral("DELETE FROM linked_folder_files WHERE folder_uuid = ?"), {SqlValue{folderUuid}});
        conn.execute(QStringLiteral("DELETE FROM linked_folders WHERE uuid = ?"), {SqlValue{folderUuid}});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().rootRef;
    };
    auto write = m_db.runInTransaction(std::move(job));
    co_return co_await write;
}

// Only stores the flag. doSync() reads it once at its start, so a sync already running keeps the
// value it read.
QCoro::Task<> FolderSyncService::setIncludeSubfolders(QString folderUuid, bool include)
{
    const LinkedFoldersTable table = m_db.linkedFolders();
    LinkedFoldersCompanion change;
    change.includeSubfolders = include;
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.uuid(), SqlValue{folderUuid}));
    auto job = [statement](SqlConnection &conn) { conn.execute(statement); };
    auto write = m_db.runInTransaction(std::move(job));
    co_await write;
}

QCoro::Task<FolderSyncResult> FolderSyncService::sync(QString folderUuid, Progress progress)
{
    std::shared_ptr<InFlight> flight = m_inFlight.value(folderUuid);
    if (!flight) {
        // The record enters the map before runSync() starts, because a QCoro task runs at once and
        // may finish without suspending. Inserted afterwards, a finished run would stay in the map
        // and later calls would join it.
        flight = std::make_shared<InFlight>();
        m_inFlight.insert(folderUuid, flight);
        runSync(folderUuid, std::move(progress), flight);
    }
    // syncEnded is emitted for any folder, so each waiter checks its own record again after
    // waking. Testing done before the first wait also covers a run that has already ended.
    while (!flight->done) {
        auto ended = nextSignalOrGone(this, &FolderSyncService::syncEnded);
        if (!co_await ended && !flight->done)
            throw std::runtime_error("the folder sync ended with the program");
    }
    // Each joined caller gets the same exception, or a copy of the same result.
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return *flight->result;
}

// Nobody awaits this task, so an exception must be kept in the record; otherwise the callers of
// sync() would not learn of it.
QCoro::Task<> FolderSyncService::runSync(QString folderUuid, Progress progress, std::shared_ptr<InFlight> flight)
{
    // A copy of the shared pointer, since the member itself is gone once the service is destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto work = doSync(folderUuid, std::move(progress));
        flight->result = co_await work;
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Must be set before the signal, or the woken waiters would find it false and wait again.
    flight->done = true;
    if (!*alive)
        co_return;
    // Removed before the signal, so a slot that calls sync() again starts a new run and does not
    // join this finished one.
    if (m_inFlight.value(folderUuid) == flight)
        m_inFlight.remove(folderUuid);
    emit syncEnded(folderUuid);
}

// The time is stamped in both cases. Failures of single files still count as "ok"; only lost
// access changes the status.
QCoro::Task<> FolderSyncService::finish(QString folderUuid, bool accessLost)
{
    const LinkedFoldersTable table = m_db.linkedFolders();
    LinkedFoldersCompanion change;
    change.lastSyncedAt = m_clock.now();
    change.lastSyncStatus = accessLost ? QStringLiteral("needs_relink") : QStringLiteral("ok");
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.uuid(), SqlValue{folderUuid}));
    auto job = [statement](SqlConnection &conn) { conn.execute(statement); };
    auto write = m_db.runInTransaction(std::move(job));
    co_await write;
}

QCoro::Task<FolderSyncResult> FolderSyncService::doSync(QString folderUuid, Progress progress)
{
    const LinkedFoldersTable folders = m_db.linkedFolders();
    const LinkedFolderFilesTable files = m_db.linkedFolderFiles();
    auto readFolder = m_db.run([folders, folderUuid](SqlConnection &conn) {
        return conn.selectRows(folders, QStringLiteral("SELECT * FROM linked_folders WHERE uuid = ?"), {SqlValue{folderUuid}});
    });
    const QList<LinkedFolderLocal> folderRows = co_await readFolder;
    // An unknown uuid gives an all-zero result, not an error, and no status is written.
    if (folderRows.isEmpty())
        co_return FolderSyncResult{};
    const LinkedFolderLocal folder = folderRows.first();

    FolderListing listing;
    // C++ does not allow co_await inside a catch handler, so the handler only sets a flag and
    // finish() is awaited after it.
    bool listingLost = false;
    try {
        auto listed = m_access.list(folder.rootRef, folder.includeSubfolders);
        listing = co_await listed;
    } catch (const FolderAccessLostError &) {
        listingLost = true;
    }
    if (listingLost) {
        auto finishing = finish(folderUuid, true);
        co_await finishing;
        FolderSyncResult lost;
        lost.needsRelink = true;
        co_return lost;
    }
    // A renewed reference is used at once for this run's copies as well as being stored for the
    // next sync.
    const QString workingRef = listing.ref.value_or(folder.rootRef);

    QList<FolderEntry> kept;
    for (const FolderEntry &entry : std::as_const(listing.entries))
        if (isFolderSyncable(entry.path))
            kept << entry;

    auto readFiles = m_db.run([files, folderUuid](SqlConnection &conn) {
        return conn.selectRows(files, QStringLiteral("SELECT * FROM linked_folder_files WHERE folder_uuid = ?"),
                               {SqlValue{folderUuid}});
    });
    const QList<LinkedFolderFileLocal> known = co_await readFiles;

    bool allowRemote = true;
    // Permission is asked for only when at least one kept file is not local. Without a callback,
    // remote files are allowed.
    const bool anyRemote = std::any_of(kept.begin(), kept.end(), [](const FolderEntry &e) { return !e.local; });
    if (anyRemote && m_allowRemoteFetch) {
        auto asking = m_allowRemoteFetch();
        allowRemote = co_await asking;
    }
    const FolderSyncPlan plan = planFolderSync(kept, allowRemote, known);

    const QDateTime marked = m_clock.now();
    const std::optional<QString> renewedRef = listing.ref;
    // The renewed reference and both sets of marks are stored together or not at all. This happens
    // before the imports, so the marks stay even if a later step throws. Files that are gone get
    // the time taken above, and files that are back get null.
    auto marks = [folders, files, folderUuid, renewedRef, plan, marked](SqlConnection &conn) {
        if (renewedRef) {
            LinkedFoldersCompanion change;
            change.rootRef = *renewedRef;
            conn.execute(folders.update(change, SqlFilter::equals(folders.uuid(), SqlValue{folderUuid})));
        }
        QList<SqlValue> gone, back;
        for (qint64 id : plan.goneIds)
            gone << SqlValue{id};
        for (qint64 id : plan.backIds)
            back << SqlValue{id};
        // An empty id list is skipped, so no update with an empty IN filter is built.
        if (!gone.isEmpty()) {
            LinkedFolderFilesCompanion change;
            change.missingSince = marked;
            conn.execute(files.update(change, SqlFilter::in(files.id(), gone)));
        }
        if (!back.isEmpty()) {
            LinkedFolderFilesCompanion change;
            change.missingSince = Value<QDateTime>::null();
            conn.execute(files.update(change, SqlFilter::in(files.id(), back)));
        }
    };
    auto marking = m_db.runInTransaction(std::move(marks));
    co_await marking;

    const int total = int(plan.toImport.size());
    if (progress)
        progress(0, total);
    // The whole batch is queued before the first wait. taskIds keeps the order of plan.toImport,
    // and the loop below pairs the two by index.
    QStringList taskIds;
    for (const FolderEntry &entry : plan.toImport) {
        const QString name = entry.path.section(u'/', -1);
        FolderAccess access = m_access;
        // Captures values and not the service, since the queue decides when to run it. A coroutine
        // lambda reads its captures from the closure, so the closure must live until its task
        // ends. The copied FolderAccess still holds a plain pointer, so the handler must outlive
        // the queued copies too.
        ImportFill fill = [access, ref = workingRef, id = entry.id](QString target) mutable -> QCoro::Task<> {
            auto copying = access.copy(ref, id, target);
            co_await copying;
        };
        taskIds << m_queue.enqueueFetched(name, std::move(fill), QStringLiteral("folder"));
    }

    QHash<QString, LinkedFolderFileLocal> byRemoteId;
    for (const LinkedFolderFileLocal &row : known)
        byRemoteId.insert(row.remoteId, row);

    FolderSyncResult result;
    result.waitingForWifi = plan.waitingForWifi;
    result.foundCount = int(kept.size());
    result.incomplete = listing.incomplete;
    bool accessLost = false;
    // Waits in plan order, so progress rises by one per file even if the tasks finish in another
    // order.
    for (int i = 0; i < taskIds.size(); ++i) {
        const FolderEntry entry = plan.toImport.at(i);
        auto waiting = m_queue.waitFor(taskIds.at(i));
        const LocalImportTask task = co_await waiting;
        const std::optional<LinkedFolderFileLocal> existing =
            byRemoteId.contains(entry.id) ? std::optional(byRemoteId.value(entry.id)) : std::nullopt;
        // Stays empty when nothing is to be stored; the file then keeps its earlier row, or stays
        // without one.
        std::optional<std::tuple<QString, std::optional<QString>, std::optional<QString>>> record; // state, key, code
        if (task.status == LocalImportStatus::done && task.book) {
            record.emplace(QStringLiteral("imported"), task.book->bookKey, std::nullopt);
            ++result.importedCount;
        } else if (task.status == LocalImportStatus::failed) {
            // A duplicate is counted as linked, not failed. If this file's own row is already
            // "imported" with key K and the import reports K again, the state stays "imported"; a
            // file without a row that reports K becomes "linked".
            if (const DuplicateBookError *duplicate = task.errorAs<DuplicateBookError>()) {
                const bool stillOurs = existing && existing->bookKey == duplicate->bookKey
                                       && existing->state == QLatin1String("imported");
                record.emplace(stillOurs ? QStringLiteral("imported") : QStringLiteral("linked"), duplicate->bookKey,
                               std::nullopt);
                m_queue.dismiss(task.id);
                ++result.linkedCount;
            } else {
                ++result.failedCount;
                const bool lost = task.errorAs<FolderAccessLostError>() != nullptr;
                accessLost = accessLost || lost;
                // These failures are counted but not recorded, so the next plan sees the file's
                // row as it was. Other errors are stored as "failed" with a code.
                const bool transient = lost || task.errorAs<FolderPlatformError>() || task.errorAs<BookFileError>();
                if (!transient)
                    record.emplace(QStringLiteral("failed"), std::nullopt, folderImportErrorCode(task.error));
            }
        }
        if (record) {
            const QDateTime now = m_clock.now();
            const auto &[state, bookKey, code] = *record;
            LinkedFolderFilesCompanion row = LinkedFolderFilesCompanion::insert(folderUuid, entry.id, entry.path, entry.size,
                                                                                entry.modified, state, now);
            row.bookKey = bookKey;
            row.errorCode = code;
            row.missingSince = Value<QDateTime>::null();
            // The known row is updated by its id, otherwise a new one is inserted. Each file has
            // its own transaction, so outcomes already written survive if a later step throws.
            const SqlStatement statement = existing ? files.update(row, SqlFilter::equals(files.id(), SqlValue{existing->id}))
                                                    : files.insert(row);
            auto job = [statement](SqlConnection &conn) { conn.execute(statement); };
            auto write = m_db.runInTransaction(std::move(job));
            co_await write;
        }
        if (progress)
            progress(i + 1, total);
    }

    // Access lost during a copy marks the folder for relinking even when other files were
    // imported; their counts stay in the result.
    auto finishing = finish(folderUuid, accessLost);
    co_await finishing;
    result.needsRelink = accessLost;
    co_return result;
}
