#pragma once

#include "features/book_intake/data/folder_access.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppLocalizations;
class Clock;
class LocalImportQueue;

struct FolderSyncResult {
    int importedCount = 0;
    int linkedCount = 0;
    int failedCount = 0;
    int waitingForWifi = 0;
    int foundCount = 0;
    bool incomplete = false;
    bool needsRelink = false;
    bool operator==(const FolderSyncResult &other) const = default;
};

// The snack bar after a sync: lost access; else what was added, failed, waits or is still loading, joined
// with " · "; else nothing found (or still loading).
QString folderSyncReport(const AppLocalizations &catalogue, const FolderSyncResult &result);

// Links, relinks, unlinks and configures folders in linked_folders and syncs them: listing, plan, copies
// through the import queue, per-file records in linked_folder_files and the folder's status. One sync per
// folder at a time; there is no automatic sync.
class FolderSyncService : public QObject
{
    Q_OBJECT
public:
    using AllowRemoteFetch = std::function<QCoro::Task<bool>()>;
    using Progress = std::function<void(int done, int total)>;

    FolderSyncService(AppDatabase &db, LocalImportQueue &queue, FolderAccess access, Clock &clock,
                      AllowRemoteFetch allowRemoteFetch, QObject *parent = nullptr);
    ~FolderSyncService() override;

    QCoro::Task<QString> link(PickedFolder picked);
    QCoro::Task<> relink(QString folderUuid, PickedFolder picked);
    // The removed folder's reference, or none when there was no such folder. Its books stay.
    QCoro::Task<std::optional<QString>> unlink(QString folderUuid);
    QCoro::Task<> setIncludeSubfolders(QString folderUuid, bool include);
    // A second call for a folder already syncing joins the running sync (its progress function is not used).
    QCoro::Task<FolderSyncResult> sync(QString folderUuid, Progress progress = {});

    FolderAccess &access() { return m_access; }

signals:
    // A sync of the folder ended (successfully or not).
    void syncEnded(const QString &folderUuid);

private:
    struct InFlight;
    QCoro::Task<> runSync(QString folderUuid, Progress progress, std::shared_ptr<InFlight> flight);
    QCoro::Task<FolderSyncResult> doSync(QString folderUuid, Progress progress);
    QCoro::Task<> finish(QString folderUuid, bool accessLost);

    AppDatabase &m_db;
    LocalImportQueue &m_queue;
    FolderAccess m_access;
    Clock &m_clock;
    AllowRemoteFetch m_allowRemoteFetch;
    QHash<QString, std::shared_ptr<InFlight>> m_inFlight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
