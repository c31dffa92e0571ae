#pragma once

#include "features/discover/data/custom_sources.h"
#include "features/discover/data/discover_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>

class AppScope;
class PreferenceStore;
template <class T>
class QueryWatcher;
struct SourceFavoriteLocal;
class RemoteConfigManager;

// An ordered set of hosts kept in the preference store as a list of texts. The stored list loads after the
// first turn of the event loop and is joined to whatever changed meanwhile, so a host hidden in the first
// moments stays hidden.
class HostSetPref : public QObject
{
    Q_OBJECT
public:
    HostSetPref(PreferenceStore &prefs, QString key, QObject *parent = nullptr);
    const QStringList &hosts() const { return m_hosts; }
    bool contains(const QString &host) const { return m_hosts.contains(host); }
    void add(const QStringList &hosts);
    void remove(const QString &host);
    bool loaded() const { return m_loaded; }

signals:
    void changed();

private:
    void load();
    PreferenceStore &m_prefs;
    QString m_key;
    QStringList m_hosts;
    bool m_loaded = false;
};

// The app-wide state of the Discover sources: the catalogue (fetched with the service-hidden sources), the
// favourites, the user-hidden and revealed hosts, the reveal-all switch, the store-review flag and the custom
// sources; the visible, suggestible and top lists are derived from them.
class DiscoverSources : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Data };
    static inline const QString kHiddenKey = QStringLiteral("hidden_source_hosts_v1");
    static inline const QString kRevealedKey = QStringLiteral("revealed_source_hosts_v1");
    static inline const QString kRevealAllKey = QStringLiteral("reveal_hidden_sources");

    struct Deps {
        DiscoverRepository *repository = nullptr; // empty: one on the shared client
        std::function<bool()> showHiddenRemote;   // "show_hidden_sources_ios"
        std::function<QCoro::Task<bool>()> reviewStatus;
        // Its new configurations can turn "show_hidden_sources_ios" over: the lists follow them.
        RemoteConfigManager *remoteConfig = nullptr;
        bool watchFavorites = true;               // off in tests without a database
    };
    DiscoverSources(PreferenceStore &prefs, Deps deps, QObject *parent = nullptr);
    ~DiscoverSources() override;
    static DiscoverSources &instance();
    static std::unique_ptr<DiscoverSources> create(AppScope &scope);

    DiscoverRepository &repository() { return *m_repository; }
    State state() const { return m_state; }
    QString error() const { return m_error; }
    // Fetches the catalogue again (the retry of the views).
    void reload();
    // Completes once the catalogue has loaded or failed.
    QCoro::Task<> loaded();

    QList<SourceModel> visibleSources() const;
    QList<SourceModel> suggestibleSources() const;
    // The views that show the visible or the suggestion list watch them while they exist. With no view left the
    // lists are dropped; the next watch fetches the catalogue again, and so does every reveal while watched.
    void watchLists();
    void unwatchLists();
    // Watches the lists for as long as `owner` lives.
    void watchListsWhile(QObject *owner);
    QStringList topHosts() const;

    QStringList favoriteHosts() const { return m_favorites; }
    bool favoritesLoaded() const { return m_favoritesLoaded; }
    QCoro::Task<> toggleFavorite(QString host, bool isFavorite);
    // For tests without the database's watcher.
    void setFavorites(const QStringList &hosts);

    HostSetPref &hidden() { return *m_hidden; }
    HostSetPref &revealed() { return *m_revealed; }
    bool revealAll() const { return m_revealAll; }
    void enableRevealAll();
    bool underReview() const { return m_underReview; }

    CustomSourcesNotifier &custom() { return *m_custom; }
    // The "ok" catalogue for the custom sources (one fetch per run; a failure is forgotten).
    QCoro::Task<std::optional<QList<SourceModel>>> okCatalogue();

signals:
    void changed();
    void catalogueSettled();

private:
    QCoro::Task<> fetch();
    // A reveal changes the visible list: watched, the catalogue is fetched again for it; unwatched, the next
    // watch fetches it.
    void revealChanged();
    QCoro::Task<> resolveReview();

    PreferenceStore &m_prefs;
    Deps m_deps;
    std::unique_ptr<DiscoverRepository> m_ownRepository;
    DiscoverRepository *m_repository;
    State m_state = State::Loading;
    QString m_error;
    QList<SourceModel> m_catalogue;
    quint64 m_generation = 0;
    int m_listWatchers = 0;
    bool m_listsDropped = false;
    QStringList m_favorites;
    bool m_favoritesLoaded = false;
    std::unique_ptr<QueryWatcher<QList<SourceFavoriteLocal>>> m_favoriteWatch;
    HostSetPref *m_hidden;
    HostSetPref *m_revealed;
    bool m_revealAll = false;
    bool m_underReview = false;
    CustomSourcesNotifier *m_custom;
};

