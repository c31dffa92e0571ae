/*
 * Sends OpenFile to the desktop portal over the session bus and turns its later Response signal
 * into local paths. openWithPortal carries out one whole request; the two public pickers set its
 * options and narrow the result, one by extension and one to the first path. Cancelling, a missing
 * bus and a failed call all come out as an empty list there.
 */
#include "features/book_intake/data/portal_folder_picker.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"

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
    // Non-zero until an answer sets it; openWithPortal reads the paths only when it is 0.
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

namespace {

// One OpenFile request; the local paths it answers.
QCoro::Task<QStringList> openWithPortal(QString title, QVariantMap options)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return QStringList();
    const QString token = QStringLiteral("velmora%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    // Worked out before the call so that Response is connected before the portal can send it. A
    // bus name of ":1.42" with token "velmora7" ends the path in "1_42/velmora7"; the same token
    // must go out as handle_token below.
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalResponse response;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), handle, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &response, SLOT(onResponse(uint, QVariantMap)));
    QDBusInterface chooser(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                           QStringLiteral("org.freedesktop.portal.FileChooser"), bus);
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    const QDBusReply<QDBusObjectPath> reply = chooser.call(QStringLiteral("OpenFile"), QString(), title, options);
    if (!reply.isValid()) {
        logLine(QStringLiteral("BookIntake"), QStringLiteral("no file dialog: ") + reply.error().message());
        co_return QStringList();
    }
    // The receiver `response` lives in the coroutine frame, so it stays valid while this is
    // suspended.
    auto answered = nextSignal(&response, &PortalResponse::done);
    co_await answered;
    QStringList paths;
    if (response.code != 0)
        co_return paths;
    // URIs that are not local files are left out, so even a confirmed dialog can give an empty
    // list.
    for (const QString &uri : response.results.value(QStringLiteral("uris")).toStringList())
        if (QUrl(uri).isLocalFile())
            paths << QUrl(uri).toLocalFile();
    co_return paths;
}

} // namespace

QCoro::Task<QStringList> pickFilesWithPortal(QString title, QStringList extensions)
{
    const QVariantMap options{{QStringLiteral("multiple"), true}};
    auto opening = openWithPortal(title, options);
    const QStringList paths = co_await opening;
    // The dialog offers every file; only the book extensions are kept.
    QStringList kept;
    // With "epub" given, "Novel.EPUB" is kept and "myepub" is not. The break keeps a path from
    // being added twice when two extensions fit.
    for (const QString &path : paths)
        for (const QString &extension : extensions)
            if (path.endsWith(u'.' + extension, Qt::CaseInsensitive)) {
                kept << path;
                break;
            }
    co_return kept;
}

QCoro::Task<std::optional<QString>> pickFolderWithPortal(QString title)
{
    auto opening = openWithPortal(title, QVariantMap{{QStringLiteral("directory"), true}});
    const QStringList paths = co_await opening;
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

#include "portal_folder_picker.moc"
