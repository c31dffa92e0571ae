#pragma once

#include "features/book_intake/data/folder_sync_service.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <memory>

class AppScope;
template <class T> class QueryWatcher;

// The linked-folders screen's state and actions: the folders with their book and failed counts (following the
// tables), which folders are syncing, and link, sync, relink, unlink and subfolders. Syncs run only when
// asked. Picking opens the desktop's folder dialog.
class LinkedFoldersController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LinkedFolders)
    QML_SINGLETON
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY foldersChanged)
    Q_PROPERTY(bool anySyncing READ anySyncing NOTIFY foldersChanged)
public:
    struct FolderRow;
    struct Snapshot;

    static LinkedFoldersController &instance();
    static LinkedFoldersController *create(QQmlEngine *, QJSEngine *);
    static std::unique_ptr<LinkedFoldersController> create(AppScope &scope);
    ~LinkedFoldersController() override;

    QVariantList folders() const;
    bool loaded() const;
    bool anySyncing() const { return !m_progress.isEmpty(); }

    Q_INVOKABLE void addFolder();
    Q_INVOKABLE void syncFolder(const QString &uuid);
    Q_INVOKABLE void syncAll();
    Q_INVOKABLE void relink(const QString &uuid);
    Q_INVOKABLE void unlink(const QString &uuid);
    Q_INVOKABLE void toggleSubfolders(const QString &uuid);
    // Path and message of each failed file of a folder.
    Q_INVOKABLE QVariantList failedFiles(const QString &uuid) const;

signals:
    void foldersChanged();
    void messageRequested(const QString &message);

private:
    LinkedFoldersController();
    FolderSyncService &service();
    QCoro::Task<> syncAndReport(QString uuid);
    QCoro::Task<> addFolderTask();
    QCoro::Task<> relinkTask(QString uuid);
    QCoro::Task<> syncAllTask();
    QCoro::Task<> unlinkTask(QString uuid);
    QCoro::Task<std::optional<QString>> pickDirectory();

    std::unique_ptr<LinuxFolderAccessHandler> m_handler;
    std::unique_ptr<FolderSyncService> m_service;
    std::unique_ptr<QueryWatcher<std::shared_ptr<const Snapshot>>> m_watch;
    QHash<QString, QPair<int, int>> m_progress;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
