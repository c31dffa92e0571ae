#pragma once

#include <QCoro/QCoroTask>
#include <functional>

// Whether the machine has any network connection, asked of the platform's connectivity service once per call.
// Used to tell the reader that it is offline; never a reason to refuse work.
class ConnectivityGuard
{
public:
    ConnectivityGuard() = delete;

    // False when the platform reports no connection; true for a connection of any kind and when the platform
    // gives no connectivity information (so work is never refused for want of a report).
    static QCoro::Task<bool> hasNetwork();

    // The kind of the current connection.
    enum class Medium { unknown, wifi, wired, cellular };
    // True only on Wi-Fi (wired and mobile answer false).
    static bool isOnWifi();
    // Wi-Fi, wired, or a platform that cannot tell: the download flows treat these alike and ask before
    // using mobile data only otherwise.
    static bool isOnUnmeteredNetwork();
    using MediumProbe = std::function<Medium()>;
    static MediumProbe &mediumProbe();
    static Medium platformMedium();

    // The probe behind hasNetwork; replaceable (tests). The default asks QNetworkInformation.
    using Probe = std::function<QCoro::Task<bool>()>;
    static Probe &probe();
    static QCoro::Task<bool> platformHasNetwork();
};
