/*
 * Runs one search over many sources: the client fetches a host's page and posts it for parsing, or
 * the server searches the host instead. ClientSearchOrchestrator::run starts a SearchRun, whose
 * steps() routes the hosts, runs server batches beside the client fetches, then hands hosts the
 * client had to give up to the server. The coroutines share the settled, deferred, parse buffer
 * and pending post members without locks, so they must all resume on one thread. Events pass
 * through emitEvent until close() drops the listener, and finish() fails the dispatched hosts
 * still without an outcome.
 */
#include "features/novel_search/data/client_search_run.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/platform/within_limit.h"

#include <QJsonArray>
#include <exception>
#include <variant>

namespace {

// The answer becomes the second argument of recordFailure in post(); fetchHost passes true there
// for a page that was too large. Codes not listed, such as the default parse_failed, give false.
bool isPermanentParseCode(const QString &code)
{
    return code == QLatin1String("multi_request") || code == QLatin1String("browser_required")
           || code == QLatin1String("admin_disabled") || code == QLatin1String("too_large");
}

} // namespace

// One search run. Its steps run as coroutines that hold the run alive.
class SearchRun : public std::enable_shared_from_this<SearchRun>
{
public:
    SearchRun(ClientSearchOrchestrator &o, QString query, QStringList sources, std::shared_ptr<CancelToken> cancel,
              bool clientEnabled, SearchRunListener listener)
        : o(o), query(std::move(query)), sources(std::move(sources)), cancel(std::move(cancel)),
          clientEnabled(clientEnabled), listener(std::move(listener)),
          clock(o.clock ? o.clock : &AppScope::instance().clock()), startedMs(clock->monotonicMs())
    {
        // The constructor parameter of the same name has been moved from, hence this->.
        // isCancelled() dereferences the token unchecked, so it must not stay null.
        if (!this->cancel)
            this->cancel = std::make_shared<CancelToken>();
    }

    // Needs a shared_ptr owner already in place, since shared_from_this throws without one. QCoro
    // tasks start at once and carry on when the task object is dropped, so nobody has to await the
    // run.
    void start()
    {
        auto self = shared_from_this();
        QCoro::Task<> task = run(self);
        Q_UNUSED(task);
    }
    // Closes the listener at once but leaves the CancelToken untouched: requests already under way
    // go on, and the steps drop their results at the next isCancelled() check.
    void cancelSubscription() { cancelled = true; close(); }

private:
    // What fetchHost learned about a host, kept for the later parse reply: the timings for
    // reportSource and the packed item for a retry.
    struct Marks {
        std::optional<SearchParseItem> item;
        qint64 planMs = 0;
        qint64 fetchMs = 0;
        qint64 bytes = 0;
    };

    // Either the handle or the shared token can cancel the run. The steps ask again after each
    // wait that matters, because both can change while a coroutine is suspended.
    bool isCancelled() const { return cancelled || cancel->isCancelled(); }
    qint64 elapsed() const { return clock->monotonicMs() - startedMs; }

    void emitEvent(const ClientSearchEvent &event)
    {
        if (isCancelled() || closed || !listener.onEvent)
            return;
        listener.onEvent(event);
    }
    // The generation moves on even when already closed, so a sleeping flush timer finds a mismatch
    // and posts nothing. onClosed is moved out and the listener emptied before the call, so the
    // callback runs once and finds the run already closed if it calls back in.
    void close()
    {
        ++flushGeneration;
        if (closed)
            return;
        closed = true;
        if (listener.onClosed) {
            auto done = std::move(listener.onClosed);
            listener = {};
            done();
        } else {
            listener = {};
        }
    }

