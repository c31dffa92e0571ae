#include "features/backup/data/backup_zip.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What libarchive is asked to read or write per call: large enough that a big entry costs few system calls,
// small enough that a walk's memory does not matter.
constexpr qsizetype kReadBlock = 256 * 1024;
constexpr int kWriteBlock = 1024 * 1024;

BackupException zipDamaged(const QString &detail)
{
    return BackupException(BackupErrorKind::notAnArchive, detail);
}

QString libarchiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown failure");
}

} // namespace

std::shared_ptr<BackupArchiveFile> BackupArchiveFile::open(const QString &path)
{
    std::shared_ptr<BackupArchiveFile> file(new BackupArchiveFile());
    file->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file->m_fd < 0)
        throw mapFileSystemFailure(lastSystemFailure(), path);
    struct stat st {};
    if (::fstat(file->m_fd, &st) != 0)
        throw mapFileSystemFailure(lastSystemFailure(), path);
    file->m_size = qint64(st.st_size);
    return file;
}

BackupArchiveFile::~BackupArchiveFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// ---- Reading ----

struct BackupZipWalk::Source
{
    std::shared_ptr<BackupArchiveFile> file;
    qint64 from = 0;
    qint64 pos = 0;
    QByteArray buffer;
};

namespace {

la_ssize_t readSource(struct archive *a, void *data, const void **out)
{
    auto *source = static_cast<BackupZipWalk::Source *>(data);
    const qint64 left = source->file->size() - source->pos;
    if (left <= 0)
        return 0;
    const size_t want = size_t(std::min<qint64>(left, source->buffer.size()));
    ssize_t n = 0;
    do {
        n = ::pread(source->file->fd(), source->buffer.data(), want, off_t(source->pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        archive_set_error(a, errno, "reading the archive failed: %s", std::strerror(errno));
        return ARCHIVE_FATAL;
    }
    source->pos += n;
    *out = source->buffer.constData();
    return n;
}

la_int64_t skipSource(struct archive *, void *data, la_int64_t request)
{
    auto *source = static_cast<BackupZipWalk::Source *>(data);
    const qint64 step = std::clamp<qint64>(request, 0, std::max<qint64>(source->file->size() - source->pos, 0));
    source->pos += step;
    return step;
}

} // namespace

BackupZipWalk::BackupZipWalk(std::shared_ptr<BackupArchiveFile> file, qint64 from, const QString &label)
    : m_source(std::make_unique<Source>()), m_label(label)
{
    m_source->file = std::move(file);
    m_source->from = from;
    m_source->pos = from;
    m_source->buffer = QByteArray(kReadBlock, Qt::Uninitialized);
    m_archive = archive_read_new();
    if (!m_archive)
        throw std::bad_alloc();
    // Streaming only: the central directory is never consulted. Names without the UTF-8 flag are UTF-8 too.
    archive_read_support_format_zip_streamable(m_archive);
    archive_read_set_options(m_archive, "zip:hdrcharset=UTF-8");
    archive_read_set_read_callback(m_archive, readSource);
    archive_read_set_skip_callback(m_archive, skipSource);
    archive_read_set_callback_data(m_archive, m_source.get());
    if (archive_read_open1(m_archive) != ARCHIVE_OK) {
        const QString why = libarchiveError(m_archive);
        archive_read_free(m_archive);
        m_archive = nullptr;
        throw zipDamaged(m_label + QStringLiteral(": ") + why);
    }
}

BackupZipWalk::~BackupZipWalk()
{
    if (m_archive)
        archive_read_free(m_archive);
}

void BackupZipWalk::fail(const QString &what) const
{
    throw zipDamaged(m_label + QStringLiteral(": ") + what);
}

bool BackupZipWalk::next(Header &header)
{
    m_inEntry = false;
    struct archive_entry *entry = nullptr;
    const int r = archive_read_next_header(m_archive, &entry);
    if (r == ARCHIVE_EOF)
        return false;
    // A warning too: a name that cannot be read, or an entry libarchive could only half make sense of.
    if (r != ARCHIVE_OK)
        fail(libarchiveError(m_archive));
    const char *name = archive_entry_pathname_utf8(entry);
    if (!name)
        fail(QStringLiteral("an entry's name is not UTF-8 text"));
    header.name = QByteArray(name);
    header.regular = archive_entry_filetype(entry) == AE_IFREG && !header.name.endsWith('/');
    header.offset = m_source->from + archive_read_header_position(m_archive);
    m_inEntry = true;
    return true;
}

qint64 BackupZipWalk::nextBlock(const char *&data)
{
    while (m_inEntry) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(m_archive, &block, &size, &offset);
        if (r == ARCHIVE_EOF) {
            m_inEntry = false;
            break;
        }
        // A warning here is a CRC or a size that does not match the data.
        if (r != ARCHIVE_OK)
            fail(libarchiveError(m_archive));
        if (size > 0) {
            data = static_cast<const char *>(block);
            return qint64(size);
        }
    }
    return 0;
}

qint64 BackupZipWalk::position() const
{
    return m_source->pos;
}

namespace {

// Reads the file at any offset through one buffer: the directory's records are read one after another.
class DirectoryReader
{
public:
    DirectoryReader(const BackupArchiveFile &file, const QString &label) : m_file(file), m_label(label) {}

