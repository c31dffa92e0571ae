/*
 * Multiplexes named row-event channels over one WebSocket and turns incoming JSON messages into
 * handler calls. Subscribing marks a channel as wanted and joins it, opening the socket first when
 * there is none; once connected, each wanted channel is joined. A join stays listed under its ref
 * until a reply, a timeout, a removal or a disconnect takes it out, and refusals, timeouts and
 * channel errors lead to a delayed rejoin. The wanted flag, not the state, records what the caller
 * asked for and decides what is joined again after a drop.
 */
#include "core/network/realtime_client.h"

#include "core/logging/log.h"
#include "core/network/supabase_service.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace {
const QString kTag = QStringLiteral("realtime");
// Topic of the heartbeats; onMessage tells their replies from join replies by it.
const QString kPhoenix = QStringLiteral("phoenix");
} // namespace

// The client is the QObject parent, so channels that were not removed are deleted along with it.
RealtimeChannel::RealtimeChannel(RealtimeClient &client, QString name)
    : QObject(&client), m_client(client), m_name(std::move(name))
{
    m_rejoin.setSingleShot(true);
    connect(&m_rejoin, &QTimer::timeout, this, [this] {
        if (m_wanted)
            m_client.join(this);
    });
}

// Appends only, and the order matters: onMessage pairs the ids of the join reply with the bindings
// by position.
RealtimeChannel &RealtimeChannel::on(const QString &event, const QString &table,
                                     const std::optional<QString> &filterColumn, const QString &filterValue,
                                     Handler handler)
{
    Binding b{event, table, std::nullopt, std::move(handler), std::nullopt};
    // Column "room" with value "7" gives "room=eq.7". Without a column the value is ignored and
    // the binding stays unfiltered.
    if (filterColumn)
        b.filter = *filterColumn + QStringLiteral("=eq.") + filterValue;
    m_bindings.append(std::move(b));
    return *this;
}

void RealtimeChannel::subscribe()
{
    // A repeated call must not start a second join, which would discard the ref of the one under
    // way.
    if (m_wanted)
        return;
    m_wanted = true;
    m_client.join(this);
}

QJsonObject RealtimeChannel::joinPayload(const QString &token) const
{
    QJsonArray changes;
    for (const Binding &b : m_bindings) {
        QJsonObject c{{QStringLiteral("event"), b.event},
                      {QStringLiteral("schema"), QStringLiteral("public")},
                      {QStringLiteral("table"), b.table}};
        // The key is left out entirely for an unfiltered binding.
        if (b.filter)
            c.insert(QStringLiteral("filter"), *b.filter);
        changes.append(c);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), changes}};
    return QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}};
}

// Works in two passes: first it collects the handlers whose binding matches the row, then it calls
// them. Calling them from copies keeps the loop valid when a handler adds bindings or removes the
// channel.
void RealtimeChannel::deliver(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    RealtimeChange change;
    change.type = data.value(QStringLiteral("type")).toString();
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.record = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    if (change.type.isEmpty() || change.table.isEmpty())
        return;
    QList<qint64> ids;
    for (const QJsonValue &v : payload.value(QStringLiteral("ids")).toArray())
        ids.append(qint64(v.toDouble()));
    // The service names the bindings a row matched by the ids it gave them in its join reply; without ids
    // (or before the reply) the row goes to every binding of its table and kind.
    QList<Handler> targets;
    for (const Binding &b : std::as_const(m_bindings)) {
        const bool kind = b.event == QLatin1String("*") || b.event == change.type;
        if (!kind || b.table != change.table)
            continue;
        // With ids [7], a binding holding server id 7 is called and one holding 8 is skipped; a
        // binding that got no id is still called.
        if (!ids.isEmpty() && b.serverId && !ids.contains(*b.serverId))
            continue;
        targets.append(b.handler);
    }
    // Removal clears m_wanted at once but deletes the object later, so the flag catches a removed
    // channel and the pointer one that is already gone.
    QPointer<RealtimeChannel> alive(this);
    for (const Handler &h : targets) {
        if (!alive || !m_wanted)
            return; // a handler removed its own channel
        h(change);
    }
}

// Starts no timer and opens no socket; the first subscribe() does that.
RealtimeClient::RealtimeClient(RealtimeOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    m_heartbeat.setInterval(m_options.heartbeatInterval);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeClient::openSocket);
}

