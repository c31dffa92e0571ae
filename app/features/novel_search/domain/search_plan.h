#pragma once

#include "features/novel_search/domain/search_types.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

// How a source is searched: fetched by the client over HTTP, fetched inside the hidden browser, searched by
// the service, or not at all. Any other name (or none) on the wire reads as server.
enum class ClientSearchMode { http, webview, server, unsupported };
QString modeName(ClientSearchMode mode);
ClientSearchMode modeFromName(const QString &name);

struct PlanRequest {
    QString method = QStringLiteral("GET");
    QString url;
    QList<QPair<QString, QString>> headers; // in the plan's order
    std::optional<QString> body;

    static PlanRequest fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The first header of that name, compared without regard to case.
    std::optional<QString> headerValue(const QString &name) const;
};

// The service's plan for one host.
struct PlanEntry {
    QString host;
    ClientSearchMode mode = ClientSearchMode::server;
    std::optional<QString> reason;
    bool templated = true;
    std::optional<bool> queryIndependent;
    std::optional<PlanRequest> request;
    std::optional<QString> responseKind;
    QString placeholder = QStringLiteral("{q}");

    static PlanEntry fromJson(const QJsonObject &json, const QString &defaultPlaceholder = QStringLiteral("{q}"));
    QJsonObject toJson() const;
    // The keys of an entry and of its request in the order they are written (the JSON object sorts them).
    static const QStringList &jsonKeyOrder();
    // toJson as compact text, its keys in that order.
    QByteArray encode() const;

    // The request's address with the placeholder filled by the form-encoded query (when templated).
    QString resolveUrl(const QString &query) const;
    // The request's body filled in: as a JSON string for a JSON body, else form-encoded.
    std::optional<QString> resolveBody(const QString &query) const;
    bool bodyIsJson() const;
};

struct SearchPlanResponse {
    QList<PlanEntry> plans;
    std::chrono::seconds ttl{21600};
    static SearchPlanResponse fromJson(const QJsonObject &json);
};

// The query as a form query component: UTF-8, unreserved characters kept, a blank as "+".
QString formEncode(const QString &text);

// A fetched search page.
struct FetchedPayload {
    QString host;
    int status = 200;
    QString finalUrl;
    QByteArray bytes;
    std::optional<QString> contentType;
};

enum class SourceFetchFailure { noRequest, cancelled, timeout, network, upstreamStatus, tooLarge };
QString failureName(SourceFetchFailure failure);

class SourceFetchException : public std::exception
{
public:
    SourceFetchException(QString host, SourceFetchFailure failure, std::optional<QString> detail = std::nullopt);
    QString host;
    SourceFetchFailure failure;
    std::optional<QString> detail;
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// One page ready for the parse endpoint.
struct SearchParseItem {
    QString host;
    QString bodyB64;
    int status = 200;
    QString finalUrl;
    std::optional<QString> contentType;
    QString encoding; // "gzip" or "identity"
    QJsonObject toJson() const;
};

enum class ParseFailureAction { fallbackToServer, hideSource, dropFromBatch, retryOnce, clientBug, markFailed };

struct ParsedSourceResult {
    QString host;
    bool ok = false;
    QList<NovelSearchResult> results;
    std::optional<QString> error;
    static ParsedSourceResult fromJson(const QJsonObject &json);
    // None for an ok result.
    std::optional<ParseFailureAction> failureAction() const;
};

// Whether an address may be fetched for a plan of `host`: http(s), on the host itself or a subdomain of it.
bool addressBelongsToHost(const QUrl &address, const QString &host);
