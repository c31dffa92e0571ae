#pragma once

#include "core/network/http_client.h"
#include "core/network/shared_run.h"

#include <QSet>
#include <functional>

// Second link of the shared client's chain: puts "Authorization: Bearer <token>" on every request to one of
// the API's own origins (never on other hosts: CDNs, absolute addresses from answers) unless it carries
// "_noAuth", and answers a 401 of such a request once: renew the token (or take one another request has
// renewed meanwhile) and repeat the request with "_retried" set. The token travels only over https (or to
// this machine's loopback address): an API address of plain http gets requests without it, and no renewal.
// Refused requests that arrive while a renewal is under way wait for that renewal instead of starting one.
class AuthInterceptor : public Interceptor
{
public:
    using OriginTest = std::function<bool(const QUrl &)>;

    AuthInterceptor(HttpClient &client, OriginTest isApiOrigin);

    bool hasRequestStage() const override { return true; }
    QCoro::Task<RequestOptions> onRequest(RequestOptions request) override;
    QCoro::Task<ErrorAction> onError(HttpRequestError error) override;

    // Whether the token may travel to this address: https, or http to a loopback address (the bytes never
    // leave the machine).
    static bool carriesTokenSafely(const QUrl &url);

private:
    QCoro::Task<std::optional<QString>> recoverSession();
    QCoro::Task<std::optional<QString>> runRecovery();
    void noteWithheld(const QUrl &url);

    HttpClient &m_client;
    OriginTest m_isApiOrigin;
    SharedRun<std::optional<QString>> m_recovery;
    QSet<QString> m_withheldOrigins;
};
