#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class AppDatabase;
class AppScope;
class LibraryServers;
class QTimer;
template <class T>
class QueryWatcher;

// The reading place of a comic that came from a book server.
struct ServerComicPlace {
    QString bookKey;
    QString sourceUrl;
    QString format;
    int sectionIndex = 0;
    int sectionCount = 0;
};

// Tells a Komga server which page the reader is on: a while after the last turn of a server comic, one PATCH
// with that page. Failures are dropped quietly; the next turn tries again. Stopped by its destructor.
class ServerProgressSync : public QObject
{
    Q_OBJECT
public:
    ServerProgressSync(AppDatabase &db, LibraryServers &servers, std::chrono::milliseconds debounce = std::chrono::seconds(10),
                       QObject *parent = nullptr);
    ~ServerProgressSync() override;
    // Over the application's database and server list; runs for as long as the application scope.
    static std::unique_ptr<ServerProgressSync> create(AppScope &scope);

private:
    void onPlaces();
    void push(ServerComicPlace place);

    LibraryServers &m_servers;
    std::chrono::milliseconds m_debounce;
    std::unique_ptr<QueryWatcher<QList<ServerComicPlace>>> m_watch;
    QHash<QString, QTimer *> m_timers;
    QHash<QString, int> m_lastPushed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
