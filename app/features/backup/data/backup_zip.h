#pragma once

#include "features/backup/domain/backup_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>
#include <optional>

struct archive;

// A read-only archive file, opened once and shared by every walk over it: each walk reads with pread at its
// own position, so walks on several threads need no lock, and the file stays open until the last one ends.
class BackupArchiveFile
{
public:
    // Throws BackupException io when the file cannot be opened.
    static std::shared_ptr<BackupArchiveFile> open(const QString &path);
    ~BackupArchiveFile();
    BackupArchiveFile(const BackupArchiveFile &) = delete;
    BackupArchiveFile &operator=(const BackupArchiveFile &) = delete;

    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }

private:
    BackupArchiveFile() = default;
    int m_fd = -1;
    qint64 m_size = 0;
};

// One forward walk over a ZIP archive's entries, through libarchive's streaming reader: each entry is taken
// where its local header lies, followed by its own data, never through the central directory, so no two
// entries can share or overlap data. A walk may start at the offset of any entry's local header. Failures of
// the archive (damaged headers or data, a CRC that does not match) throw BackupException notAnArchive.
class BackupZipWalk
{
public:
    struct Source; // what libarchive reads through

    BackupZipWalk(std::shared_ptr<BackupArchiveFile> file, qint64 from, const QString &label);
    ~BackupZipWalk();
    BackupZipWalk(const BackupZipWalk &) = delete;
    BackupZipWalk &operator=(const BackupZipWalk &) = delete;

    struct Header
    {
        QByteArray name;      // UTF-8, as stored
        bool regular = false; // a file: not a directory, link or device
        qint64 offset = 0;    // where its local header begins in the file
    };
    // The next entry, its data not yet read (what the previous entry left unread is passed over); false after
    // the last one.
    bool next(Header &header);
    // The next piece of the current entry's data (`data` points into the walk's buffers until the next call),
    // or 0 once the entry is done and its CRC checked.
    qint64 nextBlock(const char *&data);
    // How far into the file this walk has read: the compressed bytes behind what it handed out, give or take
    // one read-ahead buffer.
    qint64 position() const;

private:
    [[noreturn]] void fail(const QString &what) const;

    std::unique_ptr<Source> m_source;
    archive *m_archive = nullptr;
    QString m_label;
    bool m_inEntry = false;
};

// A digest of an entry's name (BLAKE2s, 128 bits): archives cannot make two names look alike.
struct BackupEntryKey
{
    quint64 high = 0;
    quint64 low = 0;
    bool operator==(const BackupEntryKey &) const = default;
    bool operator<(const BackupEntryKey &o) const { return high != o.high ? high < o.high : low < o.low; }
    static BackupEntryKey of(QByteArrayView name);
};

// What the archive's central directory says of each entry's type, by name: the streaming walk cannot tell a
// file from a link, a pipe or a device, since a ZIP keeps the type in its directory alone. Read through libzip
// (ZIP64 included). A record is a file when its name has no trailing "/", it has no MS-DOS directory attribute
// (which every host sets), and, where its host keeps a Unix mode (Unix, macOS), that mode names no type or a
// regular file. A name is a file when every record of it is one: a name given once as a pipe and once as a
// file is no file. Throws notAnArchive when there is no directory or it cannot be read, and when it lists more
// than `maxEntries` records.
struct BackupZipDirectory
{
    std::vector<BackupEntryKey> files; // the names every record of which is a regular file, sorted
    bool isFile(const BackupEntryKey &name) const { return std::binary_search(files.begin(), files.end(), name); }
};
BackupZipDirectory backupZipDirectory(const std::shared_ptr<BackupArchiveFile> &file, const QString &label, qint64 maxEntries);

// Writes a ZIP archive front to back through libarchive: each entry deflated at level 6 under its UTF-8 name,
// its sizes and CRC in a data descriptor after its data, ZIP64 fields only where an entry or the archive needs
// them, and the central directory at close. The output goes out in blocks of a MiB, so memory stays the same
// whatever the entries' sizes. Throws FileSystemFailure for failures of the archive file (ENOSPC included);
// after one the writer is spent and the caller discards it. One owner, one call at a time.
class BackupZipWriter
{
public:
    struct Sink; // what libarchive writes through

    // Creates (or truncates) the file.
    explicit BackupZipWriter(const QString &path);
    ~BackupZipWriter();
    BackupZipWriter(const BackupZipWriter &) = delete;
    BackupZipWriter &operator=(const BackupZipWriter &) = delete;

    // An entry of a known size (exactly that many bytes follow), or of a size found out as it is written
    // (none; at most 4 GiB, as such an entry carries no ZIP64 sizes).
    void beginEntry(const QString &name, std::optional<qint64> size);
    void write(const char *data, qint64 size);
    void endEntry();
    // Writes the central directory, flushes the file to the device and closes it.
    void close();
    // Closes the file without finishing it (the caller deletes it).
    void discard();
    bool isOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void fail(const QString &what);

    std::unique_ptr<Sink> m_sink;
    archive *m_archive = nullptr;
    int m_fd = -1;
    bool m_inEntry = false;
};
