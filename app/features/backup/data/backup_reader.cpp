#include "features/backup/data/backup_reader.h"

#include "core/logging/log.h"
#include "features/backup/data/zip_stream_writer.h"
#include "features/backup/domain/backup_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

BackupException damaged(const QString &detail)
{
    return BackupException(BackupErrorKind::notAnArchive, detail);
}

bool hasZipSignature(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(2);
    return head.size() == 2 && head[0] == 'P' && head[1] == 'K';
}

// A regular file entry: not a directory name, and no link, directory or device mode when the entry carries
// Unix attributes.
bool isRegularFileEntry(::zip *z, zip_uint64_t index, const char *name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || name[length - 1] == '/')
        return false;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        // Permission bits alone (as many writers put them) say nothing about the type.
        const mode_t mode = mode_t(attributes >> 16);
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode))
            return false;
    }
    return true;
}

struct ZipFileCloser
{
    void operator()(zip_file_t *f) const
    {
        if (f)
            zip_fclose(f);
    }
};

} // namespace

std::unique_ptr<BackupReader> BackupReader::open(const QString &path, const BackupReadLimits &limits)
{
    if (!QFileInfo::exists(path))
        throw BackupException(BackupErrorKind::io, QStringLiteral("file does not exist"));
    if (!hasZipSignature(path))
        throw BackupException(BackupErrorKind::notAnArchive, QStringLiteral("missing PK signature"));
    std::unique_ptr<BackupReader> reader(new BackupReader());
    reader->m_path = path;
    reader->m_limits = limits;
    try {
        int error = 0;
        reader->m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!reader->m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString message = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw damaged(message);
        }
        const zip_int64_t count = zip_get_num_entries(reader->m_zip, 0);
        if (count < 0 || count > limits.maxEntries)
            throw damaged(QStringLiteral("the archive holds %1 entries, more than %2").arg(count).arg(limits.maxEntries));
        qint64 declaredTotal = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(reader->m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
                throw damaged(QStringLiteral("entry %1 cannot be read").arg(i));
            if (!isRegularFileEntry(reader->m_zip, zip_uint64_t(i), st.name))
                continue;
            const QString name = QString::fromUtf8(st.name);
            if (reader->find(name))
                continue; // the first entry of a name counts
            FileEntry entry{zip_uint64_t(i), qint64(st.size), qint64(st.comp_size)};
            if (entry.size < 0 || entry.size > limits.maxEntryBytes)
                throw damaged(QStringLiteral("entry %1 declares %2 bytes, more than allowed").arg(name).arg(entry.size));
            if (entry.size > (1 << 20) && entry.size / std::max<qint64>(entry.compressed, 1) > limits.maxRatio)
                throw damaged(QStringLiteral("entry %1 inflates too far").arg(name));
            declaredTotal += entry.size;
            if (declaredTotal > limits.maxTotalBytes)
                throw damaged(QStringLiteral("the archive inflates to more than %1 bytes").arg(limits.maxTotalBytes));
            reader->m_byName.insert(qHash(QByteArrayView(st.name)), reader->m_entries.size());
            reader->m_entries << entry;
        }
        const FileEntry *manifestEntry = reader->find(BackupEntry::manifest);
        if (!manifestEntry)
            throw BackupException(BackupErrorKind::missingManifest);
        const QByteArray bytes = reader->readWhole(BackupEntry::manifest, *manifestEntry);
        if (bytes.isEmpty())
            throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("manifest entry is empty"));
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw BackupException(BackupErrorKind::malformedManifest, parseError.errorString());
        if (!doc.isObject())
            throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("the manifest is not a JSON object"));
        reader->m_manifest = BackupManifest::fromJson(doc.object(), bytes);
        for (const auto &[name, digest] : reader->m_manifest.checksums) {
            if (!reader->m_digests.contains(name))
                reader->m_digests.insert(name, digest);
        }
    } catch (const BackupException &) {
        reader->close();
        throw;
    } catch (const std::exception &error) {
        reader->close();
        throw damaged(QString::fromUtf8(error.what()));
    }
    return reader;
}

BackupReader::~BackupReader()
{
    close();
}

