/*
 * Holds two separate cover stores, each with its own root, set by its init() or by the test
 * setter. The novel store also remembers per absolute path whether a file exists, so its writes
 * and deletions have to keep that memory in step with the disk. The remote store has no such
 * memory, logs failed deletions instead of passing them on, and clears leftovers with sweep. In
 * both, a name is checked and turned into a path first, and a StorageIo job then confines that
 * path to the root before using it.
 */
#include "core/storage/cover_storage.h"

#include "core/logging/log.h"
#include "core/platform/app_data_dir.h"
#include "core/storage/storage_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

QString g_novelRoot;
// Set without creating the directory, so sweep can meet a root that does not exist yet.
QString g_remoteRoot;
// Absolute novel-cover path -> whether the file exists, as far as this store knows.
QHash<QString, bool> g_exists;

// Stops an empty root from being joined to a name: "" and "a.jpg" would otherwise give "/a.jpg",
// at the top of the file system. `what` only fills the message.
QString requireRoot(const QString &root, const char *what)
{
    if (root.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the %1 root is not set").arg(QLatin1String(what)));
    return root;
}

} // namespace

// ---- NovelCoverStorage ----

QCoro::Task<> NovelCoverStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    g_novelRoot = base + QStringLiteral("/novel_covers");
    const QString root = g_novelRoot;
    auto create = StorageIo::run([root] {
        AppPaths::makeDirectory(root);
    });
    co_await create;
    logLine(QStringLiteral("NovelCoverStorage"), QStringLiteral("base=") + g_novelRoot);
}

bool NovelCoverStorage::hasRoot()
{
    return !g_novelRoot.isEmpty();
}

QString NovelCoverStorage::root()
{
    return requireRoot(g_novelRoot, "novel cover");
}

void NovelCoverStorage::setRootForTests(const QString &root)
{
    g_novelRoot = root;
    // Drops the answers learned under the former root, so that a test starts with nothing
    // remembered.
    g_exists.clear();
}

QString NovelCoverStorage::buildFilename(const QString &novelKey, const QString &extension, qint64 timestamp)
{
    return AppPaths::fileKey(novelKey) + QLatin1Char('_') + QString::number(timestamp) + QLatin1Char('.') + extension;
}

QString NovelCoverStorage::pathFor(const QString &fileName)
{
    return root() + QLatin1Char('/') + AppPaths::requireFileName(fileName, "cover file name");
}

QCoro::Task<QString> NovelCoverStorage::writeBytes(const QByteArray &bytes, const QString &fileName)
{
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path, bytes] {
        const QString target = AppPaths::confine(base, path);
        // A link under this name is replaced, never written through.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        AppPaths::writeFileInPlace(target, bytes);
    });
    co_await job;
    // Recorded only once the job has succeeded. It must replace a remembered miss, or existsAt
    // would go on answering false for the new file.
    g_exists.insert(path, true);
    co_return path;
}

QCoro::Task<QString> NovelCoverStorage::importFrom(const QString &sourceFile, const QString &fileName)
{
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path, sourceFile] { AppPaths::copyFile(sourceFile, AppPaths::confine(base, path)); });
    co_await job;
    // As in writeBytes, the entry follows the finished copy; a failed copy throws at the await and
    // leaves the memory as it was.
    g_exists.insert(path, true);
    co_return path;
}

bool NovelCoverStorage::existsAt(const QString &absolutePath)
{
    // Looked up by iterator because a remembered false and a path never asked about are different
    // cases; only the second goes on to the disk.
    const auto known = g_exists.constFind(absolutePath);
    if (known != g_exists.constEnd())
        return *known;
    // The tests run in this order so that the file is looked up only when a root is set and the
    // path lies within it. This happens on the calling thread, without a StorageIo job, once for
    // each path not yet in memory.
    const bool exists = hasRoot() && AppPaths::isConfined(g_novelRoot, absolutePath) && QFileInfo::exists(absolutePath);
    g_exists.insert(absolutePath, exists);
    return exists;
}

