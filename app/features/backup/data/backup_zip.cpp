/*
 * Reads and writes ZIP archives through two libraries: libarchive streams entries in both
 * directions, and libzip reads only the central directory. A BackupArchiveFile holds the one read
 * descriptor; the walk's callbacks and the directory's callback both pread from it at positions of
 * their own, so they don't disturb each other. A walk goes forward with next and then nextBlock,
 * while backupZipDirectory separately reduces the directory to sorted name keys that can be
 * matched with BackupEntryKey::of on a walked name. The writer goes from beginEntry through write
 * to endEntry for each entry, then close; libarchive's output reaches the file through writeSink.
 * Reading failures are reported as damage to the archive, writing failures as FileSystemFailure
 * with the errno where there is one.
 */
#include "features/backup/data/backup_zip.h"

#include <QCryptographicHash>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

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
    // libarchive gives null when it has recorded no message, and the text belongs to the archive
    // handle, so it is copied here and must be fetched before the handle is freed.
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown failure");
}

} // namespace

std::shared_ptr<BackupArchiveFile> BackupArchiveFile::open(const QString &path)
{
    // The private constructor rules out make_shared. The object is owned before the descriptor is
    // opened, so a throw after a failed fstat still closes it through the destructor.
    std::shared_ptr<BackupArchiveFile> file(new BackupArchiveFile());
    file->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file->m_fd < 0)
        throw mapFileSystemFailure(lastSystemFailure(), path);
    struct stat st {};
    if (::fstat(file->m_fd, &st) != 0)
        throw mapFileSystemFailure(lastSystemFailure(), path);
    // The size is taken once. Reads through this object are bounded by it, so bytes appended to
    // the file later are not seen.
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
    // Both offsets count from the start of the file: `from` stays where the walk began, `pos` is
    // the next byte to hand to libarchive.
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
    // At most one buffer per call, and less at the end: a 600 KiB file read from 0 comes as 256,
    // 256 and 88 KiB when no read falls short.
    const size_t want = size_t(std::min<qint64>(left, source->buffer.size()));
    ssize_t n = 0;
    // A signal can interrupt the read before any byte arrives; that is no failure, so the same
    // range is asked for again.
    do {
        n = ::pread(source->file->fd(), source->buffer.data(), want, off_t(source->pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        archive_set_error(a, errno, "reading the archive failed: %s", std::strerror(errno));
        return ARCHIVE_FATAL;
    }
    // Advances by what was really read, so a short read just continues from there. Zero bytes, as
    // when the file has shrunk since it was opened, reach libarchive as the end of input.
    source->pos += n;
    *out = source->buffer.constData();
    return n;
}

la_int64_t skipSource(struct archive *, void *data, la_int64_t request)
{
    auto *source = static_cast<BackupZipWalk::Source *>(data);
    // A skip stays within the file and reports the distance really moved: with size 1000 and pos
    // 900, a request for 500 moves 100, and a negative request moves nothing.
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
    // libarchive keeps this raw pointer, so the Source must stay at its address until the archive
    // is freed. Holding it by unique_ptr does that, and the destructor's body frees the archive
    // before the members go.
    archive_read_set_callback_data(m_archive, m_source.get());
    if (archive_read_open1(m_archive) != ARCHIVE_OK) {
        // The destructor does not run when a constructor throws, so the handle is freed by hand,
        // after its message has been copied.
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
    // Cleared first, so that after the last entry or a failed header nextBlock returns 0 instead
    // of asking libarchive for data.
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
    // libarchive counts from where this walk began, so the start is added back: a walk from 5000
    // that finds a header at 120 reports 5120. The result can serve as the `from` of another walk.
    header.offset = m_source->from + archive_read_header_position(m_archive);
    m_inEntry = true;
    return true;
}

qint64 BackupZipWalk::nextBlock(const char *&data)
{
    // Loops because libarchive may hand out an empty block, while a return of 0 tells the caller
    // that the entry is over.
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

BackupEntryKey BackupEntryKey::of(QByteArrayView name)
{
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Blake2s_128);
    BackupEntryKey key;
    // The 16 digest bytes are split into two halves in the machine's own byte order. Equality and
    // sorting hold within a process, but the numbers differ between machines of different
    // endianness.
    std::memcpy(&key.high, digest.constData(), 8);
    std::memcpy(&key.low, digest.constData() + 8, 8);
    return key;
}

// ---- The directory ----

namespace {

// libzip reads the archive through the walks' own descriptor, with pread: the path is not opened again (it may
// name another file by now) and no file position is shared with anyone.
struct DirectorySource
{
    explicit DirectorySource(const BackupArchiveFile &f) : file(f) { zip_error_init(&error); }
    ~DirectorySource() { zip_error_fini(&error); }
    DirectorySource(const DirectorySource &) = delete;
    DirectorySource &operator=(const DirectorySource &) = delete;

    const BackupArchiveFile &file;
    qint64 pos = 0;
    zip_error_t error;
};

zip_int64_t directorySource(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<DirectorySource *>(userdata);
    const qint64 size = source->file.size();
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // The subtraction is held at zero before it becomes unsigned; a negative remainder would
        // otherwise turn into a huge length. At the end of the file this reads 0 bytes, which
        // libzip takes as the end.
        const size_t want = size_t(std::min<zip_uint64_t>(length, zip_uint64_t(std::max<qint64>(size - source->pos, 0))));
        ssize_t n = 0;
        do {
            n = ::pread(source->file.fd(), data, want, off_t(source->pos));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, errno);
            return -1;
        }
        source->pos += n;
        return n;
    }
    // Nothing to release: the descriptor belongs to the BackupArchiveFile and the DirectorySource
    // lives on the stack of backupZipDirectory.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // Checks that libzip's buffer is large enough for the structure; if not, it records the
        // error and gives null.
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(size);
        st->valid |= ZIP_STAT_SIZE;
        return zip_int64_t(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_SEEK: {
        // Resolves the offset against the start, the current position or the end, as libzip asks,
        // and refuses a target outside the file.
        const zip_int64_t to = zip_source_seek_compute_offset(zip_uint64_t(source->pos), zip_uint64_t(size), data, length, &source->error);
        if (to < 0)
            return -1;
        source->pos = to;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return source->pos;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString libzipError(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

// Collects a key and a file flag for each directory record, sorts them so that records of one name
// lie together, then keeps a name only if its whole run is flagged as a file.
BackupZipDirectory backupZipDirectory(const std::shared_ptr<BackupArchiveFile> &file, const QString &label, qint64 maxEntries)
{
    const auto damaged = [&label](const QString &why) { return zipDamaged(label + QStringLiteral(": ") + why); };
    // Declared before the archive, which reads through it until it is discarded.
    DirectorySource source(*file);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_function_create(directorySource, &source, &error);
    if (!src) {
        const QString why = libzipError(&error);
        zip_error_fini(&error);
        throw damaged(why);
    }
    zip_t *opened = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!opened) {
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // one the archive owns it and freeing it would be a double free.
        zip_source_free(src);
        const QString why = libzipError(&error);
        zip_error_fini(&error);
        throw damaged(QStringLiteral("the directory cannot be read: ") + why);
    }
    zip_error_fini(&error);
    // Discarding closes the archive without writing anything back. As the later local it is
    // destroyed before `source`, which it still reads through.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> za(opened, zip_discard);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0)
        throw damaged(QStringLiteral("the directory cannot be read"));
    // Checked before the reserve below, so the count an archive claims cannot drive the allocation
    // past the caller's limit.
    if (count > maxEntries)
        throw damaged(QStringLiteral("the archive holds more than %1 entries").arg(maxEntries));

    // Each record's name (as stored, as the walk gives it) and whether it is a file.
    std::vector<std::pair<BackupEntryKey, bool>> records;
    records.reserve(size_t(count));
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        // The raw bytes, without libzip's conversion of the character set: the key is a digest, so
        // a single converted byte would keep it from matching the walk's name.
        const char *name = zip_get_name(za.get(), i, ZIP_FL_ENC_RAW);
        zip_uint8_t host = 0;
        zip_uint32_t attributes = 0;
        if (!name || zip_file_get_external_attributes(za.get(), i, 0, &host, &attributes) != 0)
            throw damaged(QStringLiteral("a directory record cannot be read: ") + QString::fromUtf8(zip_strerror(za.get())));
        const QByteArrayView text(name);
        // The Unix mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644, a
        // regular file, while 0xA1FF0000 gives octal 120777, a symbolic link.
        const mode_t mode = mode_t(attributes >> 16);
        const bool unixMode = host == ZIP_OPSYS_UNIX || host == ZIP_OPSYS_OS_X;
        const bool regular = !text.endsWith('/') && !(attributes & 0x10u)
                             && (!unixMode || (mode & S_IFMT) == 0 || S_ISREG(mode));
        records.emplace_back(BackupEntryKey::of(text), regular);
    }
    std::sort(records.begin(), records.end());
    BackupZipDirectory out;
    // Each pass handles one run of equal keys. With a (file), b (not a file), b (file), only a is
    // kept. The output comes out sorted and without duplicates, and isFile's binary search depends
    // on that order.
    for (size_t i = 0; i < records.size();) {
        size_t end = i;
        bool regular = true;
        for (; end < records.size() && records[end].first == records[i].first; ++end)
            regular = regular && records[end].second;
        if (regular)
            out.files.push_back(records[i].first);
        i = end;
    }
    out.files.shrink_to_fit();
    return out;
}

// ---- Writing ----

struct BackupZipWriter::Sink
{
    int fd = -1;
    // The errno of a failed write, 0 while there is none. It lets fail() report the system's code,
    // such as ENOSPC, instead of only libarchive's text.
    int error = 0;
    bool discarding = false;
};

namespace {

la_ssize_t writeSink(struct archive *a, void *data, const void *buffer, size_t length)
{
    auto *sink = static_cast<BackupZipWriter::Sink *>(data);
    // Claims the bytes as written, so libarchive finishes its cleanup without an error and without
    // touching the file.
    if (sink->discarding)
        return la_ssize_t(length);
    const char *p = static_cast<const char *>(buffer);
    size_t left = length;
    // The system may take only part of a buffer, so the rest is offered again until all of it is
    // out; libarchive is then told the full length.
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

// Sets the last block's size to 1 so that the file ends where the archive ends, instead of being
// padded to a full MiB block.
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
        // The constructor is about to throw and the destructor will not run, so the handle and the
        // descriptor are released here; the message was copied first because this frees its owner.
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
    // The sink's errno comes first, as it names the real cause. A code of 0 means that libarchive
    // itself refused, and its own text is used.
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
    // A mere warning counts as a failure too. The entry description is already freed by then, as
    // fail() throws.
    if (r != ARCHIVE_OK)
        fail(name);
    m_inEntry = true;
}

void BackupZipWriter::write(const char *data, qint64 size)
{
    while (size > 0) {
        // libarchive may take less than it was offered, hence the loop. Zero is a failure as well:
        // once an entry has its declared size no further bytes are accepted, and the loop would
        // never end.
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
    // The order matters: this writes the central directory and the last block through the sink, so
    // the sync has to come after it to cover them.
    if (archive_write_close(m_archive) != ARCHIVE_OK)
        fail({});
    // EINVAL means that the file does not support syncing, which is not treated as a failed write.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        throw lastSystemFailure();
    // The member is cleared before the close, so that a later discard() cannot close the same
    // number again, even when this close reports an error.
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
    // Taking the handle out of the member makes a second call, or one after close(), do nothing.
    // Freeing an open archive still calls writeSink, so m_sink must be alive here.
    if (m_archive)
        archive_write_free(std::exchange(m_archive, nullptr));
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
