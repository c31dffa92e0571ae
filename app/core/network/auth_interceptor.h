#pragma once

#include "core/network/http_client.h"

#include <functional>

// Second link of the shared client's chain: puts "Authorization: Bearer <token>" on every request to one of
// the API's own origins (never on other hosts: CDNs, absolute addresses from answers) unless it carries
// "_noAuth", and answers a 401 of such a request once: renew the token (or take one another request has
// renewed meanwhile) and repeat the request with "_retried" set.
class AuthInterceptor : public Interceptor
{
public:
    using OriginTest = std::function<bool(const QUrl &)>;

    AuthInterceptor(HttpClient &client, OriginTest isApiOrigin);

    bool hasRequestStage() const override { return true; }
    QCoro::Task<RequestOptions> onRequest(RequestOptions request) override;
    QCoro::Task<ErrorAction> onError(HttpRequestError error) override;

private:
    QCoro::Task<std::optional<QString>> recoverSession();

    HttpClient &m_client;
    OriginTest m_isApiOrigin;
};
