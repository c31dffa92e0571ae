/*
 * Runs one request through the shared client and returns its JSON object, turning failures into
 * exceptions the caller chooses.
 */
#include "core/network/api_object_call.h"

#include "core/network/dio_client.h"

QCoro::Task<QJsonObject> fetchApiObject(RequestOptions request, std::function<void(const HttpRequestError &)> mapError)
{
    const bool deleting = request.method == QLatin1String("DELETE");
    std::optional<HttpRequestError> failure;
    HttpResponse response;
    try {
        auto pending = DioClient::instance().dio().fetch(request);
        response = co_await pending;
    } catch (const HttpRequestError &e) {
        failure = e; // mapped outside the handler: the mapping may throw
    }
    if (failure) {
        // An empty mapError is allowed; the client's error is then thrown unchanged.
        if (mapError)
            mapError(*failure);
        throw *failure;
    }
    // Comes before the type check, so a DELETE succeeds whatever its body holds, even none.
    if (deleting)
        co_return QJsonObject();
    if (!response.data.isObject())
        throw JsonTypeError("the answer is not a JSON object");
    co_return response.data.toObject();
}
