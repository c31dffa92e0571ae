/*
 * Serves fixed bodies over TLS from a self-signed certificate that the constructor creates with
 * the openssl command line tool. Request bytes gather per socket until the header is complete;
 * then the path picks the body, the status and a possible stall point, and is noted in requested.
 * A client reaches the server through url() and accepts its certificate by using the configuration
 * from trusting().
 */
#pragma once

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>

// A loopback HTTPS server with a certificate made for this run (for `name`: the loopback address, or a host
// name that a test resolves to it); answers by path.
class HttpsFake
{
public:
    // Blocks while openssl runs, for up to 60 s. It needs that program on the path and an
    // existing, writable dir; the two files are read here and not used again.
    explicit HttpsFake(const QString &dir, const QString &name = QStringLiteral("127.0.0.1"))
    {
        const QString key = dir + "/key.pem", cert = dir + "/cert.pem";
        const QString altName = (QHostAddress(name).isNull() ? "DNS:" : "IP:") + name;
        QProcess openssl;
        // The -nodes option leaves the key unencrypted, so QSslKey can read it below without a
        // passphrase.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                                  "1", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altName});
        openssl.waitForFinished(60000);
        QFile certFile(cert), keyFile(key);
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        // Set before listen(), so the first handshake already finds the certificate and key.
        server.setSslConfiguration(config);
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer[socket] += socket->readAll();
                    // A header may arrive in several pieces; nothing is answered until the blank
                    // line that ends it is there.
                    if (!buffer[socket].contains("\r\n\r\n"))
                        return;
                    // The second word of the request line: "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
                    // The query stays in, so keys of bodies and stallAfter must include it.
                    const QByteArray path = buffer[socket].split(' ').value(1);
                    requested << QString::fromLatin1(path);
                    const QByteArray body = bodies.value(QString::fromLatin1(path));
                    // Asks contains() instead of testing for an empty body, so a path listed with
                    // an empty body still gets 200.
                    const QByteArray status = bodies.contains(QString::fromLatin1(path)) ? "200 OK" : "404 Not Found";
                    // With a body of 1000 bytes and a stall at 300, the header promises 1000 and
                    // 300 are sent, which leaves the client waiting. A stall equal to the body
                    // size is an ordinary full answer.
                    const qsizetype sent = stallAfter.value(QString::fromLatin1(path), body.size());
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body.left(sent));
                    // A stalled answer keeps the connection open and sends nothing more.
                    if (sent == body.size())
                        socket->disconnectFromHost();
                });
            }
        });
    }
    // Uses the loopback address whatever name the certificate carries; a test of a host name
    // builds its own address from the server's port.
    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
    QSslConfiguration trusting() const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // A self-signed certificate is its own issuer, so adding it as an authority lets
        // verification succeed. Only connections given this configuration accept it; the default
        // one stays unchanged.
        config.addCaCertificate(certificate);
        return config;
    }

    QSslServer server;
    QSslCertificate certificate;
    QHash<QString, QByteArray> bodies;
    // Paths whose answer stops after this many bytes of the body.
    QHash<QString, qsizetype> stallAfter;
    QHash<QTcpSocket *, QByteArray> buffer;
    // Paths in the order they were answered, those that got 404 included.
    QStringList requested;
};

