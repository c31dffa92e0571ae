/*
 * Wires the client search together: stores, fetchers and orchestrator are built in one object,
 * which also gives the search notifier its callbacks. The latency store and the blocklist are
 * loaded before the orchestrator exists and flushed on destruction. Timings go from the
 * orchestrator to the log and to analytics. The shared notifier is made on demand, and making it
 * starts a background request for the plans of likely hosts, which first waits for the favourites
 * and the catalogue.
 */
#include "features/discover/data/search_engine.h"

#include "core/state/owner_guard.h"

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/byo/data/byo_keep_alive.h"
#include "features/discover/data/custom_sources.h"
#include "features/discover/data/discover_sources.h"

namespace {

// A plan may reach a non-public address only for a source the user added by hand (not one added for the site
// of a library novel, whose address came from elsewhere).
SearchAddressPolicy addressPolicy()
{
    SearchAddressPolicy policy;
    // The preferences are asked again at each call, so the policy holds no list of hosts that
    // could grow old.
    policy.addedByHand = [](const QString &host) { return CustomSources::addedByHand(AppScope::instance().prefs(), host); };
    return policy;
}

bool remoteSwitch(const char *key)
{
    return RemoteConfigManager::instance().getBool(QString::fromLatin1(key));
}

void logSourceTiming(const SourceTiming &timing)
{
    logRaw(sourceTimingLine(timing));
    AnalyticsParams params{{QStringLiteral("host"), timing.host},
                           {QStringLiteral("mode"), timing.mode},
                           {QStringLiteral("ok"), timing.ok},
                           {QStringLiteral("from_cache"), timing.fromCache},
                           {QStringLiteral("plan_ms"), timing.planMs},
                           {QStringLiteral("fetch_ms"), timing.fetchMs},
                           {QStringLiteral("upload_ms"), timing.uploadMs},
                           {QStringLiteral("bytes"), timing.bytes}};
    // The key is left out, not sent empty, so its presence alone tells that the source reported an
    // error.
    if (timing.error)
        params.append({QStringLiteral("error"), *timing.error});
    AnalyticsService::instance().logEvent(QStringLiteral("client_search_source"), params);
}

void logQueryTiming(const QueryTiming &timing)
{
    logRaw(queryTimingLine(timing));
    AnalyticsParams params{{QStringLiteral("hosts"), timing.hosts},
                           {QStringLiteral("client_hosts"), timing.clientHosts},
                           {QStringLiteral("server_hosts"), timing.serverHosts},
                           {QStringLiteral("total_ms"), timing.totalMs},
                           {QStringLiteral("hits"), timing.hits},
                           {QStringLiteral("failed"), timing.failed},
                           {QStringLiteral("bytes"), timing.bytes}};
    // Without a recorded first hit the key is left out; a 0 would read as a hit that came at once.
    if (timing.firstHitMs)
        params.append({QStringLiteral("first_hit_ms"), *timing.firstHitMs});
    AnalyticsService::instance().logEvent(QStringLiteral("client_search_query"), params);
}

} // namespace

// Members are initialised in the header's order, which lets m_modes take m_api here.
// m_orchestrator is declared last and so destroyed first, before the fetchers, stores and caches
// handed to it; a new member it uses belongs above it.
NovelSearchEngine::NovelSearchEngine(DiscoverSources &sources)
    : m_sources(sources),
      m_modes(std::make_unique<SourceModesNotifier>(m_api, AppScope::instance().prefs(), AppScope::instance().clock(),
                                                    [] { return remoteSwitch("client_search_enabled"); })),
      m_latency(AppScope::instance().prefs(), AppScope::instance().clock()),
      m_blocklist(AppScope::instance().prefs(), AppScope::instance().clock()), m_payloads(AppScope::instance().clock())
{
    m_latency.hydrate();
    m_blocklist.hydrate();
    m_fetcher.setAddressPolicy(addressPolicy());
    m_webview.setAddressPolicy(addressPolicy());
    DiscoverRepository *repository = &sources.repository();
    ServerSearchFn stream = [repository](QString q, QStringList s, std::shared_ptr<CancelToken> c,
                                         std::function<void(const QJsonObject &)> on) {
        return repository->streamSearch(std::move(q), std::move(s), std::move(c), std::move(on));
    };
    // Read once, so a later configuration does not change the browser fetches of an engine already
    // built. "client_search_enabled" is passed as a function instead and read at each call.
    const bool webview = remoteSwitch("client_search_webview_enabled");
    WebviewFetchFn webviewFetch;
    if (webview) {
        // The shared hidden browser is held alive for the length of each fetch.
        WebviewSearchFetcher *fetcher = &m_webview;
        // The captured fetcher is used only before the first co_await; after that the coroutine
        // works on its own locals and parameters, and does not depend on the lambda still being
        // there.
        webviewFetch = [fetcher](PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel) -> QCoro::Task<FetchedPayload> {
            // Whoever acquires must release on both ways out: before the payload is returned, or
            // in the catch before the exception goes on. A path without it would leave the hidden
            // browser held after the fetch.
            const std::function<void()> release = ByoWebviewKeepAlive::instance().acquire(QStringLiteral("clientSearchWebview"));
            try {
                auto fetch = fetcher->fetch(std::move(plan), std::move(query), std::move(cancel));
                FetchedPayload payload = co_await fetch;
                release();
                co_return payload;
            } catch (...) {
                release();
                throw;
            }
        };
    }
    // With the switch off webviewFetch is an empty function. The last argument comes from the same
    // local, so the two cannot disagree.
    m_orchestrator.reset(new ClientSearchOrchestrator{m_api, m_fetcher, *m_modes, m_latency, m_blocklist, stream, m_results,
                                                      m_payloads, webviewFetch, !webview});
    m_orchestrator->onSourceTiming = logSourceTiming;
    m_orchestrator->onQueryTiming = logQueryTiming;
}

