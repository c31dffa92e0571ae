#include "shared/navigation/navigation_requests.h"

#include <QDesktopServices>
#include <QUrl>

#include "core/state/app_scope.h"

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
    if (held)
        m_held.insert(path);
    else
        m_held.remove(path);
}

bool NavigationRequests::allowLeaving(const QString &path)
{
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
    const QString path = QUrl(m_location, QUrl::TolerantMode).path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

void NavigationRequests::setCurrentLocation(const QString &location)
{
    if (m_location == location)
        return;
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
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

void setOutsideOpener(std::function<bool(const QUrl &)> opener)
{
    outsideOpener() = std::move(opener);
}

bool handOutside(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return outsideOpener() ? outsideOpener()(url) : QDesktopServices::openUrl(url);
}

bool openOutside(const QUrl &url)
{
    if (handOutside(url))
        return true;
    emit NavigationRequests::instance().outsideOpenFailed(url.toString());
    return false;
}
