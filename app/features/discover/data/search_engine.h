#pragma once

#include "features/novel_search/data/client_search_run.h"
#include "features/novel_search/data/webview_search_fetcher.h"
#include "features/novel_search/presentation/search_notifier.h"

#include <QObject>
#include <memory>

class AppScope;
class DiscoverSources;

// The client search engine, built once per process: the plan notifier, the page fetcher, the parse client,
// the blocklist and latency store (loaded at creation, saved when the process ends), the two caches and the
// run's orchestrator with the service's stream for server hosts; page fetches inside the hidden browser only
// while that kind of search is switched on.
class NovelSearchEngine : public QObject
{
    Q_OBJECT
public:
    explicit NovelSearchEngine(DiscoverSources &sources);
    ~NovelSearchEngine() override;
    static NovelSearchEngine &instance();
    static std::unique_ptr<NovelSearchEngine> create(AppScope &scope);

    SourceModesNotifier &modes() { return *m_modes; }
    ClientSearchOrchestrator &orchestrator() { return *m_orchestrator; }
    // What a search notifier of the screens needs.
    SearchNotifierDeps notifierDeps();
    // The one search notifier the views share while any of them lives.
    static std::shared_ptr<SearchNotifier> sharedNotifier();

private:
    DiscoverSources &m_sources;
    ClientSearchApi m_api;
    ClientSearchFetcher m_fetcher;
    WebviewSearchFetcher m_webview;
    std::unique_ptr<SourceModesNotifier> m_modes;
    SourceLatencyStore m_latency;
    ClientFetchBlocklist m_blocklist;
    SearchResultCache m_results;
    CataloguePayloadCache m_payloads;
    std::unique_ptr<ClientSearchOrchestrator> m_orchestrator;
};
