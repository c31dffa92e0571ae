#pragma once

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/remote_config/remote_config_defaults.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_remote_config.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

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
        FakeRemoteClient &client = FakeRemoteClient::install(values);
        awaitTask(RemoteConfigManager::instance().init());
        return client;
    }

    PreferenceStore &prefs() { return AppScope::instance().prefs(); }

    TempDataDir dataDir;
    ScopedAppScope scoped;
    FakeClock *clock = nullptr;
    LogCapture log;
};
