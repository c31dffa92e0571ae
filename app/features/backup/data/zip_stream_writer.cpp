/*
 * Writes a ZIP archive front to back, deflating every entry into a memory buffer that goes to the
 * file in large pieces. beginEntry() writes a local header with placeholders, feed() compresses
 * data behind it, and endEntry() patches in the CRC and sizes and notes the entry for the
 * directory. addBytes(), addFile() and the stream calls are built on these three and share one
 * compressor and one running offset, so only one entry may be open at a time. Between steps
 * m_offset equals m_bufferStart plus the buffer's length. Only close() writes the central
 * directory, without which the file is not a readable archive.
 */
#include "features/backup/data/zip_stream_writer.h"

#include "features/backup/data/zip_format.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using zipformat::kCentralHeader;
using zipformat::kEnd;
using zipformat::kEnd64;
using zipformat::kEnd64Locator;
using zipformat::kLocalHeader;
using zipformat::kMax32;
// Marks the names as UTF-8, which is how they are encoded when an entry is created.
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kDosDate = 0x0021; // 1980-01-01: entry times carry no meaning
// An entry whose data could come near 4 GiB gets ZIP64 sizes from the start (deflate may grow data slightly).
constexpr quint64 kZip64Threshold = 0xff000000ull;
// Serves both as the size of one read from a source file and as the amount of directory data
// gathered before it is appended.
constexpr qint64 kChunk = 256 * 1024;
// The archive goes to the file in pieces of about this size: a library of small chapter files would
// otherwise cost a system call for every local header, every entry's data and every patched header.
constexpr qsizetype kFlushAt = 1024 * 1024;

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}
void put32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}
void put64(QByteArray &b, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

FileSystemFailure lastSystemFailure(const QString &what)
{
    // Taken first, since the calls below may change errno. For the same reason this function must
    // directly follow the call that failed.
    const int code = errno;
    QString message = QString::fromLocal8Bit(std::strerror(code));
    if (!what.isEmpty())
        message = what + QStringLiteral(": ") + message;
    return FileSystemFailure{code, message};
}

// Holds one compressor for the writer's whole life; beginEntry() resets it rather than setting up
// a new one for each entry.
struct ZipStreamWriter::Deflater
{
    z_stream stream{};
    bool ready = false;
    Deflater()
    {
        // Negative window bits give raw deflate data, as ZIP expects, without a zlib header or
        // checksum.
        ready = deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

ZipStreamWriter::ZipStreamWriter(const QString &path) : m_path(path), m_deflater(std::make_unique<Deflater>())
{
    // An existing file at the path is emptied at once; a new one can be read and written by its
    // owner only.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw lastSystemFailure();
    if (!m_deflater->ready)
        throw FileSystemFailure{0, QStringLiteral("the compressor could not start")};
    m_buffer.reserve(kFlushAt + kChunk);
}

ZipStreamWriter::~ZipStreamWriter()
{
    discard();
}

void ZipStreamWriter::writeToFile(quint64 offset, const char *data, qint64 size)
{
    while (size > 0) {
        // Writing at explicit offsets lets a patch to an earlier header go out without disturbing
        // where the next piece belongs.
        const ssize_t n = ::pwrite(m_fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw lastSystemFailure();
        }
        data += n;
        size -= n;
        offset += quint64(n);
    }
}

// Overwrites bytes that were appended earlier and cannot extend the archive: offset + size must
// not pass m_offset.
void ZipStreamWriter::writeAt(quint64 offset, const char *data, qint64 size)
{
    // What lies before the buffer is already in the file; the rest is patched in the buffer.
    if (offset < m_bufferStart) {
        // A patch may straddle the border. With the buffer starting at 1000, 12 bytes at 994 split
        // into 6 for the file and 6 for the start of the buffer.
        const qint64 inFile = std::min<qint64>(size, qint64(m_bufferStart - offset));
        writeToFile(offset, data, inFile);
        data += inFile;
        size -= inFile;
        offset += quint64(inFile);
    }
    if (size > 0)
        std::memcpy(m_buffer.data() + (offset - m_bufferStart), data, size_t(size));
}

void ZipStreamWriter::append(const char *data, qint64 size)
{
    m_buffer.append(data, size);
    // Counts bytes still in the buffer too, so an entry's offset is right before anything is
    // flushed. It has to be raised before flush(), which takes m_offset as the new end of the
    // file.
    m_offset += quint64(size);
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void ZipStreamWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    try {
        writeToFile(m_bufferStart, m_buffer.constData(), m_buffer.size());
    } catch (...) {
        // A partly written buffer must not leave bytes past what the archive holds.
        if (::ftruncate(m_fd, off_t(m_bufferStart)) != 0) {
        }
        // The buffer and m_bufferStart stay as they were, so rewindTo() can still cut back to the
        // start of an entry.
        throw;
    }
    m_bufferStart = m_offset;
    m_buffer.clear();
}

void ZipStreamWriter::beginEntry(Entry &entry, quint64 expectedSize)
{
    entry.offset = m_offset;
    // Decided before any data is seen, because the wide sizes need 20 more bytes in the header and
    // there is no room to add them later.
    entry.zip64 = expectedSize >= kZip64Threshold || m_offset >= kMax32;
    QByteArray h;
    put32(h, kLocalHeader);
    put16(h, entry.zip64 ? 45 : 20);
    put16(h, kUtf8Names);
    put16(h, zipformat::kDeflated);
    put16(h, 0);
    put16(h, kDosDate);
    put32(h, 0); // crc, patched
    // Saturated values send a reader to the ZIP64 field, while the zeros are placeholders that
    // endEntry() replaces.
    put32(h, entry.zip64 ? kMax32 : 0);
    put32(h, entry.zip64 ? kMax32 : 0);
    put16(h, quint16(entry.name.size()));
    // 4 bytes of id and length plus two 8-byte sizes.
    put16(h, entry.zip64 ? 20 : 0);
    h += entry.name;
    if (entry.zip64) {
        put16(h, zipformat::kZip64ExtraId);
        put16(h, 16);
        put64(h, 0);
        put64(h, 0);
    }
    append(h.constData(), h.size());
    // Also drops whatever an abandoned entry left in the compressor.
    deflateReset(&m_deflater->stream);
}

// An entry may take any number of pieces, but exactly one, the final one, with `last` set; that
// piece may be empty, with null data. Each piece's size must fit zlib's 32-bit counters.
void ZipStreamWriter::feed(Entry &entry, const char *data, qint64 size, bool last)
{
    z_stream &z = m_deflater->stream;
    // crc32 with no bytes would answer its initial value, not the running one.
    if (size > 0)
        entry.crc = quint32(crc32(entry.crc, reinterpret_cast<const Bytef *>(data), uInt(size)));
    entry.uncompressed += quint64(size);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    int status = Z_OK;
    // Output that filled all the room may mean that more is waiting, so the loop goes round again.
    // For the last piece it also runs until the compressor reports the end of the stream.
    do {
        // Deflate straight into the buffer's free room, grown as needed.
        const qsizetype used = m_buffer.size();
        // The minimum gives the compressor room to finish when there is no input left.
        const qsizetype room = std::max<qsizetype>(deflateBound(&z, z.avail_in), 4096);
        m_buffer.resize(used + room);
        z.next_out = reinterpret_cast<Bytef *>(m_buffer.data() + used);
        z.avail_out = uInt(room);
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        const qint64 produced = qint64(room) - z.avail_out;
        // Cuts off the unused room, so that the buffer's length and m_offset agree again before a
        // flush.
        m_buffer.resize(used + produced);
        m_offset += quint64(produced);
        entry.compressed += quint64(produced);
        if (m_buffer.size() >= kFlushAt)
            flush();
    } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
}

void ZipStreamWriter::endEntry(Entry &entry)
{
    QByteArray crc;
    put32(crc, entry.crc);
    if (entry.zip64) {
        // The CRC lies 14 bytes into the local header, followed by the two 32-bit sizes, which
        // stay saturated here.
        writeAt(entry.offset + 14, crc.constData(), 4);
        QByteArray sizes;
        put64(sizes, entry.uncompressed);
        put64(sizes, entry.compressed);
        // Skips the fixed header, the name and the field's id and length: an entry at 1000 with a
        // 12-byte name has its sizes at 1000 + 30 + 12 + 4 = 1046.
        writeAt(entry.offset + 30 + quint64(entry.name.size()) + 4, sizes.constData(), sizes.size());
    } else {
        // The header has no ZIP64 field to fall back on, so such an entry is given up rather than
        // written with cut-off sizes.
        if (entry.compressed >= kMax32 || entry.uncompressed >= kMax32)
            throw FileSystemFailure{EFBIG, QStringLiteral("entry grew past its declared size")};
        // The fixed header has the compressed size first; the ZIP64 field above has it second.
        put32(crc, quint32(entry.compressed));
        put32(crc, quint32(entry.uncompressed));
        writeAt(entry.offset + 14, crc.constData(), crc.size());
    }
    // Entries are listed only once complete, so one that was rewound does not show up in the
    // directory.
    m_entries << entry;
}

// Drops everything from `offset` on, which must not lie past m_offset. If the offset is still in
// the buffer, shortening that is enough; otherwise the whole buffer goes and the file is cut as
// well.
void ZipStreamWriter::rewindTo(quint64 offset)
{
    m_offset = offset;
    if (offset >= m_bufferStart) {
        m_buffer.truncate(qsizetype(offset - m_bufferStart));
        return;
    }
    m_buffer.clear();
    m_bufferStart = offset;
    if (::ftruncate(m_fd, off_t(offset)) != 0)
        throw lastSystemFailure();
}

void ZipStreamWriter::addBytes(const QString &name, const QByteArray &bytes)
{
    Entry entry;
    entry.name = name.toUtf8();
    beginEntry(entry, quint64(bytes.size()));
    feed(entry, bytes.constData(), bytes.size(), true);
    endEntry(entry);
}

// Trouble with the source is reported as `unreadable`, with the reason in `readError`; trouble
// with the archive is thrown. On a failure after the entry has begun, the archive is rewound to
// where it started.
ZipStreamWriter::SourceResult ZipStreamWriter::addFile(const QString &name, const QString &sourcePath,
                                                       FileSystemFailure *readError, qint64 *addedBytes,
                                                       const std::function<void()> &between)
{
    // O_NOFOLLOW refuses a path whose last part is a symbolic link.
    const int in = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        *readError = lastSystemFailure();
        return SourceResult::unreadable;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *readError = S_ISREG(st.st_mode) ? lastSystemFailure() : FileSystemFailure{EINVAL, QStringLiteral("not a regular file")};
        ::close(in);
        return SourceResult::unreadable;
    }
    Entry entry;
    entry.name = name.toUtf8();
    const quint64 start = m_offset;
    try {
        // The size only decides between 32-bit and ZIP64 sizes. What ends up in the header is
        // counted from the bytes read, as the file may change meanwhile.
        beginEntry(entry, quint64(st.st_size));
        if (m_readBuffer.isEmpty())
            m_readBuffer.resize(kChunk);
        while (true) {
            const ssize_t n = ::read(in, m_readBuffer.data(), size_t(m_readBuffer.size()));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                *readError = lastSystemFailure();
                ::close(in);
                rewindTo(start);
                return SourceResult::unreadable;
            }
            // A regular file that gives less than asked once it reached its size is at its end: no further
            // read to be told so.
            const bool end = n == 0 || (n < m_readBuffer.size() && entry.uncompressed + quint64(n) >= quint64(st.st_size));
            // A 300 KiB file ends with its second read: 44 KiB is less than asked for, and the
            // total has reached the size. One of exactly 256 KiB fills the buffer and needs
            // another read, whose 0 bytes close the stream.
            feed(entry, m_readBuffer.constData(), n, end);
            if (end)
                break;
            // Called between pieces but not after the last, so a small file may not call it at
            // all. If it throws, the entry is taken back.
            if (between)
                between();
        }
        ::close(in);
        endEntry(entry);
        if (addedBytes)
            *addedBytes = qint64(entry.uncompressed);
        return SourceResult::added;
    } catch (...) {
        ::close(in);
        // A failed rewind is swallowed here so that the caller gets the exception that started it.
        try {
            rewindTo(start);
        } catch (...) {
        }
        throw;
    }
}

void ZipStreamWriter::beginStream(const QString &name)
{
    m_stream = Entry{};
    m_stream.name = name.toUtf8();
    // The final size is unknown, so 0 is given: the entry gets 32-bit sizes unless the archive has
    // already reached 4 GiB, and endEntry() refuses it if it outgrows them.
    beginEntry(m_stream, 0);
    m_streamOpen = true;
}

void ZipStreamWriter::writeStream(const char *data, qint64 size)
{
    if (size > 0)
        feed(m_stream, data, size, false);
}

void ZipStreamWriter::endStream()
{
    // No data, only the signal to finish. If this throws, the stream still counts as open and
    // abandonStream() can remove it.
    feed(m_stream, nullptr, 0, true);
    m_streamOpen = false;
    endEntry(m_stream);
}

void ZipStreamWriter::abandonStream()
{
    // Makes the call harmless after endStream() or when no stream was begun.
    if (!m_streamOpen)
        return;
    m_streamOpen = false;
    rewindTo(m_stream.offset);
}

void ZipStreamWriter::close()
{
    const quint64 cdStart = m_offset;
    QByteArray cd;
    for (const Entry &e : m_entries) {
        // An entry whose local header has wide sizes keeps them here, even if it turned out small.
        const bool bigSizes = e.zip64 || e.uncompressed >= kMax32 || e.compressed >= kMax32;
        const bool bigOffset = e.offset >= kMax32;
        QByteArray extra;
        if (bigSizes || bigOffset) {
            QByteArray data;
            // Both sizes go in together and both 32-bit fields are saturated to match, because a
            // reader takes only the values whose fields are saturated, in this order.
            if (bigSizes) {
                put64(data, e.uncompressed);
                put64(data, e.compressed);
            }
            if (bigOffset)
                put64(data, e.offset);
            put16(extra, zipformat::kZip64ExtraId);
            put16(extra, quint16(data.size()));
            extra += data;
        }
        const bool needs64 = !extra.isEmpty();
        put32(cd, kCentralHeader);
        // The high byte 3 says Unix, which gives the upper half of the external attributes below
        // its meaning as a file mode.
        put16(cd, quint16((3 << 8) | (needs64 ? 45 : 20)));
        put16(cd, needs64 ? 45 : 20);
        put16(cd, kUtf8Names);
        put16(cd, zipformat::kDeflated);
        put16(cd, 0);
        put16(cd, kDosDate);
        put32(cd, e.crc);
        put32(cd, bigSizes ? kMax32 : quint32(e.compressed));
        put32(cd, bigSizes ? kMax32 : quint32(e.uncompressed));
        put16(cd, quint16(e.name.size()));
        put16(cd, quint16(extra.size()));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, quint32(0100644) << 16);
        put32(cd, bigOffset ? kMax32 : quint32(e.offset));
        cd += e.name;
        cd += extra;
        // Passing the directory on in pieces keeps a long one from being built up whole in this
        // array.
        if (cd.size() >= kChunk) {
            append(cd.constData(), cd.size());
            cd.clear();
        }
    }
    append(cd.constData(), cd.size());
    const quint64 cdSize = m_offset - cdStart;
    const quint64 count = quint64(m_entries.size());
    // 0xffff is itself the mark for "see ZIP64", so exactly 65,535 entries already need the wide
    // record.
    const bool end64 = count >= 0xffff || cdStart >= kMax32 || cdSize >= kMax32;
    QByteArray tail;
    if (end64) {
        const quint64 end64Offset = m_offset;
        put32(tail, kEnd64);
        // The length leaves out the signature and this field itself: 56 - 12 = 44.
        put64(tail, 44);
        put16(tail, (3 << 8) | 45);
        put16(tail, 45);
        put32(tail, 0);
        put32(tail, 0);
        put64(tail, count);
        put64(tail, count);
        put64(tail, cdSize);
        put64(tail, cdStart);
        put32(tail, kEnd64Locator);
        put32(tail, 0);
        put64(tail, end64Offset);
        put32(tail, 1);
    }
    put32(tail, kEnd);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, end64 ? 0xffff : quint16(count));
    put16(tail, end64 ? 0xffff : quint16(count));
    put32(tail, end64 ? kMax32 : quint32(cdSize));
    put32(tail, end64 ? kMax32 : quint32(cdStart));
    put16(tail, 0);
    append(tail.constData(), tail.size());
    // The buffer must reach the file before fsync, which can only make durable what has been
    // written.
    flush();
    if (::fsync(m_fd) != 0)
        throw lastSystemFailure();
    // Cleared before closing, so that the destructor does not close the same descriptor again if
    // this reports an error.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        throw lastSystemFailure();
}

// Closes the file without writing a directory or removing it; after close() or an earlier
// discard() it does nothing.
void ZipStreamWriter::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}
