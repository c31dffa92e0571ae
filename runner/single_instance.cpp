#include "single_instance.h"

#include "host_log.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxMessageBytes = 64 * 1024;
constexpr char kAck = 'K';
// The answer of a copy that is ending: nothing was taken.
constexpr char kRefused = 'N';
// How long a sender is kept waiting for the application to take its links in before it is dropped.
constexpr int kAnswerWaitMs = 60000;
// Connections the system holds for the running copy while it is busy (a file manager opening a hundred files
// starts a hundred copies at once); beyond them a later start's connect waits until the copy accepts.
constexpr int kBacklog = 256;
// A later start's connect and its pause between tries.
constexpr int kConnectTryMs = 5000;
constexpr int kRetryPauseMs = 150;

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

namespace {
// The lock held to the end of the process, kept where the rest of the process can still reach it, so that a leak
// check at the exit does not take it for a lost one.
QLockFile *volatile g_heldLock = nullptr;
} // namespace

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
    if (m_lock->tryLock(0)) {
        m_primary = true;
        return Role::Primary;
    }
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
    m_server->setListenBacklogSize(kBacklog);
    m_server->setMaxPendingConnections(kBacklog);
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

void SingleInstance::stopListening()
{
    m_ending = true;
    if (m_server)
        m_server->close(); // removes the socket file: later starts find no one listening at once
}

void SingleInstance::holdUntilProcessEnds()
{
    stopListening();
    // Never unlocked: the lock file's descriptor (and its advisory lock) stays open until the process is gone,
    // and the file then names a dead process, which the next start takes over.
    if (m_lock && m_primary)
        g_heldLock = m_lock.release();
}

QString SingleInstance::HandOver::summary() const
{
    QString taken;
    if (queued >= 0 && (queued > 0 || skipped > 0 || !refused.isEmpty() || outcome == Outcome::Confirmed)) {
        taken = QStringLiteral("%1 %2 queued").arg(queued).arg(queued == 1 ? QStringLiteral("book") : QStringLiteral("books"));
        if (skipped > 0)
            taken += QStringLiteral(", %1 not a book file and skipped").arg(skipped);
        if (!refused.isEmpty())
            taken += QStringLiteral(", refused: ") + refused.join(QStringLiteral(", "));
    }
    switch (outcome) {
    case Outcome::Confirmed:
        if (taken.isEmpty())
            return QStringLiteral("handed over to the running copy");
        return QStringLiteral("handed over to the running copy: ") + taken;
    case Outcome::BecameFirst:
        if (taken.isEmpty())
            return QStringLiteral("the earlier copy has closed; starting");
        return QStringLiteral("handed over to the earlier copy: ") + taken
            + QStringLiteral("; the earlier copy has closed; starting");
    case Outcome::Unconfirmed:
        return QStringLiteral("sent to the running copy, which did not confirm in time; it may still take it in");
    case Outcome::NotHandedOver:
        break;
    }
    const QString none = QStringLiteral("the running copy neither took the links in nor closed within %1 s; nothing handed over")
                             .arg(waitedSeconds);
    if (taken.isEmpty())
        return none;
    return QStringLiteral("handed over to the running copy: ") + taken + QStringLiteral("; ")
        + QStringLiteral("the rest not handed over: the running copy neither took them in nor closed within %1 s")
              .arg(waitedSeconds);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        auto complete = std::make_shared<bool>(false);
        // A peer that never finishes its message is dropped; so is one the application never answers.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        deadline->start(2000);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, complete, deadline] {
            if (*complete)
                return; // the message is in; the peer only waits for the answer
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
            if (m_ending) {
                // This copy is ending: the links would reach an application that is closing. The sender learns
                // that nothing was taken and goes on to the next copy.
                *complete = true;
                socket->write(&kRefused, 1);
                socket->flush();
                socket->disconnectFromServer();
                return;
            }
            const QCborMap message = QCborValue::fromCbor(buffer->mid(4, length)).toMap();
            *complete = true;
            buffer->clear();
            deadline->start(kAnswerWaitMs);
            QStringList links;
            for (const QCborValue &link : message.value(QStringLiteral("links")).toArray()) {
                if (link.isString() && !link.toString().isEmpty())
                    links << link.toString();
            }
            // A start of an earlier version hands over one "link" only.
            const QString single = message.value(QStringLiteral("link")).toString();
            if (links.isEmpty() && !single.isEmpty())
                links << single;
            // The answer goes once the application has taken the links in, not on arrival: a sender told
            // "handed over" can rely on it.
            const QPointer<QLocalSocket> peer(socket);
            auto answered = std::make_shared<bool>(false);
            emit activated(links, [peer, answered](int queued, int skipped, const QStringList &unkept,
                                                   const QStringList &refused) {
                if (*answered || !peer)
                    return;
                *answered = true;
                QCborMap counts;
                counts.insert(QStringLiteral("queued"), queued);
                counts.insert(QStringLiteral("skipped"), skipped);
                if (!unkept.isEmpty())
                    counts.insert(QStringLiteral("unkept"), QCborArray::fromStringList(unkept));
                if (!refused.isEmpty())
                    counts.insert(QStringLiteral("refused"), QCborArray::fromStringList(refused));
                peer->write(&kAck, 1);
                peer->write(frame(counts.toCborValue().toCbor()));
                peer->flush();
                peer->disconnectFromServer();
            });
        });
    }
}

