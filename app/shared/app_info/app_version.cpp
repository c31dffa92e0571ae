#include "shared/app_info/app_version.h"

#include <QCoreApplication>
#include <optional>
#include <stdexcept>

QCoro::Task<AppVersionInfo> appVersionProvider()
{
    static std::optional<AppVersionInfo> cached;
    if (!cached) {
        const QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty())
            throw std::runtime_error("the package carries no version");
        // The package has no separate build number on this platform.
        cached = AppVersionInfo{version, QString()};
    }
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the cache.
    co_return AppVersionInfo(*cached);
}
