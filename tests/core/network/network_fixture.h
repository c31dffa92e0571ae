#pragma once

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/remote_config/remote_config_defaults.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

// A remote configuration client answering from a map over the defaults.
class FakeRemoteClient : public RemoteConfigClient
{
public:
    QVariantMap values;
    bool fetchActivates = false;
    bool fetchThrows = false;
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

private:
    QVariant value(const QString &key) const { return values.contains(key) ? values.value(key) : m_defaults.value(key); }
    QVariantMap m_defaults;
};

// Each test runs in its own application scope, data directory, fake clock and in-memory secure store.
class NetworkTest : public ::testing::Test
{
protected:
    NetworkTest()
    {
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
        clock = fake.get();
        scoped.scope().set<Clock>(std::move(fake));
        scoped.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    }

    // Installs a remote client with these values and initialises remote configuration.
    FakeRemoteClient &useRemoteValues(const QVariantMap &values)
    {
        auto client = std::make_unique<FakeRemoteClient>();
        client->values = values;
        FakeRemoteClient *raw = client.get();
        auto holder = std::make_shared<std::unique_ptr<FakeRemoteClient>>(std::move(client));
        RemoteConfigManager::instance().setClientFactory([holder]() -> std::unique_ptr<RemoteConfigClient> {
            return std::move(*holder);
        });
        awaitTask(RemoteConfigManager::instance().init());
        return *raw;
    }

    PreferenceStore &prefs() { return AppScope::instance().prefs(); }

    TempDataDir dataDir;
    ScopedAppScope scoped;
    FakeClock *clock = nullptr;
    LogCapture log;
};
