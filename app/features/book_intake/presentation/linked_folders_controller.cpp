/*
 * Feeds the linked-folders screen and runs its actions as coroutines over a folder sync service.
 * The service and a database watch are built together on first use, usually by the first read of
 * the folder list. Each watch result is an immutable snapshot, which the list combines with
 * in-memory sync progress; a change in either one signals the screen to read again. Adding and
 * relinking both end in the same sync routine that the sync buttons use. Coroutines that touch the
 * object after a wait keep a shared flag, cleared by the destructor, and stop when it is false.
 */
#include "features/book_intake/presentation/linked_folders_controller.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/linked_folder_files_table.h"
#include "core/database/tables/generated/linked_folders_table.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/desktop/file_dialogs.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/books/data/local_book_importer.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/book.h"
#include "l10n/gen/keys/books.h"
#include "l10n/localizations.h"
#include "shared/utils/text_utils.h"


// Result of one run of the watch query. It is shared as const, so the folder list, its counts and
// the failed files come from the same read. A folder without books or failures has no entry in the
// hashes, and looking it up gives 0.
struct LinkedFoldersController::Snapshot {
    QList<LinkedFolderLocal> folders;
    QHash<QString, int> bookCounts;
    QHash<QString, int> failedCounts;
    QList<LinkedFolderFileLocal> failedFiles;
};

LinkedFoldersController &LinkedFoldersController::instance()
{
    return AppScope::instance().get<LinkedFoldersController>();
}

LinkedFoldersController *LinkedFoldersController::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<LinkedFoldersController>();
}

std::unique_ptr<LinkedFoldersController> LinkedFoldersController::create(AppScope &)
{
    // The constructor is private, so std::make_unique could not call it; the object is made with
    // new inside the class.
    return std::unique_ptr<LinkedFoldersController>(new LinkedFoldersController());
}

LinkedFoldersController::LinkedFoldersController()
{
    // Each row's status words are made here; a language chosen while the screen is kept in the stack remakes them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &LinkedFoldersController::foldersChanged);
}

LinkedFoldersController::~LinkedFoldersController()
{
    *m_alive = false;
}

