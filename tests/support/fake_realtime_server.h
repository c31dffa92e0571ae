#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QWebSocket;
class QWebSocketServer;

// A loopback stand-in for the hosted back end's realtime socket on 127.0.0.1: records every message, answers
// joins (ok, with one id per row binding) and heartbeats, and sends row events to joined topics.
class FakeRealtimeServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeRealtimeServer(QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    // "ws://127.0.0.1:<port>/realtime/v1/websocket"
    QString endpoint() const;

    struct Message {
        QString topic;
        QString event;
        QJsonObject payload;
        QString ref;
        QString joinRef;
    };
    QList<Message> received() const { return m_received; }
    QList<Message> received(const QString &event) const;
    // Topics joined and not left on the open connection.
    QStringList joinedTopics() const;
    int connectionCount() const { return m_connections; }
    QString lastQuery() const { return m_lastQuery; }

    void setAnswerHeartbeats(bool on) { m_answerHeartbeats = on; }
    // Joins of this topic are refused ("error") while set.
    void setRefuseTopic(const QString &topic) { m_refuse = topic; }

    // A row event on a joined topic, naming the ids of that join's bindings of the row's kind and table.
    void sendChange(const QString &topic, const QString &type, const QString &table, const QJsonObject &record,
                    const QJsonObject &oldRecord = {});
    void sendRaw(const QString &text);
    // Closes every client connection, as a server going away does.
    void dropClients();

signals:
    void messageReceived(const FakeRealtimeServer::Message &message);

private:
    void onText(QWebSocket *socket, const QString &text);
    void reply(QWebSocket *socket, const Message &to, const QJsonObject &payload);

    std::unique_ptr<QWebSocketServer> m_server;
    QList<QWebSocket *> m_clients;
    QList<Message> m_received;
    struct Join {
        QString topic;
        QString joinRef;
        QList<QJsonObject> bindings;
        QList<qint64> ids;
    };
    QList<Join> m_joins;
    qint64 m_nextId = 100;
    int m_connections = 0;
    bool m_answerHeartbeats = true;
    QString m_refuse;
    QString m_lastQuery;
};
