#include "core/storage/app_paths.h"

#include "core/platform/app_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QMutex g_mutex;
std::optional<QString> g_documents;

void ensureParent(const QString &finalPath)
{
    const QString parent = QFileInfo(finalPath).absolutePath();
    if (!QDir().mkpath(parent))
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot create directory %1").arg(parent));
}

void writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError(StorageErrorKind::Io,
                           QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw StorageError(StorageErrorKind::Io,
                           QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.close();
}

} // namespace

QString AppPaths::documentsPath()
{
    QMutexLocker lock(&g_mutex);
    if (g_documents)
        return *g_documents;
    const QString dir = appDataDirectory();
    if (dir.isEmpty())
        throw StorageError(StorageErrorKind::BaseUnavailable,
                           QStringLiteral("the application-data directory is not known"));
    if (!QDir().mkpath(dir))
        throw StorageError(StorageErrorKind::BaseUnavailable,
                           QStringLiteral("cannot create the application-data directory %1").arg(dir));
    g_documents = dir;
    return dir;
}

QCoro::Task<QString> AppPaths::documents()
{
    co_return documentsPath();
}

QString AppPaths::dirName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral(R"([<>:"/\\|?*])"));
    QString result = name;
    result.replace(reserved, QStringLiteral("_"));
    if (result == QLatin1String(".") || result == QLatin1String(".."))
        result.fill(QLatin1Char('_'));
    return result;
}

void AppPaths::writeFileAtomically(const QString &finalPath, const QByteArray &bytes)
{
    ensureParent(finalPath);
    const QString temporary = finalPath + QStringLiteral(".tmp");
    writeFlushed(temporary, bytes);
    // rename(2) replaces an existing final file in one step.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(finalPath).constData()) != 0)
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot rename %1 to %2: %3")
                                                     .arg(temporary, finalPath, QString::fromLocal8Bit(
                                                                                    std::strerror(errno))));
}

void AppPaths::writeFileInPlace(const QString &finalPath, const QByteArray &bytes)
{
    ensureParent(finalPath);
    writeFlushed(finalPath, bytes);
}

bool AppPaths::isStrictlyInside(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath.size() > cleanRoot.size() + 1 && cleanPath.startsWith(cleanRoot + QLatin1Char('/'));
}

void AppPaths::resetForTests()
{
    QMutexLocker lock(&g_mutex);
    g_documents.reset();
}
