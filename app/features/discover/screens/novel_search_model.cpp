/*
 * Exposes the shared novel search to QML by computing each property from the SearchNotifier's
 * state on demand. Calls to search, clear and reRun go to the notifier, whose stateChanged comes
 * back as changed and makes the bindings read again. Until a search starts, the host list comes
 * from a callback, so the strip can already show what would be searched.
 */
#include "features/discover/screens/novel_search_model.h"

#include "features/discover/data/discover_sources.h"
#include "features/discover/data/search_engine.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"

#include <QUrl>
#include <QVariantMap>

NovelSearchModel::NovelSearchModel(QObject *parent)
    : NovelSearchModel(NovelSearchEngine::sharedNotifier(),
                       [] {
                           // Runs on every call, so the strip follows the favourites as they are
                           // now, not as they were at construction.
                           const DiscoverSources &sources = DiscoverSources::instance();
                           return pickSearchSources(sources.favoriteHosts(), sources.topHosts());
                       },
                       parent)
{
    // The proposed hosts depend on the favourite and top lists, which can change while the search
    // state does not, so the strip needs this second trigger.
    connect(&DiscoverSources::instance(), &DiscoverSources::changed, this, &NovelSearchModel::changed);
}

NovelSearchModel::NovelSearchModel(std::shared_ptr<SearchNotifier> notifier, std::function<QStringList()> nextHosts, QObject *parent)
    : QObject(parent), m_notifier(std::move(notifier)), m_nextHosts(std::move(nextHosts))
{
    connect(m_notifier.get(), &SearchNotifier::stateChanged, this, &NovelSearchModel::changed);
}

QVariantList NovelSearchModel::hits() const
{
    QVariantList out;
    for (const NovelSearchResult &hit : state().hits)
        out << QVariantMap{{QStringLiteral("title"), hit.title}, {QStringLiteral("url"), hit.url}, {QStringLiteral("host"), hit.host()}};
    return out;
}

QStringList NovelSearchModel::shownHosts() const
{
    // Once started, the search's own hosts win, so starring a source midway leaves the strip as it
    // is.
    if (state().started && !state().allSources.isEmpty())
        return state().allSources;
    return m_nextHosts ? m_nextHosts() : QStringList();
}

QString NovelSearchModel::fatalError() const
{
    const SearchState &s = state();
    if (!s.fatalError)
        return QString();
    return s.fatalRequestFailed ? L10n::feedbackLoadErrorBody() : *s.fatalError;
}

QString NovelSearchModel::stripPhase() const
{
    if (!state().started)
        return QStringLiteral("will");
    return state().pendingSources.isEmpty() ? QStringLiteral("searched") : QStringLiteral("searching");
}

int NovelSearchModel::totalCount() const
{
    return state().allSources.isEmpty() ? int(shownHosts().size()) : int(state().allSources.size());
}

QString NovelSearchModel::statusFor(const QString &host) const
{
    const SearchState &s = state();
    if (!s.started)
        return QStringLiteral("idle");
    // Errors are tested first: a host in both errors and completedSources reads as "error".
    if (s.errors.contains(host))
        return QStringLiteral("error");
    if (s.completedSources.contains(host))
        return QStringLiteral("done");
    if (s.pendingSources.contains(host))
        return QStringLiteral("pending");
    return QStringLiteral("idle");
}

QVariantList NovelSearchModel::chips() const
{
    QVariantList out;
    for (const QString &host : shownHosts())
        out << QVariantMap{{QStringLiteral("host"), host}, {QStringLiteral("status"), statusFor(host)}};
    return out;
}

void NovelSearchModel::search(const QString &text)
{
    // A QCoro task starts running when called, and dropping the handle does not cancel it; results
    // arrive through stateChanged.
    QCoro::Task<> started = m_notifier->search(text);
    Q_UNUSED(started);
}

void NovelSearchModel::clear()
{
    m_notifier->clear();
}

void NovelSearchModel::reRun()
{
    if (!state().query.isEmpty())
        search(state().query);
}

QString NovelSearchModel::browserLocation(const QString &url)
{
    if (url.isEmpty())
        return QString();
    // For example "x?a=1&b=2" becomes "x%3Fa%3D1%26b%3D2", so the address's own "?" and "&" cannot
    // split the route's query.
    return QStringLiteral("/discover/browser?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url));
}

QList<QPair<QString, QUrl>> discoverScreens()
{
    return {{QStringLiteral("NovelSearchScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Discover/NovelSearchScreen.qml"))},
            {QStringLiteral("BrowseScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Discover/BrowseScreen.qml"))}};
}
