/*
 * Repeats a request whose server failed on another server of the pool, once. onError() first rules
 * out requests that must stay where they are, then lets shouldFailover() judge the failure and
 * asks the pool for the next origin. The client itself is switched before the repeat, so later
 * requests start on the new origin. The repeat runs through the whole interceptor chain again,
 * marked with the failover flag so that it cannot move on a second time.
 */
#include "core/network/failover_interceptor.h"

#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"

FailoverInterceptor::FailoverInterceptor(HttpClient &client, ApiServerPool &pool) : m_client(client), m_pool(pool) {}

bool FailoverInterceptor::isSafe(const RequestOptions &request)
{
    const QString method = request.method.toUpper();
    return method == QLatin1String("GET") || method == QLatin1String("HEAD");
}

bool FailoverInterceptor::shouldFailover(const HttpRequestError &error)
{
    switch (error.kind()) {
    case HttpErrorKind::ConnectionTimeout:
    // The request did not go out whole, so even a POST may be repeated; HttpClient reports a
    // connection lost after sending as Other.
    case HttpErrorKind::ConnectionError:
        return true;
    // The server may have acted on the request already, so only GET and HEAD are repeated.
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
        return isSafe(error.request());
    case HttpErrorKind::BadResponse: {
        // A GET answered with 503 moves to another server; a POST with 503, or any request with
        // 500, does not.
        const int status = error.statusCode();
        return (status == 502 || status == 503 || status == 504) && isSafe(error.request());
    }
    case HttpErrorKind::Other:
        // An Other error that carries a response, such as invalid JSON or an oversized body, means
        // the server did answer, so no other one is tried.
        return !error.response() && isSafe(error.request());
    case HttpErrorKind::BadCertificate:
    case HttpErrorKind::Cancelled:
        return false;
    }
    return false;
}

QCoro::Task<ErrorAction> FailoverInterceptor::onError(HttpRequestError error)
{
    const RequestOptions &request = error.request();
    if (ApiBaseUrlOverride::isSet() || !m_pool.hasAlternatives() || request.flag(RequestFlag::failover)
        || request.isAbsolute() || !shouldFailover(error))
        co_return ErrorAction::next(std::move(error));
    // The pool is given the origin this request used, which may differ from the client's current
    // one if another request has switched it meanwhile.
    const std::optional<QString> next = m_pool.failoverFrom(request.baseUrl);
    if (!next)
        co_return ErrorAction::next(std::move(error));

    logLine(QStringLiteral("Failover"), request.method + QLatin1Char(' ') + request.path.section(QLatin1Char('?'), 0, 0)
                                            + QStringLiteral(" — retrying on ") + *next);
    RequestOptions repeat = request;
    repeat.setFlag(RequestFlag::failover);
    repeat.baseUrl = *next;
    m_client.setBaseUrl(*next);

    std::optional<HttpResponse> response;
    std::optional<HttpRequestError> second;
    try {
        response = co_await m_client.fetch(std::move(repeat));
    } catch (const HttpRequestError &repeatError) {
        second = repeatError;
    } catch (...) {
    }
    if (response)
        co_return ErrorAction::resolve(std::move(*response));
    // The repeat's HttpRequestError replaces the first one; if the repeat failed with another
    // exception, the first error is passed on.
    co_return ErrorAction::next(second ? std::move(*second) : std::move(error));
}
