#pragma once

#include "features/book_servers/data/library_server_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <memory>

class AppScope;
class OpdsClient;

// The linked servers as the screens and services see them, and one client per server. A client keeps its
// sign-in state until its server is saved or removed; the next reader then gets a fresh one with freshly read
// credentials. UI thread only.
class LibraryServers : public QObject
{
    Q_OBJECT
public:
    explicit LibraryServers(LibraryServerStore &store, QObject *parent = nullptr);
    ~LibraryServers() override;
    // The application's list, over the application's preference and secure stores.
    static std::unique_ptr<LibraryServers> create(AppScope &scope);

    QList<LibraryServer> servers() const { return m_servers; }
    std::optional<LibraryServer> server(const QString &id) const;

    QCoro::Task<> save(LibraryServer server, std::optional<QString> password = std::nullopt);
    QCoro::Task<> remove(QString id);
    // The client of a server; an unknown id gives a client without credentials.
    QCoro::Task<std::shared_ptr<OpdsClient>> client(QString id);

signals:
    void changed();

private:
    void reload();

    std::unique_ptr<LibraryServerStore> m_ownedStore;
    LibraryServerStore &m_store;
    QList<LibraryServer> m_servers;
    QHash<QString, std::shared_ptr<OpdsClient>> m_clients;
};

// "/books/<id>/" in a source address: the id of a book on a Komga server.
std::optional<QString> komgaBookId(const QString &sourceUrl);
// The first server on the same scheme, host and port as the source address.
std::optional<LibraryServer> serverForSource(const QList<LibraryServer> &servers, const QString &sourceUrl);
// {"page": section + 1 within 1..count, "completed": page reached the count}.
QJsonObject komgaProgressBody(int sectionIndex, int sectionCount);
// The progress address of a Komga book on its server.
QUrl komgaProgressUrl(const LibraryServer &server, const QString &bookId);
