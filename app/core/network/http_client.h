#pragma once

#include "core/network/http_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <memory>

// What an interceptor does with an error: pass it on to the next one, complete the request with a response,
// or fail the request with an error of its own (the interceptors after it then do not see it).
struct ErrorAction {
    enum class Kind { Next, Resolve, Reject };
    Kind kind = Kind::Next;
    std::optional<HttpResponse> response;
    std::optional<HttpRequestError> error;

    static ErrorAction next(HttpRequestError error) { return {Kind::Next, std::nullopt, std::move(error)}; }
    static ErrorAction resolve(HttpResponse response) { return {Kind::Resolve, std::move(response), std::nullopt}; }
    static ErrorAction reject(HttpRequestError error) { return {Kind::Reject, std::nullopt, std::move(error)}; }
};

// One link of the client's chain. Requests visit onRequest in chain order before they are sent; a failed
// request's error visits onError in chain order.
class Interceptor
{
public:
    virtual ~Interceptor() = default;
    // Returns the request to send (possibly changed). Throwing HttpRequestError fails the request.
    virtual QCoro::Task<RequestOptions> onRequest(RequestOptions request);
    virtual QCoro::Task<ErrorAction> onError(HttpRequestError error);
    // False lets the client skip onRequest for interceptors that only look at errors.
    virtual bool hasRequestStage() const { return false; }
};

// Aborts every reply of `network` still out, so each coroutine waiting for one ends now, as failed. The manager
// itself deletes its replies unfinished, which leaves their waiters suspended for good.
void abortUnfinishedReplies(QNetworkAccessManager &network);

// An HTTP client over QNetworkAccessManager: base options, per-request options, JSON/plain/bytes answers,
// connect/send/receive time-outs, cancellation and an interceptor chain. Any status outside 200-299 fails
// with HttpRequestError of kind BadResponse carrying the response.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(BaseOptions options = {}, QObject *parent = nullptr);
    ~HttpClient() override;

    BaseOptions &options() { return m_options; }
    const BaseOptions &options() const { return m_options; }
    QString baseUrl() const { return m_options.baseUrl; }
    // Requests started from now on use `url`; requests under way keep theirs.
    void setBaseUrl(const QString &url) { m_options.baseUrl = url; }

    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    const QList<std::shared_ptr<Interceptor>> &interceptors() const { return m_interceptors; }

    // Sends the request through the whole chain. Completes with the response or throws HttpRequestError.
    QCoro::Task<HttpResponse> fetch(RequestOptions request);

    QCoro::Task<HttpResponse> get(QString path, RequestOptions options = {});
    QCoro::Task<HttpResponse> head(QString path, RequestOptions options = {});
    QCoro::Task<HttpResponse> post(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined),
                                   RequestOptions options = {});
    QCoro::Task<HttpResponse> put(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined),
                                  RequestOptions options = {});
    QCoro::Task<HttpResponse> patch(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined),
                                    RequestOptions options = {});
    QCoro::Task<HttpResponse> del(QString path, RequestOptions options = {});
    // Streams the answer of a GET into `filePath`, reporting progress; the file appears only when complete.
    QCoro::Task<HttpResponse> download(QString path, QString filePath,
                                       std::function<void(qint64, qint64)> onProgress = {},
                                       RequestOptions options = {});

    QNetworkAccessManager &network() { return m_network; }

private:
    RequestOptions withDefaults(RequestOptions request) const;
    QCoro::Task<HttpResponse> verb(QString method, QString path, QJsonValue data, RequestOptions options);
    QCoro::Task<HttpResponse> send(RequestOptions request);

    BaseOptions m_options;
    QList<std::shared_ptr<Interceptor>> m_interceptors;
    QNetworkAccessManager m_network;
    // Set while the client goes: the requests it aborts end as cancelled, and none starts.
    bool m_closing = false;
};
