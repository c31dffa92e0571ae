/*
 * Runs a small HTTP server on one address, under a random path segment, and takes in files sent by
 * a browser. `WifiTransferServer` owns the listening socket, the upload records and the wrong pin
 * counts. Each `WifiConnection` parses the requests of one socket, streams an upload into a file
 * and hands the path to `importFile`, which awaits `m_onFile` and records the outcome. A
 * connection alternates between head and body until it is closing, with separate timers for
 * idling, a slow head and a stalled body. `start` opens the server with a new pin, and `stop` ends
 * it with all its connections.
 */
#include "features/book_servers/data/wifi_transfer_server.h"

#include "core/platform/clock_timer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

// `stateJson` sends these names to the client, so changing one changes the protocol.
QString wifiUploadStatusName(WifiUploadStatus status)
{
    switch (status) {
    case WifiUploadStatus::receiving: return QStringLiteral("receiving");
    case WifiUploadStatus::importing: return QStringLiteral("importing");
    case WifiUploadStatus::done: return QStringLiteral("done");
    case WifiUploadStatus::duplicate: return QStringLiteral("duplicate");
    case WifiUploadStatus::failed: return QStringLiteral("failed");
    case WifiUploadStatus::skipped: return QStringLiteral("skipped");
    }
    return {};
}

// Reduces text from a request to a bare file name: both "x/a.cbz" and "C:\x\a.cbz" give "a.cbz".
// Nothing left gives "file". The limit of 200 counts UTF-16 units.
QString wifiSafeName(const QString &text)
{
    QString name = text;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    name = name.trimmed();
    name.removeIf([](QChar c) { return c.unicode() < 0x20; });
    if (name.isEmpty())
        return QStringLiteral("file");
    return name.size() > 200 ? name.left(200) : name;
}

namespace {

const char kSecurityHeaders[] = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n"
                                "Referrer-Policy: no-referrer\r\n";
// The page has to carry its style and script inline; beyond that, only data images and requests
// back to this server are let through.
const char kPageCsp[] = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; connect-src 'self'; "
                        "img-src data:";
constexpr qint64 kSlice = 64 * 1024;

// A status newly passed to `reply` needs its own case here, or it goes out with the text of an
// internal error.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

}  // namespace

// One connection: request heads, the routes, an upload's body streamed into its file.
class WifiConnection : public QObject
{
public:
    // The socket becomes a child, so it goes when the connection goes. Both timers start at once,
    // which also bounds a peer that connects and sends nothing.
    WifiConnection(WifiTransferServer *server, QTcpSocket *socket, quint64 order)
        : QObject(server), m_server(server), m_socket(socket), m_peer(socket->peerAddress().toString()), m_order(order)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { onGone(); });
        startIdle();
        startHeadDeadline();
    }
    ~WifiConnection() override
    {
        // Deleting a connection in the middle of an upload still marks the record failed and
        // removes the partial file.
        if (m_file)
            failUpload(std::make_exception_ptr(std::runtime_error("connection closed")), false);
    }
    void abort()
    {
        m_socket->abort();
    }
    // Open and not yet sent a whole head (a kept-alive connection between requests included).
    bool waitingOnHead() const { return m_state == State::head; }
    const QString &peer() const { return m_peer; }
    quint64 order() const { return m_order; }
    // Closed at once to make room for another connection.
    void drop()
    {
        // Deletion is deferred because this can run inside one of the connection's own timer
        // callbacks. Callers take it off `m_connections` first, or it would still count towards
        // the maximum until then.
        m_state = State::closing;
        stopTimers();
        m_socket->abort();
        deleteLater();
    }

