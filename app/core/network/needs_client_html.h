#pragma once

#include "core/network/http_client.h"

#include <QJsonObject>
#include <QMap>
#include <exception>
#include <optional>
#include <string>

// The recipe hint of one host: how the client may fetch that host's pages itself.
struct RecipeHint {
    QString host; // lower case
    int version = 1;
    QString fetch = QStringLiteral("http");
    std::optional<QString> url;
    std::optional<QString> waitFor; // trimmed, never blank

    // None unless `value` is an object with a non-empty string "host" and, when present, "mode" "client".
    // Throws JsonTypeError for a "version" that is not a number or a "fetch", "url" or "wait_for" that is
    // not a string.
    static std::optional<RecipeHint> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // The JSON text with the members in their documented order: host, version, mode, fetch, url, wait_for.
    QByteArray toJsonText() const;
    bool isHttp() const { return fetch == QLatin1String("http"); }
    QString toString() const;
    bool operator==(const RecipeHint &) const = default;
};

// The service's client-fetch answer (HTTP 422, code "needs_client_html"): the service will not fetch the
// page itself; the client has to. Carried as the attached error object of the client's error.
class NeedsClientHtmlException : public std::exception
{
public:
    QString sourceUrl;
    QString hintUrl;
    QString endpoint;
    std::optional<QString> discoverUrl;
    std::optional<QString> discoverEndpoint;
    std::optional<int> discoverPageNum;
    std::optional<QString> message;
    std::optional<QString> readerApiUrl;
    std::optional<QJsonObject> readerApiBody;
    std::optional<QString> listApiUrl;
    std::optional<QString> listApiMethod;
    std::optional<QMap<QString, QString>> listApiHeaders;
    std::optional<QJsonObject> listApiBody;
    std::optional<RecipeHint> recipe;

    // Reads an answer object by the wire rules; throws JsonTypeError when a member has the wrong type.
    static NeedsClientHtmlException fromAnswer(const QJsonObject &answer);

    bool hasReaderApi() const { return readerApiUrl && !readerApiUrl->isEmpty() && readerApiBody.has_value(); }
    bool hasListApi() const { return listApiUrl && !listApiUrl->isEmpty(); }
    QString toString() const;
    const char *what() const noexcept override;

private:
    mutable std::string m_what;
};

// First link of the shared client's chain: turns the client-fetch answer into NeedsClientHtmlException and
// fails the request with it, so the later interceptors never act on it.
class NeedsClientHtmlInterceptor : public Interceptor
{
public:
    QCoro::Task<ErrorAction> onError(HttpRequestError error) override;
    // The answer object of a 422 body: its "detail" when that is an object, else the body itself when it is
    // an object with a non-null "code", else none.
    static std::optional<QJsonObject> extractDetail(const QJsonValue &body);
};
