/*
 * Keeps the reader's background pictures in one directory below the documents directory. An import
 * builds its copy under a ".tmp" name and renames it when complete, and list() leaves such names
 * out, so the two must agree on that ending. The root has to be set before pathFor, importFrom or
 * list is called, or they throw RootUnset. Disk work runs in StorageIo jobs on copies of the root
 * and path.
 */
#include "core/storage/reader_background_storage.h"

#include "core/logging/log.h"
#include "core/storage/storage_io.h"

#include <QDir>
#include <cstdio>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

QString g_backgroundRoot;

} // namespace

QCoro::Task<> ReaderBackgroundStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    // Assigned before the directory is made; list() therefore checks for the directory itself and
    // does not rely on hasRoot().
    g_backgroundRoot = base + QStringLiteral("/reader_bg");
    auto create = StorageIo::run([root = g_backgroundRoot] {
        AppPaths::makeDirectory(root);
    });
    co_await create;
    logLine(QStringLiteral("ReaderBackgroundStorage"), QStringLiteral("base=") + g_backgroundRoot);
}

bool ReaderBackgroundStorage::hasRoot()
{
    return !g_backgroundRoot.isEmpty();
}

QString ReaderBackgroundStorage::root()
{
    if (g_backgroundRoot.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the background storage root is not set"));
    return g_backgroundRoot;
}

void ReaderBackgroundStorage::setRootForTests(const QString &root)
{
    g_backgroundRoot = root;
}

QString ReaderBackgroundStorage::pathFor(const QString &fileName)
{
    return root() + QLatin1Char('/') + AppPaths::requireFileName(fileName, "background file name");
}

QCoro::Task<QString> ReaderBackgroundStorage::importFrom(const QString &sourceFile, const QString &fileName)
{
    const QString base = root();
    const QString path = pathFor(fileName);
    // Copied under "<name>.tmp" and renamed over the final name only when complete, so a failed copy never
    // leaves a half-written picture under a name the reader would show.
    auto job = StorageIo::run([base, path, sourceFile] {
        const QString target = AppPaths::confine(base, path);
        // The temporary file sits beside its target ("a.png.tmp" for "a.png"), which keeps the
        // rename within one directory, where it replaces the old picture in one step.
        const QString temp = target + QStringLiteral(".tmp");
        try {
            AppPaths::copyFile(sourceFile, temp);
        } catch (...) {
            // Removes what was copied so far, then passes on the original error, so the caller
            // learns why the copy failed.
            QFile::remove(temp);
            throw;
        }
        // The C function is used because it replaces an existing target, whereas QFile::rename
        // refuses to when the new name is taken.
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(temp);
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot rename %1 to %2").arg(temp, target));
        }
    });
    co_await job;
    co_return path;
}

QCoro::Task<QStringList> ReaderBackgroundStorage::list()
{
    const QString base = root();
    auto job = StorageIo::run([base] {
        // A directory that does not exist gives an empty list, not an error.
        if (!QFileInfo(base).isDir())
            return QStringList();
        // A listing that fails reads as an empty one: a folder that is there but cannot be read says so.
        if (DIR *probe = ::opendir(QFile::encodeName(base).constData()))
            ::closedir(probe);
        else
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot list %1: %2").arg(base, QString::fromLocal8Bit(std::strerror(errno))));
        // Sorted by name, and links are left out, so a link placed in the directory is not offered
        // as a picture.
        QStringList names =
            QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        // A copy still under way (or left by a crash) is not a picture yet.
        names.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".tmp")); });
        return names;
    });
    co_return co_await job;
}

QCoro::Task<> ReaderBackgroundStorage::remove(const QString &fileName)
{
    // Tested before root(), so an empty name is harmless even while the root is unset; any other
    // name then throws RootUnset.
    if (fileName.isEmpty())
        co_return;
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path] {
        const QFileInfo info(AppPaths::confine(base, path));
        // Deleting a picture that is already gone succeeds, so a repeated call does no harm.
        if (info.exists() && !QFile::remove(path))
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
    });
    co_await job;
}
