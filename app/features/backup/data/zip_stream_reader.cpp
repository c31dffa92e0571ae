/*
 * Opens a ZIP file, works out from its end records where the central directory lies, and then
 * serves directory records and entry data by positioned reads. open() runs readEnd(), which fixes
 * the directory's place, size and entry count; the cursor and recordAt() check records against
 * that range and hand them to parseRecord(). An EntryStream takes such a record, finds the data
 * behind the local header, and copies or inflates it. After open() the archive's fields are only
 * read, while a cursor or stream keeps its own position and buffers. A stream has to be read until
 * it answers 0, because the sizes and the CRC are finally compared only there.
 */
#include "features/backup/data/zip_stream_reader.h"

#include "features/backup/data/zip_format.h"

#include "features/backup/domain/backup_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using zipformat::kCentralHeader;
using zipformat::kDeflated;
using zipformat::kEnd;
using zipformat::kEnd64;
using zipformat::kEnd64Locator;
using zipformat::kLocalHeader;
using zipformat::kMax32;
using zipformat::kStored;
// These sizes cover the fixed parts only. Names, extra fields and comments follow them, so a
// record's full length has to be computed from its own length fields.
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kCentralHeaderSize = 46;
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kEnd64Size = 56;
constexpr qsizetype kLocatorSize = 20;
// Bit 0: encrypted; bit 6: strong encryption; bit 13: the local headers are masked.
constexpr quint16 kEncryptionFlags = 0x0001 | 0x0040 | 0x2000;
// The largest record: its fixed part with a name, an extra field and a comment of 65,535 bytes each.
constexpr qsizetype kLargestRecord = kCentralHeaderSize + 3 * 0xffff;
// Must hold the largest record whole: 46 + 3 * 65,535 = 196,651 bytes fit into these 262,144.
constexpr qsizetype kDirectoryBuffer = 256 * 1024;
constexpr qsizetype kInputChunk = 64 * 1024;

BackupException zipDamaged(const QString &detail)
{
    // Failed system calls and malformed data share this one kind, so only the detail text tells
    // them apart.
    return BackupException(BackupErrorKind::notAnArchive, detail);
}

quint16 read16(const char *p)
{
    // Plain char may be signed: a byte of 0x80 or more would be sign-extended and fill the upper
    // bits of the result.
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] | (u[1] << 8));
}
quint32 read32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 does
    // not fit a signed int.
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}
quint64 read64(const char *p)
{
    return quint64(read32(p)) | (quint64(read32(p + 4)) << 32);
}

// True when [offset, offset + size) lies within [0, limit), without overflow.
bool withinBounds(quint64 offset, quint64 size, quint64 limit)
{
    // The subtraction cannot wrap once offset <= limit holds, whereas offset + size could. With
    // offset 10, size 2^64 - 5 and limit 100, the sum would wrap to 5 and pass; here the size is
    // compared with 90 and refused.
    return offset <= limit && size <= limit - offset;
}

// The record's length from its fixed part.
quint64 recordLength(const char *p)
{
    return quint64(kCentralHeaderSize) + read16(p + 28) + read16(p + 30) + read16(p + 32);
}

