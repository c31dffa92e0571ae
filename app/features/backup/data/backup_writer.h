#pragma once

#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_manifest.h"

#include <QCryptographicHash>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class BackupZipWriter;

// Writes one backup archive through libarchive. Table rows go to a file of the job's private directory and into
// their SHA-256 as they come (never held whole), then into their entry with its size known; files stream from
// disk, the manifest goes last, and the archive lives under target + ".partial" until it is complete, flushed to
// the device and renamed. Blocking: a job runs it on its
// own thread, one call after the other. File-system failures throw BackupException (diskFull for ENOSPC, io
// otherwise); after one the caller aborts.
class BackupWriter
{
public:
    // Creates the job's private directory (0700) when missing, removes a leftover partial file and opens the
    // partial archive. Throws BackupException with "creating <target>".
    static std::unique_ptr<BackupWriter> create(const QString &target, const QString &stagingDir);
    ~BackupWriter();

    // A table entry: begin, the rows' bytes (each compact JSON object and its line feed), end (which adds the
    // entry). A failure removes the rows staged so far.
    void beginNdjson(const QString &entryName);
    void appendNdjson(const QByteArray &lines);
    void endNdjson();
    // One JSON object entry (the exact bytes given), digested.
    void addJsonObject(const QString &entryName, const QByteArray &compactJson);
    // True when the file went in; a missing or unreadable file is left out (logged unless missing); ENOSPC on
    // the archive throws diskFull. `between` runs between chunks of a large file (a cancel check). A file that
    // fails or changes size while it is being copied fails the whole archive (io), as an entry cannot be taken
    // back out of it once begun; files up to a MiB are read whole first, so for them this never happens.
    bool addFileAt(const QString &entryName, const QString &path, const std::function<void()> &between = {});
    // Builds the manifest from the digests and the byte total, writes it, closes, renames into place. Throws
    // BackupException "finalizing <target>"; the caller aborts afterwards.
    QString finish(const std::function<BackupManifest(const BackupChecksums &, qint64 totalBytes)> &buildManifest);
    // Removes the partial archive and the private directory; never fails, harmless twice or after finish.
    void abort();

    qint64 totalBytes() const { return m_totalBytes; }
    const BackupChecksums &checksums() const { return m_checksums; }
    QString partialPath() const { return m_target + QStringLiteral(".partial"); }

    // Deletes the files directly in `dir` whose names end ".ondrelbak.partial" (not directories).
    static void sweepPartials(const QString &dir);

private:
    BackupWriter(const QString &target, const QString &stagingDir);
    void putChecksum(const QString &name, const QString &digest);

    QString m_target;
    QString m_staging;
    std::unique_ptr<BackupZipWriter> m_zip;
    BackupChecksums m_checksums;
    QHash<QString, qsizetype> m_checksumIndex;
    qint64 m_totalBytes = 0;
    bool m_closed = false;
    void dropStagedNdjson();

    QString m_ndjsonName;
    qint64 m_ndjsonBytes = 0;
    QString m_ndjsonStaged;
    int m_ndjsonFd = -1;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QByteArray m_readBuffer;
};