    // The first outcome of a host wins: a later failure or late hits for it are ignored. The count
    // rises even when cancellation keeps the event from being sent.
    void settleFailed(const QString &host, const QString &code)
    {
        if (host.isEmpty() || settled.contains(host))
            return;
        settled.insert(host);
        ++failedCount;
        emitEvent(SourceFailed{host, code});
    }
    // Marks a host for the next server fallback pass. This is not an outcome, so the host stays
    // open and may still be settled elsewhere.
    void defer(const QString &host)
    {
        if (!settled.contains(host))
            deferred.insert(host);
    }
    // Settles the host and drops hits whose URL another host, or this one, has already delivered
    // in this run. If two hosts both return the same single URL, the second still gets its
    // SourceHits event, with an empty list. Hits without a URL cannot be compared and are kept.
    void emitHits(const QString &host, const QList<NovelSearchResult> &results)
    {
        if (host.isEmpty() || settled.contains(host))
            return;
        settled.insert(host);
        QList<NovelSearchResult> kept;
        for (const NovelSearchResult &hit : results) {
            if (!hit.url.isEmpty()) {
                if (seenUrls.contains(hit.url))
                    continue;
                seenUrls.insert(hit.url);
            }
            kept << hit;
        }
        hitCount += int(kept.size());
        // An empty answer does not count as the first hit, so firstHitMs stays unset until
        // something is really delivered.
        if (!kept.isEmpty() && !firstHitMs)
            firstHitMs = elapsed();
        emitEvent(SourceHits{host, kept});
    }
    void reportSource(const QString &host, bool ok, qint64 fetchMs, qint64 uploadMs, bool fromCache,
                      std::optional<QString> error)
    {
        SourceTiming timing;
        timing.host = host;
        const std::optional<PlanEntry> plan = o.plans.planFor(host);
        timing.mode = plan ? modeName(plan->mode) : QStringLiteral("unknown");
        timing.ok = ok;
        const Marks marks = itemMarks.value(host);
        timing.planMs = marks.planMs;
        // Zero means the caller did not measure the fetch: post() passes 0 and gets the time
        // fetchHost stored. A host that never reached packing has default marks, so its plan time
        // and bytes read 0.
        timing.fetchMs = fetchMs != 0 ? fetchMs : marks.fetchMs;
        timing.uploadMs = uploadMs;
        timing.bytes = marks.bytes;
        timing.fromCache = fromCache;
        timing.error = std::move(error);
        if (o.onSourceTiming)
            o.onSourceTiming(timing);
    }

