#pragma once

#include "core/notifications/notification_service.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>

// Notices through org.freedesktop.Notifications on a session bus: Notify with the application's name and icon,
// the "default" action and the channel's urgency and category; CloseNotification to cancel. Our ids map to the
// server's in both directions, so showing under an id replaces the server's notice and ActionInvoked finds the
// payload. Bodies are escaped when the server renders markup.
class DbusNotificationFacility : public NotificationFacility
{
    Q_OBJECT
public:
    explicit DbusNotificationFacility(const QDBusConnection &connection = QDBusConnection::sessionBus());

    void show(const Notice &notice) override;
    QCoro::Task<> showAndWait(const Notice &notice) override;
    void cancel(int id) override;

    // The hints sent for a channel: "urgency" (byte 0..2) and "category".
    static QVariantMap hintsFor(NotificationChannel channel);

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);
    void onCapabilities(const QStringList &capabilities);

private:
    void forgetServerId(uint serverId);
    // Sends Notify; the reply maps the ids (or reports the server unavailable).
    QDBusPendingCall send(const Notice &notice);

    QDBusConnection m_connection;
    bool m_bodyMarkup = true; // until the server says otherwise, escape
    QHash<int, uint> m_serverIds;
    QHash<uint, int> m_ourIds;
    QHash<int, QString> m_payloads;
};
