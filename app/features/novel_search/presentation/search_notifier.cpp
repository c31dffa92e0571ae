/*
 * Runs the user's search and publishes its progress as SearchState. search() cancels the previous
 * run, collects hosts, then lets either the client orchestrator or the server stream do the work;
 * their events reach applyClientEvent or apply, which change a copy of the state and hand it to
 * setState. Each run has its own CancelToken, and callbacks check it together with the notifier's
 * existence, so late events of a replaced run do not reach the new state.
 */
#include "features/novel_search/presentation/search_notifier.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/platform/within_limit.h"
#include "features/novel_search/domain/search_ranking.h"

#include <QPointer>

#include <QJsonArray>

namespace {

// The value of `list` when it comes within `wait`, else (or when it fails) an empty list.
QCoro::Task<QStringList> boundedHosts(std::function<QCoro::Task<QStringList>()> list, std::chrono::milliseconds wait)
{
    // A source list that was not supplied counts as empty, and so does one that fails or is too
    // slow: host lists are a help, and a search can go on without them.
    if (!list)
        co_return QStringList();
    try {
        auto task = list();
        auto raced = withinLimit<QStringList>(&AppScope::instance().clock(), wait, std::move(task));
        const std::optional<QStringList> hosts = co_await raced;
        co_return hosts.value_or(QStringList());
    } catch (...) {
        co_return QStringList();
    }
}

// The set arrives by value, so the caller's m_state keeps its own unchanged. Removing a host that
// is not in the set does nothing.
QSet<QString> without(QSet<QString> set, const QString &host)
{
    set.remove(host);
    return set;
}

QSet<QString> with(QSet<QString> set, const QString &host)
{
    set.insert(host);
    return set;
}

} // namespace

SearchNotifier::SearchNotifier(SearchNotifierDeps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

SearchNotifier::~SearchNotifier()
{
    cancelInflight();
}

void SearchNotifier::setState(SearchState state)
{
    // The new state is in place before the signal, so a slot that reads it sees the current one.
    m_state = std::move(state);
    emit stateChanged();
}

void SearchNotifier::cancelInflight()
{
    // The member is emptied before cancel() is called, so a call back into this method finds
    // nothing there to cancel a second time. The same holds for the token below.
    if (m_run) {
        const auto run = std::exchange(m_run, nullptr);
        run->cancel();
    }
    if (m_token) {
        const auto token = std::exchange(m_token, nullptr);
        token->cancel(QStringLiteral("search-superseded"));
    }
}

void SearchNotifier::clear()
{
    // Cancelling comes first so that a late event of the old run cannot fill the blank state
    // again.
    cancelInflight();
    setState(SearchState());
}

QCoro::Task<QStringList> SearchNotifier::resolveSources()
{
    // Both tasks are started before either is awaited, so their waits overlap and the total stays
    // near one sourcesWait instead of two. Favourites are passed first and therefore take the
    // limited places before the top hosts.
    auto favorites = boundedHosts(m_deps.favoriteHosts, m_deps.sourcesWait);
    auto top = boundedHosts(m_deps.topHosts, m_deps.sourcesWait);
    const QStringList first = co_await favorites;
    const QStringList second = co_await top;
    co_return pickSearchSources(first, second);
}

QCoro::Task<> SearchNotifier::search(QString text)
{
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        clear();
        co_return;
    }
    // Repeating the query while it is loading keeps the current run. Once it has completed or
    // failed, the same text starts a new search.
    if (query == m_state.query && m_state.isLoading())
        co_return;
    cancelInflight();
    setState(SearchState::forQuery(query));
    // The token is held both here and in m_token: cancelInflight cancels it through the member,
    // and this coroutine can still ask its own copy after a newer search has replaced the member.
    auto token = std::make_shared<CancelToken>();
    m_token = token;
    const OwnerGuard owner(this);
    auto resolving = resolveSources();
    const QStringList hosts = co_await resolving;
    // While the hosts were awaited, the notifier may have been destroyed or a newer search may
    // have cancelled the token; both are checked before a member is touched.
    if (!owner || token->isCancelled())
        co_return;
    if (!hosts.isEmpty() && m_deps.orchestrator)
        runClient(query, hosts, token);
    else
        runServer(query, token);
}