    // Static with the run passed by value, so the coroutine frame owns a reference and the run
    // outlives its steps even when the caller drops the handle.
    static QCoro::Task<> run(std::shared_ptr<SearchRun> self)
    {
        try {
            auto steps = self->steps();
            co_await steps;
        } catch (const std::exception &error) {
            logLine("ClientSearch", QStringLiteral("run failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n')
                                        + thrownStackTrace(std::current_exception()));
            // The flag tells the listener whether the failure was an HTTP request error. This path
            // closes without finish(), so neither SearchFinished nor a query timing follows.
            if (!self->isCancelled())
                self->emitEvent(SearchFailed{QString::fromUtf8(error.what()), dynamic_cast<const HttpRequestError *>(&error) != nullptr});
            self->close();
        }
    }

    QCoro::Task<> steps()
    {
        auto warm = o.plans.ensureFor(sources);
        co_await warm;
        if (isCancelled()) {
            close();
            co_return;
        }

        QStringList client, webview, server;
        int skippedUnsupported = 0;
        for (const QString &host : sources) {
            const std::optional<PlanEntry> plan = o.plans.planFor(host);
            // With no plan the client has nothing to request, so the server takes the host.
            if (!plan) {
                server << host;
                continue;
            }
            bool blocked = false;
            // A block takes away the client route and nothing more: the host is still searched, by
            // the server.
            if (const auto block = o.blocklist.activeBlock(host)) {
                blocked = true;
                logLine("ClientSearch", host + QStringLiteral(" server-routed (") + block->reason + QLatin1Char(')'));
            }
            const bool allowed = clientEnabled && !blocked;
            switch (plan->mode) {
            case ClientSearchMode::http:
                (allowed ? client : server) << host;
                break;
            case ClientSearchMode::webview:
                // A webview host needs webviewFetch. Without it, webviewViaHttp lets the host join
                // the plain HTTP pool, and failing that the server searches it.
                if (allowed && o.webviewFetch)
                    webview << host;
                else if (allowed && o.webviewViaHttp)
                    client << host;
                else
                    server << host;
                break;
            case ClientSearchMode::server:
                server << host;
                break;
            case ClientSearchMode::unsupported:
                // Unsupported hosts are counted for the log but never dispatched, so the listener
                // gets no event about them.
                ++skippedUnsupported;
                break;
            }
        }
        // Sorted before the cap below, which cuts from the tail, so the order decides which hosts
        // survive within a group.
        client = o.latency.fastestFirst(client);
        webview = o.latency.fastestFirst(webview);

        int skipped = skippedUnsupported;
        // The order sets who is dropped first: webview hosts, then server, then client. Were the
        // cap 10, then 6 client, 3 server and 4 webview hosts would leave 6, 3 and 1.
        const QStringList all = client + server + webview;
        if (all.size() > kMaxSearchSources) {
            const QStringList kept = all.mid(0, kMaxSearchSources);
            const QStringList dropped = all.mid(kMaxSearchSources);
            logLine("ClientSearch", QStringLiteral("fan-out capped at %1; skipping ").arg(kMaxSearchSources)
                                        + dropped.join(QStringLiteral(", ")));
            skipped += int(dropped.size());
            const auto keep = [&kept](const QStringList &list) {
                QStringList out;
                for (const QString &host : list)
                    if (kept.contains(host))
                        out << host;
                return out;
            };
            client = keep(client);
            server = keep(server);
            webview = keep(webview);
        }
        clientHosts = int(client.size() + webview.size());
        serverHosts = int(server.size());
        // The hosts this run answers for: finish() settles them all, and the fallback pass takes
        // its order from this list. It is set after the cap, so dropped hosts get no event.
        dispatched = client + server + webview;
        emitEvent(SearchDispatched{dispatched});
        // arg() binds to the literal alone, before the concatenation, so a query containing %1 is
        // logged as typed.
        logLine("ClientSearch", QLatin1Char('"') + query + QStringLiteral("\" → %1 client, %2 webview, %3 server, %4 skipped")
                                                               .arg(client.size()).arg(webview.size()).arg(server.size()).arg(skipped));
        if (dispatched.isEmpty()) {
            finish();
            co_return;
        }

        // The task starts here and runs beside the client pass; it is awaited near the end, so
        // slow server batches do not hold up the client work.
        QCoro::Task<> serverRun = runServer(server);
        // The lambda is not a coroutine itself: fetchHost copies the host into its own frame, so a
        // running fetch does not depend on the captured list.
        std::function<QCoro::Task<>(int)> fetchOne = [this, client](int index) { return fetchHost(client.at(index)); };
        auto clientPass = runPooled(int(client.size()), ClientSearchOrchestrator::kClientPool, fetchOne);
        co_await clientPass;
        // Posts the last, partly filled batch without waiting for the timer. The drain then waits
        // for the replies, since these may defer more hosts for the fallback.
        flush();
        auto drained = drainPosts();
        co_await drained;

        // Runs up to its first wait right away, taking and clearing the deferred set. Hosts the
        // webview pass defers afterwards therefore collect for the second pass.
        QCoro::Task<> firstFallback = runFallbackPass();
        if (!webview.isEmpty() && !isCancelled()) {
            auto pass = runWebviewPass(webview);
            co_await pass;
            flush();
            auto drainedAgain = drainPosts();
            co_await drainedAgain;
        }
        // Must come before the second pass: the first one also drains posts and may have taken
        // some from the webview pass, whose replies can still defer hosts.
        co_await firstFallback;
        // No third pass is needed, because a server batch settles its hosts and never defers them.
        auto secondFallback = runFallbackPass();
        co_await secondFallback;
        co_await serverRun;
        finish();
    }

    void finish()
    {
        if (finished)
            return;
        finished = true;
        // settleFailed skips settled hosts, so this touches just those left open, for example
        // after a cancellation. It precedes SearchFinished so that no host outcome follows that
        // event.
        for (const QString &host : dispatched)
            settleFailed(host, QStringLiteral("unresolved"));
        emitEvent(SearchFinished{});
        QueryTiming timing;
        timing.hosts = clientHosts + serverHosts;
        timing.clientHosts = clientHosts;
        timing.serverHosts = serverHosts;
        timing.firstHitMs = firstHitMs;
        timing.totalMs = elapsed();
        timing.hits = hitCount;
        timing.failed = failedCount;
        timing.bytes = byteCount;
        if (o.onQueryTiming)
            o.onQueryTiming(timing);
        // Comes last because close() drops the listener and emitEvent is silent from then on.
        close();
    }

    // Takes one host from plan to queued page: cached results, else a usable plan, then a cached
    // or fetched page, then packing. It does not wait for the parse reply. Problems on the way
    // defer the host to the server instead of failing it.
    QCoro::Task<> fetchHost(QString host)
    {
        if (isCancelled() || settled.contains(host))
            co_return;
        if (const auto cached = o.resultCache.get(host, query)) {
            emitHits(host, *cached);
            reportSource(host, true, 0, 0, true, std::nullopt);
            co_return;
        }
        std::optional<PlanEntry> plan = o.plans.planFor(host);
        // Checked again here because the plan is looked up anew and may have gone or changed since
        // steps() routed the host.
        if (!plan || (plan->mode != ClientSearchMode::http && plan->mode != ClientSearchMode::webview) || !plan->request) {
            defer(host);
            co_return;
        }
        qint64 planMs = 0;
        // Such a plan is neither a template nor valid for all queries, so one is requested for
        // this very query. It replaces the local copy and is not written to o.plans here.
        if (!plan->templated && plan->queryIndependent == false) {
            const qint64 began = elapsed();
            try {
                auto request = o.api.getPlans(QStringList{host}, query, cancel);
                const SearchPlanResponse answer = co_await request;
                planMs = elapsed() - began;
                std::optional<PlanEntry> fresh;
                for (const PlanEntry &entry : answer.plans)
                    if (entry.host == host && (entry.mode == ClientSearchMode::http || entry.mode == ClientSearchMode::webview)
                        && entry.request) {
                        fresh = entry;
                        break;
                    }
                if (!fresh) {
                    defer(host);
                    co_return;
                }
                plan = fresh;
            } catch (const std::exception &error) {
                if (isCancelled())
                    co_return;
                logLine("ClientSearch", QStringLiteral("per-query plan failed for ") + host + QStringLiteral(": ")
                                            + QString::fromUtf8(error.what()));
                defer(host);
                co_return;
            }
        }
        // Decided on the plan now in hand, which may have another mode than the one used for
        // routing. A webview plan without webviewFetch goes to the HTTP fetcher.
        const bool viaWebview = plan->mode == ClientSearchMode::webview && o.webviewFetch;
        // The page is the same whatever the query, so it can be kept by host alone: searching for
        // one title and then another can reuse a single download.
        const bool cacheable = !plan->templated && plan->queryIndependent == true;
        std::optional<FetchedPayload> payload;
        qint64 fetchMs = 0;
        if (cacheable) {
            payload = o.payloadCache.get(host);
            if (payload)
                logLine("ClientSearch", host + QStringLiteral(" reusing cached catalogue payload"));
        }
        if (!payload) {
            const qint64 began = elapsed();
            try {
                QCoro::Task<FetchedPayload> fetch = viaWebview ? o.webviewFetch(*plan, query, cancel)
                                                               : o.fetcher.fetch(*plan, query, cancel);
                const std::chrono::milliseconds limit = viaWebview ? o.webviewFetchLimit : o.httpFetchLimit;
                // An empty result means the limit ran out first; errors of the fetch itself arrive
                // as exceptions.
                auto raced = withinLimit<FetchedPayload>(clock, limit, std::move(fetch));
                std::optional<FetchedPayload> got = co_await raced;
                fetchMs = elapsed() - began;
                if (!got) {
                    if (isCancelled())
                        co_return;
                    reportSource(host, false, fetchMs, 0, false, QStringLiteral("timeout"));
                    o.blocklist.recordFailure(host, false, QStringLiteral("timeout"));
                    defer(host);
                    co_return;
                }
                payload = std::move(got);
                // Reached after a real fetch only, so reused payloads do not distort the latency
                // record.
                o.latency.record(host, fetchMs);
                if (cacheable)
                    o.payloadCache.put(*payload);
            } catch (const SourceFetchException &error) {
                // A cancelled fetch says nothing about the source, so it is neither reported nor
                // recorded against it.
                if (error.failure == SourceFetchFailure::cancelled || isCancelled())
                    co_return;
                fetchMs = elapsed() - began;
                logLine("ClientSearch", QStringLiteral("fetch failed: ") + error.toString());
                reportSource(host, false, fetchMs, 0, false, failureName(error.failure));
                o.blocklist.recordFailure(host, error.failure == SourceFetchFailure::tooLarge, failureName(error.failure));
                defer(host);
                co_return;
            }
        }
        // Counts the raw page before packing, including one reused from the payload cache.
        byteCount += payload->bytes.size();
        auto packing = packageForParse(*payload);
        const SearchParseItem item = co_await packing;
        if (isCancelled())
            co_return;
        // Stored before enqueue(), which may post at once: post() reads these marks for its
        // timings and the retry.
        itemMarks.insert(host, Marks{item, planMs, fetchMs, payload->bytes.size()});
        enqueue(item);
    }

    // A full batch goes out immediately; otherwise the first item starts one timer and later items
    // ride along with it.
    void enqueue(const SearchParseItem &item)
    {
        parseBuffer << item;
        if (parseBuffer.size() >= ClientSearchOrchestrator::kParseBatch) {
            flush();
        } else if (!flushTimerRunning) {
            flushTimerRunning = true;
            QCoro::Task<> timer = flushLater(shared_from_this(), flushGeneration);
            Q_UNUSED(timer);
        }
    }
    // The generation tells whether the buffer is still the one the timer was started for. A timer
    // started at 4 wakes after a full batch has moved the count to 5, sees the mismatch and leaves
    // the newer items to their own timer.
    static QCoro::Task<> flushLater(std::shared_ptr<SearchRun> self, quint64 generation)
    {
        auto wait = self->clock->delay(self->o.parseFlushDelay);
        co_await wait;
        if (self->flushGeneration == generation)
            self->flush();
    }
    void flush()
    {
        ++flushGeneration;
        flushTimerRunning = false;
        if (parseBuffer.isEmpty())
            return;
        // A moved-from list is valid but its content is unspecified, so it is cleared explicitly
        // before reuse.
        QList<SearchParseItem> items = std::move(parseBuffer);
        parseBuffer.clear();
        // The post is already running at this point; the vector keeps its task so that drainPosts
        // can wait for it.
        pendingPosts.push_back(post(items, true));
    }
    QCoro::Task<> drainPosts()
    {
        // The tasks are moved out first because a post may append a retry while it is awaited,
        // which would invalidate the iteration. The outer loop then picks up that retry.
        while (!pendingPosts.empty()) {
            std::vector<QCoro::Task<>> posts = std::move(pendingPosts);
            pendingPosts.clear();
            for (auto &task : posts)
                co_await task;
        }
    }

    // Sends one batch to the parser and gives each host its outcome. When the whole request fails,
    // all its hosts are deferred, since none of them is to blame.
    QCoro::Task<> post(QList<SearchParseItem> items, bool allowRetry)
    {
        if (isCancelled())
            co_return;
        QStringList batch;
        for (const SearchParseItem &item : items)
            batch << item.host;
        const qint64 began = elapsed();
        QList<ParsedSourceResult> results;
        try {
            auto request = o.api.parse(query, items, cancel);
            results = co_await request;
        } catch (const std::exception &error) {
            if (isCancelled())
                co_return;
            logLine("ClientSearch", QStringLiteral("parse POST failed: ") + QString::fromUtf8(error.what()));
            for (const QString &host : batch)
                defer(host);
            co_return;
        }
        if (isCancelled())
            co_return;
        // One round trip covers the batch, so each of its hosts is reported with the same upload
        // time.
        const qint64 uploadMs = elapsed() - began;
        // Replies strike hosts off this list. For a batch of a and b answered by b, b and c, the
        // second b and the c are skipped, and a ends as no_result.
        QStringList unanswered = batch;
        for (const ParsedSourceResult &result : results) {
            // Only the hosts of this post: an answer cannot settle a host it was not asked about.
            if (!unanswered.removeOne(result.host))
                continue;
            const QString host = result.host;
            if (result.ok) {
                // The full list is cached, before emitHits removes duplicates, because which hits
                // are duplicates depends on the other hosts of this run.
                o.resultCache.put(host, query, result.results);
                o.blocklist.clear(host);
                emitHits(host, result.results);
                reportSource(host, true, 0, uploadMs, false, std::nullopt);
                continue;
            }
            const QString code = result.error.value_or(QStringLiteral("parse_failed"));
            switch (*result.failureAction()) {
            case ParseFailureAction::fallbackToServer:
            case ParseFailureAction::dropFromBatch:
                reportSource(host, false, 0, uploadMs, false, code);
                // Recorded so that later searches can route the host to the server from the start,
                // while defer() covers the current one.
                o.blocklist.recordFailure(host, isPermanentParseCode(code), code);
                defer(host);
                break;
            case ParseFailureAction::hideSource:
                // Dropping the plan makes the next search ask for a new one instead of repeating
                // the rejected one. The host is settled without a server attempt.
                o.plans.invalidate(host);
                reportSource(host, false, 0, uploadMs, false, code);
                settleFailed(host, code);
                break;
            case ParseFailureAction::retryOnce:
                // The stored item is sent again alone with retries off, so a host is posted at
                // most twice. A second failure goes to the server and leaves the blocklist alone.
                // The task is queued before this post ends, so the drain awaiting it finds the
                // retry.
                if (allowRetry && itemMarks.value(host).item) {
                    logLine("ClientSearch", QStringLiteral("retrying ") + host + QStringLiteral(" after ") + code);
                    pendingPosts.push_back(post(QList<SearchParseItem>{*itemMarks.value(host).item}, false));
                } else {
                    reportSource(host, false, 0, uploadMs, false, code);
                    defer(host);
                }
                break;
            case ParseFailureAction::clientBug:
                logLine("ClientSearch", QStringLiteral("BUG: ") + host + QStringLiteral(" rejected the payload (") + code + QLatin1Char(')'));
                reportSource(host, false, 0, uploadMs, false, code);
                settleFailed(host, code);
                break;
            case ParseFailureAction::markFailed:
                reportSource(host, false, 0, uploadMs, false, code);
                settleFailed(host, code);
                break;
            }
        }
        for (const QString &host : unanswered) {
            reportSource(host, false, 0, uploadMs, false, QStringLiteral("no_result"));
            settleFailed(host, QStringLiteral("no_result"));
        }
    }

    QCoro::Task<> runServer(QStringList hosts)
    {
        QStringList open;
        // A host may have been settled since it was routed or deferred, and searching it again
        // would yield an outcome that is ignored.
        for (const QString &host : hosts)
            if (!settled.contains(host))
                open << host;
        const QList<QStringList> batches = ClientSearchApi::batches(open);
        std::function<QCoro::Task<>(int)> one = [this, batches](int index) { return runServerBatch(batches.at(index)); };
        auto pool = runPooled(int(batches.size()), ClientSearchOrchestrator::kServerPool, one);
        co_await pool;
    }

    // Handles one object of the server's stream as it arrives, so hits show before the batch is
    // complete. Objects with other event names are ignored.
    void applyServerObject(const QJsonObject &object)
    {
        if (isCancelled())
            return;
        const QString event = object.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("start")) {
            for (const QJsonValue &host : object.value(QStringLiteral("dropped")).toArray())
                if (host.isString() && !host.toString().isEmpty())
                    settleFailed(host.toString(), QStringLiteral("dropped"));
        } else if (event == QLatin1String("source_done")) {
            const QString source = object.value(QStringLiteral("source")).toString();
            QList<NovelSearchResult> hits;
            for (const QJsonValue &hit : object.value(QStringLiteral("results")).toArray())
                if (hit.isObject())
                    hits << NovelSearchResult::fromJson(hit.toObject());
            o.resultCache.put(source, query, hits);
            emitHits(source, hits);
        } else if (event == QLatin1String("source_error")) {
            const QString source = object.value(QStringLiteral("source")).toString();
            const QJsonValue error = object.value(QStringLiteral("error"));
            settleFailed(source, error.isString() ? error.toString() : QStringLiteral("server_error"));
        }
    }