private:
    enum class State { head, body, closing };

    void close()
    {
        // A graceful disconnect lets a reply that was just written go out first. The head and body
        // timers may still fire afterwards, but their callbacks check the state and do nothing.
        m_state = State::closing;
        m_idle.cancel();
        m_socket->disconnectFromHost();
    }
    void onGone()
    {
        // A client that leaves during the import changes nothing: `finishUpload` has already let
        // go of the file.
        if (m_file)
            failUpload(std::make_exception_ptr(std::runtime_error("connection lost")), false);
        m_state = State::closing;
        stopTimers();
        deleteLater();
    }
    void stopTimers()
    {
        m_idle.cancel();
        m_headDeadline.cancel();
        m_bodyDeadline.cancel();
    }
    void startIdle()
    {
        m_idle.start(*m_server->m_clock, std::chrono::milliseconds(m_server->m_idleMs), [this] { close(); });
    }
    // Counted from the connection's start (or a kept-alive connection's next first byte), however the head's
    // bytes are spread out: a head sent a byte at a time cannot hold the connection.
    void startHeadDeadline()
    {
        m_headDeadline.start(*m_server->m_clock, std::chrono::milliseconds(m_server->m_headMs), [this] {
            if (m_state == State::head)
                close();
        });
    }
    // Wakes when the body could have stalled for the whole limit and looks again at when it last moved, so
    // arriving bytes only note the time.
    void watchBody()
    {
        const qint64 quiet = m_server->m_clock->monotonicMs() - m_lastBodyMs;
        const qint64 left = std::max<qint64>(WifiTransferServer::kBodyStallMs - quiet, 0);
        m_bodyDeadline.start(*m_server->m_clock, std::chrono::milliseconds(left), [this] {
            if (m_state != State::body)
                return;
            // With a limit of, say, 30 seconds and the last bytes at second 20, the check at
            // second 30 finds 10 quiet seconds and sleeps for 20 more.
            if (m_server->m_clock->monotonicMs() - m_lastBodyMs < WifiTransferServer::kBodyStallMs) {
                watchBody();
                return;
            }
            // The peer is gone without a word: no answer would reach it, and a graceful close would wait on it.
            failUpload(std::make_exception_ptr(std::runtime_error("the body stopped arriving")), false);
            m_server->m_connections.removeAll(QPointer<WifiConnection>(this));
            drop();
        });
    }

    void onReadable()
    {
        // The state is checked again for each slice, since one slice can end a head and begin a
        // body, or set the connection closing. Whatever follows then stays unread.
        while (m_state != State::closing && m_socket->bytesAvailable() > 0) {
            const QByteArray data = m_socket->read(kSlice);
            if (m_state == State::head) {
                m_idle.cancel();
                // A kept-alive connection's next head is timed from its first byte.
                if (!m_headDeadline.isActive())
                    startHeadDeadline();
                m_buffer += data;
                processBuffer();
            } else {
                body(data);
            }
        }
    }

    // Heads (and whatever body bytes arrived with them) waiting in the buffer.
    void processBuffer()
    {
        // Goes round again after an answered request, as the next head may already be in the
        // buffer. An incomplete head stays there until more bytes come.
        while (m_state == State::head) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // A head that never completes is idle time too.
                if (m_buffer.size() > WifiTransferServer::kMaxHeadBytes)
                    reply(431, "text/plain; charset=utf-8", "Too large", false);
                else
                    startIdle();
                return;
            }
            // A whole head can be too long as well, when the slice that brought the excess also
            // brought the blank line.
            if (end > WifiTransferServer::kMaxHeadBytes) {
                reply(431, "text/plain; charset=utf-8", "Too large", false);
                return;
            }
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            // Cancelled before `handle`, because `reply` may start the same timer for the next
            // head.
            m_headDeadline.cancel();
            handle(head);
            if (m_state == State::body && !m_buffer.isEmpty()) {
                // The buffer is emptied first: `body` may put the start of a following request
                // back into it.
                const QByteArray rest = std::exchange(m_buffer, QByteArray());
                for (qsizetype at = 0; at < rest.size() && m_state == State::body; at += kSlice)
                    body(rest.mid(at, kSlice));
            }
        }
    }

    void handle(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        // Exactly three parts are accepted, as in "GET /abc HTTP/1.1"; a doubled space makes a
        // fourth and is refused. Trimming removes the carriage return left by the split.
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        if (request.size() != 3 || !request[1].startsWith('/') || !request[2].startsWith("HTTP/1.")) {
            reply(400, "text/plain; charset=utf-8", "Bad request", false);
            return;
        }
        const QByteArray method = request[0];
        // HTTP/1.1 stays open unless the client says close, and HTTP/1.0 closes unless it says
        // keep-alive; the header below overrides this default.
        m_keepAlive = request[2] == "HTTP/1.1";
        std::optional<qint64> length;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                // `toLongLong` would read "+5" as 5, so the sign is tested on the text itself.
                const qint64 n = value.toLongLong(&ok);
                // Two lengths that differ leave the body's end to a guess: refused, as a malformed length is.
                if (!ok || n < 0 || value.startsWith('+') || (length && *length != n)) {
                    reply(400, "text/plain; charset=utf-8", "Bad request", false);
                    return;
                }
                length = n;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            } else if (name == "connection") {
                const QByteArray v = value.toLower();
                if (v.contains("close"))
                    m_keepAlive = false;
                else if (v.contains("keep-alive"))
                    m_keepAlive = true;
            }
        }
        // The chunk sizes decide where the body ends, so a declared length is ignored, also for
        // the size check in `receive`; `write` enforces the limit then.
        if (chunked)
            length.reset();
        // A request answered without reading its body must close the connection, or the body's
        // bytes would be taken for the next head.
        const bool hasBody = chunked || (length && *length > 0);

        const QByteArray target = request[1];
        const qsizetype q = target.indexOf('?');
        const QByteArray rawPath = q < 0 ? target : target.left(q);
        const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : target.mid(q + 1)));
        QStringList segments;
        // Split before decoding, so an encoded slash stays inside its segment. Empty parts are
        // dropped, which makes "/pin" and "/pin/" the same.
        for (const QByteArray &part : rawPath.split('/'))
            if (!part.isEmpty())
                segments << QUrl::fromPercentEncoding(part);

        if (segments.isEmpty() || segments.first() != m_server->m_pin) {
            // The pin is checked before any route. A peer past the limit gets its socket aborted
            // with no answer, the others a plain 404.
            if (m_server->countWrongPin(m_socket->peerAddress())) {
                m_state = State::closing;
                m_socket->abort();
                return;
            }
            reply(404, "text/plain; charset=utf-8", "Not found", !hasBody);
            return;
        }
        const QString route = segments.value(1);
        if (method == "GET" && segments.size() == 1) {
            reply(200, "text/html; charset=utf-8", buildWifiTransferPage(m_server->m_strings).toUtf8(), !hasBody, true);
        } else if (method == "GET" && route == QLatin1String("state")) {
            reply(200, "application/json; charset=utf-8", m_server->stateJson(), !hasBody);
        } else if (method == "PUT" && route == QLatin1String("upload")) {
            receive(query, length, chunked);
        } else {
            reply(404, "text/plain; charset=utf-8", "Not found", !hasBody);
        }
    }

    void receive(const QUrlQuery &query, std::optional<qint64> length, bool chunked)
    {
        // A client that sends its own id can find the upload again in `stateJson`.
        const QString id = query.hasQueryItem(QStringLiteral("id"))
                               ? query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded)
                               : QString::number(QRandomGenerator::system()->generate());
        const QString name = wifiSafeName(query.hasQueryItem(QStringLiteral("name"))
                                              ? query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded)
                                              : QStringLiteral("file"));
        if (length && *length > m_server->m_maxBytes) {
            // Refused before the body: the connection closes rather than read what follows.
            reply(413, "text/plain; charset=utf-8", "Too large", false);
            return;
        }
        // The record is added before the file is opened, so a failed open has a record to mark.
        m_server->put(WifiUpload{id, name, 0, length.value_or(0), WifiUploadStatus::receiving, std::nullopt, nullptr});
        m_uploadId = id;
        m_name = name;
        // A kept-alive connection can carry several uploads, so everything about the last one is
        // reset here.
        m_progress = UploadProgress();
        m_remaining = length.value_or(0);
        m_chunked = chunked;
        m_chunkLeft = -1;
        m_chunkBuffer.clear();
        QDir().mkpath(m_server->m_directory);
        // The id comes from the request, so it is reduced like a name before it becomes part of
        // the path. The time in front keeps a repeated id from the same file at different moments.
        m_path = QDir(m_server->m_directory)
                     .filePath(QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + u'_' + wifiSafeName(id));
        m_file = std::make_unique<QFile>(m_path);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failUpload(std::make_exception_ptr(std::runtime_error(m_file->errorString().toStdString())), true);
            return;
        }
        m_state = State::body;
        m_lastBodyMs = m_server->m_clock->monotonicMs();
        watchBody();
        // A request with neither a length nor chunks has an empty body. It has to finish here,
        // since no later bytes would trigger it.
        if (!m_chunked && m_remaining == 0)
            finishUpload();
    }

    void body(const QByteArray &data)
    {
        m_lastBodyMs = m_server->m_clock->monotonicMs();
        if (!m_chunked) {
            // With 10 bytes remaining and a slice of 16, 10 go to the file and the other 6 go back
            // to `m_buffer`.
            const qint64 take = std::min<qint64>(m_remaining, data.size());
            if (!write(data.left(take)))
                return;
            m_remaining -= take;
            if (m_remaining == 0) {
                m_buffer += data.mid(take);  // a request sent right after this one
                finishUpload();
            }
            return;
        }
        // Slices can cut a chunk anywhere, so bytes are gathered first. `m_chunkLeft` says what
        // comes next: -1 a size line, above 0 that many data bytes, 0 the line end after them,
        // `kTrailer` the end of the body. For "5\r\nhello\r\n0\r\n\r\n" it goes -1, 5, 0, -1,
        // `kTrailer`, and the last empty line finishes the upload.
        m_chunkBuffer += data;
        while (m_state == State::body) {
            if (m_chunkLeft == kTrailer) {
                // After the last chunk: optional trailer lines, then an empty line.
                if (m_chunkBuffer.startsWith("\r\n")) {
                    m_chunkBuffer.clear();
                    finishUpload();
                    return;
                }
                const qsizetype end = m_chunkBuffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_chunkBuffer.size() > WifiTransferServer::kMaxHeadBytes)
                        failUpload(std::make_exception_ptr(std::runtime_error("bad chunk")), true);
                    return;
                }
                m_chunkBuffer.clear();
                finishUpload();
                return;
            }
            if (m_chunkLeft < 0) {  // a size line
                const qsizetype eol = m_chunkBuffer.indexOf("\r\n");
                if (eol < 0) {
                    // Without this bound a size line that never ends would let the buffer grow.
                    if (m_chunkBuffer.size() > 1024)
                        failUpload(std::make_exception_ptr(std::runtime_error("bad chunk")), true);
                    return;
                }
                bool ok = false;
                // An extension after the semicolon is dropped: "1a;x=y" means 26 bytes.
                const QByteArray sizeText = m_chunkBuffer.left(eol).split(';').value(0).trimmed();
                const qint64 size = sizeText.toLongLong(&ok, 16);
                m_chunkBuffer.remove(0, eol + 2);
                // At most 15 hex digits are taken, which keeps the size below 2^60.
                if (!ok || size < 0 || sizeText.size() > 15) {
                    failUpload(std::make_exception_ptr(std::runtime_error("bad chunk")), true);
                    return;
                }
                if (size == 0) {
                    m_chunkLeft = kTrailer;
                    continue;
                }
                m_chunkLeft = size;
            }
            if (m_chunkLeft > 0) {
                const qint64 take = std::min<qint64>(m_chunkLeft, m_chunkBuffer.size());
                if (take == 0)
                    return;
                if (!write(m_chunkBuffer.left(take)))
                    return;
                m_chunkBuffer.remove(0, take);
                m_chunkLeft -= take;
            }
            if (m_chunkLeft == 0) {
                // The line end can be split between slices, so it is removed only when both bytes
                // are here.
                if (m_chunkBuffer.size() < 2)
                    return;
                m_chunkBuffer.remove(0, 2);
                m_chunkLeft = -1;
            }
        }
    }

    // False means the upload has already failed and been answered, and `m_file` is gone, so the
    // caller has to return at once.
    bool write(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return true;
        // The answer of `add` decides whether this step is announced; `finishUpload` sets the
        // final count in either case.
        const bool report = m_progress.add(bytes.size());
        // Tested before writing, so the file does not grow past the limit. For a chunked body this
        // is the only size check.
        if (m_progress.count() > m_server->m_maxBytes) {
            failUpload(std::make_exception_ptr(WifiUploadTooLarge()), true);
            return false;
        }
        if (m_file->write(bytes) != bytes.size()) {
            failUpload(std::make_exception_ptr(std::runtime_error(m_file->errorString().toStdString())), true);
            return false;
        }
        if (report) {
            const qint64 count = m_progress.count();
            m_server->update(m_uploadId, [count](WifiUpload &u) { u.received = count; });
        }
        return true;
    }

    // Ends an upload that went wrong: file removed, record failed. With `answer` the client gets
    // 413 or 400 and the connection closes, as the rest of the body is unread. Without it only the
    // state changes, and ending the socket is up to the caller.
    void failUpload(std::exception_ptr error, bool answer)
    {
        bool tooLarge = false;
        // An exception pointer shows its type only when rethrown, and the type picks the status.
        try {
            std::rethrow_exception(error);
        } catch (const WifiUploadTooLarge &) {
            tooLarge = true;
        } catch (...) {
        }
        m_bodyDeadline.cancel();
        if (m_file) {
            // Closed before it is removed, because Windows does not delete an open file. The reset
            // also keeps `onGone` and the destructor from failing the same upload twice.
            m_file->close();
            m_file.reset();
        }
        QFile::remove(m_path);
        m_server->update(m_uploadId, [error](WifiUpload &u) {
            u.status = WifiUploadStatus::failed;
            u.error = error;
        });
        if (answer)
            reply(tooLarge ? 413 : 400, "text/plain; charset=utf-8", "Failed", false);
        else
            m_state = State::closing;
    }

    void finishUpload()
    {
        m_bodyDeadline.cancel();
        // Closing flushes what is still buffered, so the error is read after it; a full disk may
        // show only now.
        m_file->close();
        const bool failed = m_file->error() != QFileDevice::NoError;
        if (failed) {
            failUpload(std::make_exception_ptr(std::runtime_error(m_file->errorString().toStdString())), true);
            return;
        }
        m_file.reset();
        const qint64 count = m_progress.count();
        m_server->update(m_uploadId, [count](WifiUpload &u) {
            u.received = count;
            u.status = WifiUploadStatus::importing;
        });
        m_state = State::head;
        // This confirms the bytes, not the book: the outcome of the import appears later in the
        // record and in `stateJson`.
        reply(200, "application/json; charset=utf-8", "{\"ok\":true}", true);
        // From here on the file is left to `m_onFile`; nothing in this class removes it after a
        // completed upload.
        m_server->importFile(m_uploadId, m_path, m_name);
        // Deferred, because this may be running inside `processBuffer` or the read loop. The
        // context object drops the call if the connection is deleted first.
        if (m_state == State::head && !m_buffer.isEmpty())
            QTimer::singleShot(0, this, [this] { processBuffer(); });
    }

    void reply(int status, const QByteArray &type, const QByteArray &body, bool keepAlive, bool page = false)
    {
        // The route must allow keeping the connection and the client must want it; either one
        // alone closes it.
        const bool keep = keepAlive && m_keepAlive;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
        out += kSecurityHeaders;
        if (page)
            out += QByteArray("Content-Security-Policy: ") + kPageCsp + "\r\n";
        out += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        out += body;
        m_socket->write(out);
        if (keep) {
            m_state = State::head;
            // Bytes already waiting belong to the next head, so its deadline starts now rather
            // than with the next read.
            if (m_buffer.isEmpty())
                startIdle();
            else
                startHeadDeadline();
        } else {
            close();
        }
    }

    WifiTransferServer *m_server;
    QTcpSocket *m_socket;
    QString m_peer;
    quint64 m_order = 0;
    ClockTimer m_idle;
    ClockTimer m_headDeadline;
    ClockTimer m_bodyDeadline;
    // On the monotonic clock, so a change of the system time cannot fake or hide a stall.
    qint64 m_lastBodyMs = 0;
    State m_state = State::head;
    QByteArray m_buffer;
    bool m_keepAlive = true;
    // The upload being received.
    QString m_uploadId, m_name, m_path;
    // Set exactly while an upload is being received; `onGone` and the destructor go by it.
    std::unique_ptr<QFile> m_file;
    UploadProgress m_progress;
    qint64 m_remaining = 0;
    bool m_chunked = false;
    static constexpr qint64 kTrailer = -2;
    qint64 m_chunkLeft = -1;  // -1: a size line is next
    QByteArray m_chunkBuffer;
};

