/*
 * Keeps an in-memory copy of the stored server records and a table of ready HTTP clients keyed by
 * server id. Writes go to the store first, then reload() replaces the copy and emits changed(), on
 * failure as well, so the list follows what the store holds. client() reads credentials only when
 * the table has no entry for the id. The free functions at the end tie a book's source address to
 * a server and build its Komga progress request.
 */
#include "features/book_servers/data/library_servers.h"

#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/book_servers/data/opds_client.h"

#include <QRegularExpression>

LibraryServers::LibraryServers(LibraryServerStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    m_servers = m_store.load();
}

LibraryServers::~LibraryServers() = default;

std::unique_ptr<LibraryServers> LibraryServers::create(AppScope &scope)
{
    auto store = std::make_unique<LibraryServerStore>(scope.prefs(), scope.secureStore());
    auto servers = std::make_unique<LibraryServers>(*store);
    // m_store refers to the heap object, so moving the pointer leaves that reference valid; from
    // here the list owns its store.
    servers->m_ownedStore = std::move(store);
    return servers;
}

void LibraryServers::reload()
{
    m_servers = m_store.load();
    emit changed();
}

std::optional<LibraryServer> LibraryServers::server(const QString &id) const
{
    for (const LibraryServer &s : m_servers)
        if (s.id == id)
            return s;
    return std::nullopt;
}

QCoro::Task<> LibraryServers::save(LibraryServer server, std::optional<QString> password)
{
    m_clients.remove(server.id);
    const QString id = server.id;
    auto task = m_store.save(std::move(server), std::move(password));
    try {
        co_await std::move(task);
    } catch (...) {
        reload();
        throw;
    }
    // A client() call running during the write may have cached a client with the old login, so the
    // entry is dropped a second time.
    m_clients.remove(id);
    reload();
}

QCoro::Task<> LibraryServers::remove(QString id)
{
    m_clients.remove(id);
    auto task = m_store.remove(id);
    try {
        co_await std::move(task);
    } catch (...) {
        reload();
        throw;
    }
    reload();
}

QCoro::Task<std::shared_ptr<OpdsClient>> LibraryServers::client(QString id)
{
    if (auto cached = m_clients.value(id))
        co_return cached;
    auto client = std::make_shared<OpdsClient>();
    if (const auto record = server(id)) {
        auto task = m_store.credentialsFor(*record);
        const auto credentials = co_await std::move(task);
        client->setCredentials(credentials, record->feedUrl);
        // A save while the password was read made this client stale; a newer one may be cached already.
        if (auto raced = m_clients.value(id))
            co_return raced;
        m_clients.insert(id, client);
    }
    co_return client;
}

std::optional<QString> komgaBookId(const QString &sourceUrl)
{
    // A path of /books/0AB/file gives 0AB; an id with other characters, such as a hyphen, gives no
    // match.
    static const QRegularExpression book(QStringLiteral("/books/([0-9A-Za-z]+)(?:/|$)"));
    const QUrl url(sourceUrl);
    if (!url.isValid())
        return std::nullopt;
    const auto m = book.match(url.path());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

std::optional<LibraryServer> serverForSource(const QList<LibraryServer> &servers, const QString &sourceUrl)
{
    const QUrl url(sourceUrl);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    for (const LibraryServer &s : servers)
        if (originOf(s.feedUrl) == originOf(url))
            return s;
    return std::nullopt;
}

QJsonObject komgaProgressBody(int sectionIndex, int sectionCount)
{
    // Index 4 of 10 gives page 5; with a count of 0 the upper bound is still 1, so the page is 1
    // and completed stays false.
    const int page = std::clamp(sectionIndex + 1, 1, std::max(1, sectionCount));
    return {{QStringLiteral("page"), page},
            {QStringLiteral("completed"), sectionCount >= 1 && page >= sectionCount}};
}

QUrl komgaProgressUrl(const LibraryServer &server, const QString &bookId)
{
    QUrl url = server.feedUrl;
    url.setPath(QStringLiteral("/api/v1/books/") + bookId + QStringLiteral("/read-progress"));
    return url;
}
