/*
 * Puts the stored account token on requests to the API and answers a 401 by repeating the request
 * once with another token. onRequest reads the store anew for each request; onError compares the
 * refused token with the stored one and asks for a renewal only if they are equal or none is
 * stored. Renewals run through m_recovery, so requests refused together share one. runRecovery
 * tries the hosted backend first and the session bridge second; if neither yields a token, the
 * caller gets the first 401.
 */
#include "core/network/auth_interceptor.h"

#include "core/logging/log.h"
#include "core/network/api_session_bridge.h"
#include "core/network/supabase_service.h"

#include <QHostAddress>

namespace {
const QString kAuthorization = QStringLiteral("Authorization");
const QString kBearer = QStringLiteral("Bearer ");
} // namespace

AuthInterceptor::AuthInterceptor(HttpClient &client, OriginTest isApiOrigin)
    : m_client(client), m_isApiOrigin(std::move(isApiOrigin))
{
}

bool AuthInterceptor::carriesTokenSafely(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

void AuthInterceptor::noteWithheld(const QUrl &url)
{
    // Scheme, host and port remain, so each origin is logged once, and user info or query values
    // stay out of the log.
    const QString origin =
        url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (m_withheldOrigins.contains(origin))
        return;
    m_withheldOrigins.insert(origin);
    logLine(QStringLiteral("AuthInterceptor"),
            origin + QStringLiteral(" is plain http: requests to it go without the account token"));
}

QCoro::Task<RequestOptions> AuthInterceptor::onRequest(RequestOptions request)
{
    if (request.flag(RequestFlag::noAuth))
        co_return request;
    const QUrl url = request.uri();
    if (!m_isApiOrigin(url))
        co_return request;
    if (!carriesTokenSafely(url)) {
        // Also a token copied from an earlier attempt (a repeat on another origin) stays behind.
        request.headers.remove(kAuthorization);
        noteWithheld(url);
        co_return request;
    }
    auto read = ApiSessionBridge::instance().storedToken();
    const std::optional<QString> token = co_await read;
    // With no token stored the request still goes out, keeping whatever Authorization header it
    // already has.
    if (token)
        request.headers.set(kAuthorization, kBearer + *token);
    co_return request;
}

QCoro::Task<ErrorAction> AuthInterceptor::onError(HttpRequestError error)
{
    const QUrl url = error.request().uri();
    // The repeat passes through this interceptor again; the retried flag makes a second 401 end
    // here instead of looping.
    if (error.statusCode() != 401 || error.request().flag(RequestFlag::retried) || !m_isApiOrigin(url)
        || !carriesTokenSafely(url))
        co_return ErrorAction::next(std::move(error));

    const std::optional<QString> sent = error.request().headers.value(kAuthorization);
    auto read = ApiSessionBridge::instance().storedToken();
    std::optional<QString> token = co_await read;
    // If "Bearer A" was refused and the store still holds A, a renewal is needed. If it now holds
    // B, another request has renewed meanwhile and B is used directly.
    if (!token || (sent && kBearer + *token == *sent)) {
        auto recovery = recoverSession();
        token = co_await recovery;
    }
    if (!token)
        co_return ErrorAction::next(std::move(error));

    // A copy, because the error must stay whole to be passed on if the repeat fails.
    RequestOptions repeat = error.request();
    repeat.setFlag(RequestFlag::retried);
    // onRequest overwrites this header with the stored token when there is one; the value set here
    // counts when the store has none.
    repeat.headers.set(kAuthorization, kBearer + *token);
    std::optional<HttpResponse> response;
    try {
        auto sending = m_client.fetch(std::move(repeat));
        response = co_await sending;
    } catch (...) {
        // The repeat's own failure is dropped; the caller sees the first 401.
    }
    if (response)
        co_return ErrorAction::resolve(std::move(*response));
    co_return ErrorAction::next(std::move(error));
}

QCoro::Task<std::optional<QString>> AuthInterceptor::recoverSession()
{
    return m_recovery.run([this] { return runRecovery(); });
}

QCoro::Task<std::optional<QString>> AuthInterceptor::runRecovery()
{
    if (SupabaseService::isAvailable()) {
        std::optional<QString> renewed;
        try {
            SupabaseAuth &auth = SupabaseService::client().auth();
            auto refresh = auth.refreshSession();
            const std::optional<SupabaseSession> session = co_await refresh;
            if (session && !session->accessToken.isEmpty()) {
                // Saved before it is returned, so requests that start afterwards read the new
                // token. If saving throws, renewed stays empty and the renewal counts as failed.
                auto save = ApiSessionBridge::instance().saveTokens(session->accessToken, session->refreshToken,
                                                                    session->userId);
                co_await save;
                renewed = session->accessToken;
            }
        } catch (...) {
        }
        if (renewed)
            co_return renewed;
        // An account signed in through the hosted backend is never replaced by a device or guest session.
        if (SupabaseService::client().auth().currentSession())
            co_return std::nullopt;
    }
    try {
        auto ensure = ApiSessionBridge::instance().ensureSession(m_client);
        // Awaited inside the try, so a failure becomes "no token". onError does not catch around
        // the renewal, and an exception from here would reach the caller in place of the 401.
        co_return co_await ensure;
    } catch (...) {
        co_return std::nullopt;
    }
}
