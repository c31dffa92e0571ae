#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// The client of a remote configuration service. None exists on this platform: the factory that would make
// one fails, and the manager answers from the compiled-in defaults. Tests install a fake through
// RemoteConfigManager::setClientFactory to exercise the remote paths.
class RemoteConfigClient
{
public:
    virtual ~RemoteConfigClient() = default;
    virtual void setFetchSettings(int fetchTimeoutSeconds, int minimumFetchIntervalSeconds) = 0;
    virtual void setDefaults(const QVariantMap &defaults) = 0;
    // Activates values fetched in an earlier run. Throws on failure.
    virtual void activateCached() = 0;
    // Fetches and activates; true when new values were activated. Throws on failure.
    virtual QCoro::Task<bool> fetchAndActivate() = 0;
    virtual qint64 getInt(const QString &key) const = 0;
    virtual QString getString(const QString &key) const = 0;
    virtual bool getBool(const QString &key) const = 0;
};

// The one access point to tunables and feature switches: typed synchronous reads by key over the remote
// values when a remote client exists, else over RemoteConfigDefaults::all(). `revision` grows each time a
// background fetch activates new values; listeners (the API server pool, providers) follow revisionChanged.
class RemoteConfigManager : public QObject
{
    Q_OBJECT
public:
    using ClientFactory = std::function<std::unique_ptr<RemoteConfigClient>()>;

    RemoteConfigManager();
    ~RemoteConfigManager() override;

    static RemoteConfigManager &instance();

    // Starts the one initialisation on the first call; every call completes when it has completed. Never
    // fails: without a remote service it logs "Init failed, using defaults" and the defaults stay in force.
    QCoro::Task<> init();
    bool isInitialised() const { return m_initDone; }

    qint64 getInt(const QString &key) const;
    QString getString(const QString &key) const;
    // A local override set for the key answers first (see setLocalBoolOverride).
    bool getBool(const QString &key) const;

    int revision() const { return m_revision; }
    bool hasRemoteClient() const { return m_client != nullptr; }

    // Session-only boolean overrides consulted by getBool before anything else (developer switches, tests).
    // Nothing is persisted.
    void setLocalBoolOverride(const QString &key, std::optional<bool> value);

    // Replaces how the remote client is obtained. The default factory always fails: no remote configuration
    // app exists on this platform. Must be called before init().
    void setClientFactory(ClientFactory factory);

signals:
    void revisionChanged(int revision);
    void initialised();

private:
    QCoro::Task<> runInit();
    QCoro::Task<> fetchInBackground();

    ClientFactory m_factory;
    std::unique_ptr<RemoteConfigClient> m_client;
    QHash<QString, bool> m_boolOverrides;
    int m_revision = 0;
    bool m_initStarted = false;
    bool m_initDone = false;
};

// The initialised manager for the observable state of features: waits for init() and yields the instance.
// Watchers recompute on RemoteConfigManager::revisionChanged.
QCoro::Task<RemoteConfigManager *> remoteConfigProvider();