RealtimeClient::~RealtimeClient()
{
    if (m_socket) {
        // Signals are cut before the abort, since onDisconnected would otherwise run during
        // destruction and could start a reconnect.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QUrl RealtimeClient::endpointFor(const QUrl &projectUrl)
{
    QUrl url(projectUrl);
    url.setScheme(projectUrl.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    return url;
}

RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    auto *c = new RealtimeChannel(*this, name);
    m_channels.append(c);
    return c;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    // The lookup compares pointers without following them, so a second removal of the same channel
    // ends here.
    if (!channel || !m_channels.removeOne(channel))
        return;
    const bool wasJoined = channel->m_state == RealtimeChannel::State::Joined ||
                           channel->m_state == RealtimeChannel::State::Joining;
    // The object lives on until the event loop deletes it, so the flag and the timer are cleared
    // now to keep it from joining or delivering again.
    channel->m_wanted = false;
    channel->m_rejoin.stop();
    if (m_connected && wasJoined)
        send(channel->topic(), QStringLiteral("phx_leave"), {}, nextRef(), channel->m_joinRef);
    // A late reply to this join then finds no entry, and dropping the timer cancels its timeout.
    m_joins.remove(channel->m_joinRef);
    m_joinTimers.remove(channel->m_joinRef);
    // Not deleted directly, because the call may come from one of the channel's own handlers or
    // signals.
    channel->deleteLater();
    closeWhenIdle();
}

QList<RealtimeChannel *> RealtimeClient::channels() const
{
    return m_channels;
}

void RealtimeClient::ensureConnected()
{
    // A running back-off is respected: a channel subscribed during the wait is joined by
    // onConnected when the reconnect succeeds.
    if (m_connected || m_connecting || m_reconnect.isActive())
        return;
    openSocket();
}

void RealtimeClient::openSocket()
{
    if (m_connected || m_connecting)
        return;
    // A leftover socket is detached first, so its late signals can't change the state of the new
    // connection.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
    m_connecting = true;
    m_socket = std::make_unique<QWebSocket>();
    // Qt closes the connection past this size; the smaller cap below drops a single long message instead.
    m_socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageBytes) * 4);
    connect(m_socket.get(), &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
    QUrl url = m_options.endpoint;
    // Starts from the endpoint's own query, so items already in it are kept.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("apikey"), m_options.apiKey);
    // This version of the Phoenix protocol frames messages as JSON objects, the shape send()
    // writes and onMessage() reads.
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    m_socket->open(url);
}

void RealtimeClient::onConnected()
{
    m_connecting = false;
    // Set before the loop below, because join() sends nothing while this is false.
    m_connected = true;
    m_reconnectAttempt = 0;
    // A ref left from an earlier connection would make the first heartbeat tick look like a
    // timeout.
    m_pendingHeartbeat.clear();
    m_heartbeat.start();
    emit connectedChanged(true);
    for (RealtimeChannel *c : std::as_const(m_channels)) {
        if (c->m_wanted)
            join(c);
    }
}

void RealtimeClient::onDisconnected()
{
    // Remembered so that connectedChanged(false) is emitted only if the connection had been up.
    const bool was = m_connected;
    m_connecting = false;
    m_connected = false;
    m_heartbeat.stop();
    m_pendingHeartbeat.clear();
    // Pending joins and rejoin timers are dropped because onConnected joins each wanted channel
    // afresh; left running, they would compete with the reconnect.
    m_joins.clear();
    m_joinTimers.clear();
    bool wanted = false;
    for (RealtimeChannel *c : std::as_const(m_channels)) {
        c->m_rejoin.stop();
        c->m_state = RealtimeChannel::State::Closed;
        wanted = wanted || c->m_wanted;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        // Deleted later, as this slot runs inside a signal of that same socket.
        m_socket.release()->deleteLater();
    }
    if (was)
        emit connectedChanged(false);
    if (!wanted)
        return;
    const auto wait = backoffFor(m_reconnectAttempt++);
    logLine(kTag, QStringLiteral("connection lost; reconnecting in %1 ms").arg(wait.count()));
    m_reconnect.start(wait);
}

// Shuts the connection down once no channel is wanted. It detaches the socket before closing it,
// so onDisconnected doesn't run and the flags, timers and signal are handled here instead.
void RealtimeClient::closeWhenIdle()
{
    for (RealtimeChannel *c : std::as_const(m_channels)) {
        if (c->m_wanted)
            return;
    }
    m_reconnect.stop();
    m_heartbeat.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        m_socket.release()->deleteLater();
    }
    const bool was = m_connected;
    m_connected = false;
    m_connecting = false;
    m_reconnectAttempt = 0;
    if (was)
        emit connectedChanged(false);
}