    // `n` bytes at `at`, valid until the next call; throws when the file ends before them.
    const uchar *at(qint64 at, qint64 n)
    {
        if (at < 0 || n < 0 || at > m_file.size() - n)
            throw damaged(QStringLiteral("the directory runs past the end of the file"));
        if (at < m_from || at + n > m_from + m_buffer.size()) {
            const qint64 want = std::min<qint64>(std::max<qint64>(n, kBlock), m_file.size() - at);
            m_buffer.resize(qsizetype(want));
            qint64 done = 0;
            while (done < want) {
                const ssize_t r = ::pread(m_file.fd(), m_buffer.data() + done, size_t(want - done), off_t(at + done));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    throw damaged(QStringLiteral("the directory cannot be read: ") + QString::fromUtf8(std::strerror(r < 0 ? errno : EIO)));
                done += r;
            }
            m_from = at;
        }
        return reinterpret_cast<const uchar *>(m_buffer.constData()) + (at - m_from);
    }

    BackupException damaged(const QString &why) const { return zipDamaged(m_label + QStringLiteral(": ") + why); }

private:
    static constexpr qint64 kBlock = 256 * 1024;
    const BackupArchiveFile &m_file;
    QString m_label;
    QByteArray m_buffer;
    qint64 m_from = 0;
};

quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) { return quint32(le16(p)) | (quint32(le16(p + 2)) << 16); }
quint64 le64(const uchar *p) { return quint64(le32(p)) | (quint64(le32(p + 4)) << 32); }

// The hosts whose records carry a Unix mode in the high half of the external attributes (Unix, and macOS as
// some tools name it).
bool hasUnixMode(quint16 madeBy)
{
    const int host = madeBy >> 8;
    return host == 3 || host == 19;
}

} // namespace

