#include "features/book_intake/data/portal_folder_picker.h"

#include "core/logging/log.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QRandomGenerator>
#include <QUrl>

namespace {

// Receives the portal's Response signal for one request.
class PortalResponse : public QObject
{
    Q_OBJECT
public:
    uint code = 2;
    QVariantMap results;

public slots:
    void onResponse(uint response, const QVariantMap &answer)
    {
        code = response;
        results = answer;
        emit done();
    }

signals:
    void done();
};

} // namespace

QCoro::Task<std::optional<QString>> pickFolderWithPortal(QString title)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    const QString token = QStringLiteral("velmora%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalResponse response;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), handle, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &response, SLOT(onResponse(uint, QVariantMap)));
    QDBusInterface chooser(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                           QStringLiteral("org.freedesktop.portal.FileChooser"), bus);
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("directory"), true},
                              {QStringLiteral("modal"), true}};
    const QDBusReply<QDBusObjectPath> reply = chooser.call(QStringLiteral("OpenFile"), QString(), title, options);
    if (!reply.isValid()) {
        logLine(QStringLiteral("LinkedFolders"), QStringLiteral("no folder dialog: ") + reply.error().message());
        co_return std::nullopt;
    }
    auto answered = qCoro(&response, &PortalResponse::done);
    co_await answered;
    if (response.code != 0)
        co_return std::nullopt;
    const QStringList uris = response.results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty() || !QUrl(uris.first()).isLocalFile())
        co_return std::nullopt;
    co_return QUrl(uris.first()).toLocalFile();
}

#include "portal_folder_picker.moc"
