#include "shared/components/notification_count.h"

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "shared/components/link_segments.h"
#include "shared/navigation/navigation_requests.h"

#include <QQmlEngine>
#include <QUrl>

std::unique_ptr<UnreadNotifications> UnreadNotifications::create(AppScope &)
{
    return std::unique_ptr<UnreadNotifications>(new UnreadNotifications());
}

UnreadNotifications &UnreadNotifications::instance()
{
    return AppScope::instance().get<UnreadNotifications>();
}

UnreadNotifications *UnreadNotifications::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<UnreadNotifications>();
}

void UnreadNotifications::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    emit countChanged();
}

NavigationQml::NavigationQml(QObject *parent)
    : QObject(parent)
{
    connect(&NavigationRequests::instance(), &NavigationRequests::currentLocationChanged, this,
            &NavigationQml::currentLocationChanged);
    connect(&NavigationRequests::instance(), &NavigationRequests::leaveRefused, this, &NavigationQml::leaveRefused);
}

void NavigationQml::holdPage(const QString &path, bool held)
{
    NavigationRequests::instance().holdPage(path, held);
}

QString NavigationQml::currentPath() const
{
    return NavigationRequests::instance().currentPath();
}

QString NavigationQml::currentLocation() const
{
    return NavigationRequests::instance().currentLocation();
}

void NavigationQml::push(const QString &location)
{
    NavigationRequests::instance().push(location);
}

void NavigationQml::pushOnRoot(const QString &location)
{
    NavigationRequests::instance().pushOnRoot(location);
}

void NavigationQml::go(const QString &location)
{
    NavigationRequests::instance().go(location);
}

void NavigationQml::back()
{
    NavigationRequests::instance().back();
}

void NavigationQml::pushCoverZoom(const QString &location, const QString &tag, const QRectF &launchRect,
                                  double launchRadius)
{
    NavigationRequests::instance().pushCoverZoom(location, tag, launchRect, launchRadius);
}

QString NavigationQml::inAppBrowserLocation(const QString &link) const
{
    return ::inAppBrowserLocation(link).value_or(QString());
}

bool NavigationQml::openInAppBrowser(const QString &link, bool rootNavigator)
{
    return ::openInAppBrowser(link, rootNavigator);
}

void NavigationQml::openExternal(const QString &link)
{
    const QUrl url(normalizeLinkUrl(link), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    openOutside(url);
}

void NavigationQml::revealFile(const QString &path)
{
    emit revealRequested(path);
    NavigationRequests::instance().revealFile(path);
}

bool NavigationQml::desktopSettingsNavApplies(const QString &path, double windowWidth)
{
    return path.startsWith(QLatin1String("/settings/")) && windowWidth >= 1280;
}