    QCoro::Task<> runServerBatch(QStringList batch)
    {
        // The callback holds the run weakly, so a stream that keeps it longer neither prolongs the
        // run nor touches a destroyed one.
        std::weak_ptr<SearchRun> weak = weak_from_this();
        std::function<void(const QJsonObject &)> onObject = [weak](const QJsonObject &object) {
            if (const auto self = weak.lock())
                self->applyServerObject(object);
        };
        try {
            auto stream = o.serverSearch(query, batch, cancel, onObject);
            co_await stream;
        } catch (const HttpRequestError &error) {
            // Leaves the hosts open when the request was cancelled; finish() then settles them.
            // Other errors fall through to the loop below.
            if (isCancelled() || error.isCancelled())
                co_return;
            logLine("ClientSearch", QStringLiteral("server batch [") + batch.join(QStringLiteral(", ")) + QStringLiteral("] failed: ")
                                        + error.toString());
        } catch (const std::exception &error) {
            if (isCancelled())
                co_return;
            logLine("ClientSearch", QStringLiteral("server batch [") + batch.join(QStringLiteral(", ")) + QStringLiteral("] failed: ")
                                        + QString::fromUtf8(error.what()));
        }
        if (isCancelled())
            co_return;
        // Hosts that already streamed an outcome keep it, even when the batch broke off midway;
        // the rest fail for good.
        for (const QString &host : batch)
            settleFailed(host, QStringLiteral("no_result"));
    }

