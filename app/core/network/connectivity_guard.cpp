/*
 * Tells whether there is a network and of what kind, by calling two replaceable functions that ask
 * Qt's network information by default. The slots are returned by reference and shared by the whole
 * process, so assigning to one changes the answers of all later calls. Where the platform reports
 * nothing, the default answers are "has a network" and "unmetered".
 */
#include "core/network/connectivity_guard.h"

#include <QNetworkInformation>

QCoro::Task<bool> ConnectivityGuard::hasNetwork()
{
    auto task = probe()();
    co_return co_await task;
}

ConnectivityGuard::Probe &ConnectivityGuard::probe()
{
    static Probe current = &ConnectivityGuard::platformHasNetwork;
    return current;
}

QCoro::Task<bool> ConnectivityGuard::platformHasNetwork()
{
    // instance() is null until a backend is loaded, so the first call loads one and later calls
    // reuse it.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        co_return true;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        co_return true;
    // Only a definite Disconnected counts as offline; Unknown, Local and Site all give true.
    co_return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

bool ConnectivityGuard::isOnWifi()
{
    return mediumProbe()() == Medium::wifi;
}

bool ConnectivityGuard::isOnUnmeteredNetwork()
{
    // For a wired or unknown medium this is true while isOnWifi() is false, so the two are not
    // interchangeable.
    return mediumProbe()() != Medium::cellular;
}

ConnectivityGuard::MediumProbe &ConnectivityGuard::mediumProbe()
{
    static MediumProbe current = &ConnectivityGuard::platformMedium;
    return current;
}

ConnectivityGuard::Medium ConnectivityGuard::platformMedium()
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return Medium::unknown;
    const QNetworkInformation *info = QNetworkInformation::instance();
    // The backend may have been loaded by platformHasNetwork() for reachability alone, so support
    // for the medium is checked separately.
    if (!info || !info->supports(QNetworkInformation::Feature::TransportMedium))
        return Medium::unknown;
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return Medium::wifi;
    case QNetworkInformation::TransportMedium::Ethernet:
        return Medium::wired;
    case QNetworkInformation::TransportMedium::Cellular:
        return Medium::cellular;
    // Other media such as Bluetooth end here too and therefore count as unmetered.
    default:
        return Medium::unknown;
    }
}
