#pragma once

#include "features/backup/domain/backup_error.h"

#include <QByteArray>
#include <QSet>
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

// What the archive's central directory says of each entry's type, by where the entry's local header lies: the
// streaming walk cannot tell a file from a link, a pipe or a device, since a ZIP keeps the type in its directory
// alone. Read record by record from the file itself (ZIP64 included); a Unix mode is taken as it is, whichever
// type it names. Throws notAnArchive when there is no directory or it cannot be read, and when it lists more
// than `maxEntries` records.
struct BackupZipDirectory
{
    std::vector<qint64> regularAt; // where the local headers of the regular files lie, sorted
    bool isRegularAt(qint64 offset) const { return std::binary_search(regularAt.begin(), regularAt.end(), offset); }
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