// Builds the folder handler, the sync service and the watch once, then returns the same service.
// The service reaches the handler through a raw pointer, so the handler must live longer: it is
// declared first in the class and is therefore destroyed last.
FolderSyncService &LinkedFoldersController::service()
{
    if (!m_service) {
        AppDatabase &db = DatabaseService::instance().db();
        // Chosen once, when the service is built. Without a book root the folder is "books" under
        // the documents path.
        const QString tempDir = BookStorage::hasRoot() ? BookStorage::root() : AppPaths::documentsPath() + QStringLiteral("/books");
        AppPaths::makeDirectory(tempDir);
        QPointer<LinkedFoldersController> self(this);
        // The handler calls back into this controller to show the dialog. If the controller is
        // gone, the answer is an empty pick, the same as no folder chosen.
        m_handler = std::make_unique<LinuxFolderAccessHandler>([self]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            auto picking = self->pickDirectory();
            co_return co_await picking;
        }, tempDir);
        m_service = std::make_unique<FolderSyncService>(db, BookIntakeHub::instance().queue(), FolderAccess(m_handler.get()),
                                                        AppScope::instance().clock(),
                                                        []() -> QCoro::Task<bool> {
                                                            // A file still in the cloud is fetched only on a
                                                            // network the user lets downloads use (a cable counts
                                                            // as Wi-Fi on a desktop).
                                                            ReaderPrefsNotifier *prefs =
                                                                AppScope::instance().find<ReaderPrefsNotifier>();
                                                            // When no preferences object is registered, the
                                                            // Wi-Fi limit counts as off and the fetch is allowed
                                                            // on any network.
                                                            const bool wifiOnly = prefs && prefs->state().downloadWifiOnly;
                                                            co_return !wifiOnly || ConnectivityGuard::isOnUnmeteredNetwork();
                                                        });
        const LinkedFoldersTable folders = db.linkedFolders();
        const LinkedFolderFilesTable files = db.linkedFolderFiles();
        // user_books is watched too because the book counts join it: removing a book changes a
        // count even when both folder tables stay as they were. The table descriptions are
        // captured by value, since the query runs again long after this function has returned.
        m_watch = db.watch<std::shared_ptr<const Snapshot>>(
            {QStringLiteral("linked_folders"), QStringLiteral("linked_folder_files"), QStringLiteral("user_books")},
            [folders, files](SqlConnection &conn) {
                auto snapshot = std::make_shared<Snapshot>();
                snapshot->folders = conn.selectRows(folders, QStringLiteral("SELECT * FROM linked_folders ORDER BY created_at"));
                // The join leaves out files whose book is no longer in user_books, so the number
                // shows books still present, not files once imported.
                for (const SqlRow &row : conn.select(QStringLiteral(
                         "SELECT f.folder_uuid AS uuid, COUNT(*) AS n FROM linked_folder_files f JOIN user_books b "
                         "ON b.book_key = f.book_key WHERE f.state IN ('imported', 'linked') GROUP BY f.folder_uuid")))
                {
                    const SqlValue uuid = row.value(QStringLiteral("uuid"));
                    const SqlValue count = row.value(QStringLiteral("n"));
                    // std::get throws on the wrong alternative, so a row with a NULL or unexpected
                    // value is skipped instead of failing the whole snapshot.
                    if (std::holds_alternative<QString>(uuid) && std::holds_alternative<qint64>(count))
                        snapshot->bookCounts.insert(std::get<QString>(uuid), int(std::get<qint64>(count)));
                }
                // Failed files that have gone missing are left out. The counts below are made from
                // this same list, so a folder's number matches the rows failedFiles() returns.
                snapshot->failedFiles = conn.selectRows(files, QStringLiteral(
                    "SELECT * FROM linked_folder_files WHERE state = 'failed' AND missing_since IS NULL ORDER BY relative_path"));
                for (const LinkedFolderFileLocal &row : snapshot->failedFiles)
                    snapshot->failedCounts[row.folderUuid] += 1;
                return std::shared_ptr<const Snapshot>(snapshot);
            });
        connect(m_watch.get(), &QueryWatcherBase::updated, this, &LinkedFoldersController::foldersChanged);
    }
    return *m_service;
}

// Does not start the watch itself. It stays false until folders() or an action has built the
// service and the first snapshot has come in.
bool LinkedFoldersController::loaded() const
{
    return m_watch && m_watch->value();
}