namespace {

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

}  // namespace

// The clock is borrowed and has to outlive the server; null selects the shared system clock.
WifiTransferServer::WifiTransferServer(OnFile onFile, WifiTransferPageStrings strings, QString directory, Clock *clock,
                                       QObject *parent)
    : QObject(parent), m_onFile(std::move(onFile)), m_clock(clock ? clock : &systemClock()),
      m_strings(std::move(strings)), m_directory(std::move(directory))
{
}

WifiTransferServer::~WifiTransferServer()
{
    *m_alive = false;
    // The connections' last record changes must not reach listeners of an object on its way out.
    blockSignals(true);
    // Called here rather than left to the deletion of children, because the connections still use
    // this object's members as they end.
    stop();
}

// Each start replaces a running server and draws a new pin, so earlier addresses stop working. On
// an exception the server is left stopped.
QUrl WifiTransferServer::start(const QHostAddress &host)
{
    stop();
    // Leaves out i, l, o, 0 and 1, which are easily mistaken for each other. Six of 31 characters
    // make about 887 million pins.
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    QString pin;
    for (int i = 0; i < 6; ++i)
        pin += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    // A wildcard would also leave `address` with a host that a browser on another device cannot
    // open.
    if (host.isNull() || host == QHostAddress(QHostAddress::Any) || host == QHostAddress(QHostAddress::AnyIPv4)
        || host == QHostAddress(QHostAddress::AnyIPv6))
        throw std::runtime_error("the transfer listens on one address only");
    auto *server = new QTcpServer(this);
    server->setMaxPendingConnections(kMaxConnections);
    // Port 0 lets the system pick a free one, which `address` reads back.
    if (!server->listen(host, 0)) {
        const std::string why = server->errorString().toStdString();
        delete server;
        throw std::runtime_error(why);
    }
    connect(server, &QTcpServer::newConnection, this, &WifiTransferServer::onNewConnection);
    m_server = server;
    m_pin = pin;
    m_wrongPins.clear();
    return address();
}

