#pragma once

#include "core/remote_config/remote_config_manager.h"

#include <QVariantMap>
#include <memory>
#include <stdexcept>

// A remote configuration client answering from a map laid over the compiled-in defaults. Installing one
// makes the manager take its values as the remote ones (link vm_remote_config).
class FakeRemoteClient : public RemoteConfigClient
{
public:
    QVariantMap values;
    bool fetchActivates = false;
    bool fetchThrows = false;
    // Values the next background fetch activates.
    QVariantMap afterFetch;

    void setFetchSettings(int, int) override {}
    void setDefaults(const QVariantMap &defaults) override { m_defaults = defaults; }
    void activateCached() override {}
    QCoro::Task<bool> fetchAndActivate() override
    {
        if (fetchThrows)
            throw std::runtime_error("offline");
        for (auto it = afterFetch.cbegin(); it != afterFetch.cend(); ++it)
            values.insert(it.key(), it.value());
        co_return fetchActivates;
    }
    qint64 getInt(const QString &key) const override { return value(key).toLongLong(); }
    QString getString(const QString &key) const override { return value(key).toString(); }
    bool getBool(const QString &key) const override { return value(key).toBool(); }

    // Makes the current scope's manager use a client with these values; call before init().
    static FakeRemoteClient &install(const QVariantMap &values)
    {
        auto client = std::make_unique<FakeRemoteClient>();
        client->values = values;
        FakeRemoteClient &installed = *client;
        auto holder = std::make_shared<std::unique_ptr<FakeRemoteClient>>(std::move(client));
        RemoteConfigManager::instance().setClientFactory(
            [holder]() -> std::unique_ptr<RemoteConfigClient> { return std::move(*holder); });
        return installed;
    }

private:
    QVariant value(const QString &key) const { return values.contains(key) ? values.value(key) : m_defaults.value(key); }
    QVariantMap m_defaults;
};