// Attempts count from 0 and are capped at the last entry: with the default list, attempts 0 to 4
// wait 1000, 2000, 5000, 10000 and 10000 ms. An empty list gives one second.
std::chrono::milliseconds RealtimeClient::backoffFor(int attempt) const
{
    if (m_options.backoff.isEmpty())
        return std::chrono::milliseconds(1000);
    return m_options.backoff.at(std::min<qsizetype>(attempt, m_options.backoff.size() - 1));
}

// Joins, leaves and heartbeats share the counter, and it isn't reset on reconnect, so an old reply
// can't match a newer request.
QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

void RealtimeClient::send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    // Nothing is queued while offline; joins are sent again by onConnected.
    if (!m_socket || !m_connected)
        return;
    QJsonObject message{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("payload"), payload},
                        {QStringLiteral("ref"), ref}};
    if (!joinRef.isEmpty())
        message.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// Also serves as the rejoin: each call gives the channel a new ref and gives up the previous join,
// whose late reply is then ignored.
void RealtimeClient::join(RealtimeChannel *channel)
{
    if (!channel->m_wanted)
        return;
    // Only marks the channel and asks for a connection; onConnected calls this method again to
    // send the join.
    if (!m_connected) {
        channel->m_state = RealtimeChannel::State::Joining;
        ensureConnected();
        return;
    }
    m_joins.remove(channel->m_joinRef);
    m_joinTimers.remove(channel->m_joinRef);
    // The ids belong to the previous join, and the reply to this one may not cover each binding.
    for (auto &b : channel->m_bindings)
        b.serverId.reset();
    channel->m_state = RealtimeChannel::State::Joining;
    channel->m_joinRef = nextRef();
    m_joins.insert(channel->m_joinRef, channel);
    // Deleted later: the timer may be dropped from inside its own timeout.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *t) {
        // Stopped first, so a dropped timer can't fire before it is deleted.
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    const QString ref = channel->m_joinRef;
    // Captures the ref instead of the channel: if the join was settled or the channel removed
    // meanwhile, take() gives null and nothing happens.
    connect(timer.get(), &QTimer::timeout, this, [this, ref] {
        const QPointer<RealtimeChannel> c = m_joins.take(ref);
        m_joinTimers.remove(ref);
        if (c)
            scheduleRejoin(c, QStringLiteral("join timed out"));
    });
    timer->start(m_options.joinTimeout);
    m_joinTimers.insert(ref, timer);
    // Asked for at each join, so a rejoin uses the token current at that moment.
    const QString token = m_options.accessToken ? m_options.accessToken() : QString();
    send(channel->topic(), QStringLiteral("phx_join"), channel->joinPayload(token.isEmpty() ? m_options.apiKey : token),
         ref, ref);
}

void RealtimeClient::scheduleRejoin(RealtimeChannel *channel, const QString &reason)
{
    channel->m_state = RealtimeChannel::State::Errored;
    logLine(kTag, channel->m_name + QStringLiteral(": ") + reason);
    // A slot may remove the channel here; that clears m_wanted, which is why the flag is checked
    // after the signal.
    emit channel->errored(reason);
    if (!channel->m_wanted)
        return;
    // The counter is per channel and returns to 0 on a successful join, apart from the socket's
    // own reconnect counter.
    channel->m_rejoin.start(backoffFor(channel->m_rejoinAttempt++));
}

void RealtimeClient::sendHeartbeat()
{
    if (!m_connected)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket has not noticed.
        logLine(kTag, QStringLiteral("heartbeat timed out"));
        // The abort makes the socket report a disconnect, and onDisconnected then does the cleanup
        // and schedules the reconnect.
        if (m_socket)
            m_socket->abort();
        return;
    }
    m_pendingHeartbeat = nextRef();
    send(kPhoenix, QStringLiteral("heartbeat"), {}, m_pendingHeartbeat);
}

