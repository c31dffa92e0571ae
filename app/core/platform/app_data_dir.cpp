/*
 * Resolves the directory on the first call and keeps it under a mutex, so all threads get one
 * answer until the reset.
 */
#include "core/platform/app_data_dir.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <optional>

namespace {
QMutex g_mutex;
std::optional<QString> g_cached;
} // namespace

QString appDataDirectory()
{
    QMutexLocker lock(&g_mutex);
    if (!g_cached) {
        const QString overridden = qEnvironmentVariable(kDataDirEnvVar);
        QString dir = overridden.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                           : overridden;
        // A relative override is fixed against the working directory of that first call.
        g_cached = QDir::cleanPath(QDir(dir).absolutePath());
    }
    return *g_cached;
}

void resetAppDataDirectoryForTests()
{
    QMutexLocker lock(&g_mutex);
    g_cached.reset();
}
