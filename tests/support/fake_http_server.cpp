/*
 * Accepts loopback connections, gathers the bytes of each socket in its own buffer and cuts
 * complete HTTP requests out of it. Data flows from accept to readFrom, then to answer, which
 * picks a reply, and to write, which serialises it. Everything runs on Qt signals and timers, so
 * the thread that owns the server needs a running event loop for requests to be served. Sockets
 * stay open between requests, and m_buffers doubles as the list of live connections.
 */
#include "support/fake_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

// When a header is repeated, the first one received wins.
QByteArray FakeHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// Tells a header sent with an empty value from one that is absent, which header() cannot.
bool FakeHttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonValue FakeHttpRequest::json() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // An empty, malformed or scalar body ends here as a null value; calling toObject() on it gives
    // an empty object, so handlers can read fields without checking first.
    return QJsonValue();
}

FakeHttpReply FakeHttpReply::json(const QJsonValue &value, int status)
{
    FakeHttpReply reply;
    reply.status = status;
    if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // QJsonDocument holds only an object or an array at the top level, so a scalar is
        // serialised inside a one-element array and the brackets are cut off: true becomes [true],
        // then true.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        reply.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return reply;
}

FakeHttpReply FakeHttpReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeHttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FakeHttpReply FakeHttpReply::empty(int status)
{
    FakeHttpReply reply;
    reply.status = status;
    // An empty content type makes write() leave the header out.
    reply.contentType.clear();
    return reply;
}

FakeHttpReply FakeHttpReply::hangForever()
{
    FakeHttpReply reply;
    reply.hang = true;
    return reply;
}

FakeHttpReply FakeHttpReply::dropConnection()
{
    FakeHttpReply reply;
    reply.drop = true;
    return reply;
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    // Port 0 lets the system choose a free port, so several servers can run side by side; the
    // choice is read back below.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeHttpServer: cannot listen on loopback");
    m_port = m_server->serverPort();
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeHttpServer::accept);
}

FakeHttpServer::~FakeHttpServer()
{
    // The sockets are children of this object and are deleted by the QObject destructor, after
    // m_buffers is gone. Without this disconnect, their disconnected signal could still run the
    // handler that uses m_buffers.
    for (QTcpSocket *socket : m_buffers.keys())
        socket->disconnect(this);
    // The fillers were created without a parent, so nothing else deletes them.
    qDeleteAll(m_fillers);
}

void FakeHttpServer::dropConnections()
{
    // abort() can emit disconnected at once, and that handler removes the socket from m_buffers;
    // the loop therefore runs over the copy that keys() returns.
    for (QTcpSocket *socket : m_buffers.keys())
        socket->abort();
}

QString FakeHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, FakeHandler handler)
{
    m_routes.append({{method, path}, std::move(handler)});
}

void FakeHttpServer::replaceRoute(const QByteArray &method, const QString &path, FakeHandler handler)
{
    for (auto &route : m_routes) {
        // The method is compared literally here, so "*" finds only a route registered as "*". Only
        // the first match is changed, as that is the one that answers.
        if (route.first == qMakePair(method, path)) {
            route.second = std::move(handler);
            return;
        }
    }
    route(method, path, std::move(handler));
}

void FakeHttpServer::stallConnects()
{
    // Listen again on the same port with a backlog of zero, never accept, and fill the kernel's queue with
    // one connection of our own: further connects get no answer to their SYN.
    m_server->close();
    auto stalled = std::make_unique<QTcpServer>();
    stalled->setListenBacklogSize(0);
    if (!stalled->listen(QHostAddress::LocalHost, m_port))
        qFatal("FakeHttpServer: cannot re-listen to stall connects");
    stalled->pauseAccepting();
    m_server = std::move(stalled);
    auto *filler = new QTcpSocket;
    filler->connectToHost(QHostAddress::LocalHost, m_port);
    filler->waitForConnected(1000);
    m_fillers.append(filler);
}

void FakeHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A pending socket starts as a child of the QTcpServer. Taking it over keeps open
        // connections alive when stallConnects() replaces that server.
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may carry part of a request or several of them. Each pass takes one complete
    // request off the front, and the loop returns when the rest is incomplete, leaving those bytes
    // for the next readyRead.
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        FakeHttpRequest request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a length of 20,
        // nothing is consumed until 124 bytes are there; the headers are then parsed again from
        // the start.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // The path as it went on the wire (still percent-encoded), the query decoded.
        request.path = QString::fromLatin1(request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?')));
        if (request.target.contains('?'))
            request.query = QUrlQuery(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1)));
        // Recording and the signal come before the answer, so a handler already finds its own
        // request in requests().
        if (m_recording)
            m_requests.append(request);
        emit requestReceived(request);
        answer(socket, request);
    }
}

void FakeHttpServer::answer(QTcpSocket *socket, const FakeHttpRequest &request)
{
    // The 404 stands unless the filter, a route or the fallback, tried in that order, supplies a
    // reply.
    FakeHttpReply reply = FakeHttpReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not Found")}}, 404);
    std::optional<FakeHttpReply> filtered = m_filter ? m_filter(request) : std::nullopt;
    if (filtered) {
        reply = *filtered;
    } else {
        bool routed = false;
        for (const auto &route : std::as_const(m_routes)) {
            if ((route.first.first == "*" || route.first.first == request.method) && route.first.second == request.path) {
                reply = route.second(request);
                routed = true;
                break;
            }
        }
        if (!routed && m_fallback)
            reply = m_fallback(request);
    }
    // The socket stays open and in m_buffers, so dropConnections() can still end a hung request.
    if (reply.hang)
        return;
    if (reply.drop) {
        socket->abort();
        return;
    }
    if (reply.delayMs > 0) {
        // The client may disconnect during the delay, and the socket is then deleted; the QPointer
        // turns null and the reply is dropped. With this object as context, the timer does not
        // fire after the server is destroyed.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.delayMs, this, [guarded, reply] {
            if (guarded)
                write(guarded, reply);
        });
        return;
    }
    write(socket, reply);
}

void FakeHttpServer::write(QTcpSocket *socket, const FakeHttpReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fake\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (reply.chunked) {
        out += "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
        // Each chunk is preceded by its size in hexadecimal: a body of 20000 bytes goes out as
        // 4000 (16384 bytes) and e20 (3616 bytes). The zero-size chunk ends the body, and is all
        // that an empty one sends.
        for (qsizetype at = 0; at < reply.body.size(); at += 16384) {
            const QByteArray chunk = reply.body.mid(at, 16384);
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        out += "0\r\n\r\n";
    } else {
        // As the connection stays open, the length is what tells the client where the body ends.
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
        out += reply.body;
    }
    socket->write(out);
}
