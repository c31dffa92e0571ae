#include "core/network/http_client.h"

#include "core/network/json_read.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSaveFile>
#include <QTimer>
#include <cstring>

QCoro::Task<RequestOptions> Interceptor::onRequest(RequestOptions request)
{
    co_return request;
}

QCoro::Task<ErrorAction> Interceptor::onError(HttpRequestError error)
{
    co_return ErrorAction::next(std::move(error));
}

namespace {

// What a finished reply holds, in one allocation of its known size (readAll grows its buffer past the end
// and copies the body once more).
QByteArray readBody(QNetworkReply *reply)
{
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return reply->readAll();
    QByteArray body = reply->read(available);
    if (reply->bytesAvailable() > 0)
        body += reply->readAll();
    return body;
}

// Watches one reply through its phases and aborts it when a phase outlasts its time-out, the request is
// cancelled, the body grows past the request's limit, or it breaks the request's pace floor or deadline.
// Connecting lasts until the first bytes go out (or TLS is up), sending until the request is written (only when
// there is a body), receiving is an inactivity limit restarted by every arriving chunk; the floor and the deadline
// (TransferPace) are what end a server that keeps sending a byte now and then.
class ReplyWatch : public QObject
{
public:
    enum class Phase { Connecting, Sending, Receiving };

    ReplyWatch(QNetworkReply *reply, const RequestOptions &request, bool hasBody)
        : m_reply(reply), m_hasBody(hasBody), m_connect(*request.connectTimeout), m_send(*request.sendTimeout),
          m_receive(*request.receiveTimeout), m_maxBody(*request.maxBodyBytes),
          m_pace(*request.limits, [this] { abortWith(m_phase == Phase::Connecting ? HttpErrorKind::ConnectionTimeout
                                                     : m_phase == Phase::Sending  ? HttpErrorKind::SendTimeout
                                                                                  : HttpErrorKind::ReceiveTimeout); })
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyWatch::expire);
        connect(reply, &QNetworkReply::encrypted, this, [this] { connected(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0)
                connected();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::Receiving); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, head = request.method == QLatin1String("HEAD")] {
            enter(Phase::Receiving);
            m_pace.headArrived();
            // A HEAD answer declares the length of a body it does not carry.
            const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (!head && declared.isValid() && declared.toLongLong() > m_maxBody)
                refuseBody(declared.toLongLong(), true);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, inMemory = request.downloadPath.isEmpty()] {
            enter(Phase::Receiving);
            if (inMemory && m_reply->bytesAvailable() > m_maxBody)
                refuseBody(m_reply->bytesAvailable(), false);
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            // Counted across redirects, whose each answer counts from 0 again.
            m_bodyBytes += received >= m_lastReceived ? received - m_lastReceived : received;
            m_lastReceived = received;
            m_pace.setReceived(m_bodyBytes);
            if (received > m_maxBody)
                refuseBody(received, false);
        });
        if (request.cancelToken)
            connect(request.cancelToken.get(), &CancelToken::cancelled, this, [this] { abortWith(HttpErrorKind::Cancelled); });
        // Redirects are followed unless they go from https to http or would carry the request's
        // Authorization header (the account token) to another origin.
        const QUrl from = request.uri();
        const bool carriesToken = request.headers.contains(QStringLiteral("Authorization"));
        connect(reply, &QNetworkReply::redirected, this, [this, from, carriesToken, allow = request.allowRedirect](const QUrl &to) {
            const bool downgrade = from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() != QLatin1String("https");
            if (downgrade || (carriesToken && originOf(to) != originOf(from)) || (allow && !allow(to))) {
                abortWith(HttpErrorKind::Other);
                return;
            }
            emit m_reply->redirectAllowed();
        });
        start(Phase::Connecting);
    }

    std::optional<HttpErrorKind> abortKind() const { return m_abortKind; }
    // Whether the request went out whole: the server may have acted on it.
    bool requestSent() const { return m_phase == Phase::Receiving; }
    qint64 maxBody() const { return m_maxBody; }
    const std::optional<BodyTooLargeError> &tooLarge() const { return m_tooLarge; }
    // Set when the pace floor or the deadline ended the request.
    const TransferPace &pace() const { return m_pace; }
    // Stops the transfer: the body is larger than the request accepts.
    void refuseBody(qint64 size, bool declared)
    {
        if (m_abortKind || !m_reply || m_reply->isFinished())
            return;
        m_tooLarge.emplace(m_maxBody, size, declared);
        abortWith(HttpErrorKind::Other);
    }

