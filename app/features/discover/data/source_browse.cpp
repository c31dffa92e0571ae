/*
 * Holds the state behind two screens of one source: its paged catalogue and its search. Callers
 * get a notifier by source id, shared while somebody holds it. A request first publishes a loading
 * state, then waits for the repository, then publishes a result or a described failure, and each
 * publication replaces the state and emits the change signal. Exceptions from the repository
 * become state and do not reach the caller.
 */
#include "features/discover/data/source_browse.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "features/discover/data/discover_repository.h"
#include "features/novel_search/domain/search_ranking.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <exception>

namespace {

struct Failure {
    QString text;
    bool request = false;
};

// The failure's text, and whether it was the request's own (then the text names the request and its host, so
// it goes to the log and the screen says what to do instead).
Failure describeFailure(std::exception_ptr failure, const QString &what)
{
    Failure out;
    // Rethrowing is how a stored exception gets its type back, so the pointer must not be null.
    // Handlers are tried in order: the request's own error stays ahead of the general ones.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestError &error) {
        out = {error.toString(), true};
    } catch (const std::exception &error) {
        out = {QString::fromUtf8(error.what()), false};
    } catch (...) {
        out = {QStringLiteral("unknown error"), false};
    }
    logLine(QStringLiteral("Browse"), what + QStringLiteral(" failed: ") + out.text);
    return out;
}

// One entry per source id while anyone holds it.
template <class T>
std::shared_ptr<T> entryFor(QHash<QString, std::weak_ptr<T>> &entries, DiscoverRepository &repository, const QString &id)
{
    // An unknown id yields an empty weak pointer, which locks to null just like an expired one, so
    // both lead to a new entry that overwrites the old. The id alone is the key: a living entry
    // keeps the repository it was made with.
    if (auto alive = entries.value(id).lock())
        return alive;
    auto made = std::make_shared<T>(repository, id);
    entries.insert(id, made);
    return made;
}

} // namespace

std::shared_ptr<BrowseNotifier> BrowseNotifier::forSource(DiscoverRepository &repository, const QString &sourceId)
{
    static QHash<QString, std::weak_ptr<BrowseNotifier>> entries;
    return entryFor(entries, repository, sourceId);
}

// The zero timer fires on a later turn of the event loop, which gives the creator time to connect
// to the change signal. With `this` as its context it does not fire once the notifier is gone.
BrowseNotifier::BrowseNotifier(DiscoverRepository &repository, QString sourceId)
    : m_repository(repository), m_sourceId(std::move(sourceId))
{
    // Page 1 comes without any call from the screen.
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<> first = loadMore();
        Q_UNUSED(first);
    });
}

void BrowseNotifier::set(BrowseState state)
{
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<> BrowseNotifier::loadMore()
{
    if (m_state.loading || !m_state.hasMore)
        co_return;
    BrowseState starting = m_state;
    // Published before the wait: a second call made meanwhile sees it and returns at the check
    // above, so the same page is not requested twice.
    starting.loading = true;
    starting.error.reset();
    set(starting);
    // The pointer lives in the coroutine's frame and can be asked after the wait, when the
    // notifier itself may be gone. The exception is only stored in the catch, so that no member is
    // touched before that check.
    const QPointer<BrowseNotifier> alive(this);
    std::exception_ptr failure;
    BrowsePage page;
    try {
        auto request = m_repository.browse(m_sourceId, m_state.nextPage);
        page = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    BrowseState next = m_state;
    next.loading = false;
    if (failure) {
        // What was received stays; the same page is asked for again next time.
        const Failure described = describeFailure(failure, QStringLiteral("page %1 of %2").arg(m_state.nextPage).arg(m_sourceId));
        next.error = described.text;
        next.requestFailed = described.request;
    } else {
        next.novels += page.novels;
        next.hasMore = page.hasMore;
        // Moves on only after a success. If page 3 fails, nextPage stays 3 and hasMore stays true,
        // so the next call asks for 3 again; if it arrives, its novels are appended and 4 is next.
        next.nextPage += 1;
    }
    set(next);
}

std::shared_ptr<SourceSearchNotifier> SourceSearchNotifier::forSource(DiscoverRepository &repository, const QString &sourceId)
{
    static QHash<QString, std::weak_ptr<SourceSearchNotifier>> entries;
    return entryFor(entries, repository, sourceId);
}

// Unlike the paged catalogue, creation sends no request; the state stays at empty data until the
// first search.
SourceSearchNotifier::SourceSearchNotifier(DiscoverRepository &repository, QString sourceId)
    : m_repository(repository), m_sourceId(std::move(sourceId))
{
}

void SourceSearchNotifier::set(SourceSearchState state)
{
    m_state = std::move(state);
    emit changed();
}

void SourceSearchNotifier::clear()
{
    set(SourceSearchState{});
}

QCoro::Task<> SourceSearchNotifier::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        clear();
        co_return;
    }
    set(SourceSearchState{SourceSearchState::Phase::Loading, {}, {}});
    const QPointer<SourceSearchNotifier> alive(this);
    // Starts in the Data phase by default, so a success only has to fill in the hits, and a search
    // that found nothing ends as data with an empty list.
    SourceSearchState done;
    try {
        auto request = m_repository.searchSource(m_sourceId, trimmed);
        const QList<NovelSearchResult> hits = co_await request;
        done.hits = rankSearchHits(trimmed, hits);
    } catch (...) {
        done.phase = SourceSearchState::Phase::Error;
        const Failure described = describeFailure(std::current_exception(), QStringLiteral("search of ") + m_sourceId);
        done.error = described.text;
        done.requestFailed = described.request;
    }
    if (alive)
        set(done);
}
