#pragma once

#include "features/book_servers/domain/wifi_transfer_page.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QTcpServer;
class QTcpSocket;
class WifiConnection;

enum class WifiUploadStatus { receiving, importing, done, duplicate, failed, skipped };
QString wifiUploadStatusName(WifiUploadStatus status);

// One file a browser sent.
struct WifiUpload {
    QString id;
    QString name;
    qint64 received = 0;
    qint64 total = 0;  // the announced length; 0 when none was announced
    WifiUploadStatus status = WifiUploadStatus::receiving;
    std::optional<QString> bookKey;
    std::exception_ptr error;
};

struct WifiImportResult {
    std::optional<QString> bookKey;
    std::exception_ptr error;
    WifiUploadStatus status = WifiUploadStatus::failed;
};

// The body passed the size limit while it streamed.
class WifiUploadTooLarge : public std::runtime_error
{
public:
    WifiUploadTooLarge() : std::runtime_error("WifiUploadTooLarge") {}
};

// A file name as shown and stored: the last part after "/" or "\", trimmed, without control characters, at
// most 200 UTF-16 units; "file" when nothing is left.
QString wifiSafeName(const QString &text);

// Counts a body's bytes and says when the count moved more than 512 KiB past the last report.
class UploadProgress
{
public:
    static constexpr qint64 kStep = 512 * 1024;
    // True when `received` should be published now.
    bool add(qint64 bytes)
    {
        m_count += bytes;
        if (m_count - m_reported > kStep) {
            m_reported = m_count;
            return true;
        }
        return false;
    }
    qint64 count() const { return m_count; }

private:
    qint64 m_count = 0;
    qint64 m_reported = 0;
};

// The small HTTP/1.1 server that receives books from a browser on the local network while its screen is open.
// Every path starts with a six-character PIN drawn at each start: GET "/PIN" is the upload page, GET
// "/PIN/state" the uploads as JSON, PUT "/PIN/upload?id=&name=" one file as the raw body, streamed into the
// working directory and handed to `onFile` once complete. It listens on one address only, answers at most 8
// connections at a time, reads request heads of at most 16 KiB that arrive whole within 10 s of the
// connection's start (or of the head's first byte on a kept-alive connection), lets at most two connections
// of one peer wait on a head (a new one closes that peer's oldest; at the limit of 8 a new connection closes
// the oldest that waits on a head), closes a kept-alive connection idle for 30 s, checks the PIN before a
// body is read, ends an upload whose body stops for 15 s (its partial file removed, its slot freed), and stops
// answering a peer after 20 requests with a wrong PIN. Nothing is encrypted: page and files cross the local
// network in the clear. Every deadline runs on the given clock (the system's when none). UI thread only.
class WifiTransferServer : public QObject
{
    Q_OBJECT
public:
    using OnFile = std::function<QCoro::Task<WifiImportResult>(QString path, QString name)>;
    static constexpr qint64 kMaxBytes = qint64(1) << 32;
    static constexpr int kMaxConnections = 8;
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    static constexpr int kIdleMs = 30000;
    static constexpr int kHeadMs = 10000;
    // A phone that leaves the network mid-upload sends nothing more, not even the connection's end.
    static constexpr int kBodyStallMs = 15000;
    static constexpr int kHeadWaitsPerPeer = 2;
    static constexpr int kWrongPinLimit = 20;

    WifiTransferServer(OnFile onFile, WifiTransferPageStrings strings, QString directory, Clock *clock = nullptr,
                       QObject *parent = nullptr);
    ~WifiTransferServer() override;

    // Stops a running listener, draws a new PIN and listens on `host` at a port the system picks. Throws
    // std::runtime_error when the address cannot be bound.
    QUrl start(const QHostAddress &host);
    // Closes the listener and every open connection at once. The upload list stays.
    void stop();
    bool running() const { return m_server != nullptr; }
    // "http://host:port/PIN"; empty while stopped.
    QUrl address() const;
    QString pin() const { return m_pin; }
    QList<WifiUpload> uploads() const { return m_uploads; }
    // For tests: a smaller size limit, a shorter idle time, a shorter time for a head to arrive.
    void setLimits(qint64 maxBytes, int idleMs, int headMs = kHeadMs)
    {
        m_maxBytes = maxBytes;
        m_idleMs = idleMs;
        m_headMs = headMs;
    }
    // The connections open now (tests).
    int connectionCount() const;
    // The state document: [{"id":…,"status":…}, …] without white space.
    QByteArray stateJson() const;

signals:
    void uploadsChanged();

private:
    friend class WifiConnection;
    void onNewConnection();
    void put(WifiUpload upload);
    void update(const QString &id, const std::function<void(WifiUpload &)> &change);
    // A request with a wrong PIN from `peer`; true once the peer is shut out.
    bool countWrongPin(const QHostAddress &peer);
    QCoro::Task<> importFile(QString id, QString path, QString name);

    OnFile m_onFile;
    Clock *m_clock;
    WifiTransferPageStrings m_strings;
    QString m_directory;
    qint64 m_maxBytes = kMaxBytes;
    int m_idleMs = kIdleMs;
    int m_headMs = kHeadMs;
    quint64 m_accepted = 0;
    QTcpServer *m_server = nullptr;
    QString m_pin;
    QList<WifiUpload> m_uploads;
    QList<QPointer<WifiConnection>> m_connections;
    QHash<QString, int> m_wrongPins;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
