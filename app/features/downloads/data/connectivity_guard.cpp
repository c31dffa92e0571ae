/*
 * Tells whether the device has a network by asking Qt's reachability, without contacting a server
 * itself.
 */
#include "features/downloads/data/connectivity_guard.h"

#include <QNetworkInformation>

namespace ConnectivityGuard {

QCoro::Task<bool> hasNetwork()
{
    // Qt's instance() stays null until a backend is loaded, so the first call loads one.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        co_return false;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        co_return false;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        co_return true;
    // Unknown reachability counts as no network.
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    co_return false;
}

} // namespace ConnectivityGuard