// Checks the size, then routes replies by ref and other messages by topic. A UTF-16 unit takes at
// most 3 UTF-8 bytes, so with the default cap of 262144 a text of 80000 units passes uncounted
// (240000), while one of 100000 (300000) is converted and measured.
void RealtimeClient::onMessage(const QString &text)
{
    // Size in UTF-8 bytes is at least the UTF-16 length; count exactly only when near the cap.
    if (text.size() > m_options.maxMessageBytes ||
        (text.size() * 3 > m_options.maxMessageBytes && text.toUtf8().size() > m_options.maxMessageBytes)) {
        logLine(kTag, QStringLiteral("dropped a message of more than %1 bytes").arg(m_options.maxMessageBytes));
        return;
    }
    // Invalid JSON gives an empty object, whose empty event and topic match nothing below.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value(QStringLiteral("topic")).toString();
    const QString event = message.value(QStringLiteral("event")).toString();
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    const QString ref = message.value(QStringLiteral("ref")).toString();
    if (event == QLatin1String("phx_reply")) {
        if (topic == kPhoenix) {
            if (ref == m_pendingHeartbeat)
                m_pendingHeartbeat.clear();
            return;
        }
        // Taking the entry out makes a duplicate reply harmless. Replies to leaves end here too,
        // since their refs are not listed.
        const QPointer<RealtimeChannel> c = m_joins.take(ref);
        m_joinTimers.remove(ref);
        if (!c || !c->m_wanted)
            return;
        if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
            const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
            const QString reason = response.value(QStringLiteral("reason")).toString();
            scheduleRejoin(c, QStringLiteral("join refused") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
            return;
        }
        const QJsonArray ids = payload.value(QStringLiteral("response")).toObject().value(QStringLiteral("postgres_changes")).toArray();
        // Paired by position: ids 11 and 12 go to the first and second binding. A shorter reply
        // leaves the remaining bindings without an id.
        for (qsizetype i = 0; i < c->m_bindings.size() && i < ids.size(); ++i) {
            const QJsonValue id = ids.at(i).toObject().value(QStringLiteral("id"));
            if (id.isDouble())
                c->m_bindings[i].serverId = qint64(id.toDouble());
        }
        c->m_state = RealtimeChannel::State::Joined;
        c->m_rejoinAttempt = 0;
        emit c->joined();
        return;
    }
    // Messages reach the channel of their topic that holds the current join (older joins' replies and rows
    // from a topic nobody here follows are ignored).
    const QString joinRef = message.value(QStringLiteral("join_ref")).toString();
    // Iterates over a copy, because handlers and slots may add or remove channels meanwhile.
    const QList<RealtimeChannel *> channels = m_channels;
    for (RealtimeChannel *c : channels) {
        if (c->topic() != topic || !c->m_wanted)
            continue;
        if (!joinRef.isEmpty() && joinRef != c->m_joinRef)
            continue;
        if (event == QLatin1String("postgres_changes")) {
            // Rows that arrive before the join reply are dropped.
            if (c->m_state == RealtimeChannel::State::Joined)
                c->deliver(payload);
        } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
            if (c->m_state != RealtimeChannel::State::Closed && m_channels.contains(c))
                scheduleRejoin(c, event == QLatin1String("phx_error") ? QStringLiteral("channel error")
                                                                     : QStringLiteral("channel closed"));
        }
    }
}

namespace {
struct HostedRealtimeState {
    std::unique_ptr<RealtimeClient> client;
};
} // namespace

RealtimeClient &HostedRealtime::client()
{
    HostedRealtimeState &s = AppScope::instance().get<HostedRealtimeState>();
    // Address and key are read once, when the client is made; later changes to the settings don't
    // reach it.
    if (!s.client) {
        SupabaseClient &backend = SupabaseService::client();
        RealtimeOptions options;
        options.endpoint = RealtimeClient::endpointFor(QUrl(backend.settings().url));
        options.apiKey = backend.settings().anonKey;
        // Looks the session up at each call, so sign-ins and renewals after construction are seen
        // by the next join.
        options.accessToken = [] {
            if (!SupabaseService::isAvailable())
                return QString();
            const auto session = SupabaseService::client().auth().currentSession();
            return session ? session->accessToken : QString();
        };
        s.client = std::make_unique<RealtimeClient>(std::move(options));
    }
    return *s.client;
}

QString HostedRealtime::sessionUserId()
{
    if (!SupabaseService::isAvailable())
        return {};
    const auto session = SupabaseService::client().auth().currentSession();
    return session ? session->userId : QString();
}
