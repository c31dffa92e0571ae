#pragma once

// Starts the network the way start-up does, against loopback fakes, so code under test reaches them through
// DioClient. Header only: include it from a test that links vm_network and vm_remote_config.

#include "core/config/secure_store.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/dio_client.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"
#include "support/await_task.h"
#include "support/fake_api_server.h"
#include "support/fake_remote_config.h"

#include <chrono>

// Remote configuration with the fake's origins as "api_servers" (weights as given, 1 each otherwise), the
// pool, the override and the shared client with the given time-outs. With `stored token`, requests carry it.
inline void startSharedClientAgainst(FakeApiServer &api, const QList<int> &weights = {},
                                     std::chrono::milliseconds timeouts = std::chrono::milliseconds(2000),
                                     const QString &storedToken = QString())
{
    AppScope &scope = AppScope::instance();
    if (!scope.has<SecureStore>())
        scope.set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    FakeRemoteClient::install({{QStringLiteral("api_servers"), api.serversJson(weights)},
                               {QStringLiteral("api_base_url"), api.url(0)}});
    awaitTask(RemoteConfigManager::instance().init());
    ApiBaseUrlOverride::preload();
    ApiServerPool::instance().preload(scope.prefs());
    DioClient::instance().init();
    BaseOptions &options = DioClient::instance().dio().options();
    options.connectTimeout = timeouts;
    options.sendTimeout = timeouts;
    options.receiveTimeout = timeouts;
    if (!storedToken.isEmpty())
        awaitTask(scope.secureStore().write(QStringLiteral("jwt"), storedToken));
}

// Points the chapter CDN (and the store-review manifest) at a fake CDN.
inline void useFakeCdn(const FakeCdnServer &cdn)
{
    AppScope::instance().prefs().setString(ServiceEndpoints::kChapterCdnKey, cdn.base());
    AppScope::instance().prefs().setString(ServiceEndpoints::kReviewManifestKey, cdn.base());
}
