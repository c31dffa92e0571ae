/*
 * Keeps the account tokens in the secure store of the application scope; every method is virtual,
 * so an installed subclass can take over.
 */
#include "core/network/api_session_bridge.h"

#include "core/config/secure_store.h"
#include "core/state/app_scope.h"

ApiSessionBridge &ApiSessionBridge::instance()
{
    return AppScope::instance().get<ApiSessionBridge>();
}

QCoro::Task<std::optional<QString>> ApiSessionBridge::storedToken()
{
    try {
        co_return co_await AppScope::instance().secureStore().read(kJwtKey);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> ApiSessionBridge::saveTokens(QString accessToken, QString refreshToken, QString userId)
{
    SecureStore &store = AppScope::instance().secureStore();
    // Should a write throw, the ones after it are skipped, so a new access token is never stored
    // ahead of its refresh token.
    co_await store.write(kRefreshTokenKey, refreshToken);
    co_await store.write(kJwtKey, accessToken);
    if (!userId.isEmpty())
        co_await store.write(kUserIdKey, userId);
}

QCoro::Task<std::optional<QString>> ApiSessionBridge::ensureSession(HttpClient &)
{
    co_return std::nullopt;
}
