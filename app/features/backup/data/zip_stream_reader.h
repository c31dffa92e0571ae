#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct z_stream_s;

// One central directory record, as far as a reader needs it. `name` is a view into the bytes the record was
// read from and lives only as long as they do.
struct ZipDirectoryRecord
{
    quint64 at = 0;     // the record's own offset in the file
    quint64 length = 0; // its length in the directory, name, extra field and comment included
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 compressed = 0;
    quint64 size = 0;
    quint64 localHeader = 0;
    quint8 hostSystem = 0; // the high byte of "version made by"; 3 is Unix
    quint32 externalAttributes = 0;
    QByteArrayView name;
};

// A read-only ZIP archive on a file, read with pread and nothing of it kept in memory but where its central
// directory lies: the directory is streamed through a fixed buffer each time it is walked, a record is read
// back by its offset, and an entry's data is streamed in chunks. Stored and deflated entries only; encrypted
// ones, other methods and archives on several disks are refused. Every offset and size from the file is
// checked against the file before it is used. Failures are BackupException notAnArchive. The calls are safe
// from several threads (only pread touches the file); the owner keeps the archive alive while its cursors and
// streams are used.
class ZipStreamReader
{
public:
    static std::unique_ptr<ZipStreamReader> open(const QString &path);
    ~ZipStreamReader();
    ZipStreamReader(const ZipStreamReader &) = delete;
    ZipStreamReader &operator=(const ZipStreamReader &) = delete;

    // The entry count the end records declare; walking the directory checks it against the records.
    quint64 entryCount() const { return m_count; }
    // The record at `at` (an offset a cursor gave), its name copied into `storage`.
    ZipDirectoryRecord recordAt(quint64 at, QByteArray &storage) const;

    // Walks the central directory front to back, one record at a time, through a buffer of its own.
    class Cursor
    {
    public:
        explicit Cursor(const ZipStreamReader &archive);
        // The next record (its name valid until the next call), or false after the last one.
        bool next(ZipDirectoryRecord &record);

    private:
        const ZipStreamReader &m_archive;
        QByteArray m_buffer;
        quint64 m_bufferAt = 0;
        qsizetype m_bufferLength = 0;
        quint64 m_at = 0;
        quint64 m_seen = 0;
    };

    // An entry's bytes, inflated where deflated, `read` piece by piece. The sizes and CRC are the central
    // directory's (a local header's may be zero when a data descriptor follows the data); more or fewer
    // bytes than declared, or a CRC that does not match, is damage, found at the latest by the read that
    // answers 0. `label` names the entry in errors.
    class EntryStream
    {
    public:
        EntryStream(const ZipStreamReader &archive, const ZipDirectoryRecord &record, const QString &label);
        ~EntryStream();
        EntryStream(const EntryStream &) = delete;
        EntryStream &operator=(const EntryStream &) = delete;
        // Up to `capacity` (> 0) bytes into `out`; 0 once the entry is done and checked.
        qint64 read(char *out, qint64 capacity);

    private:
        void fill();

        const ZipStreamReader &m_archive;
        QString m_label;
        ZipDirectoryRecord m_record;
        quint64 m_next = 0;     // where the compressed bytes not yet read start
        quint64 m_left = 0;     // compressed bytes not yet read
        quint64 m_produced = 0; // bytes handed out
        quint32 m_crc = 0;
        bool m_ended = false;
        std::unique_ptr<z_stream_s> m_inflate;
        QByteArray m_input;
    };

private:
    ZipStreamReader() = default;
    void readEnd();
    // Reads exactly `size` bytes at `offset`, or throws.
    void readAt(quint64 offset, char *out, qsizetype size) const;

    int m_fd = -1;
    quint64 m_fileSize = 0;
    quint64 m_count = 0;
    quint64 m_directoryAt = 0;
    quint64 m_directorySize = 0;
};
