/*
 * Turns the service's search plan from JSON into typed values and back, and fills a user's query
 * into the request a plan describes. SearchPlanResponse::fromJson builds the entries; their
 * resolveUrl and resolveBody then work on copies of the stored templates, so one entry can serve
 * many queries. Pages for the parse endpoint are written by SearchParseItem::toJson, and the
 * answers are read as ParsedSourceResult, whose failureAction maps an error code to the next step.
 * A missing or wrongly typed mode, url or ttl takes a default instead of failing the whole plan.
 */
#include "features/novel_search/domain/search_plan.h"

#include "core/config/ordered_json.h"
#include "core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// A missing key, a null and a value of another type all give nullopt, so callers can't tell them
// apart. An empty text is still a value, and value_or does not replace it.
std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The query as a JSON string literal, quotes included.
QString jsonLiteral(const QString &text)
{
    // A JSON document needs an array or object at its top, so the text is wrapped in an array and
    // the two brackets are cut off again: ["a\"b"] becomes "a\"b" with its quotes and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString modeName(ClientSearchMode mode)
{
    switch (mode) {
    case ClientSearchMode::http: return QStringLiteral("http");
    case ClientSearchMode::webview: return QStringLiteral("webview");
    case ClientSearchMode::server: return QStringLiteral("server");
    case ClientSearchMode::unsupported: return QStringLiteral("unsupported");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new mode is not handled.
    return QStringLiteral("server");
}

ClientSearchMode modeFromName(const QString &name)
{
    // Compares against modeName, so both directions share one set of names. The match is
    // case-sensitive: "HTTP" reads as server. The server mode is left out of the list because it
    // is the fallback anyway.
    for (ClientSearchMode mode : {ClientSearchMode::http, ClientSearchMode::webview, ClientSearchMode::unsupported})
        if (modeName(mode) == name)
            return mode;
    return ClientSearchMode::server;
}

PlanRequest PlanRequest::fromJson(const QJsonObject &json)
{
    PlanRequest request;
    // The method is stored in upper case, so "post" in a plan becomes "POST"; without one the
    // request is a GET.
    request.method = optionalText(json, QStringLiteral("method")).value_or(QStringLiteral("GET")).toUpper();
    request.url = optionalText(json, QStringLiteral("url")).value_or(QString());
    const QJsonValue headers = json.value(QStringLiteral("headers"));
    if (headers.isObject()) {
        const QJsonObject object = headers.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            request.headers.append({it.key(), JsonRead::textOf(it.value())});
    }
    // Stays unset for the null that toJson writes when there is no body, so a request without a
    // body survives being written and read back. An empty body is kept as a body.
    request.body = optionalText(json, QStringLiteral("body"));
    return request;
}

QJsonObject PlanRequest::toJson() const
{
    QJsonObject headerObject;
    for (const auto &header : headers)
        headerObject.insert(header.first, header.second);
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("headers"), headerObject},
                       {QStringLiteral("body"), body ? QJsonValue(*body) : QJsonValue(QJsonValue::Null)}};
}

std::optional<QString> PlanRequest::headerValue(const QString &name) const
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return std::nullopt;
}

// The default placeholder comes from the enclosing response, so one placeholder can be given for
// all its plans and an entry can still override it.
PlanEntry PlanEntry::fromJson(const QJsonObject &json, const QString &defaultPlaceholder)
{
    PlanEntry entry;
    entry.host = optionalText(json, QStringLiteral("host")).value_or(QString());
    entry.mode = modeFromName(optionalText(json, QStringLiteral("mode")).value_or(QString()));
    entry.reason = optionalText(json, QStringLiteral("reason"));
    const QJsonValue templated = json.value(QStringLiteral("templated"));
    // Only an explicit false turns filling in off; a missing flag or one of another type counts as
    // templated.
    entry.templated = templated.isBool() ? templated.toBool() : true;
    // Left unset unless the plan says true or false, which keeps "not stated" apart from false;
    // toJson then omits the key.
    const QJsonValue independent = json.value(QStringLiteral("query_independent"));
    if (independent.isBool())
        entry.queryIndependent = independent.toBool();
    const QJsonValue request = json.value(QStringLiteral("request"));
    if (request.isObject())
        entry.request = PlanRequest::fromJson(request.toObject());
    entry.responseKind = optionalText(json, QStringLiteral("response_kind"));
    entry.placeholder = optionalText(json, QStringLiteral("placeholder")).value_or(defaultPlaceholder);
    return entry;
}

