#include "core/storage/reader_background_storage.h"

#include "core/logging/log.h"
#include "core/storage/storage_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString g_root;

} // namespace

QCoro::Task<> ReaderBackgroundStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    g_root = base + QStringLiteral("/reader_bg");
    auto create = StorageIo::run([root = g_root] {
        AppPaths::makeDirectory(root);
    });
    co_await create;
    logLine(QStringLiteral("ReaderBackgroundStorage"), QStringLiteral("base=") + g_root);
}

bool ReaderBackgroundStorage::hasRoot()
{
    return !g_root.isEmpty();
}

QString ReaderBackgroundStorage::root()
{
    if (g_root.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the background storage root is not set"));
    return g_root;
}

void ReaderBackgroundStorage::setRootForTests(const QString &root)
{
    g_root = root;
}

QString ReaderBackgroundStorage::pathFor(const QString &fileName)
{
    return root() + QLatin1Char('/') + AppPaths::requireFileName(fileName, "background file name");
}

QCoro::Task<QString> ReaderBackgroundStorage::importFrom(const QString &sourceFile, const QString &fileName)
{
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path, sourceFile] { AppPaths::copyFile(sourceFile, AppPaths::confine(base, path)); });
    co_await job;
    co_return path;
}

QCoro::Task<QStringList> ReaderBackgroundStorage::list()
{
    const QString base = root();
    auto job = StorageIo::run([base] {
        if (!QFileInfo(base).isDir())
            return QStringList();
        return QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    });
    co_return co_await job;
}

QCoro::Task<> ReaderBackgroundStorage::remove(const QString &fileName)
{
    if (fileName.isEmpty())
        co_return;
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path] {
        const QFileInfo info(AppPaths::confine(base, path));
        if (info.exists() && !QFile::remove(path))
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
    });
    co_await job;
}
