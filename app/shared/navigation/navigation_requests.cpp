/*
 * Relays navigation wishes as signals and decides how links and outside addresses are opened. The
 * request methods change no page themselves: whoever listens to the signals acts on them, while
 * the shared object remembers the current location and the held paths. In-app links are first
 * turned into a browser route and then pushed; outside addresses go to an installed opener, or
 * else to xdg-open, or else to the toolkit. A failed outside opening is reported through one
 * signal, sometimes well after the call has returned.
 */
#include "shared/navigation/navigation_requests.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "core/state/app_scope.h"
#include "core/logging/log.h"

NavigationRequests &NavigationRequests::instance()
{
    return AppScope::instance().get<NavigationRequests>();
}

void NavigationRequests::push(const QString &location)
{
    emit pushRequested(location);
}

void NavigationRequests::pushOnRoot(const QString &location)
{
    emit pushOnRootRequested(location);
}

void NavigationRequests::pushCoverZoom(const QString &location, const QString &tag, const QRectF &launchRect,
                                       double launchRadius)
{
    emit pushCoverZoomRequested(location, tag, launchRect, launchRadius);
}

void NavigationRequests::back()
{
    emit backRequested();
}

void NavigationRequests::go(const QString &location)
{
    emit goRequested(location);
}

void NavigationRequests::holdPage(const QString &path, bool held)
{
    // Holds are a set, not a count: a path held twice is free again after one release.
    if (held)
        m_held.insert(path);
    else
        m_held.remove(path);
}

bool NavigationRequests::allowLeaving(const QString &path)
{
    // The refusal signal goes out before the caller gets false, so asking about a held path is not
    // a silent check.
    if (!m_held.contains(path))
        return true;
    emit leaveRefused(path);
    return false;
}

void NavigationRequests::revealFile(const QString &path)
{
    if (!path.isEmpty())
        emit revealRequested(path);
}

QString NavigationRequests::currentPath() const
{
    // Only the path part is kept: /a/b?x=1 gives /a/b, and an empty location gives /.
    const QString path = QUrl(m_location, QUrl::TolerantMode).path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

void NavigationRequests::setCurrentLocation(const QString &location)
{
    if (m_location == location)
        return;
    // Stored before the signal, so a listener that asks for currentPath() gets the new one.
    m_location = location;
    emit currentLocationChanged(location);
}

QString normalizeLinkUrl(const QString &link)
{
    return link.startsWith(QLatin1String("www.")) ? QStringLiteral("https://") + link : link;
}

std::optional<QString> inAppBrowserLocation(const QString &link)
{
    const QString address = normalizeLinkUrl(link.trimmed());
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // The whole address is percent-encoded so that its own & and = do not read as further route
    // parameters: &x=1 becomes %26x%3D1.
    return QStringLiteral("/discover/browser?browseOnly=true&url=") + QString::fromLatin1(QUrl::toPercentEncoding(address));
}

bool openInAppBrowser(const QString &link, bool rootNavigator)
{
    const std::optional<QString> location = inAppBrowserLocation(link);
    if (!location)
        return false;
    if (rootNavigator)
        NavigationRequests::instance().pushOnRoot(*location);
    else
        NavigationRequests::instance().push(*location);
    return true;
}

namespace {
std::function<bool(const QUrl &)> &outsideOpener()
{
    // Returned by reference, so setOutsideOpener() assigns to the same object that openOutside()
    // reads; an empty function means none is installed.
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

// The address as the user reads it and would paste it: a folder or file as its path, anything else as written.
QString shownAddress(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void sayNotOpened(const QUrl &url, const QString &message)
{
    emit NavigationRequests::instance().outsideOpenFailed(shownAddress(url), message);
}

// xdg-open answers only through its exit status: it starts fine and then finds no program (a bare desktop gives
// 3), so a start is not an opening. It runs apart, its address one argument that never reaches a shell; a
// program it hands over to may outlive it and keeps running whatever this one does.
void runDesktopOpener(const QString &program, const QUrl &url, const QString &message)
{
    // The process has no parent and must delete itself: the finished() handler does so once it has
    // run, the errorOccurred() handler when it never started, as Qt sends no finished() then.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, process, [process, url, message](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            logLine(QStringLiteral("Outside"), QStringLiteral("xdg-open ended with %1 for %2")
                                                   .arg(status == QProcess::NormalExit ? QString::number(code) : QStringLiteral("a crash"),
                                                        url.scheme()));
            sayNotOpened(url, message);
        }
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, url, message](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash is answered by finished()
        logLine(QStringLiteral("Outside"), QStringLiteral("xdg-open could not be started"));
        sayNotOpened(url, message);
        process->deleteLater();
    });
    process->start();
}
} // namespace

void setOutsideOpener(std::function<bool(const QUrl &)> opener)
{
    outsideOpener() = std::move(opener);
}

bool openOutside(const QUrl &url, const QString &message)
{
    // A bare path such as /a/b has no scheme and is refused here, so callers must pass a full URL.
    if (!url.isValid() || url.scheme().isEmpty()) {
        sayNotOpened(url, message);
        return false;
    }
    if (outsideOpener()) {
        // An installed opener has the last word: its false does not fall through to xdg-open.
        if (outsideOpener()(url))
            return true;
        sayNotOpened(url, message);
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!program.isEmpty()) {
        runDesktopOpener(program, url, message);
        // True means only that xdg-open was asked to start; a failure comes later through
        // outsideOpenFailed.
        return true;
    }
    // No xdg-open: the toolkit's own opener, whose false is a plain "nothing here opens it".
    if (QDesktopServices::openUrl(url))
        return true;
    sayNotOpened(url, message);
    return false;
}
