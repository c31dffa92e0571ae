#pragma once

#include "features/backup/domain/backup_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Writes a ZIP archive front to back: each entry (deflate, level 6, UTF-8 name) goes out as it is added, its
// sizes and CRC patched into its local header afterwards, and the central directory with ZIP64 records where
// the entry count or an offset needs them comes at close. The output collects in one buffer of about a MiB
// (a header still in it is patched there), so memory stays the same whatever the entry sizes. Throws
// FileSystemFailure for failures of the archive file itself, which may therefore come with a later entry
// than the one whose bytes failed. Not thread-safe; one owner.
class ZipStreamWriter
{
public:
    // Creates (or truncates) the file.
    explicit ZipStreamWriter(const QString &path);
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter &) = delete;
    ZipStreamWriter &operator=(const ZipStreamWriter &) = delete;

    void addBytes(const QString &name, const QByteArray &bytes);
    // What a failed source read left: the archive is back where it was before the entry.
    enum class SourceResult { added, unreadable };
    // Streams the file into one entry. A source that cannot be opened or read leaves no trace in the archive and
    // answers unreadable with `readError` set; a failure writing the archive throws. `addedBytes` (when given)
    // receives the entry's size. `between` runs between chunks (a cancel check may throw; the entry is then
    // taken back out).
    SourceResult addFile(const QString &name, const QString &sourcePath, FileSystemFailure *readError,
                         qint64 *addedBytes = nullptr, const std::function<void()> &between = {});
    // One entry written in pieces (a table's rows as they are read): begin, any number of writes, then end, or
    // abandon to take the entry back out. Such an entry is declared without ZIP64 sizes; one that outgrows
    // 4 GiB fails at end.
    void beginStream(const QString &name);
    void writeStream(const char *data, qint64 size);
    void endStream();
    void abandonStream();
    bool streamOpen() const { return m_streamOpen; }
    // Writes the central directory, flushes the file to the device and closes it.
    void close();
    // Closes the file without finishing it (the caller deletes it).
    void discard();
    bool isOpen() const { return m_fd >= 0; }
    qint64 entryCount() const { return m_entries.size(); }

private:
    struct Entry
    {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressed = 0;
        quint64 uncompressed = 0;
        quint64 offset = 0;
        bool zip64 = false;
    };
    struct Deflater;

    void beginEntry(Entry &entry, quint64 expectedSize);
    void feed(Entry &entry, const char *data, qint64 size, bool last);
    void endEntry(Entry &entry);
    void rewindTo(quint64 offset);
    void writeAt(quint64 offset, const char *data, qint64 size);
    void writeToFile(quint64 offset, const char *data, qint64 size);
    void append(const char *data, qint64 size);
    void flush();

    QString m_path;
    int m_fd = -1;
    quint64 m_offset = 0;
    QList<Entry> m_entries;
    std::unique_ptr<Deflater> m_deflater;
    QByteArray m_buffer;       // the archive's bytes from m_bufferStart on, not yet in the file
    quint64 m_bufferStart = 0;
    QByteArray m_readBuffer;
    Entry m_stream;
    bool m_streamOpen = false;
};

// The last system error as a failure (errno and its message).
FileSystemFailure lastSystemFailure(const QString &what = {});