QJsonObject PlanEntry::toJson() const
{
    QJsonObject json{{QStringLiteral("host"), host},
                     {QStringLiteral("mode"), modeName(mode)},
                     {QStringLiteral("templated"), templated},
                     {QStringLiteral("placeholder"), placeholder}};
    // Optional fields are written only when set, so reading the result back leaves them unset as
    // well.
    if (reason)
        json.insert(QStringLiteral("reason"), *reason);
    if (queryIndependent)
        json.insert(QStringLiteral("query_independent"), *queryIndependent);
    if (request)
        json.insert(QStringLiteral("request"), request->toJson());
    if (responseKind)
        json.insert(QStringLiteral("response_kind"), *responseKind);
    return json;
}

const QStringList &PlanEntry::jsonKeyOrder()
{
    // One flat list serves both levels: "method" to "body" belong to the nested request, the
    // others to the entry. QJsonObject does not remember insertion order, so a key added to either
    // toJson needs its place here.
    static const QStringList order{QStringLiteral("host"),          QStringLiteral("mode"),
                                   QStringLiteral("reason"),        QStringLiteral("templated"),
                                   QStringLiteral("query_independent"), QStringLiteral("request"),
                                   QStringLiteral("method"),        QStringLiteral("url"),
                                   QStringLiteral("headers"),       QStringLiteral("body"),
                                   QStringLiteral("response_kind"), QStringLiteral("placeholder")};
    return order;
}

QByteArray PlanEntry::encode() const
{
    return OrderedJson::write(toJson(), jsonKeyOrder());
}

