#pragma once

#include "features/backup/data/zip_stream_reader.h"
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
#include <vector>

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
// link and device entries are invisible. Memory stays the same whatever the archive holds but for 16 bytes
// for each entry: names and sizes are read back from the archive's directory when asked for. Blocking, one
// caller at a time (the calls are serialised). Failures are BackupException.
class BackupReader
{
public:
    static std::unique_ptr<BackupReader> open(const QString &path, const BackupReadLimits &limits = BackupReadLimits::defaults());
    ~BackupReader();

    const BackupManifest &manifest() const { return m_manifest; }
    const QString &path() const { return m_path; }
    bool hasEntry(const QString &name) const { return find(name).has_value(); }
    // The regular file entries whose names begin with `prefix`, in directory order.
    QStringList entriesUnder(const QString &prefix) const;
    // Each regular file entry's name and declared size, in directory order, without a list of all names.
    void forEachEntry(const std::function<void(const QString &name, qint64 size)> &visit) const;
    // An entry's size as the archive's directory declares it (0 for no such entry), and the sum over all
    // regular file entries.
    qint64 declaredSize(const QString &name) const;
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
    // A counted entry: a hash of its UTF-8 name and where its directory record is. The index is sorted by
    // hash, then by record, and holds one entry for each name.
    struct Slot
    {
        size_t hash = 0;
        quint64 record = 0;
        bool operator<(const Slot &other) const { return hash != other.hash ? hash < other.hash : record < other.record; }
    };

    BackupReader() = default;
    void indexEntries();
    void checkLimits();
    static bool isRegularFileEntry(const ZipDirectoryRecord &record);
    size_t hashOf(QByteArrayView name) const;
    // Whether this directory record is the counted entry of its name (a regular file, the first of its name).
    bool counts(const ZipDirectoryRecord &record) const;
    // Each counted entry in directory order; the caller holds the lock.
    void walk(const std::function<void(const ZipDirectoryRecord &)> &visit) const;
    // The regular file entry of that name (the first one, when the archive names it twice), or nothing; its
    // name is not kept in the record.
    std::optional<ZipDirectoryRecord> find(const QString &name) const;
    QByteArray readWhole(const QString &name, const ZipDirectoryRecord &entry);
    void verify(const QString &name, const QByteArray &bytes);
    // Hands the entry's bytes over chunk by chunk, checking them against the declared size and CRC; the caller
    // holds the lock.
    void streamEntry(const QString &entryName, const ZipDirectoryRecord &entry, const std::function<void(const char *, qint64)> &take);

    QString m_path;
    BackupReadLimits m_limits;
    std::unique_ptr<ZipStreamReader> m_zip;
    size_t m_seed = 0;
    std::vector<Slot> m_index;
    qint64 m_declaredTotal = 0;
    // The last name looked up and its record: a restore asks for one entry a few times in a row.
    mutable bool m_lastValid = false;
    mutable QString m_lastName;
    mutable std::optional<ZipDirectoryRecord> m_lastFound;
    BackupManifest m_manifest;
    QHash<QString, QString> m_digests;
    QSet<QString> m_verified;
    mutable QMutex m_mutex;
};
