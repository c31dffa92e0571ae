#include "core/network/auth_interceptor.h"

#include "core/network/api_session_bridge.h"
#include "core/network/supabase_service.h"

namespace {
const QString kAuthorization = QStringLiteral("Authorization");
const QString kBearer = QStringLiteral("Bearer ");
} // namespace

AuthInterceptor::AuthInterceptor(HttpClient &client, OriginTest isApiOrigin)
    : m_client(client), m_isApiOrigin(std::move(isApiOrigin))
{
}

QCoro::Task<RequestOptions> AuthInterceptor::onRequest(RequestOptions request)
{
    if (request.flag(RequestFlag::noAuth) || !m_isApiOrigin(request.uri()))
        co_return request;
    const std::optional<QString> token = co_await ApiSessionBridge::instance().storedToken();
    if (token)
        request.headers.set(kAuthorization, kBearer + *token);
    co_return request;
}

QCoro::Task<ErrorAction> AuthInterceptor::onError(HttpRequestError error)
{
    if (error.statusCode() != 401 || error.request().flag(RequestFlag::retried) || !m_isApiOrigin(error.request().uri()))
        co_return ErrorAction::next(std::move(error));

    const std::optional<QString> sent = error.request().headers.value(kAuthorization);
    std::optional<QString> token = co_await ApiSessionBridge::instance().storedToken();
    if (!token || (sent && kBearer + *token == *sent))
        token = co_await recoverSession();
    if (!token)
        co_return ErrorAction::next(std::move(error));

    RequestOptions repeat = error.request();
    repeat.setFlag(RequestFlag::retried);
    repeat.headers.set(kAuthorization, kBearer + *token);
    std::optional<HttpResponse> response;
    try {
        response = co_await m_client.fetch(std::move(repeat));
    } catch (...) {
        // The repeat's own failure is dropped; the caller sees the first 401.
    }
    if (response)
        co_return ErrorAction::resolve(std::move(*response));
    co_return ErrorAction::next(std::move(error));
}

QCoro::Task<std::optional<QString>> AuthInterceptor::recoverSession()
{
    if (SupabaseService::isAvailable()) {
        std::optional<QString> renewed;
        try {
            SupabaseAuth &auth = SupabaseService::client().auth();
            const std::optional<SupabaseSession> session = co_await auth.refreshSession();
            if (session && !session->accessToken.isEmpty()) {
                co_await ApiSessionBridge::instance().saveTokens(session->accessToken, session->refreshToken,
                                                                 session->userId);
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
        co_return co_await ApiSessionBridge::instance().ensureSession(m_client);
    } catch (...) {
        co_return std::nullopt;
    }
}
