#pragma once

#include "features/backup/domain/backup_manifest.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct zip;

// What a backup archive may hold before it is refused as damaged. A hostile archive can declare small sizes
// and inflate to anything, so each limit is checked against the declared sizes at open and again against the
// bytes actually inflated.
struct BackupReadLimits
{
    qint64 maxEntries = 1'000'000;
    qint64 maxEntryBytes = 8ll << 30;        // one file entry (an audiobook part)
    qint64 maxJsonEntryBytes = 1ll << 30;    // one table or object entry, read whole into memory
    qint64 maxTotalBytes = 256ll << 30;      // the whole archive inflated
    qint64 maxRatio = 1000;                  // inflated / compressed, for entries above 1 MiB

    static BackupReadLimits defaults() { return {}; }
};

// Reads a backup archive: the directory and the manifest at open, each JSON entry checked against its digest
// the first time it is read, file entries streamed out on demand. Only regular file entries count: directory,
// link and device entries are invisible. Blocking, one caller at a time (the calls are serialised). Failures
// are BackupException.
class BackupReader
{
public:
    static std::unique_ptr<BackupReader> open(const QString &path, const BackupReadLimits &limits = BackupReadLimits::defaults());
    ~BackupReader();

    const BackupManifest &manifest() const { return m_manifest; }
    const QString &path() const { return m_path; }
    bool hasEntry(const QString &name) const { return find(name) != nullptr; }
    // The regular file entries whose names begin with `prefix`, in directory order.
    QStringList entriesUnder(const QString &prefix) const;
    // Each regular file entry's name and declared size, in directory order, without a list of all names.
    void forEachEntry(const std::function<void(const QString &name, qint64 size)> &visit) const;
    // An entry's size as the archive's directory declares it (0 for no such entry), and the sum over all
    // regular file entries.
    qint64 declaredSize(const QString &name) const
    {
        const FileEntry *entry = find(name);
        return entry ? entry->size : 0;
    }
    qint64 declaredTotal() const;

    // Each JSON object line of an NDJSON entry, in order (blank lines passed over). A missing or empty entry
    // yields nothing. Throws checksumMismatch, malformedManifest ("<entry> line <n>: ..."), or
    // notAnArchive for an entry past its limits; `row` may throw to stop.
    void readNdjson(const QString &entryName, const std::function<void(const QJsonObject &)> &row);
    std::optional<QJsonObject> readJsonObject(const QString &entryName);
    // Streams a file entry into `fd` (already open for writing). Throws notAnArchive past the limits or for a
    // damaged entry, and FileSystemFailure for a write failure.
    void copyEntryTo(const QString &entryName, int fd);
    // Extracts an entry to `file` (parents created, created or truncated, a link at the path not followed);
    // false when there is no such entry. A failed write deletes the partial file and throws diskFull or io.
    bool extractTo(const QString &entryName, const QString &file);
    void close();

private:
    struct FileEntry
    {
        quint64 index = 0;
        qint64 size = 0;
        qint64 compressed = 0;
    };

    BackupReader() = default;
    // The regular file entry of that name (the first one, when the archive names it twice), or null. Names are
    // not kept here: the ZIP directory holds them, and a library's archive names a hundred thousand files.
    const FileEntry *find(const QString &name) const;
    QByteArray readWhole(const QString &name, const FileEntry &entry);
    void verify(const QString &name, const QByteArray &bytes);
    // Hands the entry's bytes over chunk by chunk, checking them against the declared size; the caller holds
    // the lock.
    void streamEntry(const QString &entryName, const FileEntry &entry, const std::function<void(const char *, qint64)> &take);

    QString m_path;
    BackupReadLimits m_limits;
    ::zip *m_zip = nullptr;
    // The regular file entries in directory order, and their positions there by a hash of the UTF-8 name.
    QList<FileEntry> m_entries;
    QMultiHash<size_t, qsizetype> m_byName;
    BackupManifest m_manifest;
    QHash<QString, QString> m_digests;
    QSet<QString> m_verified;
    mutable QMutex m_mutex;
};
