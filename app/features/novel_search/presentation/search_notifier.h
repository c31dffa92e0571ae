#pragma once

#include "features/novel_search/data/client_search_run.h"
#include "features/novel_search/domain/search_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class CancelToken;

// What a search needs from its neighbours: the hosts to search (favourites first, then the top sources), the
// client search engine, the service's own stream for searches without hosts, and the client switch.
struct SearchNotifierDeps {
    std::function<QCoro::Task<QStringList>()> favoriteHosts;
    std::function<QCoro::Task<QStringList>()> topHosts;
    ClientSearchOrchestrator *orchestrator = nullptr;
    ServerSearchFn serverStream;
    std::function<bool()> clientSearchEnabled;
    // How long each host list is waited for before it counts as empty.
    std::chrono::milliseconds sourcesWait{2000};
};

// The one cross-source search the user runs at a time: a newer query supersedes the running one, whose events
// then no longer reach the state.
class SearchNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SearchNotifier(SearchNotifierDeps deps, QObject *parent = nullptr);
    ~SearchNotifier() override;

    const SearchState &state() const { return m_state; }
    // Completes when the search has started, not when it ends.
    QCoro::Task<> search(QString text);
    void clear();

    // The text shown for an error that ended a search.
    static QString humanError(const std::exception &error);

signals:
    void stateChanged();

private:
    void setState(SearchState state);
    void cancelInflight();
    QCoro::Task<QStringList> resolveSources();
    void runClient(const QString &query, const QStringList &hosts, const std::shared_ptr<CancelToken> &token);
    void runServer(const QString &query, const std::shared_ptr<CancelToken> &token);
    void apply(const QJsonObject &object);
    void applyClientEvent(const ClientSearchEvent &event);
    void failWith(const QString &message, bool requestFailed = false);
    void completed();

    SearchNotifierDeps m_deps;
    SearchState m_state;
    std::shared_ptr<CancelToken> m_token;
    std::shared_ptr<SearchRunHandle> m_run;
};