NovelSearchEngine::~NovelSearchEngine()
{
    // The destructor's body runs before any member is destroyed, so the stores are still whole
    // when they are flushed.
    m_latency.flush();
    m_blocklist.flush();
    m_modes->store().flush();
}

NovelSearchEngine &NovelSearchEngine::instance()
{
    return AppScope::instance().get<NovelSearchEngine>();
}

std::unique_ptr<NovelSearchEngine> NovelSearchEngine::create(AppScope &)
{
    return std::make_unique<NovelSearchEngine>(DiscoverSources::instance());
}

SearchNotifierDeps NovelSearchEngine::notifierDeps()
{
    SearchNotifierDeps deps;
    DiscoverSources *sources = &m_sources;
    // The sources go with the application's scope at shut-down, possibly while one of these waits: after a
    // wait only the guard (a local of the frame, unlike the lambda's capture) says whether they are still there.
    deps.favoriteHosts = [sources]() -> QCoro::Task<QStringList> {
        const OwnerGuard owner(sources);
        if (!owner->favoritesLoaded()) {
            // The wait is bounded at 2000 ms, so a slow database delays a search but does not stop
            // it; the list is then returned as it stands, possibly empty.
            auto wait = signalWithin(owner.get(), &DiscoverSources::changed, std::chrono::milliseconds(2000));
            co_await wait;
            if (!owner)
                co_return QStringList();
        }
        co_return owner->favoriteHosts();
    };
    deps.topHosts = [sources]() -> QCoro::Task<QStringList> {
        const OwnerGuard owner(sources);
        // This also completes when the catalogue failed to load, so the caller is not left waiting
        // for a fetch that has already ended.
        auto wait = owner->loaded();
        co_await wait;
        if (!owner)
            co_return QStringList();
        co_return owner->topHosts();
    };
    deps.orchestrator = m_orchestrator.get();
    // Hands on the stream the orchestrator was given, so both reach the service through the same
    // repository call.
    deps.serverStream = m_orchestrator->serverSearch;
    deps.clientSearchEnabled = [] { return remoteSwitch("client_search_enabled"); };
    return deps;
}

std::shared_ptr<SearchNotifier> NovelSearchEngine::sharedNotifier()
{
    // Only a weak pointer is kept: the views own the notifier, and once the last of them lets go
    // the next call makes a new one and warms the plans again.
    static std::weak_ptr<SearchNotifier> current;
    if (auto alive = current.lock())
        return alive;
    auto made = std::make_shared<SearchNotifier>(instance().notifierDeps());
    // Plans for the likely hosts are asked for before the first query.
    NovelSearchEngine *engine = &instance();
    auto warm = [](NovelSearchEngine *e) -> QCoro::Task<> {
        const OwnerGuard engine(e);
        // Kept as a local of the frame because the callbacks are coroutine lambdas with captures:
        // the function objects have to outlive the tasks started from them.
        auto deps = e->notifierDeps();
        auto favorites = deps.favoriteHosts();
        const QStringList first = co_await favorites;
        if (!engine)
            co_return;
        auto top = deps.topHosts();
        const QStringList second = co_await top;
        if (!engine)
            co_return;
        // Reached only after both lists are there, as the pick needs favourites and top hosts
        // together. The engine may have gone during either wait, hence a check after each.
        auto ensure = engine->modes().ensureFor(pickSearchSources(first, second));
        co_await ensure;
    };
    QCoro::Task<> warming = warm(engine);
    Q_UNUSED(warming);
    current = made;
    return made;
}
