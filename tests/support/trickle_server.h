/*
 * Everything runs on the owning thread's event loop: the first bytes on a connection trigger the
 * head and start a timer, whose ticks write runs of 'a' until the total is reached. The request is
 * never parsed, so its method and path do not affect the reply. A test must keep the event loop
 * turning, or nothing is sent.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// A loopback server that answers every request with its head at once and then the body in small pieces at a fixed
// pace: `pieceBytes` every `everyMs` ms, `total` bytes in all (the head declares that length unless told not to).
class TrickleServer : public QObject
{
public:
    TrickleServer(qint64 total, int pieceBytes, int everyMs, QByteArray contentType = "text/plain",
                  bool declareLength = true)
        : m_total(total), m_piece(pieceBytes), m_every(everyMs)
    {
        // With no port given the system picks a free one, which origin() reads back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this, contentType, declareLength] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, contentType, declareLength] {
                    socket->readAll();
                    // A request arriving in several chunks fires readyRead again; without this
                    // mark it would get a second head and timer.
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++m_requests;
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n";
                    head += declareLength ? "Content-Length: " + QByteArray::number(m_total) + "\r\n"
                                          : QByteArray("Connection: close\r\n");
                    socket->write(head + "\r\n");
                    auto *timer = new QTimer(socket);
                    // Shared so that the count outlives this handler and carries over between
                    // ticks.
                    auto sent = std::make_shared<qint64>(0);
                    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
                        // The last piece is cut to fit: a total of 10 in pieces of 4 goes out as
                        // 4, 4, 2.
                        const qint64 n = std::min<qint64>(m_piece, m_total - *sent);
                        socket->write(QByteArray(n, 'a'));
                        *sent += n;
                        if (*sent >= m_total)
                            timer->stop();
                    });
                    timer->start(m_every);
                });
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString url(const QString &path = QStringLiteral("/book.txt")) const { return origin() + path; }
    // Counts connections answered, since later requests on the same socket are discarded.
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    qint64 m_total;
    int m_piece;
    int m_every;
    int m_requests = 0;
};