QString formEncode(const QString &text)
{
    QString out;
    // Works on UTF-8 bytes, not characters, so one letter can give several escapes: "é b&c"
    // becomes "%C3%A9+b%26c". The cast to unsigned keeps bytes above 127 from turning negative in
    // the comparisons and the hex output.
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~')
            out += QLatin1Char(char(c));
        else if (c == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString PlanEntry::resolveUrl(const QString &query) const
{
    if (!request)
        return QString();
    QString url = request->url;
    // An empty placeholder is excluded because replacing an empty text would insert the query
    // between all characters. For "a b", "/s?k={q}" becomes "/s?k=a+b".
    if (templated && !placeholder.isEmpty())
        url.replace(placeholder, formEncode(query));
    return url;
}

bool PlanEntry::bodyIsJson() const
{
    if (!request)
        return false;
    // A content-type header decides alone, even when it says something other than JSON;
    // "application/json; charset=utf-8" matches by its "json" part. The response kind is consulted
    // only when the header is absent.
    if (const auto type = request->headerValue(QStringLiteral("content-type")))
        return type->contains(QLatin1String("json"), Qt::CaseInsensitive);
    return responseKind == QStringLiteral("json");
}

std::optional<QString> PlanEntry::resolveBody(const QString &query) const
{
    if (!request || !request->body)
        return std::nullopt;
    QString body = *request->body;
    // A body that is not templated is sent exactly as the plan gives it, even if the placeholder's
    // text occurs in it.
    if (!templated || placeholder.isEmpty())
        return body;
    if (bodyIsJson()) {
        const QString literal = jsonLiteral(query);
        // A placeholder that is a whole JSON string is replaced together with its quotes by the
        // complete literal.
        body.replace(QLatin1Char('"') + placeholder + QLatin1Char('"'), literal);
        // Inside a longer string the quotes belong to the body, so only the escaped text goes in:
        // with the query a"b, "x {q}" becomes "x a\"b".
        body.replace(placeholder, literal.mid(1, literal.size() - 2));
    } else {
        body.replace(placeholder, formEncode(query));
    }
    return body;
}

SearchPlanResponse SearchPlanResponse::fromJson(const QJsonObject &json)
{
    SearchPlanResponse response;
    const QString placeholder = optionalText(json, QStringLiteral("placeholder")).value_or(QStringLiteral("{q}"));
    const QJsonValue ttl = json.value(QStringLiteral("ttl"));
    // The number is cut to whole seconds before the check: 90.9 gives 90 seconds, while 0.5 gives
    // 0 and leaves the default of 21600 seconds (six hours) in place.
    if (ttl.isDouble() && qint64(ttl.toDouble()) >= 1)
        response.ttl = std::chrono::seconds(qint64(ttl.toDouble()));
    // A "plans" value that is not an array yields no entries, and an element that is not an object
    // is skipped without affecting its neighbours.
    for (const QJsonValue &plan : json.value(QStringLiteral("plans")).toArray())
        if (plan.isObject())
            response.plans << PlanEntry::fromJson(plan.toObject(), placeholder);
    return response;
}

QString failureName(SourceFetchFailure failure)
{
    switch (failure) {
    case SourceFetchFailure::noRequest: return QStringLiteral("noRequest");
    case SourceFetchFailure::cancelled: return QStringLiteral("cancelled");
    case SourceFetchFailure::timeout: return QStringLiteral("timeout");
    case SourceFetchFailure::network: return QStringLiteral("network");
    case SourceFetchFailure::upstreamStatus: return QStringLiteral("upstreamStatus");
    case SourceFetchFailure::tooLarge: return QStringLiteral("tooLarge");
    }
    return QStringLiteral("network");
}

// Members are initialised in the order of their declaration, and m_what is declared last, so
// toString already finds host, failure and detail filled. Moving m_what ahead of them would make
// it read unset members. The text is stored because what() returns a pointer into it.
SourceFetchException::SourceFetchException(QString host_, SourceFetchFailure failure_, std::optional<QString> detail_)
    : host(std::move(host_)), failure(failure_), detail(std::move(detail_)), m_what(toString().toStdString())
{
}

QString SourceFetchException::toString() const
{
    return QStringLiteral("SourceFetchException(") + host + QStringLiteral(", ") + failureName(failure)
           + (detail ? QStringLiteral(", ") + *detail : QString()) + QLatin1Char(')');
}

QJsonObject SearchParseItem::toJson() const
{
    QJsonObject json{{QStringLiteral("host"), host},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("final_url"), finalUrl},
                     {QStringLiteral("encoding"), encoding},
                     {QStringLiteral("body_b64"), bodyB64}};
    if (contentType)
        json.insert(QStringLiteral("content_type"), *contentType);
    return json;
}

ParsedSourceResult ParsedSourceResult::fromJson(const QJsonObject &json)
{
    ParsedSourceResult result;
    result.host = optionalText(json, QStringLiteral("host")).value_or(QString());
    // Anything but a real true counts as failed, so an answer without "ok" goes through
    // failureAction.
    result.ok = json.value(QStringLiteral("ok")).toBool(false);
    for (const QJsonValue &hit : json.value(QStringLiteral("results")).toArray())
        if (hit.isObject())
            result.results << NovelSearchResult::fromJson(hit.toObject());
    result.error = optionalText(json, QStringLiteral("error"));
    return result;
}

std::optional<ParseFailureAction> ParsedSourceResult::failureAction() const
{
    if (ok)
        return std::nullopt;
    // A failed result without an error code gives an empty code, which matches no case below and
    // ends as markFailed, like a code this client does not know.
    const QString code = error.value_or(QString());
    if (code == QLatin1String("admin_disabled") || code == QLatin1String("multi_request")
        || code == QLatin1String("browser_required") || code == QLatin1String("parse_failed"))
        return ParseFailureAction::fallbackToServer;
    if (code == QLatin1String("unknown_source") || code == QLatin1String("no_search"))
        return ParseFailureAction::hideSource;
    if (code == QLatin1String("too_large"))
        return ParseFailureAction::dropFromBatch;
    if (code == QLatin1String("parse_timeout"))
        return ParseFailureAction::retryOnce;
    if (code == QLatin1String("bad_payload"))
        return ParseFailureAction::clientBug;
    return ParseFailureAction::markFailed;
}

bool addressBelongsToHost(const QUrl &address, const QString &host)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || host.isEmpty())
        return false;
    const QString target = address.host().toLower();
    const QString own = host.toLower();
    // The dot before the host makes the suffix match end at a label border: for "example.com",
    // "m.example.com" passes and "myexample.com" does not.
    return target == own || target.endsWith(QLatin1Char('.') + own);
}