// Parses a whole record (its fixed part checked already): the fields, with their ZIP64 values from the extra
// field where the 32-bit fields are saturated.
ZipDirectoryRecord parseRecord(const char *p, quint64 at)
{
    ZipDirectoryRecord r;
    // Kept so that the same record can be fetched again later through recordAt(), and to name the
    // entry in errors before its name is known to be usable.
    r.at = at;
    r.length = recordLength(p);
    r.hostSystem = quint8(read16(p + 4) >> 8);
    r.flags = read16(p + 8);
    r.method = read16(p + 10);
    r.crc = read32(p + 16);
    r.compressed = read32(p + 20);
    r.size = read32(p + 24);
    const quint16 nameLength = read16(p + 28);
    const quint16 extraLength = read16(p + 30);
    const quint16 disk = read16(p + 34);
    r.externalAttributes = read32(p + 38);
    r.localHeader = read32(p + 42);
    // A view, not a copy: the name dies with the buffer that `p` points into.
    r.name = QByteArrayView(p + kCentralHeaderSize, nameLength);

    // A saturated field announces a value in the extra field, so a size of exactly 0xffffffff also
    // needs its ZIP64 field.
    const bool wideSize = r.size == kMax32;
    const bool wideCompressed = r.compressed == kMax32;
    const bool wideOffset = r.localHeader == kMax32;
    const bool wideDisk = disk == 0xffff;
    if (wideSize || wideCompressed || wideOffset || wideDisk) {
        const char *extra = p + kCentralHeaderSize + nameLength;
        const char *const extraEnd = extra + extraLength;
        bool found = false;
        // The extra field is a chain of blocks, each with a 2-byte id and a 2-byte length before
        // its data. Fewer than 4 bytes left cannot start another block and are ignored.
        while (extraEnd - extra >= 4) {
            const quint16 id = read16(extra);
            const quint16 size = read16(extra + 2);
            const char *data = extra + 4;
            // A block that claims more than what is left ends the search. It then counts as a
            // missing ZIP64 field, since this loop runs only when one is needed.
            if (size > extraEnd - data)
                break;
            if (id == zipformat::kZip64ExtraId) {
                // The wide values come in this order, each only where its 32-bit field is saturated.
                const char *const end = data + size;
                // Reads the next value and moves `data` on, so the calls below must keep their
                // order. For an entry of 5 GiB compressed to 3 GiB, the field holds just the
                // 8-byte size; taking a compressed size as well would run past its end.
                const auto take = [&](quint64 &field, int width) {
                    if (end - data < width)
                        throw zipDamaged(QStringLiteral("entry %1: its ZIP64 field is too short").arg(r.at));
                    field = width == 8 ? read64(data) : read32(data);
                    data += width;
                };
                quint64 wideDiskValue = 0;
                if (wideSize)
                    take(r.size, 8);
                if (wideCompressed)
                    take(r.compressed, 8);
                if (wideOffset)
                    take(r.localHeader, 8);
                // The disk number is 4 bytes wide where the others are 8. It is taken only to
                // check that the field is long enough for it.
                if (wideDisk)
                    take(wideDiskValue, 4);
                found = true;
                break;
            }
            extra = data + size;
        }
        if (!found)
            throw zipDamaged(QStringLiteral("entry %1: its ZIP64 field is missing").arg(r.at));
    }
    return r;
}

} // namespace

