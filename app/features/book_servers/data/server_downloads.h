#pragma once

#include "features/book_servers/domain/opds_feed.h"
#include "features/books/domain/import_download_runs.h"

#include <QCoro/QCoroTask>
#include <memory>

class AppScope;
class LibraryServers;

// The key of a server entry's download, also the source address its book is recorded under: the best
// acquisition's address, else the page stream's template; none when the entry offers neither.
std::optional<QString> serverEntryKey(const OpdsEntry &entry);

// Downloads server entries through the import queue (origin "server"), publishes each running download's
// share (the transfer is 90 % of the bar) and joins repeated requests for the same entry. UI thread only.
class ServerDownloads : public ImportDownloadRuns
{
    Q_OBJECT
public:
    ServerDownloads(LibraryServers &servers, LocalImportQueue &queue, QObject *parent = nullptr);
    // Over the application's server list and import queue.
    static std::unique_ptr<ServerDownloads> create(AppScope &scope);

    // The imported book's key; none when the entry offers nothing, the task was cancelled or made no book.
    // Fails with the import's error.
    QCoro::Task<std::optional<QString>> add(QString serverId, OpdsEntry entry);

private:
    QCoro::Task<Result> download(QString serverId, OpdsEntry entry, QString key);

    LibraryServers &m_servers;
};