const BackupReader::FileEntry *BackupReader::find(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_zip)
        return nullptr;
    const QByteArray utf8 = name.toUtf8();
    const size_t key = qHash(QByteArrayView(utf8));
    for (auto it = m_byName.constFind(key); it != m_byName.constEnd() && it.key() == key; ++it) {
        const FileEntry &entry = m_entries[*it];
        const char *stored = zip_get_name(m_zip, entry.index, 0);
        if (stored && utf8 == stored)
            return &entry;
    }
    return nullptr;
}

qint64 BackupReader::declaredTotal() const
{
    QMutexLocker lock(&m_mutex);
    qint64 total = 0;
    for (const FileEntry &entry : m_entries)
        total += entry.size;
    return total;
}

void BackupReader::forEachEntry(const std::function<void(const QString &, qint64)> &visit) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_zip)
        return;
    for (const FileEntry &entry : m_entries) {
        if (const char *name = zip_get_name(m_zip, entry.index, 0))
            visit(QString::fromUtf8(name), entry.size);
    }
}

QStringList BackupReader::entriesUnder(const QString &prefix) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    if (!m_zip)
        return out;
    const QByteArray head = prefix.toUtf8();
    for (const FileEntry &entry : m_entries) {
        const char *name = zip_get_name(m_zip, entry.index, 0);
        if (name && std::strncmp(name, head.constData(), size_t(head.size())) == 0)
            out << QString::fromUtf8(name);
    }
    return out;
}

QByteArray BackupReader::readWhole(const QString &name, const FileEntry &entry)
{
    const qint64 cap = name.endsWith(QStringLiteral(".json")) || name.endsWith(QStringLiteral(".ndjson"))
        ? m_limits.maxJsonEntryBytes
        : m_limits.maxEntryBytes;
    if (entry.size > cap)
        throw damaged(QStringLiteral("entry %1 is larger than %2 bytes").arg(name).arg(cap));
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(m_zip, entry.index, 0));
    if (!file)
        throw damaged(name + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(m_zip)));
    QByteArray bytes(entry.size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < entry.size) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + done, zip_uint64_t(entry.size - done));
        if (n < 0)
            throw damaged(name + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(file.get())));
        if (n == 0)
            break;
        done += n;
    }
    char extra = 0;
    if (done != entry.size || zip_fread(file.get(), &extra, 1) > 0)
        throw damaged(name + QStringLiteral(": the entry's data does not match its declared size"));
    return bytes;
}

void BackupReader::verify(const QString &name, const QByteArray &bytes)
{
    if (m_verified.contains(name))
        return;
    m_verified.insert(name);
    const QString digest = m_digests.value(name);
    if (digest.isEmpty())
        return;
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != digest)
        throw BackupException(BackupErrorKind::checksumMismatch, name);
}

