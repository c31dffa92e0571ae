#include "shared/app_info/app_version.h"

#include <QCoreApplication>
#include <optional>
#include <stdexcept>

AppVersionInfo appVersionFromPackage(const QString &packageVersion)
{
    const qsizetype plus = packageVersion.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return AppVersionInfo{packageVersion, QString()};
    return AppVersionInfo{packageVersion.left(plus), packageVersion.mid(plus + 1)};
}

QCoro::Task<AppVersionInfo> appVersionProvider()
{
    static std::optional<AppVersionInfo> cached;
    if (!cached) {
        const QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty())
            throw std::runtime_error("the package carries no version");
        // The program carries its build number inside its version text; the updater compares builds.
        cached = appVersionFromPackage(version);
    }
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the cache.
    co_return AppVersionInfo(*cached);
}
