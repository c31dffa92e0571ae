#pragma once

#include <QCoro/QCoroTask>
#include <functional>

// Whether the machine has any network connection, asked of the platform's connectivity service once per call.
// Used to tell the reader that it is offline; never a reason to refuse work.
class ConnectivityGuard
{
public:
    ConnectivityGuard() = delete;

    // True when the platform reports a connection of any kind; false when it reports none, or reports
    // nothing (no connectivity service, or one that cannot tell).
    static QCoro::Task<bool> hasNetwork();

    // The probe behind hasNetwork; replaceable (tests). The default asks QNetworkInformation.
    using Probe = std::function<QCoro::Task<bool>()>;
    static Probe &probe();
    static QCoro::Task<bool> platformHasNetwork();
};
