/*
 * Plays the server end of a channel protocol over a loopback WebSocket. The constructor wires
 * accepted sockets to onText(), which parses a text message, records and announces it, then
 * answers it according to its event. An accepted join leaves an entry in m_joins with the ids it
 * was given, and sendChange() reads those entries to decide which ids an event names. m_joins is
 * one list for the whole server and starts afresh with a new connection, so it describes the
 * newest connection.
 */
#include "support/fake_realtime_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

FakeRealtimeServer::FakeRealtimeServer(QObject *parent)
    : QObject(parent), m_server(std::make_unique<QWebSocketServer>(QStringLiteral("fake"), QWebSocketServer::NonSecureMode))
{
    // Port 0 lets the system pick a free port, so test programs can run side by side; endpoint()
    // reads the chosen one.
    m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            m_lastQuery = socket->requestUrl().query();
            m_clients.append(socket);
            // A client that reconnects has to join again before sendChange() reaches it. The list
            // is not kept per socket, so a second client connecting also wipes the joins of the
            // first.
            m_joins.clear();
            connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &t) { onText(socket, t); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                // Taken off the list before the deferred delete, so sendRaw() never meets a
                // deleted socket. The joins stay until the next connection or dropClients().
                m_clients.removeOne(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeRealtimeServer::~FakeRealtimeServer()
{
    for (QWebSocket *s : std::as_const(m_clients)) {
        // abort() can emit disconnected at once, and the handler would then remove the socket from
        // m_clients while this loop walks it; cutting the connections first prevents that.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

QString FakeRealtimeServer::endpoint() const
{
    return QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket").arg(m_server->serverPort());
}

QList<FakeRealtimeServer::Message> FakeRealtimeServer::received(const QString &event) const
{
    QList<Message> out;
    for (const Message &m : m_received) {
        if (m.event == event)
            out.append(m);
    }
    return out;
}

QStringList FakeRealtimeServer::joinedTopics() const
{
    QStringList out;
    for (const Join &j : m_joins)
        out.append(j.topic);
    return out;
}

void FakeRealtimeServer::reply(QWebSocket *socket, const Message &to, const QJsonObject &payload)
{
    // Topic and ref are echoed so the client can match the answer to its request; join_ref is
    // added just when the request carried one.
    QJsonObject m{{"topic", to.topic}, {"event", "phx_reply"}, {"payload", payload}, {"ref", to.ref}};
    if (!to.joinRef.isEmpty())
        m.insert("join_ref", to.joinRef);
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
}

void FakeRealtimeServer::onText(QWebSocket *socket, const QString &text)
{
    // Text that is no JSON object gives a message of empty fields, which is still recorded and
    // announced but gets no answer. A ref sent as a number also reads as empty.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    Message m{o.value("topic").toString(), o.value("event").toString(), o.value("payload").toObject(),
              o.value("ref").toString(), o.value("join_ref").toString()};
    m_received.append(m);
    // Emitted before the answer is chosen, so a directly connected slot can still call
    // setRefuseTopic() or setAnswerHeartbeats() for this very message.
    emit messageReceived(m);
    if (m.event == QLatin1String("heartbeat")) {
        if (m_answerHeartbeats)
            reply(socket, m, QJsonObject{{"status", "ok"}, {"response", QJsonObject{}}});
    } else if (m.event == QLatin1String("phx_join")) {
        if (m.topic == m_refuse) {
            reply(socket, m, QJsonObject{{"status", "error"}, {"response", QJsonObject{{"reason", "refused"}}}});
            return;
        }
        Join j{m.topic, m.joinRef, {}, {}};
        QJsonArray answer;
        for (const QJsonValue &b : m.payload.value("config").toObject().value("postgres_changes").toArray()) {
            QJsonObject binding = b.toObject();
            // The counter starts at 100 and is not reset by a reconnect: a first join with two
            // bindings gets 100 and 101, the next join starts at 102. bindings and ids grow
            // together, so the same index in both means the same binding.
            const qint64 id = m_nextId++;
            j.bindings.append(binding);
            j.ids.append(id);
            binding.insert("id", id);
            answer.append(binding);
        }
        m_joins.append(j);
        reply(socket, m, QJsonObject{{"status", "ok"}, {"response", QJsonObject{{"postgres_changes", answer}}}});
    } else if (m.event == QLatin1String("phx_leave")) {
        for (qsizetype i = 0; i < m_joins.size(); ++i) {
            // Both topic and join ref must match, so a late leave of an earlier join does not
            // remove a newer one on the same topic. The leave is answered ok even when nothing
            // matched.
            if (m_joins[i].topic == m.topic && m_joins[i].joinRef == m.joinRef) {
                m_joins.removeAt(i);
                break;
            }
        }
        reply(socket, m, QJsonObject{{"status", "ok"}, {"response", QJsonObject{}}});
    }
}

void FakeRealtimeServer::sendChange(const QString &topic, const QString &type, const QString &table,
                                    const QJsonObject &record, const QJsonObject &oldRecord)
{
    for (const Join &j : std::as_const(m_joins)) {
        if (j.topic != topic)
            continue;
        QJsonArray ids;
        for (qsizetype i = 0; i < j.bindings.size(); ++i) {
            const QString event = j.bindings[i].value("event").toString();
            // With INSERT on a table as id 100 and "*" on it as 101, an INSERT names both ids and
            // an UPDATE just 101. Other fields of a binding, such as a filter, are not looked at.
            if ((event == QLatin1String("*") || event == type) && j.bindings[i].value("table").toString() == table)
                ids.append(j.ids[i]);
        }
        // A join without a matching binding gets no message at all, rather than one with an empty
        // id list.
        if (ids.isEmpty())
            continue;
        const QJsonObject data{{"type", type}, {"schema", "public"}, {"table", table}, {"record", record},
                               {"old_record", oldRecord}, {"commit_timestamp", "2024-05-01T10:00:00Z"}};
        const QJsonObject m{{"topic", topic}, {"event", "postgres_changes"},
                            {"payload", QJsonObject{{"ids", ids}, {"data", data}}}, {"ref", QJsonValue()}};
        sendRaw(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    }
}

void FakeRealtimeServer::sendRaw(const QString &text)
{
    for (QWebSocket *s : std::as_const(m_clients))
        s->sendTextMessage(text);
}

void FakeRealtimeServer::dropClients()
{
    // Iterates over a copy because abort() can run the disconnected handler, which removes the
    // socket from m_clients; that handler also schedules the deletion.
    const QList<QWebSocket *> clients = m_clients;
    m_joins.clear();
    for (QWebSocket *s : clients)
        s->abort();
}
