/*
 * Turns each notice into an asynchronous D-Bus Notify call and keeps the bookkeeping that later
 * server signals depend on. Sending stores the payload under our id at once, while the id mapping
 * is filled in only when the reply arrives through the event loop. From then on a repeat replaces
 * the notice, a default action emits its payload, and a close signal or a cancel drops the
 * entries. An error reply is emitted as unavailable, whereas a missing bus connection makes
 * sending throw.
 */
#include "core/notifications/dbus_notification_facility.h"

#include "core/platform/signal_wait.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <stdexcept>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DbusNotificationFacility::DbusNotificationFacility(const QDBusConnection &connection) : m_connection(connection)
{
    if (!m_connection.isConnected())
        return;
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(onClosed(uint, uint)));
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // Asked asynchronously so that construction does not block. Until the reply comes, and for
    // good if it is an error, m_bodyMarkup keeps its initial true and bodies are escaped.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError())
            onCapabilities(reply.value());
        w->deleteLater();
    });
}

QVariantMap DbusNotificationFacility::hintsFor(NotificationChannel channel)
{
    // Must stay a uchar: QtDBus marshals a variant by its type, and the protocol defines urgency
    // as a byte. 1 is normal, 0 is low.
    uchar urgency = 1;
    QString category;
    switch (channel) {
    case NotificationChannel::Downloads:
        category = QStringLiteral("transfer.complete");
        break;
    case NotificationChannel::ReadingReminder:
    case NotificationChannel::CoinAvailable:
        urgency = 0;
        category = QStringLiteral("x-velmora.reminder");
        break;
    case NotificationChannel::NewChapter:
        category = QStringLiteral("x-velmora.new-chapter");
        break;
    case NotificationChannel::Community:
        category = QStringLiteral("im.received");
        break;
    case NotificationChannel::Announcements:
        category = QStringLiteral("x-velmora.announcement");
        break;
    }
    return {{QStringLiteral("urgency"), QVariant::fromValue(urgency)},
            {QStringLiteral("category"), category},
            {QStringLiteral("desktop-entry"), QStringLiteral("velmora")}};
}

void DbusNotificationFacility::onCapabilities(const QStringList &capabilities)
{
    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
}

void DbusNotificationFacility::show(const Notice &notice)
{
    send(notice);
}

QCoro::Task<> DbusNotificationFacility::showAndWait(const Notice &notice)
{
    // The pending call is a shared handle, so this second watcher sees the same reply as the one
    // made in send. On an error reply the caller gets an exception and unavailable is emitted as
    // well.
    const QDBusPendingCall call = send(notice);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    auto answered = nextSignal(watcher, &QDBusPendingCallWatcher::finished);
    co_await answered;
    watcher->deleteLater();
    if (call.isError())
        throw std::runtime_error(call.error().message().toStdString());
}

QDBusPendingCall DbusNotificationFacility::send(const Notice &notice)
{
    if (!m_connection.isConnected())
        throw std::runtime_error("no session bus");
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // 0 asks the server for a new notice; a known server id asks it to replace that one.
    const uint replaces = m_serverIds.value(notice.id, 0);
    // The summary is plain text by the protocol; the body may be rendered as markup, so text from novels and
    // servers is escaped there.
    const QString body = m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    // The order and types of these arguments form the Notify signature. The final -1 leaves the
    // expiry time to the server.
    call << QStringLiteral("Velmora") << replaces << QStringLiteral("velmora") << notice.title << body
         << QStringList{QStringLiteral("default"), QString()} << hintsFor(notice.channel) << qint32(-1);
    m_payloads.insert(notice.id, notice.payloadText);
    // Copied because the reply arrives later, when the referenced notice may be gone.
    const int id = notice.id;
    const QDBusPendingCall pending = m_connection.asyncCall(call);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            emit unavailable(reply.error().message());
            return;
        }
        const uint serverId = reply.value();
        // If our id 7 was mapped to 40 and the server answers 41, the entry for 40 is dropped.
        // Otherwise a late close signal for 40 would erase the live mapping and payload of 7.
        if (const auto old = m_serverIds.constFind(id); old != m_serverIds.cend() && *old != serverId)
            m_ourIds.remove(*old);
        m_serverIds.insert(id, serverId);
        m_ourIds.insert(serverId, id);
    });
    return pending;
}

void DbusNotificationFacility::cancel(int id)
{
    m_payloads.remove(id);
    const auto it = m_serverIds.constFind(id);
    if (it == m_serverIds.cend() || !m_connection.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << *it;
    m_connection.asyncCall(call);
    // Dropped without waiting for the server's close signal, which then finds no entry. Both uses
    // of *it must come before the erase that invalidates it.
    m_ourIds.remove(*it);
    m_serverIds.erase(it);
}

void DbusNotificationFacility::onActionInvoked(uint serverId, const QString &actionKey)
{
    if (actionKey != QLatin1String("default"))
        return;
    const auto it = m_ourIds.constFind(serverId);
    // The signal may concern another program's notice, or one of ours that was already cancelled.
    if (it == m_ourIds.cend())
        return;
    emit tapped(m_payloads.value(*it));
}

void DbusNotificationFacility::onClosed(uint serverId, uint reason)
{
    Q_UNUSED(reason);
    forgetServerId(serverId);
}

void DbusNotificationFacility::forgetServerId(uint serverId)
{
    const auto it = m_ourIds.constFind(serverId);
    if (it == m_ourIds.cend())
        return;
    // Both removals read *it, so the erase from m_ourIds comes last.
    m_serverIds.remove(*it);
    m_payloads.remove(*it);
    m_ourIds.erase(it);
}
