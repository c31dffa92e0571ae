#include "core/storage/app_paths.h"

#include "core/logging/log.h"
#include "core/platform/app_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__) && defined(SYS_openat2)
#include <linux/openat2.h>
#define VELMORA_HAVE_OPENAT2 1
#endif

namespace {

QMutex g_mutex;
std::optional<QString> g_documents;

void ensureParent(const QString &finalPath)
{
    AppPaths::makeDirectory(QFileInfo(finalPath).absolutePath());
}

// Writes all of `bytes` into the open `file` and flushes them to the device (or only to the system, when the
// caller syncs the file system itself later).
void writeSynced(QFile &file, const QString &path, const QByteArray &bytes, AppPaths::WriteSync sync)
{
    bool ok = file.write(bytes) == bytes.size() && file.flush();
    if (ok && sync == AppPaths::WriteSync::Now)
        ok = ::fsync(file.handle()) == 0;
#ifdef __linux__
    // Only a hint: the later wait for the batch finds the pages on their way already. Its failure changes
    // nothing, since syncFiles reports any write error.
    if (ok && sync == AppPaths::WriteSync::Batch)
        ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (!ok)
        throw StorageError(StorageErrorKind::Io,
                           QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.close();
}

// Writes a new file at `path`. Whatever was there is unlinked first and the file is created exclusively, so a
// link planted under that name is replaced, never written through.
void writeFresh(const QString &path, const QByteArray &bytes, AppPaths::WriteSync sync)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw StorageError(StorageErrorKind::Io,
                           QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    writeSynced(file, path, bytes, sync);
}

void writeFlushed(const QString &path, const QByteArray &bytes, AppPaths::WriteSync sync)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError(StorageErrorKind::Io,
                           QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    writeSynced(file, path, bytes, sync);
}

// fsync of one file or directory; the error text, empty on success.
QString syncOne(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return error.isEmpty() ? QStringLiteral("failed") : error;
    }
    ::close(fd);
    return {};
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

void AppPaths::makeDirectory(const QString &dir)
{
    if (!QDir().mkpath(dir))
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot create directory %1").arg(dir));
}

QString AppPaths::readUtf8File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

QCoro::Task<QString> AppPaths::documents()
{
    co_return documentsPath();
}

QString AppPaths::dirName(const QString &name)
{
    // Each character a file system may reserve becomes "_". Every read of a stored section names its folder this
    // way, so it is a plain scan that copies the name only when it has one.
    const auto reserved = [](char16_t u) {
        switch (u) {
        case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
            return true;
        default:
            return false;
        }
    };
    QString result = name;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (reserved(result.at(i).unicode()))
            result[i] = QLatin1Char('_');
    }
    if (result == QLatin1String(".") || result == QLatin1String(".."))
        result.fill(QLatin1Char('_'));
    return result;
}

void AppPaths::writeFileAtomically(const QString &finalPath, const QByteArray &bytes, WriteSync sync)
{
    ensureParent(finalPath);
    const QString temporary = finalPath + QStringLiteral(".tmp");
    writeFresh(temporary, bytes, sync);
    // rename(2) replaces an existing final file in one step.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(finalPath).constData()) != 0)
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot rename %1 to %2: %3")
                                                     .arg(temporary, finalPath, QString::fromLocal8Bit(
                                                                                    std::strerror(errno))));
}

void AppPaths::syncFileSystem(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot sync %1: %2").arg(path, error));
    }
    ::close(fd);
}

void AppPaths::syncFiles(const QStringList &paths)
{
    // Each fsync mostly waits for the device; waits that overlap share its journal commits and flushes.
    constexpr int kThreads = 8;
    std::atomic<qsizetype> next{0};
    QMutex failureMutex;
    QString failure;
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            const QString error = syncOne(paths[i]);
            if (!error.isEmpty()) {
                QMutexLocker lock(&failureMutex);
                if (failure.isEmpty())
                    failure = QStringLiteral("cannot sync %1: %2").arg(paths[i], error);
            }
        }
    };
    std::vector<std::thread> threads;
    const int helpers = static_cast<int>(std::min<qsizetype>(kThreads, paths.size())) - 1;
    threads.reserve(std::max(helpers, 0));
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    if (!failure.isEmpty())
        throw StorageError(StorageErrorKind::Io, failure);
}

void AppPaths::writeFileInPlace(const QString &finalPath, const QByteArray &bytes, WriteSync sync)
{
    ensureParent(finalPath);
    writeFlushed(finalPath, bytes, sync);
}