void BackupReader::readNdjson(const QString &entryName, const std::function<void(const QJsonObject &)> &row)
{
    // The entry streams twice: once only hashed, so no line is trusted before the digest matched, then line by
    // line. Neither pass holds the entry whole, so a big table costs no more memory than a small one.
    FileEntry entry;
    {
        const FileEntry *found = find(entryName);
        QMutexLocker lock(&m_mutex);
        if (!m_zip || !found || found->size == 0)
            return;
        entry = *found;
        if (entry.size > m_limits.maxJsonEntryBytes)
            throw damaged(QStringLiteral("entry %1 is larger than %2 bytes").arg(entryName).arg(m_limits.maxJsonEntryBytes));
        if (!m_verified.contains(entryName)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            streamEntry(entryName, entry, [&](const char *data, qint64 size) { hash.addData(QByteArrayView(data, size)); });
            m_verified.insert(entryName);
            const QString digest = m_digests.value(entryName);
            if (!digest.isEmpty() && QString::fromLatin1(hash.result().toHex()) != digest)
                throw BackupException(BackupErrorKind::checksumMismatch, entryName);
        }
    }

    std::unique_ptr<zip_file_t, ZipFileCloser> file;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_zip)
            return;
        file.reset(zip_fopen_index(m_zip, entry.index, 0));
        if (!file)
            throw damaged(entryName + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(m_zip)));
    }
    int line = 0;
    const auto parse = [&](QByteArrayView text) {
        ++line;
        if (QByteArrayView(text).trimmed().isEmpty())
            return;
        if (!text.isValidUtf8())
            throw BackupException(BackupErrorKind::malformedManifest, entryName + QStringLiteral(": not UTF-8 text"));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
            throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("%1 line %2: %3").arg(entryName).arg(line).arg(why));
        }
        row(doc.object());
    };
    QByteArray pending;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    qint64 done = 0;
    bool afterCr = false; // CR LF is one line end, also across chunks
    while (true) {
        zip_int64_t n = 0;
        {
            QMutexLocker lock(&m_mutex);
            n = zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        }
        if (n < 0)
            throw damaged(entryName + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(file.get())));
        if (n == 0)
            break;
        done += n;
        if (done > entry.size)
            throw damaged(entryName + QStringLiteral(": the entry's data does not match its declared size"));
        pending.append(chunk.constData(), n);
        qsizetype start = 0;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const char c = pending[i];
            if (c != '\n' && c != '\r') {
                afterCr = false;
                continue;
            }
            if (c == '\n' && afterCr && i == start) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            parse(QByteArrayView(pending).sliced(start, i - start));
            afterCr = c == '\r';
            start = i + 1;
        }
        pending.remove(0, start);
    }
    if (done != entry.size)
        throw damaged(entryName + QStringLiteral(": the entry's data does not match its declared size"));
    // The last line needs no line end; an entry that ends with one has no further line.
    if (!pending.isEmpty())
        parse(pending);
}

std::optional<QJsonObject> BackupReader::readJsonObject(const QString &entryName)
{
    const FileEntry *found = find(entryName);
    QMutexLocker lock(&m_mutex);
    if (!m_zip || !found || found->size == 0)
        return std::nullopt;
    const QByteArray bytes = readWhole(entryName, *found);
    verify(entryName, bytes);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw BackupException(BackupErrorKind::malformedManifest,
                              entryName + QStringLiteral(": ")
                                  + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object")));
    return doc.object();
}

void BackupReader::streamEntry(const QString &entryName, const FileEntry &entry,
                               const std::function<void(const char *, qint64)> &take)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(m_zip, entry.index, 0));
    if (!file)
        throw damaged(entryName + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(m_zip)));
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    qint64 done = 0;
    while (true) {
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0)
            throw damaged(entryName + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(file.get())));
        if (n == 0)
            break;
        done += n;
        // The declared size was checked against the limits at open; data beyond it is damage.
        if (done > entry.size)
            throw damaged(entryName + QStringLiteral(": the entry's data runs past its declared size"));
        take(chunk.constData(), n);
    }
    if (done != entry.size)
        throw damaged(entryName + QStringLiteral(": the entry's data does not match its declared size"));
}

void BackupReader::copyEntryTo(const QString &entryName, int fd)
{
    const FileEntry *found = find(entryName);
    QMutexLocker lock(&m_mutex);
    if (!m_zip || !found)
        throw damaged(entryName + QStringLiteral(": no such entry"));
    streamEntry(entryName, *found, [fd](const char *p, qint64 left) {
        while (left > 0) {
            const ssize_t w = ::write(fd, p, size_t(left));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw lastSystemFailure();
            }
            p += w;
            left -= w;
        }
    });
}

bool BackupReader::extractTo(const QString &entryName, const QString &file)
{
    if (!hasEntry(entryName))
        return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw mapFileSystemFailure(lastSystemFailure(), entryName);
    try {
        copyEntryTo(entryName, fd);
        if (::close(fd) != 0) {
            const FileSystemFailure failure = lastSystemFailure();
            ::unlink(path.constData());
            throw mapFileSystemFailure(failure, entryName);
        }
    } catch (const FileSystemFailure &failure) {
        ::close(fd);
        ::unlink(path.constData());
        throw mapFileSystemFailure(failure, entryName);
    } catch (...) {
        ::close(fd);
        ::unlink(path.constData());
        throw;
    }
    return true;
}

void BackupReader::close()
{
    QMutexLocker lock(&m_mutex);
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
}
