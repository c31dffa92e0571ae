/*
 * Starts a remote-configuration client once and answers typed lookups from it, or from the
 * compiled-in defaults while there is none. remoteConfigProvider() awaits init(), whose first call
 * starts runInit(); that installs the client, starts a fetch without waiting for its answer and
 * announces that the start is over. Lookups work before, during and after this.
 */
#include "core/remote_config/remote_config_manager.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/remote_config/remote_config_defaults.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("RemoteConfigManager");

// Throws so that runInit() logs the reason and carries on with the defaults.
std::unique_ptr<RemoteConfigClient> noRemoteApp()
{
    throw std::runtime_error("no remote configuration app has been created on this platform");
}

} // namespace

RemoteConfigManager::RemoteConfigManager() : m_factory(&noRemoteApp) {}

RemoteConfigManager::~RemoteConfigManager() = default;

RemoteConfigManager &RemoteConfigManager::instance()
{
    return AppScope::instance().get<RemoteConfigManager>();
}

// Takes effect only before the first init(): runInit() calls the factory once.
void RemoteConfigManager::setClientFactory(ClientFactory factory)
{
    m_factory = std::move(factory);
}

QCoro::Task<> RemoteConfigManager::init()
{
    if (!m_initStarted) {
        // Set before runInit(), so an init() call made while it runs waits for the signal and
        // starts no second client.
        m_initStarted = true;
        runInit(); // runs to its first wait at once; the task finishes on its own
    }
    if (!m_initDone)
        co_await nextSignalOrGone(this, &RemoteConfigManager::initialised);
}

QCoro::Task<> RemoteConfigManager::runInit()
{
    try {
        std::unique_ptr<RemoteConfigClient> client = m_factory();
        if (!client)
            throw std::runtime_error("no remote configuration client");
        client->setFetchSettings(10, 3600);
        client->setDefaults(RemoteConfigDefaults::all());
        client->activateCached();
        // Handed over only after the whole set-up succeeded; a throw earlier leaves m_client null
        // and the getters on the defaults.
        m_client = std::move(client);
        logLine(kTag, QStringLiteral("Activated cached values"));
    } catch (...) {
        logLine(kTag, QStringLiteral("Init failed, using defaults: ") + describeException(std::current_exception()));
    }
    fetchInBackground();
    // Set before the signal, so a slot that calls init() returns at once and does not wait for
    // another emission.
    m_initDone = true;
    emit initialised();
    co_return;
}

QCoro::Task<> RemoteConfigManager::fetchInBackground()
{
    if (!m_client)
        co_return;
    // Started by init and never awaited: the manager may be gone when the fetch answers.
    const OwnerGuard owner(this);
    try {
        auto fetch = m_client->fetchAndActivate();
        const bool activated = co_await fetch;
        if (!owner)
            co_return;
        logLine(kTag, QStringLiteral("Background fetch done (activated=%1)").arg(activated ? "true" : "false"));
        if (activated) {
            ++m_revision;
            emit revisionChanged(m_revision);
        }
    } catch (...) {
        // May run after the manager has gone, so it touches no member.
        logLine(kTag, QStringLiteral("Background fetch failed: ") + describeException(std::current_exception()));
    }
}

// Without a client, a stored bool or string gives 0 and is not converted: ads_enabled reads as 0,
// not 1.
qint64 RemoteConfigManager::getInt(const QString &key) const
{
    if (m_client)
        return m_client->getInt(key);
    const QVariant value = RemoteConfigDefaults::all().value(key);
    const int type = value.typeId();
    if (type == QMetaType::LongLong || type == QMetaType::Int)
        return value.toLongLong();
    return 0;
}

QString RemoteConfigManager::getString(const QString &key) const
{
    if (m_client)
        return m_client->getString(key);
    const QVariant value = RemoteConfigDefaults::all().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool RemoteConfigManager::getBool(const QString &key) const
{
    // An override wins even when it is false and the client says true.
    const auto overridden = m_boolOverrides.constFind(key);
    if (overridden != m_boolOverrides.constEnd())
        return *overridden;
    if (m_client)
        return m_client->getBool(key);
    const QVariant value = RemoteConfigDefaults::all().value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : false;
}

// No value removes the override, which differs from storing false. No signal is sent.
void RemoteConfigManager::setLocalBoolOverride(const QString &key, std::optional<bool> value)
{
    if (value)
        m_boolOverrides.insert(key, *value);
    else
        m_boolOverrides.remove(key);
}

QCoro::Task<RemoteConfigManager *> remoteConfigProvider()
{
    RemoteConfigManager &manager = RemoteConfigManager::instance();
    co_await manager.init();
    co_return &manager;
}
