#include "single_instance.h"

#include "host_log.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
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

// The folder holds the lock and the socket that later starts trust, so it must be this user's own, reachable
// by nobody else (mode 0700), and a folder itself rather than a link: in a shared temporary folder anyone
// could have made it first. Answers why not, or an empty text when it is private.
QString whyNotPrivate(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("owned by user %1").arg(st.st_uid);
    if ((st.st_mode & 0777) != 0700)
        return QStringLiteral("mode %1, not 0700").arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return QString();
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
    // Made private from the start (never briefly open to others); an existing one is checked, never changed.
    const QByteArray encoded = QFile::encodeName(m_dir);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(m_dir).absolutePath());
        ::mkdir(encoded.constData(), 0700);
    }
    const QString why = whyNotPrivate(m_dir);
    if (!why.isEmpty()) {
        hostLog(QStringLiteral("single-instance folder %1 is not private to this user (%2); starting without it")
                    .arg(m_dir, why));
        m_unsafeDir = true;
        return Role::Primary;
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
    if (m_unsafeDir)
        return false; // claim() has said why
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
            QStringList links;
            for (const QCborValue &link : message.value(QStringLiteral("links")).toArray()) {
                if (link.isString() && !link.toString().isEmpty())
                    links << link.toString();
            }
            // A start of an earlier version hands over one "link" only.
            const QString single = message.value(QStringLiteral("link")).toString();
            if (links.isEmpty() && !single.isEmpty())
                links << single;
            emit activated(links);
        });
    }
}

bool SingleInstance::handOver(const QStringList &links, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QCborArray list;
    qsizetype bytes = 64; // the map around the list
    for (const QString &link : links) {
        // The first one goes twice (see below).
        bytes += (list.isEmpty() ? 2 : 1) * (link.toUtf8().size() + 9);
        if (bytes > kMaxMessageBytes) {
            hostLog(QStringLiteral("%1 of %2 links left off the hand-over (too long together)")
                        .arg(links.size() - list.size()).arg(links.size()));
            break;
        }
        list.append(link);
    }
    QCborMap message;
    message.insert(QStringLiteral("links"), list);
    // The first one again as the single "link" a running copy of an earlier version reads.
    if (!list.isEmpty())
        message.insert(QStringLiteral("link"), list.first());
    socket.write(frame(message.toCborValue().toCbor()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.read(1) == QByteArray(1, kAck);
}
