#pragma once

#include "core/network/transfer_limits.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Header names compared without regard to case; the first spelling set is kept for sending.
class HttpHeaders
{
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> headers);

    std::optional<QString> value(const QString &name) const;
    bool contains(const QString &name) const { return value(name).has_value(); }
    void set(const QString &name, const QString &value);
    void remove(const QString &name);
    // Adds every header of `other`, replacing same-named ones.
    void merge(const HttpHeaders &other);
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }
    bool operator==(const HttpHeaders &other) const = default;

private:
    QList<QPair<QString, QString>> m_entries;
};

// How a response body reaches its reader: decoded JSON (objects and arrays; an answer that is not JSON
// arrives as its text), the text itself, or the raw bytes.
enum class ResponseType { Json, Plain, Bytes };

// Cancels the requests that carry it. Cancelling is final.
class CancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel(const QString &reason = QString());
    bool isCancelled() const { return m_cancelled; }
    // A token of its own that is cancelled with `parent` (none: never by it), so a caller can stop its
    // request without cancelling the parent.
    static std::shared_ptr<CancelToken> following(const std::shared_ptr<CancelToken> &parent);
    QString reason() const { return m_reason; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
    QString m_reason;
};

// Request flags: entries of RequestOptions::extra that travel with a request and its error, never sent.
namespace RequestFlag {
inline const QString noAuth = QStringLiteral("_noAuth");
inline const QString retried = QStringLiteral("_retried");
inline const QString failover = QStringLiteral("_failover");
} // namespace RequestFlag

// One request as the client and its interceptors see it. Fields left empty take the client's base options;
// callers set only the fields they need.
struct RequestOptions {
    QString method;   // set by the verb helpers; upper case on the wire
    QString path;     // relative to baseUrl, or an absolute "http..." address used as it is
    QString baseUrl;  // empty: the client's base address when the request starts
    QVariantMap query;
    HttpHeaders headers;
    // The body: an object or array is sent as JSON, a string as its UTF-8 text; undefined/null sends nothing.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    // A raw body, sent as is when not null (takes precedence over `data`).
    QByteArray rawBody;
    QVariantMap extra;
    ResponseType responseType = ResponseType::Json;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // The pace floor and the deadline of the whole request (empty: the client's; a download into a file or a
    // stream handed over in chunks then keeps the floor only).
    std::optional<TransferLimits> limits;
    std::shared_ptr<CancelToken> cancelToken;
    // Bytes received so far and the announced total (-1 when unknown).
    std::function<void(qint64, qint64)> onReceiveProgress;
    // When set, a successful body is streamed into this file (written whole or not at all) instead of memory.
    QString downloadPath;
    // The largest body this request accepts, in bytes (empty: the client's default). A larger answer fails
    // with BodyTooLargeError attached and keeps nothing of the body. Downloads of big files set their own.
    std::optional<qint64> maxBodyBytes;
    // When set, a redirect goes on only to an address this accepts; otherwise the request fails (kind Other).
    std::function<bool(const QUrl &)> allowRedirect;
    // False: a redirect is not followed but arrives as the answer (a 3xx status, kind BadResponse), for the
    // caller to judge where it leads before it goes there.
    bool followRedirects = true;
    // When set, the request connects to this address instead of looking the host's name up again, and follows
    // no redirect. The name still goes in the Host header and is the one TLS names to the server and checks
    // the certificate against. No cookie is sent or kept.
    std::optional<QHostAddress> connectTo;
    // When set, the bytes of a successful (2xx) answer are handed over here as they arrive and not kept in
    // the response's body. The callback must not throw; to stop, it cancels the request's token.
    std::function<void(const QByteArray &)> onChunk;

    // A flag of `extra` counts only when its value is the boolean true.
    bool flag(const QString &name) const;
    void setFlag(const QString &name) { extra.insert(name, true); }
    bool isAbsolute() const { return path.startsWith(QLatin1String("http")); }
    // The address the request goes to: the absolute path, or base and path joined by one "/", plus the query.
    QUrl uri() const;
    // Method and path without the query, for log lines and error texts (queries may carry codes).
    QString describe() const;
};

