#include "single_instance.h"

#include "host_log.h"

#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <unistd.h>

namespace {

constexpr qint64 kMaxMessageBytes = 64 * 1024;
constexpr char kAck = 'K';

QByteArray frame(const QByteArray &payload)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << quint32(payload.size());
    out.append(payload);
    return out;
}

} // namespace

SingleInstance::SingleInstance(QString runtimeDir, QString key, QObject *parent)
    : QObject(parent), m_dir(std::move(runtimeDir)), m_key(std::move(key))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultRuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(xdg).exists())
        return xdg;
    return QDir::tempPath() + QStringLiteral("/velmora-runtime-") + QString::number(getuid());
}

QString SingleInstance::defaultKey()
{
    const QString dataDir = qEnvironmentVariable("VELMORA_DATA_DIR");
    if (dataDir.isEmpty())
        return QStringLiteral("velmora");
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(QDir(dataDir).absolutePath()).toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(12);
    return QStringLiteral("velmora-") + QString::fromLatin1(hash);
}

QString SingleInstance::lockPath() const
{
    return m_dir + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_dir + QLatin1Char('/') + m_key + QStringLiteral(".sock");
}

SingleInstance::Role SingleInstance::claim()
{
    QDir dir(m_dir);
    if (!dir.exists()) {
        dir.mkpath(QStringLiteral("."));
        QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes the lock stale; a long-running first instance must keep it however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Role::Primary;
    if (m_lock->error() == QLockFile::LockFailedError)
        return Role::Secondary;
    // The lock cannot even be created (unwritable runtime folder): run rather than refuse to start.
    hostLog(QStringLiteral("single-instance lock unavailable (%1); starting without it").arg(lockPath()));
    m_lock.reset();
    return Role::Primary;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file still there belongs to a crashed earlier copy.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        hostLog(QStringLiteral("cannot accept links from later starts: ") + m_server->errorString());
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() < 4)
                return;
            QDataStream stream(*buffer);
            quint32 length = 0;
            stream >> length;
            if (length > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (buffer->size() < qint64(4 + length))
                return;
            const QCborMap message = QCborValue::fromCbor(buffer->mid(4, length)).toMap();
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
            buffer->clear();
            emit activated(message.value(QStringLiteral("link")).toString());
        });
    }
}

bool SingleInstance::handOver(const QString &link, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QCborMap message;
    message.insert(QStringLiteral("link"), link);
    socket.write(frame(message.toCborValue().toCbor()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.read(1) == QByteArray(1, kAck);
}
