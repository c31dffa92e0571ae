/*
 * Opens a ZIP through libzip from memory or from a path, lists its directory once into
 * `m_entries`, then hands out whole entries as byte arrays. Both factories finish with
 * loadDirectory(), so an archive that reaches a caller is already open and indexed. find() leads
 * from a name to a listed entry, and read() checks that entry's declared sizes against the limits
 * before it allocates anything. A passed cap is thrown as a ZipError, while an entry that cannot
 * be read gives nullopt and leaves its reason in `m_lastError`.
 */
#include "features/books/data/zip_archive.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {
// zip_open() reports a bare code, so an error object is built around it to get a text, which is
// copied out before zip_error_fini() releases it.
QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}
}  // namespace

ZipArchive ZipArchive::fromBytes(QByteArray bytes, const BookParseLimits &limits)
{
    ZipArchive a(limits);
    a.m_bytes = std::move(bytes);
    a.m_sourceSize = a.m_bytes.size();
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it reads straight from `m_bytes`, which must stay
    // unchanged while `m_zip` is open.
    zip_source_t *src = zip_source_buffer_create(a.m_bytes.constData(), zip_uint64_t(a.m_bytes.size()), 0, &error);
    if (!src) {
        QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(ZipError::Decode, text);
    }
    a.m_zip = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!a.m_zip) {
        // A successful open takes over the source; after a failed one it still has to be freed
        // here.
        zip_source_free(src);
        QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(ZipError::Decode, text);
    }
    zip_error_fini(&error);
    a.loadDirectory();
    return a;
}

ZipArchive ZipArchive::fromFile(const QString &path, const BookParseLimits &limits)
{
    ZipArchive a(limits);
    a.m_sourceSize = QFileInfo(path).size();
    int code = 0;
    a.m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!a.m_zip)
        throw ZipError(ZipError::Decode, zipErrorText(code));
    a.loadDirectory();
    return a;
}

ZipArchive::ZipArchive(ZipArchive &&other) noexcept
    : m_limits(other.m_limits), m_bytes(std::move(other.m_bytes)), m_zip(other.m_zip),
      m_entries(std::move(other.m_entries)), m_byName(std::move(other.m_byName)), m_totalRead(other.m_totalRead),
      m_sourceSize(other.m_sourceSize), m_lastError(std::move(other.m_lastError))
{
    // Only one object may discard the handle. Moving `m_bytes` hands over its heap buffer, so the
    // libzip source still points at live bytes.
    other.m_zip = nullptr;
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

void ZipArchive::loadDirectory()
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0)
        throw ZipError(ZipError::Decode, QStringLiteral("cannot read the directory"));
    if (count > m_limits.maxZipEntries)
        throw ZipError(ZipError::Limit, QStringLiteral("too many entries (%1)").arg(count));
    m_entries.reserve(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Names come back converted to UTF-8. Entries without a usable name are skipped, so a
        // position in `m_entries` can fall behind the archive's own number, which `e.index` keeps
        // for opening.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        Entry e;
        e.name = QString::fromUtf8(st.name);
        e.isDirectory = e.name.endsWith(u'/');
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        e.index = zip_uint64_t(i);
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        e.crc = (st.valid & ZIP_STAT_CRC) ? quint32(st.crc) : 0;
        // Maps to list positions, not archive indexes. Directories are listed but cannot be found
        // by name.
        if (!e.isDirectory && !m_byName.contains(e.name))
            m_byName.insert(e.name, m_entries.size());
        m_entries.append(e);
    }
}

const ZipArchive::Entry *ZipArchive::find(const QString &name) const
{
    auto it = m_byName.constFind(name);
    return it == m_byName.constEnd() ? nullptr : &m_entries[*it];
}

std::optional<QByteArray> ZipArchive::read(const Entry &entry)
{
    if (entry.size > m_limits.maxZipEntryBytes)
        throw ZipError(ZipError::Limit, QStringLiteral("entry %1 too large").arg(entry.name));
    // A zero compressed size is refused here, which also keeps the division defined. The division
    // drops the remainder: 1000 bytes from 3 count as a ratio of 333.
    if (entry.size > m_limits.ratioFloorBytes
        && (entry.compressedSize <= 0 || entry.size / entry.compressedSize > m_limits.maxZipRatio))
        throw ZipError(ZipError::Limit, QStringLiteral("entry %1 compression ratio too high").arg(entry.name));
    // The total covers the archive's whole life, so reading one entry twice counts twice; failed
    // reads add nothing.
    if (m_totalRead + entry.size > m_limits.maxZipTotalBytes)
        throw ZipError(ZipError::Limit, QStringLiteral("archive expands past the total limit"));

    // Sizes come from the archive's directory: an entry that claims more compressed bytes than the file
    // holds is damaged, and is not given a buffer of its claimed size.
    m_lastError.clear();
    if (entry.compressedSize > m_sourceSize) {
        m_lastError = QStringLiteral("entry claims more bytes than the archive holds");
        return std::nullopt;
    }
    zip_file_t *f = zip_fopen_index(m_zip, entry.index, 0);
    if (!f) {
        m_lastError = QString::fromUtf8(zip_strerror(m_zip));
        return std::nullopt;
    }
    QByteArray out;
    out.resize(entry.size);
    qint64 got = 0;
    bool failed = false;
    while (got < entry.size) {
        zip_int64_t n = zip_fread(f, out.data() + got, zip_uint64_t(entry.size - got));
        if (n < 0) {
            m_lastError = QString::fromUtf8(zip_file_strerror(f));
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    // The directory's size is what the caps were checked against: a stream that runs on past it is
    // refused rather than read.
    char extra;
    if (!failed && zip_fread(f, &extra, 1) > 0) {
        zip_fclose(f);
        throw ZipError(ZipError::Overrun, QStringLiteral("entry %1 larger than declared").arg(entry.name));
    }
    zip_fclose(f);
    if (failed)
        return std::nullopt;
    // A stream that ended early is returned at the length it really gave.
    out.truncate(got);
    m_totalRead += got;
    return out;
}

void ZipArchive::setPassword(const QByteArray &password)
{
    zip_set_default_password(m_zip, password.isEmpty() ? nullptr : password.constData());
}
