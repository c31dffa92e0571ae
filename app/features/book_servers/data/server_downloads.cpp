#include "features/book_servers/data/server_downloads.h"

#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "features/book_servers/data/library_servers.h"
#include "features/book_servers/data/opds_client.h"
#include "features/books/domain/local_import_queue.h"

std::optional<QString> serverEntryKey(const OpdsEntry &entry)
{
    if (const auto best = entry.bestAcquisition())
        return best->url.toString(QUrl::FullyEncoded);
    if (entry.pageStream)
        return entry.pageStream->urlTemplate;
    return std::nullopt;
}

ServerDownloads::ServerDownloads(LibraryServers &servers, LocalImportQueue &queue, QObject *parent)
    : QObject(parent), m_servers(servers), m_queue(queue)
{
}

ServerDownloads::~ServerDownloads() { *m_alive = false; }

std::unique_ptr<ServerDownloads> ServerDownloads::create(AppScope &scope)
{
    return std::make_unique<ServerDownloads>(scope.get<LibraryServers>(), scope.get<LocalImportQueue>());
}

QCoro::Task<std::optional<QString>> ServerDownloads::add(QString serverId, OpdsEntry entry)
{
    const auto key = serverEntryKey(entry);
    if (!key)
        co_return std::nullopt;
    std::shared_ptr<ServerDownloadOutcome> pending = m_inFlight.value(*key);
    if (!pending) {
        pending = std::make_shared<ServerDownloadOutcome>();
        m_inFlight.insert(*key, pending);
        auto task = run(serverId, entry, *key);
        try {
            pending->bookKey = co_await std::move(task);
        } catch (...) {
            pending->error = std::current_exception();
        }
        m_inFlight.remove(*key);
        m_taskIds.remove(*key);
        m_cancelled.remove(*key);
        m_progress.remove(*key);
        emit progressChanged();
        pending->finish();
    } else if (!pending->finished) {
        auto done = nextSignal(pending.get(), &ServerDownloadOutcome::done);
        co_await std::move(done);
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    const std::optional<QString> bookKey = pending->bookKey;
    co_return bookKey;
}

void ServerDownloads::cancel(const QString &key)
{
    m_cancelled.insert(key);
    const QString taskId = m_taskIds.value(key);
    if (!taskId.isEmpty())
        m_queue.cancel(taskId);
}

QCoro::Task<std::optional<QString>> ServerDownloads::run(QString serverId, OpdsEntry entry, QString key)
{
    m_progress.insert(key, 0.0);
    emit progressChanged();
    auto clientTask = m_servers.client(serverId);
    std::shared_ptr<OpdsClient> client = co_await std::move(clientTask);

    auto alive = m_alive;
    ImportFill fill = [this, alive, client, entry, key](QString targetPath) -> QCoro::Task<> {
        std::function<bool()> isCancelled = [this, alive, key] {
            return *alive && (m_cancelled.contains(key) || m_queue.isCancelling(m_taskIds.value(key)));
        };
        std::function<void(double)> onProgress = [this, alive, key](double fraction) {
            if (*alive && m_progress.contains(key)) {
                m_progress.insert(key, fraction * 0.9);
                emit progressChanged();
            }
        };
        auto task = client->download(entry, targetPath, isCancelled, onProgress);
        co_await std::move(task);
    };
    const QString taskId = m_queue.enqueueFetched(entry.title, std::move(fill), QStringLiteral("server"), key);
    m_taskIds.insert(key, taskId);
    if (m_cancelled.contains(key))
        m_queue.cancel(taskId);
    auto wait = m_queue.waitFor(taskId);
    const LocalImportTask finished = co_await std::move(wait);
    switch (finished.status) {
    case LocalImportStatus::done:
        co_return finished.book ? std::optional<QString>(finished.book->bookKey) : std::nullopt;
    case LocalImportStatus::failed:
        if (finished.error)
            std::rethrow_exception(finished.error);
        throw std::logic_error("import");
    default:
        co_return std::nullopt;
    }
}
