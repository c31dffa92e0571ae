#pragma once

#include "features/novel_search/data/client_search_fetcher.h"
#include "features/novel_search/data/search_memories.h"
#include "features/novel_search/data/source_modes.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <memory>

class Clock;
class SearchRun;

// The service's streamed search of some sources: calls `onObject` for every JSON object of the stream and
// completes when it ends (throws when it fails).
using ServerSearchFn = std::function<QCoro::Task<>(QString query, QStringList sources, std::shared_ptr<CancelToken> cancel,
                                                   std::function<void(const QJsonObject &)> onObject)>;
// A fetch inside the hidden browser (present only while that kind of search is switched on).
using WebviewFetchFn = std::function<QCoro::Task<FetchedPayload>(PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel)>;

// Who listens to a run: every event in order, then once that the run's stream is closed.
struct SearchRunListener {
    std::function<void(const ClientSearchEvent &)> onEvent;
    std::function<void()> onClosed;
};

// The listener's hold on a run: cancelling it stops every step at its next check; nothing more is emitted.
class SearchRunHandle
{
public:
    explicit SearchRunHandle(std::shared_ptr<SearchRun> run) : m_run(std::move(run)) {}
    void cancel();

private:
    std::shared_ptr<SearchRun> m_run;
};

// Searches up to 20 sources for one query: client-fetched pages parsed by the service, the rest through the
// service's streamed search, every failed client path moved to the server.
struct ClientSearchOrchestrator {
    ClientSearchApi &api;
    ClientSearchFetcher &fetcher;
    PlanSource &plans;
    SourceLatencyStore &latency;
    ClientFetchBlocklist &blocklist;
    ServerSearchFn serverSearch;
    SearchResultCache &resultCache;
    CataloguePayloadCache &payloadCache;
    WebviewFetchFn webviewFetch;
    bool webviewViaHttp = true;
    std::chrono::milliseconds webviewPassBudget{25000};
    std::function<void(const SourceTiming &)> onSourceTiming;
    std::function<void(const QueryTiming &)> onQueryTiming;
    Clock *clock = nullptr; // empty: the scope's clock
    std::chrono::milliseconds httpFetchLimit{5000};
    std::chrono::milliseconds webviewFetchLimit{18000};
    std::chrono::milliseconds parseFlushDelay{200};

    static constexpr int kClientPool = 5;
    static constexpr int kServerPool = 2;
    static constexpr int kParseBatch = 3;

    // Starts the run at once; events reach the listener as they are emitted.
    std::shared_ptr<SearchRunHandle> run(const QString &query, const QStringList &sources,
                                         std::shared_ptr<CancelToken> cancel, bool clientEnabled,
                                         SearchRunListener listener);
};

// The one-line log forms of the two timing records.
QString sourceTimingLine(const SourceTiming &timing);
QString queryTimingLine(const QueryTiming &timing);