    QCoro::Task<> runFallbackPass()
    {
        if (deferred.isEmpty() || isCancelled())
            co_return;
        QStringList hosts;
        // Walking dispatched gives a stable order, which a QSet does not.
        for (const QString &host : dispatched)
            if (deferred.contains(host))
                hosts << host;
        // Cleared before the first wait, so hosts deferred while this pass runs are kept for the
        // next one.
        deferred.clear();
        logLine("ClientSearch", QStringLiteral("server fallback for [") + hosts.join(QStringLiteral(", ")) + QLatin1Char(']'));
        auto server = runServer(hosts);
        co_await server;
        auto drained = drainPosts();
        co_await drained;
    }

    // Fetches one host at a time. The budget is checked before each host, so one that starts just
    // inside it may overrun by up to its own fetch limit. Hosts past the budget are deferred, not
    // failed.
    QCoro::Task<> runWebviewPass(QStringList hosts)
    {
        const qint64 began = elapsed();
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            if (isCancelled())
                co_return;
            const qint64 spent = elapsed() - began;
            if (spent >= qint64(o.webviewPassBudget.count())) {
                const QStringList rest = hosts.mid(i);
                logLine("ClientSearch", QStringLiteral("webview budget spent after %1s — ").arg(spent / 1000)
                                            + rest.join(QStringLiteral(", ")) + QStringLiteral(" to the server"));
                for (const QString &host : rest)
                    defer(host);
                co_return;
            }
            auto fetch = fetchHost(hosts.at(i));
            co_await fetch;
        }
    }

    // A plain reference: the orchestrator must outlive the run, including steps that wind down
    // after a cancellation.
    ClientSearchOrchestrator &o;
    const QString query;
    const QStringList sources;
    std::shared_ptr<CancelToken> cancel;
    const bool clientEnabled;
    SearchRunListener listener;
    // Must stay declared before startedMs, which is read from it during construction, as members
    // are initialised in declaration order.
    Clock *clock;
    const qint64 startedMs;

    // Hosts with a final outcome. Nothing is ever removed, which gives each host at most one
    // result event.
    QSet<QString> settled;
    QSet<QString> seenUrls;
    QList<SearchParseItem> parseBuffer;
    bool flushTimerRunning = false;
    // Raised by each flush() and close(); a timer holding an older value does nothing.
    quint64 flushGeneration = 0;
    QHash<QString, Marks> itemMarks;
    std::vector<QCoro::Task<>> pendingPosts;
    QSet<QString> deferred;
    QStringList dispatched;
    int clientHosts = 0;
    int serverHosts = 0;
    int hitCount = 0;
    int failedCount = 0;
    qint64 byteCount = 0;
    std::optional<qint64> firstHitMs;
    bool cancelled = false;
    bool finished = false;
    bool closed = false;
};