BackupZipDirectory backupZipDirectory(const std::shared_ptr<BackupArchiveFile> &file, const QString &label, qint64 maxEntries)
{
    DirectoryReader reader(*file, label);
    const qint64 size = file->size();
    // The end record: the last signature that a comment of its stated length fits behind.
    constexpr qint64 kEndRecord = 22;
    const qint64 tail = std::min<qint64>(size, kEndRecord + 0xffff);
    if (tail < kEndRecord)
        throw reader.damaged(QStringLiteral("no directory"));
    const uchar *back = reader.at(size - tail, tail);
    qint64 end = -1;
    for (qint64 i = tail - kEndRecord; i >= 0; --i) {
        const uchar *p = back + i;
        if (le32(p) == 0x06054b50 && i + kEndRecord + le16(p + 20) <= tail) {
            end = size - tail + i;
            break;
        }
    }
    if (end < 0)
        throw reader.damaged(QStringLiteral("no directory"));
    const uchar *record = reader.at(end, kEndRecord);
    quint64 count = le16(record + 10);
    quint64 dirSize = le32(record + 12);
    quint64 dirOffset = le32(record + 16);
    // A ZIP64 end record, found through its locator just before the end record.
    if (end >= 20 && le32(reader.at(end - 20, 20)) == 0x07064b50) {
        const qint64 at64 = qint64(le64(reader.at(end - 20, 20) + 8));
        const uchar *r64 = reader.at(at64, 56);
        if (le32(r64) != 0x06064b50)
            throw reader.damaged(QStringLiteral("the ZIP64 end record is missing"));
        count = le64(r64 + 32);
        dirSize = le64(r64 + 40);
        dirOffset = le64(r64 + 48);
    }
    if (dirOffset > quint64(size) || dirSize > quint64(size) - dirOffset)
        throw reader.damaged(QStringLiteral("the directory lies outside the file"));
    if (count > quint64(maxEntries))
        throw reader.damaged(QStringLiteral("the archive holds more than %1 entries").arg(maxEntries));

    BackupZipDirectory out;
    out.regularAt.reserve(size_t(count));
    qint64 at = qint64(dirOffset);
    const qint64 dirEnd = qint64(dirOffset + dirSize);
    for (quint64 n = 0; n < count; ++n) {
        constexpr qint64 kFixed = 46;
        if (at + kFixed > dirEnd)
            throw reader.damaged(QStringLiteral("the directory ends before its last record"));
        const uchar *p = reader.at(at, kFixed);
        if (le32(p) != 0x02014b50)
            throw reader.damaged(QStringLiteral("a directory record is damaged"));
        const quint16 madeBy = le16(p + 4);
        const quint32 compressed = le32(p + 20);
        const quint32 uncompressed = le32(p + 24);
        const quint16 nameLength = le16(p + 28);
        const quint16 extraLength = le16(p + 30);
        const quint16 commentLength = le16(p + 32);
        const quint32 attributes = le32(p + 38);
        quint64 offset = le32(p + 42);
        const qint64 recordEnd = at + kFixed + nameLength + extraLength + commentLength;
        if (recordEnd > dirEnd)
            throw reader.damaged(QStringLiteral("a directory record runs past the directory"));
        const uchar *rest = reader.at(at + kFixed, nameLength + extraLength);
        const QByteArray name(reinterpret_cast<const char *>(rest), nameLength);
        if (offset == 0xffffffffu) {
            // The ZIP64 field holds, in order, only the sizes and the offset that did not fit.
            bool found = false;
            for (qint64 e = 0; e + 4 <= extraLength && !found;) {
                const uchar *field = rest + nameLength + e;
                const quint16 id = le16(field);
                const quint16 length = le16(field + 2);
                if (e + 4 + length > extraLength)
                    break;
                if (id == 0x0001) {
                    qint64 skip = (uncompressed == 0xffffffffu ? 8 : 0) + (compressed == 0xffffffffu ? 8 : 0);
                    if (skip + 8 <= length) {
                        offset = le64(field + 4 + skip);
                        found = true;
                    }
                }
                e += 4 + length;
            }
            // A record that points nowhere gives no entry a type: the entry it was meant for is no file.
            if (!found) {
                at = recordEnd;
                continue;
            }
        }
        // A file is a name with no trailing "/", no directory flag (the MS-DOS attribute every host sets), and,
        // where the record carries a Unix mode, no type other than a regular file.
        const quint32 type = (attributes >> 16) & 0170000u;
        const bool regular = !name.endsWith('/') && !(attributes & 0x10u)
                             && (!hasUnixMode(madeBy) || type == 0 || type == 0100000u);
        if (regular)
            out.regularAt.push_back(qint64(offset));
        at = recordEnd;
    }
    std::sort(out.regularAt.begin(), out.regularAt.end());
    return out;
}

// ---- Writing ----