struct SingleInstance::Attempt
{
    enum class Kind {
        NotReached, // no copy listens, it did not accept the connection in time, or it is ending and took nothing
        Dropped,    // sent, then the copy closed the connection unanswered (it is ending, or gave up on us)
        NoAnswer,   // sent, and the copy still holds the connection: the time ran out
        Answered,
    };
    Kind kind = Kind::NotReached;
    int queued = -1;
    int skipped = 0;
    QStringList unkept;
    QStringList refused;
    QStringList rest; // not sent: they did not fit in this message
};

SingleInstance::Attempt SingleInstance::sendOnce(const QStringList &links, int timeoutMs) const
{
    Attempt result;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // A busy copy leaves connections waiting in its backlog, or, past it, the connect itself waits.
    if (!socket.waitForConnected(std::min(timeoutMs, kConnectTryMs)))
        return result;
    QCborArray list;
    qsizetype bytes = 64; // the map around the list
    for (qsizetype i = 0; i < links.size(); ++i) {
        // The first one goes twice (see below). What does not fit goes in the next message.
        const qsizetype size = (list.isEmpty() ? 2 : 1) * (links[i].toUtf8().size() + 9);
        if (list.isEmpty() && bytes + size > kMaxMessageBytes) {
            hostLog(QStringLiteral("a link too long to hand over is left off"));
            continue;
        }
        if (bytes + size > kMaxMessageBytes) {
            result.rest = links.mid(i);
            break;
        }
        bytes += size;
        list.append(links[i]);
    }
    QCborMap message;
    message.insert(QStringLiteral("links"), list);
    // The first one again as the single "link" a running copy of an earlier version reads.
    if (!list.isEmpty())
        message.insert(QStringLiteral("link"), list.first());
    socket.write(frame(message.toCborValue().toCbor()));
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] {
        // Never -1 (which would wait for ever) when the time is up between the test and the call.
        return std::max(1, int(timeoutMs - waited.elapsed()));
    };
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < timeoutMs)
        socket.waitForBytesWritten(left());
    // From here the links may be with the running copy: only its answer is awaited.
    const auto unanswered = [&] {
        result.kind = socket.state() == QLocalSocket::ConnectedState ? Attempt::Kind::NoAnswer : Attempt::Kind::Dropped;
        return result;
    };
    QByteArray answer;
    while (answer.isEmpty() && waited.elapsed() < timeoutMs) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left()))
            break;
        answer = socket.read(1);
    }
    if (answer == QByteArray(1, kRefused))
        return result; // the copy is ending and took nothing
    if (answer != QByteArray(1, kAck))
        return unanswered();
    result.kind = Attempt::Kind::Answered;
    // The counts follow the acknowledgement (a running copy of an earlier version sends none).
    QByteArray counts = socket.readAll();
    while (counts.size() < 4 && socket.waitForReadyRead(500))
        counts += socket.readAll();
    QDataStream stream(counts);
    quint32 length = 0;
    stream >> length;
    while (length <= kMaxMessageBytes && counts.size() < qint64(4 + length) && socket.waitForReadyRead(500))
        counts += socket.readAll();
    if (length <= kMaxMessageBytes && counts.size() >= qint64(4 + length)) {
        const QCborMap map = QCborValue::fromCbor(counts.mid(4, length)).toMap();
        result.queued = int(map.value(QStringLiteral("queued")).toInteger(-1));
        result.skipped = int(map.value(QStringLiteral("skipped")).toInteger(0));
        for (const QCborValue &named : map.value(QStringLiteral("refused")).toArray()) {
            if (named.isString())
                result.refused << named.toString();
        }
        for (const QCborValue &link : map.value(QStringLiteral("unkept")).toArray()) {
            if (link.isString() && list.contains(link))
                result.unkept << link.toString();
        }
    }
    return result;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &links, int timeoutMs)
{
    HandOver result;
    result.left = links;
    result.waitedSeconds = timeoutMs / 1000;
    bool sentUnanswered = false;
    bool saidWaiting = false;
    QElapsedTimer waited;
    waited.start();
    const auto take = [&](const Attempt &attempt) {
        if (attempt.queued >= 0)
            result.queued = std::max(result.queued, 0) + attempt.queued;
        result.skipped += attempt.skipped;
        result.refused += attempt.refused;
        result.left = attempt.unkept + attempt.rest;
    };
    while (waited.elapsed() < timeoutMs) {
        // The copy that held the lock has gone (its links, if any, not taken): this start is the next one.
        if (m_lock && m_lock->tryLock(0)) {
            m_primary = true;
            result.outcome = HandOver::Outcome::BecameFirst;
            return result;
        }
        const Attempt attempt = sendOnce(result.left, std::max(1, int(timeoutMs - waited.elapsed())));
        switch (attempt.kind) {
        case Attempt::Kind::Answered:
            take(attempt);
            if (result.left.isEmpty()) {
                result.outcome = HandOver::Outcome::Confirmed;
                return result;
            }
            // More than one message's worth: the next one at once.
            if (attempt.unkept.isEmpty())
                continue;
            // The copy took some and could not keep the others: it is ending, and they go to the next one.
            break;
        case Attempt::Kind::NoAnswer:
            result.outcome = HandOver::Outcome::Unconfirmed;
            return result;
        case Attempt::Kind::Dropped:
            sentUnanswered = true;
            break;
        case Attempt::Kind::NotReached:
            break;
        }
        if (!saidWaiting) {
            saidWaiting = true;
            hostLog(QStringLiteral("the running copy is busy or ending; trying again for up to %1 s").arg(timeoutMs / 1000));
        }
        // The ending copy holds the lock until its process has gone, and the next one listens just after
        // taking it: a short pause, then both are looked at again.
        if (m_lock) {
            if (m_lock->tryLock(std::clamp(int(timeoutMs - waited.elapsed()), 0, kRetryPauseMs))) {
                m_primary = true;
                result.outcome = HandOver::Outcome::BecameFirst;
                return result;
            }
        } else {
            QThread::msleep(kRetryPauseMs);
        }
    }
    result.outcome = sentUnanswered ? HandOver::Outcome::Unconfirmed : HandOver::Outcome::NotHandedOver;
    return result;
}
