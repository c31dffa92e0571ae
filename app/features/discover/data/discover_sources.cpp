/*
 * Keeps the app's view of the source catalogue together with the stored host sets, the favourites
 * and the custom sources. The constructor connects the signals first and then starts two
 * independent coroutines, one for the review status and one for the catalogue. The catalogue is
 * fetched whole, hidden sources included, and the list methods filter the kept copy on each call.
 * A reveal change fetches again only while some list is watched; otherwise it leaves a mark that
 * the next watcher acts on.
 */
#include "features/discover/data/discover_sources.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/source_favorites_table.h"
#include "core/logging/log.h"
#include "core/network/app_review_service.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/platform/signal_wait.h"

#include <QPointer>
#include <QTimer>

HostSetPref::HostSetPref(PreferenceStore &prefs, QString key, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_key(std::move(key))
{
    // Loads once the event loop runs, so the creator can connect to changed() first. If add() or
    // remove() had to load earlier, m_loaded makes this call do nothing.
    QTimer::singleShot(0, this, [this] { load(); });
}

void HostSetPref::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QStringList stored = m_prefs.getStringList(m_key).value_or(QStringList());
    bool grew = false;
    // Merges instead of replacing: hosts added before the load stay, ahead of the stored ones.
    // With ["a", "b"] stored, an early add of "b" ends as ["b", "a"].
    for (const QString &host : stored)
        if (!m_hosts.contains(host)) {
            m_hosts << host;
            grew = true;
        }
    if (grew)
        emit changed();
}

void HostSetPref::add(const QStringList &hosts)
{
    QStringList next = m_hosts;
    for (const QString &host : hosts)
        if (!next.contains(host))
            next << host;
    if (next == m_hosts)
        return;
    m_hosts = next;
    emit changed();
    // A change before the stored list loaded must not drop it: join it first.
    if (!m_loaded)
        load();
    m_prefs.setStringList(m_key, m_hosts);
}

void HostSetPref::remove(const QString &host)
{
    // Without this, a host present only in the stored list would not be found, and the later load
    // would bring it back.
    if (!m_loaded)
        load();
    if (!m_hosts.removeOne(host))
        return;
    emit changed();
    m_prefs.setStringList(m_key, m_hosts);
}