void SearchRunHandle::cancel()
{
    // Repeated calls are harmless, since close() notifies the listener once.
    if (m_run)
        m_run->cancelSubscription();
}

std::shared_ptr<SearchRunHandle> ClientSearchOrchestrator::run(const QString &query, const QStringList &sources,
                                                               std::shared_ptr<CancelToken> cancel, bool clientEnabled,
                                                               SearchRunListener listener)
{
    auto run = std::make_shared<SearchRun>(*this, query, sources, std::move(cancel), clientEnabled, std::move(listener));
    auto handle = std::make_shared<SearchRunHandle>(run);
    // Runs synchronously up to its first wait, so the listener may receive events before the
    // caller has the handle.
    run->start();
    return handle;
}

QString sourceTimingLine(const SourceTiming &t)
{
    QString line = QStringLiteral("[ClientSearch] ") + t.host + QStringLiteral(" mode=") + t.mode + QStringLiteral(" ok=")
                   + (t.ok ? QStringLiteral("true") : QStringLiteral("false"));
    if (t.error)
        line += QStringLiteral(" err=") + *t.error;
    // The numbers are filled into their own string before it is appended, so a percent sign in the
    // host or error is left alone.
    line += QStringLiteral(" plan=%1ms fetch=%2ms upload=%3ms bytes=%4").arg(t.planMs).arg(t.fetchMs).arg(t.uploadMs).arg(t.bytes);
    if (t.fromCache)
        line += QStringLiteral(" (cached)");
    return line;
}

QString queryTimingLine(const QueryTiming &t)
{
    return QStringLiteral("[ClientSearch] query done in %1ms (first hit %2ms) %3 client + %4 server, %5 hits, %6 failed, %7 bytes")
        .arg(t.totalMs)
        .arg(t.firstHitMs.value_or(-1))
        .arg(t.clientHosts)
        .arg(t.serverHosts)
        .arg(t.hits)
        .arg(t.failed)
        .arg(t.bytes);
}