void AppPaths::copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    ensureParent(target);
    QFile::remove(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw StorageError(StorageErrorKind::Io,
                               QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        if (out.write(chunk) != chunk.size())
            throw StorageError(StorageErrorKind::Io,
                               QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    out.close();
}

void AppPaths::removeTree(const QString &path)
{
    const QFileInfo info(path);
    bool ok = true;
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        ok = QFile::remove(path);
    else if (info.isDir())
        ok = QDir(path).removeRecursively();
    if (!ok)
        throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
}

std::optional<QString> AppPaths::removeFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isSymLink() && !file.exists())
        return std::nullopt;
    if (file.remove())
        return std::nullopt;
    return file.errorString();
}

std::optional<QJsonObject> AppPaths::readJsonObject(const QString &path, const QString &tag, const QString &what)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString error;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError)
            error = parse.errorString();
        else if (!document.isObject())
            error = QStringLiteral("%1 is not a JSON object").arg(QFileInfo(path).fileName());
        else
            return document.object();
    } else {
        error = file.errorString();
    }
    logLine(tag, what + QStringLiteral(" error: ") + error);
    return std::nullopt;
}

namespace {

// isStrictlyInside for paths already cleaned.
bool cleanStrictlyInside(const QString &cleanRoot, const QString &cleanPath)
{
    return cleanPath.size() > cleanRoot.size() + 1 && cleanPath.startsWith(cleanRoot)
        && cleanPath.at(cleanRoot.size()) == QLatin1Char('/');
}

} // namespace

bool AppPaths::isStrictlyInside(const QString &root, const QString &path)
{
    return cleanStrictlyInside(QDir::cleanPath(root), QDir::cleanPath(path));
}

QString AppPaths::confine(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    const auto outside = [&] {
        return StorageError(StorageErrorKind::OutsideRoot,
                            QStringLiteral("\"%1\" leads outside %2").arg(path, cleanRoot));
    };
    if (cleanRoot.isEmpty() || !cleanStrictlyInside(cleanRoot, cleanPath))
        throw outside();
    const QString realRoot = QFileInfo(cleanRoot).canonicalFilePath();
    if (realRoot.isEmpty())
        return cleanPath; // no root on disk, so nothing below it either
    QString current = cleanRoot;
    const QStringList parts = cleanPath.mid(cleanRoot.size() + 1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QFileInfo info(current);
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath(); // empty for a dangling link
            if (target.isEmpty() || (target != realRoot && !isStrictlyInside(realRoot, target)))
                throw outside();
        } else if (!info.exists()) {
            break; // what follows does not exist yet and will be created below the root
        }
    }
    return cleanPath;
}

namespace {

#ifdef VELMORA_HAVE_OPENAT2
// One open that the kernel keeps below `root`: any step out of it (a "..", an absolute link, a link whose
// target lies outside) fails the open. -1 for any failure; the caller then decides the slow way.
int openBelow(const QString &cleanRoot, const QString &cleanPath)
{
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // A path lexically inside the root (cleaned, no "..") with no link on any step lies inside the root: one
    // open, with no descriptor of the root opened and closed around it. A link on the way (the root itself may be
    // one, e.g. data moved to another disk) takes the open below the root, where the kernel keeps every step inside.
    how.resolve = RESOLVE_NO_SYMLINKS;
    const QByteArray whole = QFile::encodeName(cleanPath);
    const int direct = int(::syscall(SYS_openat2, AT_FDCWD, whole.constData(), &how, sizeof how));
    if (direct >= 0 || errno != ELOOP)
        return direct;
    const int dir = ::open(QFile::encodeName(cleanRoot).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const QByteArray relative = QFile::encodeName(cleanPath.mid(cleanRoot.size() + 1));
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = int(::syscall(SYS_openat2, dir, relative.constData(), &how, sizeof how));
    ::close(dir);
    return fd;
}

// The whole content of an open regular file; nothing when it is not one or a read fails.
std::optional<QByteArray> readOpenFile(int fd, bool *regular)
{
    struct stat info;
    *regular = false;
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        return QByteArray();
    *regular = true;
    // One byte more than the size asked for: a short read then tells the end without another call.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
        if (got == 0 || filled < bytes.size())
            break;
        bytes.resize(bytes.size() * 2); // the file grew meanwhile
    }
    bytes.truncate(filled);
    return bytes;
}
#endif

#if defined(VELMORA_HAVE_OPENAT2) && defined(RESOLVE_CACHED) && defined(RWF_NOWAIT)
// An open that succeeds only when every step of the path is in the kernel's lookup cache, so it never waits
// for the device. -1 otherwise.
int openCached(int dir, const char *path, quint64 flags, quint64 resolve)
{
    open_how how{};
    // A path-only open takes no other flags here (the kernel refuses them).
    how.flags = flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY | O_NONBLOCK);
    how.resolve = resolve | RESOLVE_CACHED;
    return int(::syscall(SYS_openat2, dir, path, &how, sizeof how));
}

