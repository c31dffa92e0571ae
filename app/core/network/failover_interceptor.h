#pragma once

#include "core/network/http_client.h"

class ApiServerPool;

// Third link of the shared client's chain: a request to an API path that failed for reasons of its origin
// is repeated once on another origin of the pool. Never while an address is pinned, never for absolute
// addresses, never twice for one request.
class FailoverInterceptor : public Interceptor
{
public:
    FailoverInterceptor(HttpClient &client, ApiServerPool &pool);

    QCoro::Task<ErrorAction> onError(HttpRequestError error) override;

    static bool shouldFailover(const HttpRequestError &error);
    // GET and HEAD may be sent twice.
    static bool isSafe(const RequestOptions &request);

private:
    HttpClient &m_client;
    ApiServerPool &m_pool;
};