// The object owns the descriptor from the moment it is opened, so a throw from any later step
// closes it through the destructor. Plain `new` is used because the constructor is private and
// std::make_unique could not reach it.
std::unique_ptr<ZipStreamReader> ZipStreamReader::open(const QString &path)
{
    std::unique_ptr<ZipStreamReader> archive(new ZipStreamReader());
    archive->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (archive->m_fd < 0)
        throw zipDamaged(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // A regular file has a meaningful st_size, which is the limit for the bounds checks that
    // follow, and can be read at any offset.
    if (::fstat(archive->m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw zipDamaged(QStringLiteral("not a regular file"));
    archive->m_fileSize = quint64(st.st_size);
    archive->readEnd();
    return archive;
}

ZipStreamReader::~ZipStreamReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ZipStreamReader::readAt(quint64 offset, char *out, qsizetype size) const
{
    // A negative size turns into a huge unsigned one and is refused here. A size of 0 within
    // bounds passes and reads nothing.
    if (!withinBounds(offset, quint64(size), m_fileSize))
        throw zipDamaged(QStringLiteral("the archive ends early"));
    while (size > 0) {
        // pread may deliver less than asked, so the loop goes on from where it stopped. It leaves
        // the file position alone, so readers do not disturb one another.
        const ssize_t n = ::pread(m_fd, out, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw zipDamaged(QStringLiteral("read failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
        // The range was inside the file as measured in open(), so an end here means the file has
        // become shorter since.
        if (n == 0)
            throw zipDamaged(QStringLiteral("the archive ends early"));
        out += n;
        size -= n;
        offset += quint64(n);
    }
}

void ZipStreamReader::readEnd()
{
    // The end record sits in the last 22 bytes, or before a comment of up to 65,535 bytes that runs exactly to
    // the end of the file.
    const qsizetype tailSize = qsizetype(std::min<quint64>(m_fileSize, kEndSize + 0xffff));
    if (tailSize < kEndSize)
        throw zipDamaged(QStringLiteral("no end of central directory"));
    QByteArray tail(tailSize, Qt::Uninitialized);
    const quint64 tailAt = m_fileSize - quint64(tailSize);
    readAt(tailAt, tail.data(), tailSize);
    qsizetype end = -1;
    // Searches from the back and accepts a signature only if its comment length reaches exactly
    // the end of the tail. In a tail of 100 bytes, a record at 68 needs a 10-byte comment: 68 + 22
    // + 10 = 100. A chance signature inside a comment is passed over unless its length fits too.
    for (qsizetype i = tailSize - kEndSize; i >= 0; --i) {
        const char *p = tail.constData() + i;
        if (read32(p) == kEnd && i + kEndSize + read16(p + 20) == tailSize) {
            end = i;
            break;
        }
    }
    if (end < 0)
        throw zipDamaged(QStringLiteral("no end of central directory"));
    const char *e = tail.constData() + end;
    const quint64 endAt = tailAt + quint64(end);
    // Held in 64 bits although the fields have 16, because the ZIP64 values may replace them
    // below.
    quint64 disk = read16(e + 4);
    quint64 directoryDisk = read16(e + 6);
    quint64 onDisk = read16(e + 8);
    m_count = read16(e + 10);
    m_directorySize = read32(e + 12);
    m_directoryAt = read32(e + 16);
    // The directory has to end before the end record, or before the ZIP64 end record if there is
    // one.
    quint64 directoryLimit = endAt;

    // Past 65,535 entries (or 4 GiB) the counts and offsets are in the ZIP64 end record, which a locator just
    // before the end record points at.
    if (endAt >= quint64(kLocatorSize)) {
        // The locator is looked for whether or not the 32-bit fields are saturated; when it is
        // there, the ZIP64 values replace all of them.
        char locator[kLocatorSize];
        readAt(endAt - kLocatorSize, locator, kLocatorSize);
        if (read32(locator) == kEnd64Locator) {
            const quint64 end64At = read64(locator + 8);
            if (read32(locator + 4) != 0 || read32(locator + 16) > 1)
                throw zipDamaged(QStringLiteral("the archive spans several disks"));
            // The fixed 56 bytes have to end at or before the locator. Only they are read; further
            // data in the record is ignored.
            if (!withinBounds(end64At, kEnd64Size, endAt - kLocatorSize))
                throw zipDamaged(QStringLiteral("the ZIP64 end record lies outside the archive"));
            char e64[kEnd64Size];
            readAt(end64At, e64, kEnd64Size);
            if (read32(e64) != kEnd64)
                throw zipDamaged(QStringLiteral("no ZIP64 end record where its locator points"));
            disk = read32(e64 + 16);
            directoryDisk = read32(e64 + 20);
            onDisk = read64(e64 + 24);
            m_count = read64(e64 + 32);
            m_directorySize = read64(e64 + 40);
            m_directoryAt = read64(e64 + 48);
            directoryLimit = end64At;
        }
    }
    // Fewer entries on this disk than in total would mean that the rest of the directory is
    // elsewhere.
    if (disk != 0 || directoryDisk != 0 || onDisk != m_count)
        throw zipDamaged(QStringLiteral("the archive spans several disks"));
    // Once this holds, m_directoryAt + m_directorySize is at most the file size, so the sums in
    // recordAt() and the cursor cannot wrap.
    if (!withinBounds(m_directoryAt, m_directorySize, directoryLimit))
        throw zipDamaged(QStringLiteral("the central directory lies outside the archive"));
    // Dividing avoids the overflow that m_count * 46 could have. A directory of 460 bytes can hold
    // at most 10 records, so a count of 11 is refused before anyone relies on it.
    if (m_count > m_directorySize / kCentralHeaderSize)
        throw zipDamaged(QStringLiteral("the central directory is too small for %1 entries").arg(m_count));
}

// Reads the fixed part first, because only that tells the full length, and then the rest behind
// it. The returned name points into `storage`, so changing or reusing `storage` invalidates it.
ZipDirectoryRecord ZipStreamReader::recordAt(quint64 at, QByteArray &storage) const
{
    const quint64 directoryEnd = m_directoryAt + m_directorySize;
    if (at < m_directoryAt || !withinBounds(at, kCentralHeaderSize, directoryEnd))
        throw zipDamaged(QStringLiteral("no directory record at %1").arg(at));
    storage.resize(kCentralHeaderSize);
    readAt(at, storage.data(), kCentralHeaderSize);
    if (read32(storage.constData()) != kCentralHeader)
        throw zipDamaged(QStringLiteral("no directory record at %1").arg(at));
    const quint64 length = recordLength(storage.constData());
    if (!withinBounds(at, length, directoryEnd))
        throw zipDamaged(QStringLiteral("the directory record at %1 runs past the directory").arg(at));
    // Growing keeps the 46 bytes already read but may move them, so the pointer for parsing is
    // taken afresh afterwards.
    storage.resize(qsizetype(length));
    readAt(at + kCentralHeaderSize, storage.data() + kCentralHeaderSize, qsizetype(length) - kCentralHeaderSize);
    return parseRecord(storage.constData(), at);
}

// The buffer starts with a length of 0, so the first next() has to fill it; constructing a cursor
// reads nothing.
ZipStreamReader::Cursor::Cursor(const ZipStreamReader &archive)
    : m_archive(archive), m_buffer(kDirectoryBuffer, Qt::Uninitialized), m_bufferAt(archive.m_directoryAt),
      m_at(archive.m_directoryAt)
{
}

bool ZipStreamReader::Cursor::next(ZipDirectoryRecord &record)
{
    const quint64 directoryEnd = m_archive.m_directoryAt + m_archive.m_directorySize;
    // The declared count decides when the walk ends, and the records must then fill the directory
    // exactly. Further calls come back here and answer the same.
    if (m_seen == m_archive.m_count) {
        if (m_at != directoryEnd)
            throw zipDamaged(QStringLiteral("the central directory holds more than its %1 entries").arg(m_archive.m_count));
        return false;
    }
    // Refills from the record's start when the buffer does not hold it whole (a record always fits).
    const auto ensure = [&](quint64 length) {
        // Checked against the directory's end before any refill, so a record cannot draw on the
        // end records behind it.
        if (!withinBounds(m_at, length, directoryEnd))
            throw zipDamaged(QStringLiteral("the central directory is truncated after %1 of %2 entries").arg(m_seen).arg(m_archive.m_count));
        if (m_at + length <= m_bufferAt + quint64(m_bufferLength))
            return;
        // The refill starts at the current record, which may lie well inside the old buffer. If
        // only 20 bytes of a record are left there, those 20 are read again together with what
        // follows.
        m_bufferAt = m_at;
        m_bufferLength = qsizetype(std::min<quint64>(quint64(m_buffer.size()), directoryEnd - m_at));
        m_archive.readAt(m_bufferAt, m_buffer.data(), m_bufferLength);
    };
    static_assert(kLargestRecord <= kDirectoryBuffer);
    // The fixed part is needed to learn the length, and the whole record to parse it, hence two
    // calls. The second one may refill again.
    ensure(kCentralHeaderSize);
    const char *p = m_buffer.constData() + (m_at - m_bufferAt);
    if (read32(p) != kCentralHeader)
        throw zipDamaged(QStringLiteral("the central directory is damaged at entry %1").arg(m_seen));
    const quint64 length = recordLength(p);
    ensure(length);
    // A refill moves m_bufferAt, so the earlier pointer may now point at other bytes.
    p = m_buffer.constData() + (m_at - m_bufferAt);
    record = parseRecord(p, m_at);
    // The entry's local header and data must lie before the directory.
    const quint64 directoryAt = m_archive.m_directoryAt;
    // The second check may add the header size because the first has shown that the sum stays
    // below the directory. The local name and extra field are not known here; EntryStream repeats
    // the check with their lengths.
    if (!withinBounds(record.localHeader, kLocalHeaderSize, directoryAt)
        || !withinBounds(record.localHeader + kLocalHeaderSize, record.compressed, directoryAt))
        throw zipDamaged(QStringLiteral("entry %1 lies outside the archive").arg(QString::fromUtf8(record.name)));
    // The position moves only after every check has passed, so a call that throws leaves the
    // cursor at the same record.
    m_at += length;
    ++m_seen;
    return true;
}

// Everything that can be refused without touching the data is refused here. The stream keeps a
// reference to the archive, and its own copy of the record.
ZipStreamReader::EntryStream::EntryStream(const ZipStreamReader &archive, const ZipDirectoryRecord &record, const QString &label)
    : m_archive(archive), m_label(label), m_record(record)
{
    // The name views a buffer that may be refilled or freed while the stream is in use; m_label
    // serves for errors instead.
    m_record.name = {};
    if (m_record.flags & kEncryptionFlags)
        throw zipDamaged(label + QStringLiteral(": the entry is encrypted"));
    if (m_record.method != kStored && m_record.method != kDeflated)
        throw zipDamaged(label + QStringLiteral(": compression method %1 is not supported").arg(m_record.method));
    // read() copies stored data until the compressed count runs out, so both sizes must agree for
    // the entry to come out whole.
    if (m_record.method == kStored && m_record.compressed != m_record.size)
        throw zipDamaged(label + QStringLiteral(": a stored entry whose sizes differ"));
    const quint64 directoryAt = archive.m_directoryAt;
    // recordAt() does not compare the local header's offset with the directory, so a record from
    // there is first checked here.
    if (!withinBounds(m_record.localHeader, kLocalHeaderSize, directoryAt))
        throw zipDamaged(label + QStringLiteral(": the local header lies outside the archive"));
    char header[kLocalHeaderSize];
    archive.readAt(m_record.localHeader, header, kLocalHeaderSize);
    if (read32(header) != kLocalHeader)
        throw zipDamaged(label + QStringLiteral(": no local header where the directory points"));
    if (read16(header + 6) & kEncryptionFlags)
        throw zipDamaged(label + QStringLiteral(": the entry is encrypted"));
    // The local name and extra field are passed over: the directory's record is the one that counts.
    const quint64 dataAt = m_record.localHeader + kLocalHeaderSize + read16(header + 26) + read16(header + 28);
    // With a local header at 1000, a 12-byte name and a 20-byte extra field, the data starts at
    // 1000 + 30 + 12 + 20 = 1062. The local lengths are used since they may differ from the
    // directory's.
    if (!withinBounds(dataAt, m_record.compressed, directoryAt))
        throw zipDamaged(label + QStringLiteral(": the entry's data lies outside the archive"));
    m_next = dataAt;
    m_left = m_record.compressed;
    if (m_record.method == kDeflated) {
        m_inflate = std::make_unique<z_stream>();
        // Negative window bits select raw deflate data, which is what ZIP holds: no zlib header
        // and no checksum behind it.
        if (inflateInit2(m_inflate.get(), -MAX_WBITS) != Z_OK) {
            m_inflate.reset();
            throw zipDamaged(label + QStringLiteral(": the decompressor could not start"));
        }
        // A 300-byte entry gets a 300-byte buffer, a large one 64 KiB.
        m_input.resize(qsizetype(std::min<quint64>(kInputChunk, std::max<quint64>(m_left, 1))));
    }
}

ZipStreamReader::EntryStream::~EntryStream()
{
    if (m_inflate)
        inflateEnd(m_inflate.get());
}

void ZipStreamReader::EntryStream::fill()
{
    // To be called only when the inflater has used up its input, because the new piece overwrites
    // the old one.
    const qsizetype n = qsizetype(std::min<quint64>(quint64(m_input.size()), m_left));
    m_archive.readAt(m_next, m_input.data(), n);
    m_next += quint64(n);
    m_left -= quint64(n);
    m_inflate->next_in = reinterpret_cast<Bytef *>(m_input.data());
    m_inflate->avail_in = uInt(n);
}

qint64 ZipStreamReader::EntryStream::read(char *out, qint64 capacity)
{
    // zlib counts in 32 bits, so one call hands out at most 1 GiB even if more was asked for.
    capacity = std::min<qint64>(capacity, 1 << 30);
    qint64 n = 0;
    if (!m_ended && m_record.method == kStored) {
        n = qint64(std::min<quint64>(quint64(capacity), m_left));
        m_archive.readAt(m_next, out, qsizetype(n));
        m_next += quint64(n);
        m_left -= quint64(n);
        // Set along with the last bytes; the next call then skips both branches and goes to the
        // final checks. An empty entry gets there in its first call.
        m_ended = m_left == 0;
    } else if (!m_ended) {
        z_stream &z = *m_inflate;
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = uInt(capacity);
        // Runs until `out` is full or the stream ends. If the data fills `out` exactly, the end
        // may be seen only by the next call, which then produces 0 bytes and goes on to the
        // checks.
        while (z.avail_out > 0) {
            if (z.avail_in == 0 && m_left > 0)
                fill();
            const uInt before = z.avail_out;
            const uInt inBefore = z.avail_in;
            const int status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                // The deflate stream must use up exactly the declared compressed bytes; any left
                // over are damage.
                if (z.avail_in != 0 || m_left != 0)
                    throw zipDamaged(m_label + QStringLiteral(": the compressed data ends before its declared size"));
                m_ended = true;
                break;
            }
            if (status == Z_BUF_ERROR && z.avail_in == 0 && m_left == 0)
                throw zipDamaged(m_label + QStringLiteral(": the compressed data is truncated"));
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw zipDamaged(m_label + QStringLiteral(": the compressed data is damaged"));
            // No progress with all input read would otherwise keep this loop going forever.
            if (z.avail_out == before && z.avail_in == inBefore && m_left == 0)
                throw zipDamaged(m_label + QStringLiteral(": the compressed data is truncated"));
        }
        n = capacity - qint64(z.avail_out);
    }
    if (n > 0) {
        // Counted and compared before returning, so a call that passes the declared size throws
        // instead of reporting those bytes.
        m_produced += quint64(n);
        if (m_produced > m_record.size)
            throw zipDamaged(m_label + QStringLiteral(": the entry's data runs past its declared size"));
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef *>(out), uInt(n)));
        return n;
    }
    // Done: every byte handed out, so the sizes and the CRC can be checked.
    if (m_produced != m_record.size)
        throw zipDamaged(m_label + QStringLiteral(": the entry's data does not match its declared size"));
    if (m_crc != m_record.crc)
        throw zipDamaged(m_label + QStringLiteral(": CRC mismatch"));
    // Reaching this changes nothing, so another call repeats the checks and answers 0 again.
    return 0;
}
