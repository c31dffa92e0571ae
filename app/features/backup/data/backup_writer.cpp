/*
 * Builds a backup archive under a partial name and renames it to its target once it is complete.
 * Table rows are first gathered in a staging file and copied into the archive when the table ends,
 * while objects and files go in directly. Along the way the digests of the JSON entries and the
 * total of bytes build up, and finish() hands both to the manifest, which is written last. One set
 * of staging fields serves all tables, so each beginNdjson needs its endNdjson before the next.
 * Low-level failures travel as FileSystemFailure and leave the public methods as mapped
 * exceptions. Destroying the writer runs abort(), which clears whatever is left.
 */
#include "features/backup/data/backup_writer.h"

#include "core/logging/log.h"
#include "features/backup/data/backup_zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Files up to this size are read whole before their entry begins, so that one that fails to read leaves
// nothing in the archive; larger ones stream through a buffer of the same size.
constexpr qint64 kWholeFile = 1 << 20;

void logWriter(const QString &message)
{
    logLine(QStringLiteral("BackupWriter"), message);
}

// mkdir -p with the last level private to this user.
void makePrivateDir(const QString &dir)
{
    if (!QDir().mkpath(dir))
        throw FileSystemFailure{errno, QStringLiteral("cannot create ") + dir};
    ::chmod(QFile::encodeName(dir).constData(), 0700);
}

// A rename lasts through a power cut only once its directory is synced. Failures are ignored,
// because the archive is already complete under its name by then.
void syncDirectoryOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Used for descriptors that are only read, where the result of close says nothing about lost data.
struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Up to `size` bytes into `out`; fewer only at the end of the file. Throws FileSystemFailure.
qint64 readUpTo(int fd, char *out, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size_t(size - done));
        if (n < 0) {
            // A signal interrupted the call before it read anything; that is no failure.
            if (errno == EINTR)
                continue;
            throw lastSystemFailure();
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

BackupWriter::BackupWriter(const QString &target, const QString &stagingDir) : m_target(target), m_staging(stagingDir)
{
}

// Also runs after a successful finish(), where the partial name is already gone and nothing is
// left to remove.
BackupWriter::~BackupWriter()
{
    abort();
}

std::unique_ptr<BackupWriter> BackupWriter::create(const QString &target, const QString &stagingDir)
{
    std::unique_ptr<BackupWriter> writer(new BackupWriter(target, stagingDir));
    try {
        makePrivateDir(stagingDir);
        const QString partial = writer->partialPath();
        if (QFileInfo::exists(partial) && ::unlink(QFile::encodeName(partial).constData()) != 0)
            throw lastSystemFailure();
        writer->m_zip = std::make_unique<BackupZipWriter>(partial);
    } catch (const FileSystemFailure &failure) {
        // The writer is destroyed as the exception leaves, and its abort() still clears the
        // partial file and the staging folder. The flag tells it that there is no archive to
        // discard.
        writer->m_closed = true;
        throw mapFileSystemFailure(failure, QStringLiteral("creating ") + target);
    }
    return writer;
}

// The list keeps the order of adding and the index finds a name's place in it. Adding a, b and
// then a again replaces the digest at place 0 and leaves two items.
void BackupWriter::putChecksum(const QString &name, const QString &digest)
{
    const auto at = m_checksumIndex.constFind(name);
    if (at != m_checksumIndex.constEnd()) {
        m_checksums[*at].second = digest;
        return;
    }
    // The size before the append is the place the new item takes.
    m_checksumIndex.insert(name, m_checksums.size());
    m_checksums.append({name, digest});
}

void BackupWriter::beginNdjson(const QString &entryName)
{
    m_ndjsonName = entryName;
    m_ndjsonBytes = 0;
    m_hash.reset();
    // The rows wait in the job's own folder until the table ends, so that the entry goes in with its size known:
    // ZIP64 fields then appear only where a size or an offset needs them, and an archive may pass 4 GiB.
    QString staged = entryName;
    // The staging folder is flat: data/x.ndjson waits there as data_x.ndjson.
    staged.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_ndjsonStaged = m_staging + QLatin1Char('/') + staged;
    m_ndjsonFd = ::open(QFile::encodeName(m_ndjsonStaged).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_ndjsonFd < 0)
        throw mapFileSystemFailure(lastSystemFailure(), entryName);
}

// Bytes are hashed, counted and written as given, so line ends are the caller's business. A
// failure drops the staging file, and the table cannot be continued.
void BackupWriter::appendNdjson(const QByteArray &lines)
{
    m_hash.addData(lines);
    m_ndjsonBytes += lines.size();
    const char *p = lines.constData();
    qint64 left = lines.size();
    while (left > 0) {
        const ssize_t n = ::write(m_ndjsonFd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The error is taken first, because the close and unlink in dropStagedNdjson can
            // overwrite errno. A write of 0 bytes sets no errno, hence the code 0.
            const FileSystemFailure failure = n < 0 ? lastSystemFailure() : FileSystemFailure{0, QStringLiteral("nothing written")};
            dropStagedNdjson();
            throw mapFileSystemFailure(failure, m_ndjsonName);
        }
        p += n;
        left -= n;
    }
}

void BackupWriter::endNdjson()
{
    // The field is cleared before the close, so that dropStagedNdjson does not close the same
    // number a second time if this one fails.
    const int fd = std::exchange(m_ndjsonFd, -1);
    // Some file systems report a failed write only at close, so the result counts here.
    if (::close(fd) != 0) {
        const FileSystemFailure failure = lastSystemFailure();
        dropStagedNdjson();
        throw mapFileSystemFailure(failure, m_ndjsonName);
    }
    const int in = ::open(QFile::encodeName(m_ndjsonStaged).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const FileSystemFailure failure = lastSystemFailure();
        dropStagedNdjson();
        throw mapFileSystemFailure(failure, m_ndjsonName);
    }
    const FdCloser closer{in};
    if (m_readBuffer.isEmpty())
        m_readBuffer = QByteArray(kWholeFile, Qt::Uninitialized);
    try {
        m_zip->beginEntry(m_ndjsonName, m_ndjsonBytes);
        // The entry was announced with this size, so exactly as many bytes must follow; a staging
        // file that ends early is an error.
        qint64 left = m_ndjsonBytes;
        while (left > 0) {
            const qint64 n = readUpTo(in, m_readBuffer.data(), std::min<qint64>(left, m_readBuffer.size()));
            if (n == 0)
                throw FileSystemFailure{0, QStringLiteral("the staged rows got shorter")};
            m_zip->write(m_readBuffer.constData(), n);
            left -= n;
        }
        m_zip->endEntry();
    } catch (const FileSystemFailure &failure) {
        dropStagedNdjson();
        throw mapFileSystemFailure(failure, m_ndjsonName);
    }
    // The file may be unlinked while it is still open for reading; the closer releases it at the
    // end of the method. Digest and total are recorded only now that the entry is in.
    dropStagedNdjson();
    putChecksum(m_ndjsonName, QString::fromLatin1(m_hash.result().toHex()));
    m_totalBytes += m_ndjsonBytes;
}

// May be called repeatedly, since both fields are emptied as they are used. m_ndjsonName stays,
// because callers still put it in their exceptions.
void BackupWriter::dropStagedNdjson()
{
    if (m_ndjsonFd >= 0)
        ::close(std::exchange(m_ndjsonFd, -1));
    if (!m_ndjsonStaged.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(m_ndjsonStaged, QString())).constData());
}