struct BackupZipWriter::Sink
{
    int fd = -1;
    int error = 0;
    bool discarding = false;
};

namespace {

la_ssize_t writeSink(struct archive *a, void *data, const void *buffer, size_t length)
{
    auto *sink = static_cast<BackupZipWriter::Sink *>(data);
    if (sink->discarding)
        return la_ssize_t(length);
    const char *p = static_cast<const char *>(buffer);
    size_t left = length;
    while (left > 0) {
        const ssize_t n = ::write(sink->fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            sink->error = errno;
            archive_set_error(a, errno, "%s", std::strerror(errno));
            return ARCHIVE_FATAL;
        }
        p += n;
        left -= size_t(n);
    }
    return la_ssize_t(length);
}

} // namespace

BackupZipWriter::BackupZipWriter(const QString &path) : m_sink(std::make_unique<Sink>())
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        throw lastSystemFailure();
    m_sink->fd = m_fd;
    m_archive = archive_write_new();
    if (!m_archive) {
        ::close(m_fd);
        m_fd = -1;
        throw FileSystemFailure{0, QStringLiteral("the archive writer could not start")};
    }
    // Deflate at level 6, names flagged as UTF-8, and ZIP64 only where a size or an offset needs it: every entry
    // begins with its size known, and an entry or an archive past 4 GiB takes the ZIP64 fields it needs (told to
    // avoid them, libarchive refuses every entry once 4 GiB are written).
    if (archive_write_set_format_zip(m_archive) != ARCHIVE_OK
        || archive_write_set_options(m_archive, "zip:compression=deflate,zip:compression-level=6,zip:hdrcharset=UTF-8")
               != ARCHIVE_OK
        || archive_write_set_bytes_per_block(m_archive, kWriteBlock) != ARCHIVE_OK
        || archive_write_set_bytes_in_last_block(m_archive, 1) != ARCHIVE_OK
        || archive_write_open(m_archive, m_sink.get(), nullptr, writeSink, nullptr) != ARCHIVE_OK) {
        const QString why = libarchiveError(m_archive);
        discard();
        throw FileSystemFailure{0, why};
    }
}

BackupZipWriter::~BackupZipWriter()
{
    discard();
}

void BackupZipWriter::fail(const QString &what)
{
    const int code = m_sink->error;
    const QString message = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : libarchiveError(m_archive);
    throw FileSystemFailure{code, what.isEmpty() ? message : what + QStringLiteral(": ") + message};
}

void BackupZipWriter::beginEntry(const QString &name, std::optional<qint64> size)
{
    struct archive_entry *entry = archive_entry_new2(m_archive);
    if (!entry)
        throw std::bad_alloc();
    archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    if (size)
        archive_entry_set_size(entry, *size);
    else
        archive_entry_unset_size(entry);
    const int r = archive_write_header(m_archive, entry);
    archive_entry_free(entry);
    if (r != ARCHIVE_OK)
        fail(name);
    m_inEntry = true;
}

void BackupZipWriter::write(const char *data, qint64 size)
{
    while (size > 0) {
        const la_ssize_t n = archive_write_data(m_archive, data, size_t(size));
        if (n <= 0)
            fail({});
        data += n;
        size -= n;
    }
}

void BackupZipWriter::endEntry()
{
    m_inEntry = false;
    if (archive_write_finish_entry(m_archive) != ARCHIVE_OK)
        fail({});
}

void BackupZipWriter::close()
{
    if (archive_write_close(m_archive) != ARCHIVE_OK)
        fail({});
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        throw lastSystemFailure();
    const int fd = std::exchange(m_fd, -1);
    m_sink->fd = -1;
    if (::close(fd) != 0)
        throw lastSystemFailure();
    archive_write_free(std::exchange(m_archive, nullptr));
}

void BackupZipWriter::discard()
{
    // Whatever libarchive still wants to write on its way out goes nowhere: the file is being thrown away.
    m_sink->discarding = true;
    if (m_archive)
        archive_write_free(std::exchange(m_archive, nullptr));
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
