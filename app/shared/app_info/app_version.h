#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The installed application's version and build number.
struct AppVersionInfo {
    QString version;
    QString buildNumber;
};

// The package's version text split into the version and the build number: "1.2.15+212" is version "1.2.15"
// and build "212"; a text without "+" has no build number.
AppVersionInfo appVersionFromPackage(const QString &packageVersion);

// The installed version, read once per process from the application's package information. Throws when the
// package carries no version.
QCoro::Task<AppVersionInfo> appVersionProvider();
