#include "features/backup/data/backup_writer.h"

#include "core/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

void syncDirectoryOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

BackupWriter::BackupWriter(const QString &target, const QString &stagingDir) : m_target(target), m_staging(stagingDir)
{
}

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
        writer->m_zip = std::make_unique<ZipStreamWriter>(partial);
    } catch (const FileSystemFailure &failure) {
        writer->m_closed = true;
        throw mapFileSystemFailure(failure, QStringLiteral("creating ") + target);
    }
    return writer;
}

void BackupWriter::putChecksum(const QString &name, const QString &digest)
{
    const auto at = m_checksumIndex.constFind(name);
    if (at != m_checksumIndex.constEnd()) {
        m_checksums[*at].second = digest;
        return;
    }
    m_checksumIndex.insert(name, m_checksums.size());
    m_checksums.append({name, digest});
}

void BackupWriter::beginNdjson(const QString &entryName)
{
    m_ndjsonName = entryName;
    m_ndjsonBytes = 0;
    m_hash.reset();
    try {
        m_zip->beginStream(entryName);
    } catch (const FileSystemFailure &failure) {
        throw mapFileSystemFailure(failure, entryName);
    }
}

void BackupWriter::appendNdjson(const QByteArray &lines)
{
    m_hash.addData(lines);
    m_ndjsonBytes += lines.size();
    try {
        m_zip->writeStream(lines.constData(), lines.size());
    } catch (const FileSystemFailure &failure) {
        abortNdjson();
        throw mapFileSystemFailure(failure, m_ndjsonName);
    }
}

void BackupWriter::endNdjson()
{
    try {
        m_zip->endStream();
    } catch (const FileSystemFailure &failure) {
        abortNdjson();
        throw mapFileSystemFailure(failure, m_ndjsonName);
    }
    putChecksum(m_ndjsonName, QString::fromLatin1(m_hash.result().toHex()));
    m_totalBytes += m_ndjsonBytes;
}

void BackupWriter::abortNdjson()
{
    try {
        if (m_zip)
            m_zip->abandonStream();
    } catch (...) {
    }
}

void BackupWriter::addJsonObject(const QString &entryName, const QByteArray &compactJson)
{
    putChecksum(entryName, QString::fromLatin1(QCryptographicHash::hash(compactJson, QCryptographicHash::Sha256).toHex()));
    m_totalBytes += compactJson.size();
    try {
        m_zip->addBytes(entryName, compactJson);
    } catch (const FileSystemFailure &failure) {
        throw mapFileSystemFailure(failure, entryName);
    }
}

bool BackupWriter::addFileAt(const QString &entryName, const QString &path, const std::function<void()> &between)
{
    FileSystemFailure readError;
    qint64 added = 0;
    try {
        const auto result = m_zip->addFile(entryName, path, &readError, &added, between);
        if (result == ZipStreamWriter::SourceResult::unreadable) {
            // A file that is not there is left out silently; one that is there but cannot be read is logged.
            struct stat st {};
            if (readError.code == ENOENT || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
                return false;
            logWriter(QStringLiteral("skipped ") + entryName + QStringLiteral(": ") + readError.message);
            return false;
        }
    } catch (const FileSystemFailure &failure) {
        if (failure.code == ENOSPC)
            throw mapFileSystemFailure(failure, entryName);
        logWriter(QStringLiteral("skipped ") + entryName + QStringLiteral(": ") + failure.message);
        return false;
    }
    m_totalBytes += added;
    return true;
}

QString BackupWriter::finish(const std::function<BackupManifest(const BackupChecksums &, qint64)> &buildManifest)
{
    const BackupManifest manifest = buildManifest(m_checksums, m_totalBytes);
    try {
        m_zip->addBytes(BackupEntry::manifest, manifest.toJsonText());
        m_zip->close();
        m_closed = true;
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
    if (!m_closed) {
        if (m_zip)
            m_zip->discard();
        m_closed = true;
    }
    const QByteArray partial = QFile::encodeName(partialPath());
    struct stat st {};
    if (::lstat(partial.constData(), &st) == 0)
        ::unlink(partial.constData());
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
}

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
