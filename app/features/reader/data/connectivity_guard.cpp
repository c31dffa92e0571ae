/*
 * Reports whether there is a network by running a replaceable probe, which by default reads the
 * reachability given by QNetworkInformation.
 */
#include "features/reader/data/connectivity_guard.h"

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
    // The backend is loaded only while no instance exists yet, so later calls skip this step.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        co_return false;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        co_return false;
    // Besides Online, a connection that reaches only the local network or site counts as a
    // network.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown:
        co_return false;
    default:
        co_return true;
    }
}