private:
    void connected()
    {
        if (m_phase == Phase::Connecting)
            start(m_hasBody ? Phase::Sending : Phase::Receiving);
    }
    void enter(Phase phase)
    {
        if (phase == Phase::Receiving || m_phase != phase)
            start(phase);
    }
    void start(Phase phase)
    {
        m_phase = phase;
        const std::chrono::milliseconds limit =
            phase == Phase::Connecting ? m_connect : phase == Phase::Sending ? m_send : m_receive;
        if (limit.count() > 0)
            m_timer.start(limit);
        else
            m_timer.stop();
    }
    void expire()
    {
        abortWith(m_phase == Phase::Connecting ? HttpErrorKind::ConnectionTimeout
                  : m_phase == Phase::Sending  ? HttpErrorKind::SendTimeout
                                               : HttpErrorKind::ReceiveTimeout);
    }
    void abortWith(HttpErrorKind kind)
    {
        if (m_abortKind || !m_reply || m_reply->isFinished())
            return;
        m_abortKind = kind;
        m_timer.stop();
        m_pace.stop();
        m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    bool m_hasBody;
    std::chrono::milliseconds m_connect, m_send, m_receive;
    qint64 m_maxBody;
    TransferPace m_pace;
    qint64 m_bodyBytes = 0;
    qint64 m_lastReceived = 0;
    QTimer m_timer;
    Phase m_phase = Phase::Connecting;
    std::optional<HttpErrorKind> m_abortKind;
    std::optional<BodyTooLargeError> m_tooLarge;
};

// The body of a request that may not be sent twice. Qt sends a request again by itself when the connection
// closes while it waits for the answer, and for that it reads the body again; this device cannot be read
// again, so the reply fails (ContentReSendError) instead of reaching the server a second time.
class OneShotBody : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data)) { open(ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_read);
        if (n <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

QByteArray bodyOf(const RequestOptions &request)
{
    if (!request.rawBody.isNull())
        return request.rawBody;
    if (request.data.isObject())
        return QJsonDocument(request.data.toObject()).toJson(QJsonDocument::Compact);
    if (request.data.isArray())
        return QJsonDocument(request.data.toArray()).toJson(QJsonDocument::Compact);
    if (request.data.isString())
        return request.data.toString().toUtf8();
    if (request.data.isBool())
        return request.data.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    if (request.data.isDouble())
        return QByteArray::number(request.data.toDouble(), 'g', 17);
    return QByteArray();
}

HttpErrorKind kindOfTransportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::BadCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::TimeoutError:
        return HttpErrorKind::ConnectionError;
    default:
        return HttpErrorKind::Other;
    }
}

// A request whose client went while it waited.
HttpRequestError closedClient(const RequestOptions &request)
{
    return HttpRequestError(HttpErrorKind::Cancelled, request, std::nullopt,
                            QStringLiteral("The request was cancelled: its client was closed."));
}

// Methods that may reach the server twice (the failover link repeats the same ones).
bool mayRepeat(const QString &method)
{
    return method == QLatin1String("GET") || method == QLatin1String("HEAD");
}

bool looksLikeJson(const QString &contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type.isEmpty() || type == QLatin1String("application/json") || type.endsWith(QLatin1String("+json"))
        || type == QLatin1String("text/json");
}

} // namespace