void SearchNotifier::runClient(const QString &query, const QStringList &hosts, const std::shared_ptr<CancelToken> &token)
{
    // The listener can outlive this object, so it holds a QPointer, which becomes null on
    // destruction, and its own copy of the token.
    QPointer<SearchNotifier> self(this);
    SearchRunListener listener;
    listener.onEvent = [self, token](const ClientSearchEvent &event) {
        if (self && !token->isCancelled())
            self->applyClientEvent(event);
    };
    listener.onClosed = [self, token] {
        if (self && !token->isCancelled())
            self->completed();
    };
    // Without a switch supplied, client searching counts as enabled. The switch is asked anew for
    // each run.
    const bool clientEnabled = m_deps.clientSearchEnabled ? m_deps.clientSearchEnabled() : true;
    m_run = m_deps.orchestrator->run(query, hosts, token, clientEnabled, std::move(listener));
}

void SearchNotifier::runServer(const QString &query, const std::shared_ptr<CancelToken> &token)
{
    if (!m_deps.serverStream) {
        failWith(QStringLiteral("Network error"));
        return;
    }
    // The lambda captures nothing on purpose: it is destroyed when runServer returns, while its
    // coroutine goes on. Parameters are copied into the coroutine's frame and stay valid; captures
    // would dangle after the first suspension.
    auto stream = [](QPointer<SearchNotifier> self, ServerSearchFn open, QString q, std::shared_ptr<CancelToken> t) -> QCoro::Task<> {
        std::function<void(const QJsonObject &)> onObject = [self, t](const QJsonObject &object) {
            if (self && !t->isCancelled())
                self->apply(object);
        };
        try {
            auto reading = open(q, QStringList(), t, onObject);
            co_await reading;
        } catch (const HttpRequestError &error) {
            // A cancelled request is no failure to show, so it ends without changing the state.
            if (!self || t->isCancelled() || error.isCancelled())
                co_return;
            // With no answer at all the error's text is the request and its host: the log keeps it.
            logLine(QStringLiteral("Search"), QStringLiteral("server search failed: ") + error.toString());
            // The second argument is true only when no response arrived, which marks the message
            // as one for the log. An HTTP error with a response keeps its message for the screen.
            self->failWith(SearchNotifier::humanError(error), !error.response().has_value());
            co_return;
        } catch (const std::exception &error) {
            if (!self || t->isCancelled())
                co_return;
            self->failWith(SearchNotifier::humanError(error));
            co_return;
        }
        // The end of the stream also completes the search, so a stream that closes without a
        // "complete" event does not leave it loading.
        if (self && !t->isCancelled())
            self->completed();
    };
    // Dropping the task does not stop the coroutine; it keeps running on its own and is ended
    // through the token.
    QCoro::Task<> task = stream(QPointer<SearchNotifier>(this), m_deps.serverStream, query, token);
    Q_UNUSED(task);
}

void SearchNotifier::failWith(const QString &message, bool requestFailed)
{
    // Starts from the current state, so hits that have already arrived stay beside the error.
    SearchState next = m_state;
    next.fatalError = message;
    next.fatalRequestFailed = requestFailed;
    next.isComplete = true;
    setState(std::move(next));
}

void SearchNotifier::completed()
{
    // Completion can be reported twice, by an event and by the closing of the run. The second
    // report, or one after a failure, emits no further signal.
    if (m_state.isComplete)
        return;
    SearchState next = m_state;
    next.isComplete = true;
    setState(std::move(next));
}

