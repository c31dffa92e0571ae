/*
 * Keeps character portraits as plain files in one directory, whose path lives in a file-wide
 * variable that init() sets. Until then pathFor and importFrom throw RootUnset, while remove and
 * sweep quietly do nothing. Names are checked and paths built on the calling side; the disk work
 * then runs in a StorageIo job that holds its own copies of those values. The store does not know
 * which portraits are in use, so sweep relies on the set of names its caller passes.
 */
#include "core/storage/character_portrait_storage.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/storage_io.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Empty means unset.
QString g_portraitRoot;

} // namespace

QCoro::Task<> CharacterPortraitStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    // Set before the directory is created, so hasRoot() tells that the path is known, not that the
    // directory exists.
    g_portraitRoot = base + QStringLiteral("/character_portraits");
    auto create = StorageIo::run([root = g_portraitRoot] {
        AppPaths::makeDirectory(root);
    });
    co_await create;
}

bool CharacterPortraitStorage::hasRoot()
{
    return !g_portraitRoot.isEmpty();
}

QString CharacterPortraitStorage::root()
{
    if (g_portraitRoot.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the portrait storage root is not set"));
    return g_portraitRoot;
}

void CharacterPortraitStorage::setRootForTests(const QString &root)
{
    g_portraitRoot = root;
}

QString CharacterPortraitStorage::buildFilename(const QString &novelKey, const QString &characterId,
                                                const QString &extension, qint64 timestamp)
{
    return AppPaths::fileKey(novelKey) + QLatin1Char('_') + AppPaths::fileKey(characterId) + QLatin1Char('_')
           + QString::number(timestamp) + QLatin1Char('.') + extension;
}

QString CharacterPortraitStorage::pathFor(const QString &fileName)
{
    return root() + QLatin1Char('/') + AppPaths::requireFileName(fileName, "portrait file name");
}

QCoro::Task<QString> CharacterPortraitStorage::importFrom(const QString &sourceFile, const QString &fileName)
{
    // The root and the name are checked before the job is built, so a refused name fails before
    // the source is read.
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path, sourceFile] { AppPaths::copyFile(sourceFile, AppPaths::confine(base, path)); });
    co_await job;
    co_return path;
}

QCoro::Task<> CharacterPortraitStorage::remove(const QString &fileName)
{
    if (!hasRoot() || fileName.isEmpty())
        co_return;
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path] {
        const QFileInfo info(AppPaths::confine(base, path));
        // A file that is already gone counts as removed; only one that exists and cannot be
        // deleted is an error.
        if (info.exists() && !QFile::remove(path))
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
    });
    co_await job;
}

QCoro::Task<int> CharacterPortraitStorage::sweep(QSet<QString> referenced)
{
    if (!hasRoot())
        co_return 0;
    // With the clock at 12:00:00 and 600 seconds of grace the cutoff is 11:50:00: an unreferenced
    // file changed at 11:50:00 or earlier is deleted, one changed at 11:50:01 stays.
    const QDateTime cutoff = AppScope::instance().clock().nowUtc().addSecs(-kGraceSeconds);
    auto job = StorageIo::run([base = g_portraitRoot, referenced = std::move(referenced), cutoff] {
        int deleted = 0;
        try {
            if (!QFileInfo(base).isDir())
                return 0;
            QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
            while (it.hasNext()) {
                it.next();
                const QFileInfo entry = it.fileInfo();
                if (referenced.contains(entry.fileName()))
                    continue;
                const QDateTime modified = entry.lastModified();
                // A file whose time cannot be read is kept, since its age is unknown.
                if (!modified.isValid() || modified.toUTC() > cutoff)
                    continue;
                // A failed deletion is not counted and does not stop the walk.
                if (QFile::remove(entry.filePath()))
                    ++deleted;
            }
        } catch (const std::exception &error) {
            logLine(QStringLiteral("CharacterPortraitStorage"),
                    QStringLiteral("sweep failed: ") + QString::fromUtf8(error.what()));
        }
        return deleted;
    });
    co_return co_await job;
}
