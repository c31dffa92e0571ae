#pragma once

#include <QCoro/QCoroTask>

// Whether the device has any network connection, asked of the platform's connectivity service each time.
namespace ConnectivityGuard {

// True when the service reports a connection of any kind; false when it reports none or cannot tell.
QCoro::Task<bool> hasNetwork();

} // namespace ConnectivityGuard
