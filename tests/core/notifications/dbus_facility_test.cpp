/*
 * Runs the D-Bus facility against a dbus-daemon started for the test, so the desktop's own
 * notification server plays no part. One test registers a fake server on that bus and follows a
 * notice through show, replacement, click and cancel. The other leaves the service name without an
 * owner and checks how the failure is reported. Calls and signals travel asynchronously, so the
 * tests wait for a condition before they check a result. Both skip themselves when the daemon does
 * not start.
 */
#include "core/notifications/dbus_notification_facility.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// A notification server on a private session bus: records Notify and CloseNotification, renders markup.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The members stand in the order of the Notify arguments, because Notify fills a Call by
    // position.
    struct Call {
        QString app;
        uint replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;
    QList<uint> closed;
    // Raised before use, so the first notice gets id 41, the number the test expects further down.
    uint next = 40;

public slots:
    // "body-markup" tells the client that the body is read as markup, which is why plain text has
    // to arrive escaped.
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}; }
    // The C++ types form the D-Bus signature susssasa{sv}i of the notification standard. Qt picks
    // the slot by that signature, so changing a type here would leave the call without a receiver.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls.append({app, replaces, icon, summary, body, actions, hints, timeout});
        // A call that replaces a notice gets the same id back, as a real server does; 0 means a
        // new notice.
        return replaces ? replaces : ++next;
    }
    void CloseNotification(uint id) { closed.append(id); }
};

namespace {
// Owns a session bus for one test. An empty address means that the daemon did not start or printed
// nothing, and the tests check it before they connect.
struct PrivateBus {
    QProcess daemon;
    QString address;
    PrivateBus()
    {
        // With --nofork the daemon stays the direct child of this process, so terminate() reaches
        // it. --print-address writes the bus address to standard output, where readLine picks it
        // up.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address")});
        if (daemon.waitForStarted(kPatienceMs) && daemon.waitForReadyRead(kPatienceMs))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Both names are used again by the next test. Qt returns an existing connection for a name
        // it already knows, so a name left behind would lead to the bus that has ended. The
        // connections are closed before the daemon stops.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
};
} // namespace

TEST(DbusNotifications, NotifyArgumentsReplacementAndATapThatRoutes)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-server"));
    ASSERT_TRUE(server.isConnected());
    FakeNotificationServer fake;
    // The object is registered before the service name, so whoever sees the name on the bus finds
    // the object behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ScopedAppScope scope;
    QDBusConnection app = QDBusConnection::connectToBus(bus.address, QStringLiteral("app"));
    auto owned = std::make_unique<DbusNotificationFacility>(app);
    DbusNotificationFacility *facility = owned.get();
    NotificationService &service = NotificationService::instance();
    service.setFacility(std::move(owned));
    QList<NotificationPayload> routed;
    service.setLiveTapHandler([&](const NotificationPayload &p) { routed.append(p); });

    const NotificationPayload payload = NotificationPayload::novelComments(QStringLiteral("n1"));
    // 12 is the app's own id. The server answers with its own, 41, and the facility has to map
    // between the two for replacing, clicks and closing.
    service.show(QStringLiteral("<b>Title</b>"), QStringLiteral("Tom & <i>Jerry</i>"), NotificationChannel::Community,
                 12, payload);
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 1; }));
    const FakeNotificationServer::Call first = fake.calls[0];
    EXPECT_EQ(first.app, QStringLiteral("Velmora"));
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("<b>Title</b>"));
    // The summary above arrives unchanged, tags included, because the standard allows markup in
    // the body alone. In the body, & and the angle brackets become entities and show up as typed.
    EXPECT_EQ(first.body, QStringLiteral("Tom &amp; &lt;i&gt;Jerry&lt;/i&gt;")) << "markup is escaped";
    // Actions come as pairs of key and label. The key "default" stands for a click on the notice
    // itself, so its label can stay empty.
    EXPECT_EQ(first.actions, (QStringList{QStringLiteral("default"), QString()}));
    EXPECT_EQ(first.hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(first.hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));

    // Showing again under our id replaces the server's notice.
    QTest::qWait(50);
    // The pause above gives the server's reply time to arrive. Until the facility has read id 41
    // from it, a second show has no id to replace.
    service.show(QStringLiteral("T2"), QStringLiteral("B2"), NotificationChannel::Community, 12, payload);
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1].replaces, 41u);

    // The server reports the user's click: the payload routes.
    QTest::qWait(50);
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    // The signal carries an unsigned number and a string, hence the u suffix: a plain 41 would be
    // sent as a signed int and change the signature.
    signal << 41u << QStringLiteral("default");
    server.send(signal);
    ASSERT_TRUE(waitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed[0], payload);

    // Cancelling takes the app's id 12, and the server has to be asked to close 41.
    service.cancel(12);
    ASSERT_TRUE(waitUntil([&] { return !fake.closed.isEmpty(); }));
    EXPECT_EQ(fake.closed[0], 41u);
    Q_UNUSED(facility);
}

// A bus is there, but nobody owns the notification service on it, so connecting works and each
// call to the server fails.
TEST(DbusNotifications, WithoutAServerShowingLogsOneLine)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    ScopedAppScope scope;
    QDBusConnection app = QDBusConnection::connectToBus(bus.address, QStringLiteral("app"));
    NotificationService &service = NotificationService::instance();
    service.setFacility(std::make_unique<DbusNotificationFacility>(app));
    LogCapture log;
    service.show(QStringLiteral("a"), QStringLiteral("b"), NotificationChannel::Downloads, 1, {});
    service.show(QStringLiteral("a"), QStringLiteral("b"), NotificationChannel::Downloads, 2, {});
    // The failure comes back as an asynchronous reply. After the first line the test waits a while
    // longer, so that a second line for notice 2 would have time to appear and be caught by the
    // count.
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
    QTest::qWait(200);
    settleUntil([&] { return log.lines().size() == 1; });
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("[NotificationService] desktop notifications unavailable")));

    // A caller that waits for the server learns that nobody took its notice.
    bool refused = false;
    // show() reports trouble through the log, whereas showAndWait() passes it to its caller as an
    // exception, even though the log line has been written before.
    try {
        runTask(service.showAndWait(QStringLiteral("a"), QStringLiteral("b"), NotificationChannel::Downloads, 3, {}));
    } catch (const std::runtime_error &) {
        refused = true;
    }
    EXPECT_TRUE(refused);
}

#include "dbus_facility_test.moc"
