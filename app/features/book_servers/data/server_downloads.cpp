/*
 * Downloads a server entry through the import queue and waits for the book it becomes. `add`
 * derives the entry's key and gives the inherited `run` a starter that calls `download`.
 * `download` fetches the server's client, then enqueues a fill that streams the file to the path
 * the queue chooses. One key names the run, the cancel check, the progress and the queue item, so
 * it is derived once and passed along.
 */
#include "features/book_servers/data/server_downloads.h"

#include "core/state/app_scope.h"
#include "features/book_servers/data/library_servers.h"
#include "features/book_servers/data/opds_client.h"
#include "features/books/domain/local_import_queue.h"

#include <QPointer>

std::optional<QString> serverEntryKey(const OpdsEntry &entry)
{
    if (const auto best = entry.bestAcquisition())
        return best->url.toString(QUrl::FullyEncoded);
    if (entry.pageStream)
        return entry.pageStream->urlTemplate;
    return std::nullopt;
}

ServerDownloads::ServerDownloads(LibraryServers &servers, LocalImportQueue &queue, QObject *parent)
    : ImportDownloadRuns(queue, parent), m_servers(servers)
{
    // The fill in `download` sets the progress itself, scaled to the transfer's share of the bar.
    setFollowsQueueProgress(false);
}

std::unique_ptr<ServerDownloads> ServerDownloads::create(AppScope &scope)
{
    return std::make_unique<ServerDownloads>(scope.get<LibraryServers>(), scope.get<LocalImportQueue>());
}

QCoro::Task<std::optional<QString>> ServerDownloads::add(QString serverId, OpdsEntry entry)
{
    const auto key = serverEntryKey(entry);
    if (!key)
        co_return std::nullopt;
    // A plain lambda, not a coroutine: `download` takes its arguments by value, so nothing depends
    // on these captures once it has been called.
    const auto start = [this, serverId, entry, key] { return download(serverId, entry, *key); };
    QCoro::Task<Result> result = run(*key, start);
    const Result added = co_await result;
    co_return added ? std::optional<QString>(added->bookKey) : std::nullopt;
}

QCoro::Task<ImportDownloadRuns::Result> ServerDownloads::download(QString serverId, OpdsEntry entry, QString key)
{
    auto clientTask = m_servers.client(serverId);
    std::shared_ptr<OpdsClient> client = co_await std::move(clientTask);
    const QPointer<ServerDownloads> self(this);
    const std::optional<LibraryServer> server = m_servers.server(serverId);
    // An id without a server record leaves the peer empty; the download is queued all the same.
    const std::optional<QString> peer = server ? std::optional<QString>(server->name) : std::nullopt;
    const auto enqueue = [this, self, client, entry, key, peer] {
        // The fill can run after this object is gone, hence the guarded pointer, while the shared
        // client stays alive for as long as the fill does.
        ImportDownloadFill fill = [self, client, entry, key](QString targetPath, ImportOnProgress onReceived) -> QCoro::Task<> {
            std::function<bool()> isCancelled = [self, key] {
                // A cancel can come through this run or through the queue's task, so both are
                // asked.
                return self && (self->isCancelled(key) || self->queue().isCancelling(self->taskIdOf(key)));
            };
            std::function<void(double)> onProgress = [self, key, onReceived](double fraction) {
                if (onReceived)
                    onReceived(fraction);
                // Half a transfer reaches the queue as 0.5 but shows here as 0.45.
                if (self)
                    self->setProgress(key, fraction * 0.9);
            };
            auto task = client->download(entry, targetPath, isCancelled, onProgress);
            co_await std::move(task);
        };
        return queue().enqueueDownload(entry.title, std::move(fill), QStringLiteral("server"), key, peer);
    };
    QCoro::Task<Result> followed = enqueueAndFollow(key, enqueue);
    co_return co_await followed;
}