void WifiTransferServer::stop()
{
    // Cleared first, so code called during the teardown already sees a stopped server, and a
    // second `stop` returns at once.
    QTcpServer *server = std::exchange(m_server, nullptr);
    if (!server)
        return;
    server->close();
    delete server;
    // Taken out of the member before the loop, since an ending connection can emit
    // `uploadsChanged` to listeners that look at the server. The upload records stay.
    const QList<QPointer<WifiConnection>> open = std::exchange(m_connections, {});
    for (const QPointer<WifiConnection> &c : open)
        if (c) {
            c->abort();
            delete c.data();
        }
}

QUrl WifiTransferServer::address() const
{
    if (!m_server)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(m_server->serverPort());
    url.setPath(u'/' + m_pin);
    return url;
}

void WifiTransferServer::onNewConnection()
{
    // One signal can stand for several waiting sockets. `m_server` is tested each time, as
    // dropping a connection must not be followed by use of a stopped server.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        const QString peer = socket->peerAddress().toString();
        if (m_wrongPins.value(peer) >= kWrongPinLimit) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The oldest connection waiting on a head makes room: of this peer when it already has its share,
        // else of anyone when all are taken. A browser sends its head at once, so what waits longest is an
        // idle connection or one that never meant to send.
        const auto dropOldestWaiting = [this](const QString *ofPeer) {
            // Only connections waiting on a head are candidates, so a running upload is not
            // sacrificed for a newcomer.
            WifiConnection *oldest = nullptr;
            for (const QPointer<WifiConnection> &c : std::as_const(m_connections))
                if (c && c->waitingOnHead() && (!ofPeer || c->peer() == *ofPeer) && (!oldest || c->order() < oldest->order()))
                    oldest = c.data();
            if (!oldest)
                return false;
            m_connections.removeAll(QPointer<WifiConnection>(oldest));
            oldest->drop();
            return true;
        };
        const auto waitingOf = [this](const QString &who) {
            int n = 0;
            for (const QPointer<WifiConnection> &c : std::as_const(m_connections))
                n += c && c->waitingOnHead() && c->peer() == who ? 1 : 0;
            return n;
        };
        // Connections that deleted themselves leave null entries, which would count towards the
        // maximum.
        m_connections.removeAll(nullptr);
        // The condition does the work: each round drops one connection until the peer is below its
        // share and the new one fits.
        while (waitingOf(peer) >= kHeadWaitsPerPeer && dropOldestWaiting(&peer)) {
        }
        // When every place is held by a connection that is not waiting on a head, the newcomer is
        // turned away.
        if (m_connections.size() >= kMaxConnections && !dropOldestWaiting(nullptr)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The server owns the connection as its parent; the list only watches it. The rising
        // number is what tells the oldest.
        m_connections.append(new WifiConnection(this, socket, ++m_accepted));
    }
}

