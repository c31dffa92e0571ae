#pragma once

#include "features/book_servers/domain/opds_feed.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

class AppScope;
class LibraryServers;
class LocalImportQueue;

// The key of a server entry's download, also the source address its book is recorded under: the best
// acquisition's address, else the page stream's template; none when the entry offers neither.
std::optional<QString> serverEntryKey(const OpdsEntry &entry);

// The outcome of one running download, for the callers that joined it.
class ServerDownloadOutcome : public QObject
{
    Q_OBJECT
public:
    bool finished = false;
    std::optional<QString> bookKey;
    std::exception_ptr error;
    void finish()
    {
        finished = true;
        emit done();
    }
signals:
    void done();
};

// Downloads server entries through the import queue (origin "server"), publishes each running download's
// share (the transfer is 90 % of the bar) and joins repeated requests for the same entry. UI thread only.
class ServerDownloads : public QObject
{
    Q_OBJECT
public:
    ServerDownloads(LibraryServers &servers, LocalImportQueue &queue, QObject *parent = nullptr);
    ~ServerDownloads() override;
    // Over the application's server list and import queue.
    static std::unique_ptr<ServerDownloads> create(AppScope &scope);

    // The imported book's key; none when the entry offers nothing, the task was cancelled or made no book.
    // Fails with the import's error.
    QCoro::Task<std::optional<QString>> add(QString serverId, OpdsEntry entry);
    void cancel(const QString &key);
    QHash<QString, double> progress() const { return m_progress; }

signals:
    void progressChanged();

private:
    QCoro::Task<std::optional<QString>> run(QString serverId, OpdsEntry entry, QString key);

    LibraryServers &m_servers;
    LocalImportQueue &m_queue;
    QHash<QString, double> m_progress;
    QHash<QString, std::shared_ptr<ServerDownloadOutcome>> m_inFlight;
    QHash<QString, QString> m_taskIds;
    QSet<QString> m_cancelled;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