// Makes one map per folder in creation order. Reading the property is what normally starts the
// watch, hence the const_cast; until the first snapshot arrives the list is empty, and
// foldersChanged then prompts a new read.
QVariantList LinkedFoldersController::folders() const
{
    auto *self = const_cast<LinkedFoldersController *>(this);
    try {
        // A failure while building the service becomes an empty list, so no exception passes into
        // the QML property read.
        self->service();
    } catch (const std::exception &) {
        return {};
    }
    const std::shared_ptr<const Snapshot> snapshot = m_watch->value();
    if (!snapshot)
        return {};
    const AppLocalizations &catalogue = AppLocalizations::of();
    QVariantList list;
    for (const LinkedFolderLocal &folder : snapshot->folders) {
        const bool syncing = m_progress.contains(folder.uuid);
        const bool needsRelink = folder.lastSyncStatus == QLatin1String("needs_relink");
        QString status;
        bool warn = false;
        // A running sync takes precedence over a stored needs_relink status, which may be out of
        // date by the time the sync ends.
        if (syncing) {
            const auto [done, total] = m_progress.value(folder.uuid);
            // done counts finished files, so one is added to show the file being worked on: 0 of
            // 12 reads as 1 of 12, and 12 of 12 is held at 12. A total of 0 means the files are
            // not counted yet; it also has to be kept away from std::clamp, whose upper bound may
            // not be below its lower one.
            status = total > 0 ? catalogue.text(L10n::booksFolderSyncing, std::clamp(done + 1, 1, total), total)
                               : catalogue.text(L10n::booksFolderScanning);
        } else if (needsRelink) {
            status = catalogue.text(L10n::booksFolderNeedsRelink);
            warn = true;
        } else {
            const QString when = folder.lastSyncedAt
                ? catalogue.text(L10n::booksFolderLastSync, formatRelativeTime(*folder.lastSyncedAt, RelativeTimeTexts(),
                                                                               AppScope::instance().clock().now()))
                : catalogue.text(L10n::booksFolderNeverSynced);
            status = catalogue.text(L10n::booksFolderBookCount, snapshot->bookCounts.value(folder.uuid)) + QStringLiteral(" · ") + when;
        }
        const int failed = snapshot->failedCounts.value(folder.uuid);
        // These keys are read inside this class as well: syncAllTask() takes uuid, and
        // toggleSubfolders() takes uuid and includeSubfolders. Renaming one means changing them
        // there too.
        list << QVariantMap{{QStringLiteral("uuid"), folder.uuid},
                            {QStringLiteral("name"), folder.displayName},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("warn"), warn},
                            {QStringLiteral("syncing"), syncing},
                            {QStringLiteral("needsRelink"), needsRelink && !syncing},
                            {QStringLiteral("failedCount"), failed},
                            {QStringLiteral("failedText"), failed > 0 ? catalogue.text(L10n::booksFolderFailedCount, failed) : QString()},
                            {QStringLiteral("includeSubfolders"), folder.includeSubfolders}};
    }
    return list;
}

// Works only from the snapshot already held and never builds the service, so it is empty until
// folders() has loaded. A row without an error code is looked up with an empty code.
QVariantList LinkedFoldersController::failedFiles(const QString &uuid) const
{
    QVariantList list;
    if (!m_watch || !m_watch->value())
        return list;
    const AppLocalizations &catalogue = AppLocalizations::of();
    for (const LinkedFolderFileLocal &row : m_watch->value()->failedFiles)
        if (row.folderUuid == uuid)
            list << QVariantMap{{QStringLiteral("path"), row.relativePath},
                                {QStringLiteral("message"),
                                 importErrorCopy(catalogue, folderImportErrorFor(row.errorCode.value_or(QString())), false).message}};
    return list;
}

QCoro::Task<std::optional<QString>> LinkedFoldersController::pickDirectory()
{
    auto picking = FileDialogs::pickFolder(AppLocalizations::of().text(L10n::booksFolderAdd));
    co_return co_await picking;
}