void BackupWriter::addJsonObject(const QString &entryName, const QByteArray &compactJson)
{
    putChecksum(entryName, QString::fromLatin1(QCryptographicHash::hash(compactJson, QCryptographicHash::Sha256).toHex()));
    m_totalBytes += compactJson.size();
    try {
        m_zip->beginEntry(entryName, compactJson.size());
        m_zip->write(compactJson.constData(), compactJson.size());
        m_zip->endEntry();
    } catch (const FileSystemFailure &failure) {
        throw mapFileSystemFailure(failure, entryName);
    }
}

// False means that the file was left out and no entry was begun, so the backup can go on. Once an
// entry has begun, a failure throws instead. Files add to the total but get no checksum.
bool BackupWriter::addFileAt(const QString &entryName, const QString &path, const std::function<void()> &between)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that is not there is left out silently; one that is there but cannot be read is logged.
        const FileSystemFailure failure = lastSystemFailure();
        if (failure.code != ENOENT)
            logWriter(QStringLiteral("skipped ") + entryName + QStringLiteral(": ") + failure.message);
        return false;
    }
    const FdCloser closer{fd};
    // Asked of the open descriptor, so that the check and the read concern the same file. A
    // directory opens for reading too and is turned away here.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        logWriter(QStringLiteral("skipped ") + entryName + QStringLiteral(": not a readable file"));
        return false;
    }
    if (m_readBuffer.isEmpty())
        m_readBuffer = QByteArray(kWholeFile, Qt::Uninitialized);
    qint64 size = qint64(st.st_size);
    if (size <= kWholeFile) {
        try {
            // What the file holds when it is read is what goes in, should it have changed since fstat.
            size = readUpTo(fd, m_readBuffer.data(), kWholeFile);
        } catch (const FileSystemFailure &failure) {
            logWriter(QStringLiteral("skipped ") + entryName + QStringLiteral(": ") + failure.message);
            return false;
        }
        // A full buffer cannot tell a file of exactly 1,048,576 bytes from a longer one, so both
        // are streamed. A file of 300 bytes stops at 300 and goes in whole below.
        if (size == kWholeFile) {
            // It grew past the buffer in between: taken as a large file from its start.
            if (::lseek(fd, 0, SEEK_SET) != 0 || ::fstat(fd, &st) != 0) {
                logWriter(QStringLiteral("skipped ") + entryName + QStringLiteral(": ") + lastSystemFailure().message);
                return false;
            }
            size = qint64(st.st_size);
        } else {
            try {
                m_zip->beginEntry(entryName, size);
                m_zip->write(m_readBuffer.constData(), size);
                m_zip->endEntry();
            } catch (const FileSystemFailure &failure) {
                throw mapFileSystemFailure(failure, entryName);
            }
            m_totalBytes += size;
            return true;
        }
    }
    try {
        m_zip->beginEntry(entryName, size);
    } catch (const FileSystemFailure &failure) {
        throw mapFileSystemFailure(failure, entryName);
    }
    // The size is fixed from here on: bytes added to the file later are not read, and missing ones
    // end the backup.
    qint64 left = size;
    while (left > 0) {
        qint64 n = 0;
        try {
            n = readUpTo(fd, m_readBuffer.data(), std::min<qint64>(left, m_readBuffer.size()));
        } catch (const FileSystemFailure &failure) {
            throw BackupException(BackupErrorKind::io, entryName + QStringLiteral(": ") + failure.message);
        }
        if (n == 0)
            throw BackupException(BackupErrorKind::io, entryName + QStringLiteral(": the file got shorter while it was copied"));
        try {
            m_zip->write(m_readBuffer.constData(), n);
        } catch (const FileSystemFailure &failure) {
            throw mapFileSystemFailure(failure, entryName);
        }
        left -= n;
        // Called between pieces, not after the last: a file of 2.5 MiB makes three pieces and two
        // calls. A file taken whole makes none.
        if (between && left > 0)
            between();
    }
    try {
        m_zip->endEntry();
    } catch (const FileSystemFailure &failure) {
        throw mapFileSystemFailure(failure, entryName);
    }
    m_totalBytes += size;
    return true;
}

