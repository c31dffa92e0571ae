#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <functional>
#include <memory>

// One request as a loopback fake received it.
struct FakeHttpRequest {
    QByteArray method;
    QString path; // as sent (percent-encoded), without the query
    QUrlQuery query;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QJsonValue json() const;
};

// What a fake answers: a status with a body, later (delayMs), never (hang: the client's receive time-out) or
// by closing the connection without an answer (drop). A chunked answer declares no length.
struct FakeHttpReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool hang = false;
    bool drop = false;
    bool chunked = false;

    static FakeHttpReply json(const QJsonValue &value, int status = 200);
    static FakeHttpReply text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain");
    static FakeHttpReply empty(int status = 200);
    static FakeHttpReply hangForever();
    static FakeHttpReply dropConnection();
};

using FakeHandler = std::function<FakeHttpReply(const FakeHttpRequest &)>;

// A minimal HTTP/1.1 server on 127.0.0.1 with keep-alive, for tests and benchmarks. Answers by route
// (method and exact path), else by the fallback handler, else 404.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // "http://127.0.0.1:<port>/"
    QString origin() const;
    quint16 port() const { return m_port; }

    // `method` "*" matches any method. The route given first for a method and path answers.
    void route(const QByteArray &method, const QString &path, FakeHandler handler);
    // The handler of that method and path from now on (a route when there was none), so a test can change an
    // answer halfway.
    void replaceRoute(const QByteArray &method, const QString &path, FakeHandler handler);
    void setFallback(FakeHandler handler) { m_fallback = std::move(handler); }
    // Decides every answer before routes are consulted; return std::nullopt to go on.
    void setFilter(std::function<std::optional<FakeHttpReply>(const FakeHttpRequest &)> filter)
    {
        m_filter = std::move(filter);
    }

    // From now on new connections are never accepted: the kernel's queue is full, so a client's connect
    // hangs until its connect time-out. Connections already open keep working.
    void stallConnects();

    // Closes every open connection, those of hung answers too, as a server going away does. A client notices
    // on a later turn of its event loop.
    void dropConnections();

    QList<FakeHttpRequest> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    void clearRequests() { m_requests.clear(); }
    // Do not keep requests (benchmarks).
    void setRecording(bool on) { m_recording = on; }

signals:
    void requestReceived(const FakeHttpRequest &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const FakeHttpRequest &request);
    static void write(QTcpSocket *socket, const FakeHttpReply &reply);

    std::unique_ptr<QTcpServer> m_server;
    QList<QTcpSocket *> m_fillers;
    quint16 m_port = 0;
    QList<QPair<QPair<QByteArray, QString>, FakeHandler>> m_routes;
    FakeHandler m_fallback;
    std::function<std::optional<FakeHttpReply>(const FakeHttpRequest &)> m_filter;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<FakeHttpRequest> m_requests;
    bool m_recording = true;
};