QCoro::Task<> NovelCoverStorage::remove(const QString &fileName)
{
    if (!hasRoot() || fileName.isEmpty())
        co_return;
    const QString base = root();
    const QString path = pathFor(fileName);
    // The entry is dropped rather than set to false, before the deletion is tried: should that
    // fail, the next existsAt asks the disk and does not repeat a wrong guess.
    g_exists.remove(path);
    auto job = StorageIo::run([base, path] {
        const QFileInfo info(AppPaths::confine(base, path));
        if (info.exists() && !QFile::remove(path))
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
    });
    co_await job;
}

// ---- RemoteBookCoverStorage ----

QCoro::Task<> RemoteBookCoverStorage::init()
{
    // Its own look-up of the application-data directory, not the shared one.
    const QString base = appDataDirectory();
    // Without this check an empty base would make the root "/remote_covers".
    if (base.isEmpty())
        throw StorageError(StorageErrorKind::BaseUnavailable, QStringLiteral("the application-data directory is not known"));
    g_remoteRoot = base + QStringLiteral("/remote_covers");
    logLine(QStringLiteral("RemoteBookCoverStorage"), QStringLiteral("base=") + g_remoteRoot);
    co_return;
}

bool RemoteBookCoverStorage::hasRoot()
{
    return !g_remoteRoot.isEmpty();
}

QString RemoteBookCoverStorage::root()
{
    return requireRoot(g_remoteRoot, "remote cover");
}

void RemoteBookCoverStorage::setRootForTests(const QString &root)
{
    g_remoteRoot = root;
}

QString RemoteBookCoverStorage::fileNameFor(const QString &bookKey, qint64 timestampMicros)
{
    return AppPaths::fileKey(bookKey) + QLatin1Char('_') + QString::number(timestampMicros) + QStringLiteral(".jpg");
}

QString RemoteBookCoverStorage::pathFor(const QString &fileName)
{
    return root() + QLatin1Char('/') + AppPaths::requireFileName(fileName, "cover file name");
}

QCoro::Task<> RemoteBookCoverStorage::write(const QString &fileName, const QByteArray &bytes)
{
    const QString base = root();
    const QString path = pathFor(fileName);
    auto job = StorageIo::run([base, path, bytes] { AppPaths::writeFileAtomically(AppPaths::confine(base, path), bytes); });
    co_await job;
}

QCoro::Task<> RemoteBookCoverStorage::remove(const QString &fileName)
{
    if (!hasRoot() || fileName.isEmpty())
        co_return;
    // The block covers the name check as well as the job, so an invalid name also ends as a log
    // line and not as an exception in the caller.
    try {
        const QString base = root();
        const QString path = pathFor(fileName);
        auto job = StorageIo::run([base, path] {
            const QFileInfo info(AppPaths::confine(base, path));
            if (info.exists() && !QFile::remove(path))
                throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
        });
        co_await job;
    } catch (...) {
        logLine(QStringLiteral("RemoteBookCoverStorage"),
                QStringLiteral("delete failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<int> RemoteBookCoverStorage::sweep(QSet<QString> keep)
{
    if (!hasRoot())
        co_return 0;
    auto job = StorageIo::run([base = g_remoteRoot, keep = std::move(keep)] {
        if (!QFileInfo(base).isDir())
            return 0;
        QDir dir(base);
        // The whole listing is taken before the first deletion, so removing files cannot disturb
        // the walk.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
        // An unreadable directory also lists as empty. This tells the two apart, so that 0 means
        // there was nothing to delete.
        if (dir.exists() && entries.isEmpty() && !dir.isReadable())
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot list %1").arg(base));
        int deleted = 0;
        for (const QFileInfo &entry : entries) {
            // No grace period applies here, unlike the portrait sweep: `keep` must already name a
            // cover that was written a moment ago, or it is deleted.
            if (keep.contains(entry.fileName()))
                continue;
            // A file that cannot be deleted is left out of the count and the loop goes on.
            if (QFile::remove(entry.filePath()))
                ++deleted;
        }
        return deleted;
    });
    co_return co_await job;
}
