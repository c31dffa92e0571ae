#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The installed application's version and build number.
struct AppVersionInfo {
    QString version;
    QString buildNumber;
};

// The installed version, read once per process from the application's package information. Throws when the
// package carries no version.
QCoro::Task<AppVersionInfo> appVersionProvider();