DiscoverSources::DiscoverSources(PreferenceStore &prefs, Deps deps, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_deps(std::move(deps)),
      m_hidden(new HostSetPref(prefs, kHiddenKey, this)), m_revealed(new HostSetPref(prefs, kRevealedKey, this))
{
    if (m_deps.repository) {
        m_repository = m_deps.repository;
    } else {
        m_ownRepository = std::make_unique<DiscoverRepository>();
        m_repository = m_ownRepository.get();
    }
    m_revealAll = prefs.getBool(kRevealAllKey).value_or(false);
    connect(m_hidden, &HostSetPref::changed, this, &DiscoverSources::changed);
    connect(m_revealed, &HostSetPref::changed, this, &DiscoverSources::changed);
    connect(m_revealed, &HostSetPref::changed, this, &DiscoverSources::revealChanged);
    if (m_deps.remoteConfig)
        connect(m_deps.remoteConfig, &RemoteConfigManager::revisionChanged, this, &DiscoverSources::revealChanged);

    CustomSourcesNotifier::Deps custom;
    custom.underReview = [this] { return m_underReview; };
    custom.catalogue = [this] { return okCatalogue(); };
    custom.reveal = [this](QString host) -> QCoro::Task<> {
        m_revealed->add({host});
        co_return;
    };
    custom.novelSourceUrls = []() -> QCoro::Task<QStringList> {
        auto read = DatabaseService::instance().db().select(QStringLiteral("SELECT source_url FROM novels ORDER BY rowid"));
        const QList<SqlRow> rows = co_await read;
        QStringList urls;
        for (const SqlRow &row : rows)
            if (const SqlValue value = row.value(u"source_url"); const auto *text = std::get_if<QString>(&value))
                urls << *text;
        co_return urls;
    };
    m_custom = new CustomSourcesNotifier(prefs, custom, this);
    connect(m_custom, &CustomSourcesNotifier::changed, this, &DiscoverSources::changed);

    if (m_deps.watchFavorites) {
        try {
            m_favoriteWatch = DatabaseService::instance().db().watchSourceFavorites(this);
            connect(m_favoriteWatch.get(), &QueryWatcher<QList<SourceFavoriteLocal>>::updated, this, [this] {
                QStringList hosts;
                for (const SourceFavoriteLocal &row : m_favoriteWatch->value())
                    hosts << row.sourceHost;
                setFavorites(hosts);
            });
        } catch (const std::exception &error) {
            // Without a database there are no favourites; the rest of the sources still work.
            logLine("DiscoverSources", QStringLiteral("favourites unavailable: ") + QString::fromUtf8(error.what()));
            m_favoritesLoaded = true;
        }
    }
    // QCoro tasks start at once and run on after their handle is dropped, so the constructor does
    // not wait for either answer; the results are announced through signals.
    QCoro::Task<> review = resolveReview();
    Q_UNUSED(review);
    QCoro::Task<> first = fetch();
    Q_UNUSED(first);
}

DiscoverSources::~DiscoverSources() = default;

DiscoverSources &DiscoverSources::instance()
{
    return AppScope::instance().get<DiscoverSources>();
}

std::unique_ptr<DiscoverSources> DiscoverSources::create(AppScope &scope)
{
    Deps deps;
    deps.showHiddenRemote = [] { return RemoteConfigManager::instance().getBool(QStringLiteral("show_hidden_sources_ios")); };
    deps.remoteConfig = &RemoteConfigManager::instance();
    deps.reviewStatus = []() -> QCoro::Task<bool> {
        auto init = AppReviewService::instance().init();
        co_return co_await init;
    };
    return std::make_unique<DiscoverSources>(scope.prefs(), deps);
}

QCoro::Task<> DiscoverSources::resolveReview()
{
    if (!m_deps.reviewStatus)
        co_return;
    const OwnerGuard owner(this);
    try {
        auto status = m_deps.reviewStatus();
        const bool review = co_await status;
        // The object may be gone after the wait, so the guard is tested before a member is
        // touched. A failed check leaves m_underReview as it was.
        if (owner && review != m_underReview) {
            m_underReview = review;
            emit changed();
        }
    } catch (const std::exception &error) {
        logLine("DiscoverSources", QStringLiteral("review status failed: ") + QString::fromUtf8(error.what()));
    }
}

void DiscoverSources::watchLists()
{
    // The count goes up even on the early return. Only the step from 0 to 1 watchers can fetch,
    // and only when the lists are marked as dropped.
    if (m_listWatchers++ > 0 || !m_listsDropped)
        return;
    m_listsDropped = false;
    reload();
}

void DiscoverSources::unwatchLists()
{
    // An extra call at 0 is ignored. With two watchers, the first to leave takes the count to 1
    // and nothing happens; the second takes it to 0, and the next watchLists() fetches afresh.
    if (m_listWatchers == 0 || --m_listWatchers > 0)
        return;
    m_listsDropped = true;
}

void DiscoverSources::watchListsWhile(QObject *owner)
{
    watchLists();
    connect(owner, &QObject::destroyed, this, &DiscoverSources::unwatchLists);
}

void DiscoverSources::revealChanged()
{
    if (m_listWatchers > 0)
        reload();
    else
        m_listsDropped = true;
}

void DiscoverSources::reload()
{
    QCoro::Task<> again = fetch();
    Q_UNUSED(again);
}

QCoro::Task<> DiscoverSources::fetch()
{
    // An answer counts only if its number is still the latest. If fetch 2 starts while fetch 1
    // waits, the answer or error of 1 is dropped, whichever arrives first, and only 2 settles the
    // state.
    const quint64 generation = ++m_generation;
    if (m_state != State::Loading) {
        m_state = State::Loading;
        emit changed();
    }
    const OwnerGuard owner(this);
    try {
        // Hidden sources are asked for too, since visibleSources() decides locally what shows and
        // needs them for revealed hosts.
        auto request = m_repository->getSources(true);
        QList<SourceModel> catalogue = co_await request;
        if (!owner || generation != m_generation)
            co_return;
        m_catalogue = std::move(catalogue);
        m_state = State::Data;
        m_error.clear();
    } catch (const std::exception &error) {
        if (!owner || generation != m_generation)
            co_return;
        // m_catalogue is left alone, so the list methods go on serving the last one that loaded.
        m_state = State::Error;
        m_error = QString::fromUtf8(error.what());
        logLine("DiscoverSources", QStringLiteral("catalogue failed: ") + m_error);
    }
    emit changed();
    emit catalogueSettled();
}

QCoro::Task<> DiscoverSources::loaded()
{
    // Waits for the newest fetch, as a superseded one does not emit catalogueSettled. It also ends
    // after a failure, so callers must look at the state.
    if (m_state != State::Loading)
        co_return;
    auto settled = nextSignalOrGone(this, &DiscoverSources::catalogueSettled);
    co_await settled;
}

QList<SourceModel> DiscoverSources::visibleSources() const
{
    const bool showAll = m_revealAll || (m_deps.showHiddenRemote && m_deps.showHiddenRemote());
    if (showAll)
        return m_catalogue;
    QList<SourceModel> out;
    for (const SourceModel &source : m_catalogue)
        if (source.isVisible || m_revealed->contains(source.host))
            out << source;
    return out;
}

QList<SourceModel> DiscoverSources::suggestibleSources() const
{
    // Visibility plays no part here: a hidden source with status "ok" is included.
    QList<SourceModel> out;
    for (const SourceModel &source : m_catalogue)
        if (source.status == QLatin1String("ok"))
            out << source;
    return out;
}

QStringList DiscoverSources::topHosts() const
{
    QStringList out;
    for (const SourceModel &source : m_catalogue)
        if (source.isVisible && source.isTop)
            out << source.host;
    return out;
}

void DiscoverSources::setFavorites(const QStringList &hosts)
{
    // Set before the comparison: a first result without favourites equals the initial empty list
    // and would otherwise not count as loaded.
    m_favoritesLoaded = true;
    if (hosts == m_favorites)
        return;
    m_favorites = hosts;
    emit changed();
}

// isFavorite is the state before the toggle, so true removes. m_favorites is not changed here; it
// follows when the database watch reports the new rows.
QCoro::Task<> DiscoverSources::toggleFavorite(QString host, bool isFavorite)
{
    AppDatabase &db = DatabaseService::instance().db();
    if (isFavorite) {
        auto removing = db.removeSourceFavorite(host);
        co_await removing;
    } else {
        auto adding = db.addSourceFavorite(host);
        co_await adding;
    }
}

void DiscoverSources::enableRevealAll()
{
    m_prefs.setBool(kRevealAllKey, true);
    if (m_revealAll)
        return;
    m_revealAll = true;
    emit changed();
    revealChanged();
}

QCoro::Task<std::optional<QList<SourceModel>>> DiscoverSources::okCatalogue()
{
    // The catalogue this object keeps serves; a failed one is fetched again.
    if (m_state == State::Loading) {
        auto waiting = loaded();
        co_await waiting;
    }
    if (m_state == State::Error) {
        auto again = fetch();
        co_await again;
    }
    // One retry is all: if it fails too, or a newer fetch has taken over and is still loading, the
    // caller gets no catalogue instead of an old one.
    if (m_state != State::Data)
        co_return std::nullopt;
    co_return suggestibleSources();
}