// The client's settings; each request inherits them.
struct BaseOptions {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::milliseconds sendTimeout{60000};
    std::chrono::milliseconds receiveTimeout{60000};
    // Every request's floor and deadline unless it names its own. By default the floor alone: a server that
    // trickles is left within a minute of its head, whatever the answer.
    TransferLimits limits = TransferLimits::download();
    HttpHeaders headers;
    // Default largest body of a request (RequestOptions::maxBodyBytes).
    qint64 maxBodyBytes = 32 * 1024 * 1024;
};

struct HttpResponse {
    RequestOptions request;
    int statusCode = 0;
    QString statusMessage;
    // Decoded JSON (null for an empty body); for a Plain answer or one that is not JSON, the text.
    QJsonValue data;
    QByteArray body;
    // Header names in lower case.
    HttpHeaders headers;
    // The address that answered, after redirects.
    QUrl finalUrl;

    QString text() const { return QString::fromUtf8(body); }
    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
};

// The kinds of failure, in the client's order.
enum class HttpErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancelled,
    ConnectionError,
    Other,
};
QString toString(HttpErrorKind kind);

// The client's error: the request (with its extra flags), the response when one arrived, the kind, an attached
// error object (such as NeedsClientHtmlException) and a message. Never carries header values in its text.
class HttpRequestError : public std::exception
{
public:
    HttpRequestError() = default;
    HttpRequestError(HttpErrorKind kind, RequestOptions request, std::optional<HttpResponse> response,
                     QString message, std::shared_ptr<const std::exception> error = nullptr);

    HttpErrorKind kind() const { return m_kind; }
    const RequestOptions &request() const { return m_request; }
    RequestOptions &request() { return m_request; }
    const std::optional<HttpResponse> &response() const { return m_response; }
    // The response's status, or 0 when none arrived.
    int statusCode() const { return m_response ? m_response->statusCode : 0; }
    const QString &message() const { return m_message; }
    const std::shared_ptr<const std::exception> &error() const { return m_error; }
    template <class E>
    const E *errorAs() const
    {
        return dynamic_cast<const E *>(m_error.get());
    }
    bool isCancelled() const { return m_kind == HttpErrorKind::Cancelled; }
    // Given up for its pace floor or its deadline: the server answered, or began to, too slowly.
    bool isTooSlow() const { return errorAs<TransferTooSlowError>() || errorAs<TransferDeadlineError>(); }
    // The answer's head had arrived when the request was given up: the server answered, then stopped sending.
    bool headArrived() const { return m_headArrived; }
    void setHeadArrived(bool arrived) { m_headArrived = arrived; }

    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HttpErrorKind m_kind = HttpErrorKind::Other;
    RequestOptions m_request;
    std::optional<HttpResponse> m_response;
    QString m_message;
    std::shared_ptr<const std::exception> m_error;
    std::string m_what;
    bool m_headArrived = false;
};

// An address as log lines may show it: without a user name or password it may carry. An address without
// either is returned exactly as given.
QString addressForLog(const QString &address);

// A body as log lines may quote it: at most kLoggedBodyChars characters of it, followed by a note of the
// full length when it was cut.
inline constexpr qsizetype kLoggedBodyChars = 2000;
QString bodyForLog(const QString &body);

// The error object attached to a request's error (kind Other, the response without its body) when the answer
// declared or streamed more bytes than the request accepts.
class BodyTooLargeError : public std::exception
{
public:
    BodyTooLargeError(qint64 limit, qint64 size, bool declared);
    qint64 limit() const { return m_limit; }
    // The declared length, or the bytes received when the transfer was stopped.
    qint64 size() const { return m_size; }
    bool declared() const { return m_declared; }
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    qint64 m_limit;
    qint64 m_size;
    bool m_declared;
    std::string m_what;
};

// True for an absolute http or https address with a host (the form every configured address must have).
bool isFullHttpAddress(const QString &text);
// Scheme, host and port of an address, for comparing origins ("" when it has none).
QString originOf(const QUrl &url);