// The whole content of a regular file of at most `maxBytes`, read only from the page cache: nothing when any
// of it would have to come from the device.
std::optional<QByteArray> readCachedFile(int fd, qsizetype maxBytes)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    // Stored files are replaced whole (written aside, then renamed), never grown in place: the size read above
    // is the file's. A short read only means part of it is not cached yet; the next read then says so.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        iovec part{bytes.data() + filled, size_t(bytes.size() - filled)};
        const ssize_t got = ::preadv2(fd, &part, 1, off_t(filled), RWF_NOWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt; // EAGAIN: not cached; 0: shrunk meanwhile; anything else: the usual read reports it
        filled += got;
    }
    return bytes;
}
#define VELMORA_HAVE_CACHED_READ 1
#endif

} // namespace

std::optional<QString> AppPaths::readTextBelowNow(const QString &root, const QString &path, qsizetype maxBytes)
{
#ifdef VELMORA_HAVE_CACHED_READ
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    if (cleanRoot.isEmpty() || !cleanStrictlyInside(cleanRoot, cleanPath))
        return std::nullopt;
    // A path lexically inside the root with no link anywhere on it lies inside the root: one open. A link on it
    // (the root itself may be one, e.g. data moved to another disk) takes a second open below the root, where the
    // kernel keeps every step inside.
    int fd = openCached(AT_FDCWD, QFile::encodeName(cleanPath).constData(), O_RDONLY, RESOLVE_NO_SYMLINKS);
    if (fd < 0 && errno == ELOOP) {
        const int dir = openCached(AT_FDCWD, QFile::encodeName(cleanRoot).constData(), O_PATH | O_DIRECTORY, 0);
        if (dir < 0)
            return std::nullopt;
        const QByteArray relative = QFile::encodeName(cleanPath.mid(cleanRoot.size() + 1));
        fd = openCached(dir, relative.constData(), O_RDONLY, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        ::close(dir);
    }
    if (fd < 0)
        return std::nullopt;
    const std::optional<QByteArray> bytes = readCachedFile(fd, maxBytes);
    ::close(fd);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(*bytes);
#else
    Q_UNUSED(root);
    Q_UNUSED(path);
    Q_UNUSED(maxBytes);
    return std::nullopt;
#endif
}

std::optional<QString> AppPaths::readTextBelow(const QString &root, const QString &path)
{
#ifdef VELMORA_HAVE_OPENAT2
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    if (!cleanRoot.isEmpty() && cleanStrictlyInside(cleanRoot, cleanPath)) {
        const int fd = openBelow(cleanRoot, cleanPath);
        if (fd >= 0) {
            bool regular = false;
            const std::optional<QByteArray> bytes = readOpenFile(fd, &regular);
            ::close(fd);
            if (bytes && !regular)
                return std::nullopt;
            if (bytes)
                return QString::fromUtf8(*bytes);
        }
    }
    // Refused, missing, unreadable, or a kernel without the confined open: the checks below decide, and give
    // the error.
#endif
    if (!QFileInfo(confine(root, path)).isFile())
        return std::nullopt;
    return readUtf8File(path);
}

bool AppPaths::isConfined(const QString &root, const QString &path)
{
    try {
        confine(root, path);
        return true;
    } catch (const StorageError &) {
        return false;
    }
}

QString AppPaths::requireFileName(const QString &name, const char *what)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        throw StorageError(StorageErrorKind::InvalidName,
                           QStringLiteral("invalid %1 \"%2\"").arg(QLatin1String(what), name));
    return name;
}

QString AppPaths::fileKey(const QString &key)
{
    QString result = key;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
                          || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return result;
}

void AppPaths::resetForTests()
{
    QMutexLocker lock(&g_mutex);
    g_documents.reset();
}
