#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

// One row event of a database table as the hosted back end's realtime service sends it.
struct RealtimeChange {
    QString type; // "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table;
    QJsonObject record;    // the new row (empty for a delete)
    QJsonObject oldRecord; // the old row's primary key for a delete (and the old row where the table keeps it)
};

struct RealtimeOptions {
    // The service's socket address, e.g. wss://project.example/realtime/v1/websocket.
    QUrl endpoint;
    QString apiKey;
    // The signed-in session's token, sent with every join; the public key when it gives an empty text.
    std::function<QString()> accessToken;
    std::chrono::milliseconds heartbeatInterval{25000};
    // A join not answered within this time counts as failed and is tried again.
    std::chrono::milliseconds joinTimeout{10000};
    // Waits before reconnecting after a drop (and before rejoining a refused channel): one per attempt in
    // turn, the last one repeated.
    QList<std::chrono::milliseconds> backoff{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                             std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
    // A message longer than this (UTF-8 bytes) is dropped unread.
    qint64 maxMessageBytes = 256 * 1024;
};

class RealtimeClient;

// One named channel: the row events it listens to, its join state and its handlers. Made and owned by
// RealtimeClient::channel; gone after RealtimeClient::removeChannel.
class RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Errored };
    using Handler = std::function<void(const RealtimeChange &)>;

    const QString &name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }

    // Row events of `table` (schema public) of kind `event` ("INSERT", "UPDATE", "DELETE" or "*"), limited
    // by a column-equals filter when `filterColumn` is given. Only before subscribe().
    RealtimeChannel &on(const QString &event, const QString &table, const std::optional<QString> &filterColumn,
                        const QString &filterValue, Handler handler);
    RealtimeChannel &onInsert(const QString &table, const std::optional<QString> &filterColumn,
                              const QString &filterValue, Handler handler)
    {
        return on(QStringLiteral("INSERT"), table, filterColumn, filterValue, std::move(handler));
    }
    RealtimeChannel &onDelete(const QString &table, Handler handler)
    {
        return on(QStringLiteral("DELETE"), table, std::nullopt, QString(), std::move(handler));
    }
    // Joins now (connecting first when needed) and again after every reconnect until removed.
    void subscribe();

signals:
    void joined();
    // The service refused the join or closed the channel; it is joined again after a back-off.
    void errored(const QString &reason);

private:
    friend class RealtimeClient;
    struct Binding {
        QString event;
        QString table;
        std::optional<QString> filter; // "column=eq.value"
        Handler handler;
        std::optional<qint64> serverId;
    };
    RealtimeChannel(RealtimeClient &client, QString name);
    QJsonObject joinPayload(const QString &token) const;
    void deliver(const QJsonObject &payload);

    RealtimeClient &m_client;
    QString m_name;
    State m_state = State::Closed;
    bool m_wanted = false;
    QString m_joinRef;
    QList<Binding> m_bindings;
    QTimer m_rejoin;
    int m_rejoinAttempt = 0;
};

// The hosted back end's realtime channels over one WebSocket: joins with table, events and filter,
// heartbeats, row messages, leaves, and a reconnect with back-off after the connection drops, which joins
// every channel again. The socket is open only while some channel is subscribed.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    explicit RealtimeClient(RealtimeOptions options, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // A new channel of that name (names need not be unique; each channel is its own subscription).
    RealtimeChannel *channel(const QString &name);
    // Leaves the channel and deletes it. Does nothing for a channel already removed.
    void removeChannel(RealtimeChannel *channel);
    QList<RealtimeChannel *> channels() const;
    bool isConnected() const { return m_connected; }
    const RealtimeOptions &options() const { return m_options; }

    // The socket address of a back end's project address: http(s) becomes ws(s), "/realtime/v1/websocket".
    static QUrl endpointFor(const QUrl &projectUrl);

signals:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;
    void ensureConnected();
    void openSocket();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &text);
    void sendHeartbeat();
    void join(RealtimeChannel *channel);
    void scheduleRejoin(RealtimeChannel *channel, const QString &reason);
    void send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef = QString());
    QString nextRef();
    std::chrono::milliseconds backoffFor(int attempt) const;
    void closeWhenIdle();

    RealtimeOptions m_options;
    std::unique_ptr<QWebSocket> m_socket;
    bool m_connected = false;
    bool m_connecting = false;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    int m_reconnectAttempt = 0;
    QList<RealtimeChannel *> m_channels;
    // Join ref → the channel that sent it; a reply to a ref not here (a left channel's) is ignored.
    QHash<QString, QPointer<RealtimeChannel>> m_joins;
    QHash<QString, std::shared_ptr<QTimer>> m_joinTimers;
};

// The process-wide realtime client of the hosted back end, made on first use from its start-up settings
// and the current session's token. Only while SupabaseService::isAvailable().
namespace HostedRealtime {
RealtimeClient &client();
// The signed-in user's id of the back end's current session; empty without one.
QString sessionUserId();
} // namespace HostedRealtime