int WifiTransferServer::connectionCount() const
{
    int n = 0;
    for (const QPointer<WifiConnection> &c : m_connections)
        n += c ? 1 : 0;
    return n;
}

bool WifiTransferServer::countWrongPin(const QHostAddress &peer)
{
    int &count = m_wrongPins[peer.toString()];
    ++count;
    // Still false at the limit itself: that request gets its 404, while `onNewConnection` already
    // refuses new sockets from the peer.
    return count > kWrongPinLimit;
}

QByteArray WifiTransferServer::stateJson() const
{
    QJsonArray out;
    for (const WifiUpload &u : m_uploads)
        out.append(QJsonObject{{QStringLiteral("id"), u.id}, {QStringLiteral("status"), wifiUploadStatusName(u.status)}});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

void WifiTransferServer::put(WifiUpload upload)
{
    m_uploads.append(std::move(upload));
    emit uploadsChanged();
}

// An id without a record changes nothing, but the signal is emitted all the same.
void WifiTransferServer::update(const QString &id, const std::function<void(WifiUpload &)> &change)
{
    for (WifiUpload &u : m_uploads)
        if (u.id == id)
            change(u);
    emit uploadsChanged();
}

// The arguments are copies because the caller does not await this task and may be gone before it
// ends.
QCoro::Task<> WifiTransferServer::importFile(QString id, QString path, QString name)
{
    auto alive = m_alive;
    WifiImportResult result;
    try {
        auto task = m_onFile(path, name);
        result = co_await std::move(task);
    } catch (...) {
        // A thrown error becomes a failed record, since no caller is there to receive it.
        result.status = WifiUploadStatus::failed;
        result.error = std::current_exception();
    }
    // The server may have been destroyed during the import, so no member is touched before this
    // check.
    if (!*alive)
        co_return;
    update(id, [&result](WifiUpload &u) {
        u.status = result.status;
        if (result.bookKey)
            u.bookKey = result.bookKey;
        if (result.error)
            u.error = result.error;
    });
}