void SearchNotifier::apply(const QJsonObject &object)
{
    const QString event = object.value(QStringLiteral("event")).toString();
    SearchState next = m_state;
    if (event == QLatin1String("start")) {
        QStringList sources;
        for (const QJsonValue &host : object.value(QStringLiteral("sources")).toArray())
            sources << host.toString();
        next.started = true;
        next.allSources = sources;
        next.pendingSources = QSet<QString>(sources.begin(), sources.end());
    } else if (event == QLatin1String("source_done")) {
        const QString source = object.value(QStringLiteral("source")).toString();
        QList<NovelSearchResult> hits = m_state.hits;
        // A hit with a wrongly typed field throws here, before setState, so none of this event's
        // changes are published.
        for (const QJsonValue &hit : object.value(QStringLiteral("results")).toArray())
            if (hit.isObject())
                hits << NovelSearchResult::fromJson(hit.toObject());
        next.pendingSources = without(m_state.pendingSources, source);
        next.completedSources = with(m_state.completedSources, source);
        // The whole list is ranked again for each source, so a better title from a slow source
        // moves up. Among equal scores the hits already shown stay ahead of the new ones.
        next.hits = rankSearchHits(m_state.query, hits);
    } else if (event == QLatin1String("source_error")) {
        const QString source = object.value(QStringLiteral("source")).toString();
        const QJsonValue error = object.value(QStringLiteral("error"));
        next.pendingSources = without(m_state.pendingSources, source);
        // A failed source counts as completed too: the set holds hosts that have answered in some
        // way, and errors tells which of them failed.
        next.completedSources = with(m_state.completedSources, source);
        next.errors.insert(source, error.isString() ? error.toString() : QStringLiteral("unknown error"));
    } else if (event == QLatin1String("complete")) {
        next.isComplete = true;
    } else {
        // An unknown event changes nothing and emits no signal.
        return;
    }
    setState(std::move(next));
}

// Applies the same state changes as apply, but from typed events of the client run. SearchFailed
// sets both the error and isComplete, so the completed() call that follows when the run closes has
// no effect.
void SearchNotifier::applyClientEvent(const ClientSearchEvent &event)
{
    SearchState next = m_state;
    if (const auto *dispatched = std::get_if<SearchDispatched>(&event)) {
        next.started = true;
        next.allSources = dispatched->sources;
        next.pendingSources = QSet<QString>(dispatched->sources.begin(), dispatched->sources.end());
    } else if (const auto *hits = std::get_if<SourceHits>(&event)) {
        next.pendingSources = without(m_state.pendingSources, hits->source);
        next.completedSources = with(m_state.completedSources, hits->source);
        next.hits = rankSearchHits(m_state.query, m_state.hits + hits->hits);
    } else if (const auto *failed = std::get_if<SourceFailed>(&event)) {
        next.pendingSources = without(m_state.pendingSources, failed->source);
        next.completedSources = with(m_state.completedSources, failed->source);
        next.errors.insert(failed->source, failed->error);
    } else if (std::holds_alternative<SearchFinished>(event)) {
        next.isComplete = true;
    } else if (const auto *fatal = std::get_if<SearchFailed>(&event)) {
        next.fatalError = fatal->message;
        next.fatalRequestFailed = fatal->requestFailed;
        next.isComplete = true;
    }
    setState(std::move(next));
}

// Picks the most specific text available: the server's "detail", then the status, then the error's
// own message. A 503 without a detail gives "Search failed (503)"; a status of 0 says nothing
// useful and falls through to the message.
QString SearchNotifier::humanError(const std::exception &error)
{
    const auto *http = dynamic_cast<const HttpRequestError *>(&error);
    if (!http)
        return QString::fromUtf8(error.what());
    if (const auto &response = http->response()) {
        const QJsonValue detail = response->data.toObject().value(QStringLiteral("detail"));
        if (detail.isString())
            return detail.toString();
        if (response->statusCode != 0)
            return QStringLiteral("Search failed (%1)").arg(response->statusCode);
    }
    return http->message().isEmpty() ? QStringLiteral("Network error") : http->message();
}
