#include "shared/navigation/navigation_requests.h"

#include "core/state/app_scope.h"

NavigationRequests &NavigationRequests::instance()
{
    return AppScope::instance().get<NavigationRequests>();
}

void NavigationRequests::push(const QString &location)
{
    emit pushRequested(location);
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

void NavigationRequests::revealFile(const QString &path)
{
    if (!path.isEmpty())
        emit revealRequested(path);
}

void NavigationRequests::setCurrentLocation(const QString &location)
{
    if (m_location == location)
        return;
    m_location = location;
    emit currentLocationChanged(location);
}