// The manifest goes in last because it carries the digests and the total of all other entries; its
// own bytes are not in that total.
QString BackupWriter::finish(const std::function<BackupManifest(const BackupChecksums &, qint64)> &buildManifest)
{
    const BackupManifest manifest = buildManifest(m_checksums, m_totalBytes);
    const QByteArray json = manifest.toJsonText();
    try {
        m_zip->beginEntry(BackupEntry::manifest, json.size());
        m_zip->write(json.constData(), json.size());
        m_zip->endEntry();
        m_zip->close();
        // Set before the rename, so that if the rename fails abort() removes the partial file
        // without discarding an archive that is already closed.
        m_closed = true;
        // The rename replaces an older file at the target in one step, so the target name never
        // shows a half-written archive.
        if (std::rename(QFile::encodeName(partialPath()).constData(), QFile::encodeName(m_target).constData()) != 0)
            throw lastSystemFailure();
        syncDirectoryOf(m_target);
    } catch (const FileSystemFailure &failure) {
        throw mapFileSystemFailure(failure, QStringLiteral("finalizing ") + m_target);
    }
    QDir(m_staging).removeRecursively();
    return m_target;
}

void BackupWriter::abort()
{
    dropStagedNdjson();
    if (!m_closed) {
        if (m_zip)
            m_zip->discard();
        m_closed = true;
    }
    const QByteArray partial = QFile::encodeName(partialPath());
    struct stat st {};
    // lstat looks at the name itself, so a link there is removed and not what it points to.
    if (::lstat(partial.constData(), &st) == 0)
        ::unlink(partial.constData());
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
}

// Looks at this folder only, not below it. A leftover cannot be told from a partial still being
// written, so this must not run beside a backup into the same folder.
void BackupWriter::sweepPartials(const QString &dir)
{
    const QDir d(dir);
    if (!d.exists())
        return;
    for (const QFileInfo &info : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.fileName().endsWith(QStringLiteral(".ondrelbak.partial")) && !info.isSymLink())
            QFile::remove(info.filePath());
    }
}