// Runs one sync from progress entry to final message. The uuid is taken by value because the
// coroutine outlives the caller's string. Sync failures are caught and reported here, so callers
// need no handling of their own.
QCoro::Task<> LinkedFoldersController::syncAndReport(QString uuid)
{
    const std::shared_ptr<bool> alive = m_alive;
    const AppLocalizations &catalogue = AppLocalizations::of();
    // Set before each sync so that the notes title follows the language in use now. Section
    // indexes start at 0 and labels at 1, so index 0 becomes section 1.
    LocalBookImporter::untitledSectionLabel = [](int index) { return L10n::booksPdfUntitledSection(index + 1); };
    LocalBookImporter::notesSectionTitle = catalogue.text(L10n::bookNotesSectionTitle);
    // The entry marks the folder as syncing, and 0 of 0 shows as scanning. It must exist before
    // the sync starts, because the callback below updates only an existing entry.
    m_progress.insert(uuid, {0, 0});
    emit foldersChanged();
    QPointer<LinkedFoldersController> self(this);
    std::optional<FolderSyncResult> result;
    QString failure;
    try {
        auto syncing = service().sync(uuid, [self, uuid](int done, int total) {
            // A progress call after the entry was removed must not put it back, or the folder
            // would show as syncing with nothing left to clear it.
            if (self && self->m_progress.contains(uuid)) {
                self->m_progress.insert(uuid, {done, total});
                emit self->foldersChanged();
            }
        });
        result = co_await syncing;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Must come before any use of a member: the controller may have been destroyed during the
    // wait.
    if (!*alive)
        co_return;
    m_progress.remove(uuid);
    emit foldersChanged();
    if (!result) {
        logLine(QStringLiteral("LinkedFolders"), QStringLiteral("sync failed: ") + failure);
        // The catalogue is fetched again because the language may have changed during the sync.
        // The exception text goes to the log only.
        emit messageRequested(AppLocalizations::of().text(L10n::booksReadFileError));
        co_return;
    }
    emit messageRequested(folderSyncReport(AppLocalizations::of(), *result));
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle.
void LinkedFoldersController::syncFolder(const QString &uuid) { syncAndReport(uuid); }

// Syncs the folders one after another. The uuids are copied first, since the list can change while
// a sync runs. A failed folder does not stop the rest, because syncAndReport() handles its own
// errors.
QCoro::Task<> LinkedFoldersController::syncAllTask()
{
    const std::shared_ptr<bool> alive = m_alive;
    QStringList uuids;
    for (const QVariant &folder : folders())
        uuids << folder.toMap().value(QStringLiteral("uuid")).toString();
    for (const QString &uuid : uuids) {
        auto one = syncAndReport(uuid);
        co_await one;
        if (!*alive)
            co_return;
    }
}

void LinkedFoldersController::syncAll() { syncAllTask(); }

QCoro::Task<> LinkedFoldersController::addFolderTask()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<PickedFolder> picked;
    try {
        auto picking = service().access().pick();
        picked = co_await picking;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("LinkedFolders"), QStringLiteral("pick failed: ") + QString::fromUtf8(error.what()));
        emit messageRequested(AppLocalizations::of().text(L10n::booksReadFileError));
    }
    // An empty pick covers both a dialog closed without a choice and the failure already reported
    // above.
    if (!*alive || !picked)
        co_return;
    auto linking = service().link(*picked);
    const QString uuid = co_await linking;
    if (!*alive)
        co_return;
    auto syncing = syncAndReport(uuid);
    co_await syncing;
}

void LinkedFoldersController::addFolder() { addFolderTask(); }

// Like adding a folder, but the picked directory is attached to the existing uuid instead of
// producing a new one, and the sync then runs under that uuid.
QCoro::Task<> LinkedFoldersController::relinkTask(QString uuid)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<PickedFolder> picked;
    try {
        auto picking = service().access().pick();
        picked = co_await picking;
    } catch (const std::exception &error) {
        emit messageRequested(AppLocalizations::of().text(L10n::booksReadFileError));
    }
    if (!*alive || !picked)
        co_return;
    auto relinking = service().relink(uuid, *picked);
    co_await relinking;
    if (!*alive)
        co_return;
    auto syncing = syncAndReport(uuid);
    co_await syncing;
}

void LinkedFoldersController::relink(const QString &uuid) { relinkTask(uuid); }

// Removes the link first and only then releases access to the directory, and only if unlink()
// hands back a reference. No signal is sent from here; the screen follows the table change through
// the watch.
QCoro::Task<> LinkedFoldersController::unlinkTask(QString uuid)
{
    auto unlinking = service().unlink(uuid);
    const std::optional<QString> ref = co_await unlinking;
    if (ref) {
        auto releasing = service().access().release(*ref);
        co_await releasing;
    }
}

void LinkedFoldersController::unlink(const QString &uuid) { unlinkTask(uuid); }

// Flips the value from the latest snapshot. An unknown uuid changes nothing, and no sync is
// started.
void LinkedFoldersController::toggleSubfolders(const QString &uuid)
{
    for (const QVariant &folder : folders()) {
        const QVariantMap map = folder.toMap();
        if (map.value(QStringLiteral("uuid")).toString() == uuid) {
            service().setIncludeSubfolders(uuid, !map.value(QStringLiteral("includeSubfolders")).toBool());
            return;
        }
    }
}