HttpClient::HttpClient(BaseOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    m_network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

HttpClient::~HttpClient()
{
    // The network manager deletes the replies still out without finishing them, which would leave each
    // waiting request suspended for good (at exit, every request the application's scope still had out). They
    // are aborted first, so each request ends as cancelled.
    m_closing = true;
    abortUnfinishedReplies(m_network);
}

void abortUnfinishedReplies(QNetworkAccessManager &network)
{
    // Guarded: an abort resumes its waiter at once, which may delete other replies.
    const QList<QNetworkReply *> replies = network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (const QPointer<QNetworkReply> reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    m_interceptors.append(std::move(interceptor));
}

RequestOptions HttpClient::withDefaults(RequestOptions request) const
{
    if (request.method.isEmpty())
        request.method = QStringLiteral("GET");
    request.method = request.method.toUpper();
    if (request.baseUrl.isEmpty())
        request.baseUrl = m_options.baseUrl;
    HttpHeaders headers = m_options.headers;
    headers.merge(request.headers);
    request.headers = headers;
    if (!request.connectTimeout)
        request.connectTimeout = m_options.connectTimeout;
    if (!request.sendTimeout)
        request.sendTimeout = m_options.sendTimeout;
    if (!request.receiveTimeout)
        request.receiveTimeout = m_options.receiveTimeout;
    if (!request.maxBodyBytes)
        request.maxBodyBytes = m_options.maxBodyBytes;
    if (!request.limits) {
        request.limits = m_options.limits;
        // A file or a stream is as long as it is: the floor holds it, not the deadline of the client's small
        // answers (a request names its own limits to have one).
        if (!request.downloadPath.isEmpty() || request.onChunk)
            request.limits->deadline = std::chrono::milliseconds(0);
    }
    return request;
}

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions request)
{
    request = withDefaults(std::move(request));
    // The client may go while a request waits; nothing of it is touched after that.
    const QPointer<HttpClient> self(this);
    std::optional<HttpRequestError> failure;
    try {
        // The chain keeps the interceptors alive while one of them is waiting.
        const QList<std::shared_ptr<Interceptor>> requestChain = m_interceptors;
        for (const auto &interceptor : requestChain) {
            if (interceptor->hasRequestStage())
                request = co_await interceptor->onRequest(std::move(request));
            if (!self || self->m_closing)
                throw closedClient(request);
        }
    } catch (const HttpRequestError &) {
        throw;
    } catch (const std::exception &e) {
        throw HttpRequestError(HttpErrorKind::Other, request, std::nullopt, QString::fromUtf8(e.what()));
    }

    try {
        co_return co_await send(request);
    } catch (const HttpRequestError &error) {
        failure = error;
    }

    // A closing client's interceptors start nothing more (a retry, a renewal).
    if (!self || self->m_closing)
        throw std::move(*failure);
    // The chain keeps the interceptors alive while one of them is waiting.
    const QList<std::shared_ptr<Interceptor>> chain = m_interceptors;
    for (const auto &interceptor : chain) {
        ErrorAction action = co_await interceptor->onError(std::move(*failure));
        switch (action.kind) {
        case ErrorAction::Kind::Next:
            failure = std::move(action.error);
            break;
        case ErrorAction::Kind::Resolve:
            co_return std::move(*action.response);
        case ErrorAction::Kind::Reject:
            throw std::move(*action.error);
        }
    }
    throw std::move(*failure);
}

QCoro::Task<HttpResponse> HttpClient::send(RequestOptions request)
{
    if (m_closing)
        throw closedClient(request);
    const QPointer<HttpClient> self(this);
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw HttpRequestError(HttpErrorKind::Cancelled, request, std::nullopt, QStringLiteral("The request was cancelled."));

    QNetworkRequest networkRequest(request.uri());
    networkRequest.setMaximumRedirectsAllowed(5);
    // HTTP/1.1 only: its replies report when the request is out, which tells a receive time-out (never
    // retried for a POST) from a connect time-out.
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &header : request.headers.entries())
        networkRequest.setRawHeader(header.first.toLatin1(), header.second.toUtf8());
    if (request.connectTo) {
        // Qt connects to the address in the URL and, with a peer name set, sends that name (SNI) and verifies
        // the certificate against it; the Host header is the name's too, whatever the request's headers say.
        const QUrl named = request.uri();
        QUrl pinned = named;
        pinned.setHost(request.connectTo->toString());
        networkRequest.setUrl(pinned);
        networkRequest.setPeerVerifyName(named.host());
        QByteArray host = QUrl::toAce(named.host());
        if (named.port() >= 0)
            host += ':' + QByteArray::number(named.port());
        networkRequest.setRawHeader("Host", host);
        // Cookies are kept by the host of the URL, here an address that other sites may share.
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    if (!request.followRedirects || request.connectTo)
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = bodyOf(request);
    const bool hasBody = !body.isEmpty();

    QNetworkReply *reply = nullptr;
    if (request.method == QLatin1String("GET") && !hasBody) {
        reply = m_network.get(networkRequest);
    } else if (request.method == QLatin1String("HEAD")) {
        reply = m_network.head(networkRequest);
    } else if (!hasBody) {
        // Without an upload device, so the reply reports when the request is out like a GET does. (Qt gives
        // no such report for an empty device, so a body-less request keeps Qt's own repeat on a closed
        // connection.)
        reply = m_network.sendCustomRequest(networkRequest, request.method.toLatin1());
    } else if (mayRepeat(request.method)) {
        reply = m_network.sendCustomRequest(networkRequest, request.method.toLatin1(), body);
    } else {
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *device = new OneShotBody(body, nullptr);
        reply = m_network.sendCustomRequest(networkRequest, request.method.toLatin1(), device);
        device->setParent(reply);
    }
    // A request cancelled just before its client goes resumes after the network manager deleted the reply.
    const QPointer<QNetworkReply> alive(reply);
    const auto release = qScopeGuard([alive] {
        if (alive)
            alive->deleteLater();
    });
    // A body kept in memory is read from the network only a little past its limit (room for one more
    // network read, so the answer is refused instead of stalling), not to its end first.
    if (request.downloadPath.isEmpty())
        reply->setReadBufferSize(*request.maxBodyBytes + 64 * 1024);

    ReplyWatch watch(reply, request, hasBody);

    std::unique_ptr<QSaveFile> file;
    if (!request.downloadPath.isEmpty()) {
        file = std::make_unique<QSaveFile>(request.downloadPath);
        if (!file->open(QIODevice::WriteOnly)) {
            reply->abort();
            throw HttpRequestError(HttpErrorKind::Other, request, std::nullopt,
                                   QStringLiteral("Cannot write ") + request.downloadPath);
        }
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, f = file.get(), w = &watch] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || status.toInt() < 200 || status.toInt() >= 300)
                return;
            const qint64 size = f->pos() + reply->bytesAvailable();
            if (size > w->maxBody())
                w->refuseBody(size, false);
            else
                f->write(reply->readAll());
        });
    }
    const auto chunkStatusOk = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
    };
    if (request.onChunk && !file)
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cb = request.onChunk, chunkStatusOk] {
            if (chunkStatusOk())
                cb(reply->readAll());
        });
    if (request.onReceiveProgress)
        // The transport reports an answer without a length as (received, received) when it ends: the total is
        // the announced one only, so that answer's total stays unknown.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cb = request.onReceiveProgress](qint64 r, qint64 t) {
            cb(r, reply->hasRawHeader("Content-Length") ? t : -1);
        });

    co_await reply;
    if (!alive || !self || self->m_closing)
        throw closedClient(request);

    const auto statusOf = [&](HttpResponse &response) {
        response.request = request;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // A pinned request answers for the name it was sent to, not for the address it connected to.
        response.finalUrl = request.connectTo ? request.uri() : reply->url();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.set(QString::fromLatin1(pair.first).toLower(), QString::fromUtf8(pair.second));
    };
    // Too large: the status and headers stay with the error, nothing of the body does.
    const auto refuse = [&](const BodyTooLargeError &tooLarge) {
        if (file)
            file->cancelWriting();
        HttpResponse head;
        statusOf(head);
        return HttpRequestError(HttpErrorKind::Other, request, std::move(head), tooLarge.message(),
                                std::make_shared<BodyTooLargeError>(tooLarge));
    };
    if (const auto &tooLarge = watch.tooLarge())
        throw refuse(*tooLarge);

    if (const auto aborted = watch.abortKind()) {
        if (file)
            file->cancelWriting();
        const bool headArrived = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const auto given = [headArrived](HttpRequestError error) {
            error.setHeadArrived(headArrived);
            return error;
        };
        if (const auto &slow = watch.pace().tooSlow())
            throw given(HttpRequestError(*aborted, request, std::nullopt, slow->message(),
                                         std::make_shared<TransferTooSlowError>(*slow)));
        if (const auto &late = watch.pace().pastDeadline())
            throw given(HttpRequestError(*aborted, request, std::nullopt, late->message(),
                                         std::make_shared<TransferDeadlineError>(*late)));
        QString message;
        switch (*aborted) {
        case HttpErrorKind::Other: message = QStringLiteral("A redirect to another host or to plain http was refused."); break;
        case HttpErrorKind::Cancelled: message = QStringLiteral("The request was cancelled."); break;
        case HttpErrorKind::ConnectionTimeout: message = QStringLiteral("The connection took longer than %1 ms.").arg(request.connectTimeout->count()); break;
        case HttpErrorKind::SendTimeout: message = QStringLiteral("Sending took longer than %1 ms.").arg(request.sendTimeout->count()); break;
        default: message = QStringLiteral("Receiving took longer than %1 ms.").arg(request.receiveTimeout->count()); break;
        }
        std::optional<HttpResponse> redirect;
        if (*aborted == HttpErrorKind::Other) {
            // The refused redirect is the answer that arrived.
            redirect.emplace();
            redirect->request = request;
            redirect->statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        }
        throw given(HttpRequestError(*aborted, request, std::move(redirect), message));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (file)
            file->cancelWriting();
        // Qt's text may quote the whole address; its query can carry codes, so only the part before it stays.
        QString message = reply->errorString();
        const QUrl address = request.uri();
        if (address.hasQuery())
            message.replace(address.toString(), address.toString(QUrl::RemoveQuery));
        HttpErrorKind kind = kindOfTransportError(reply->error());
        if ((kind == HttpErrorKind::ConnectionError && watch.requestSent())
            || reply->error() == QNetworkReply::ContentReSendError) {
            // The request went out whole and the server may have acted on it: a failure of the receiving
            // side, which only an idempotent request may repeat.
            kind = HttpErrorKind::Other;
            message = QStringLiteral("The connection closed after the request was sent: ") + message;
        }
        throw HttpRequestError(kind, request, std::nullopt, message);
    }

    HttpResponse response;
    statusOf(response);
    const bool success = response.isSuccess();

    if (file) {
        if (success) {
            if (file->pos() + reply->bytesAvailable() > watch.maxBody())
                throw refuse(BodyTooLargeError(watch.maxBody(), file->pos() + reply->bytesAvailable(), false));
            file->write(reply->readAll());
            if (!file->commit())
                throw HttpRequestError(HttpErrorKind::Other, request, std::nullopt,
                                       QStringLiteral("Cannot write ") + request.downloadPath);
        } else {
            file->cancelWriting();
            if (reply->bytesAvailable() > watch.maxBody())
                throw refuse(BodyTooLargeError(watch.maxBody(), reply->bytesAvailable(), false));
            response.body = readBody(reply);
        }
    } else {
        if (reply->bytesAvailable() > watch.maxBody())
            throw refuse(BodyTooLargeError(watch.maxBody(), reply->bytesAvailable(), false));
        if (request.onChunk && success) {
            if (reply->bytesAvailable() > 0)
                request.onChunk(reply->readAll());
        } else {
            response.body = readBody(reply);
        }
    }

    std::optional<QString> decodeFailure;
    if (request.responseType == ResponseType::Plain) {
        response.data = response.text();
    } else if (request.responseType == ResponseType::Json && !response.body.isEmpty()) {
        const QString contentType = response.headers.value(QStringLiteral("content-type")).value_or(QString());
        QString parseError;
        const std::optional<QJsonValue> parsed =
            looksLikeJson(contentType) ? JsonRead::parseValue(response.body, &parseError) : std::nullopt;
        if (parsed) {
            response.data = *parsed;
        } else {
            response.data = response.text();
            if (!contentType.isEmpty() && looksLikeJson(contentType))
                decodeFailure = parseError;
        }
    }
    if (!success) {
        const QString message = QStringLiteral("The request returned an invalid status code of %1.").arg(response.statusCode);
        throw HttpRequestError(HttpErrorKind::BadResponse, request, std::move(response), message);
    }
    if (decodeFailure)
        throw HttpRequestError(HttpErrorKind::Other, request, std::move(response),
                               QStringLiteral("The answer is not valid JSON: ") + *decodeFailure);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::verb(QString method, QString path, QJsonValue data, RequestOptions options)
{
    options.method = std::move(method);
    options.path = std::move(path);
    if (!data.isUndefined())
        options.data = std::move(data);
    co_return co_await fetch(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, RequestOptions options)
{
    return verb(QStringLiteral("GET"), std::move(path), QJsonValue(QJsonValue::Undefined), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::head(QString path, RequestOptions options)
{
    return verb(QStringLiteral("HEAD"), std::move(path), QJsonValue(QJsonValue::Undefined), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, QJsonValue data, RequestOptions options)
{
    return verb(QStringLiteral("POST"), std::move(path), std::move(data), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, QJsonValue data, RequestOptions options)
{
    return verb(QStringLiteral("PUT"), std::move(path), std::move(data), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::patch(QString path, QJsonValue data, RequestOptions options)
{
    return verb(QStringLiteral("PATCH"), std::move(path), std::move(data), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::del(QString path, RequestOptions options)
{
    return verb(QStringLiteral("DELETE"), std::move(path), QJsonValue(QJsonValue::Undefined), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::download(QString path, QString filePath,
                                               std::function<void(qint64, qint64)> onProgress,
                                               RequestOptions options)
{
    options.downloadPath = std::move(filePath);
    options.responseType = ResponseType::Bytes;
    if (onProgress)
        options.onReceiveProgress = std::move(onProgress);
    return verb(QStringLiteral("GET"), std::move(path), QJsonValue(QJsonValue::Undefined), std::move(options));
}
