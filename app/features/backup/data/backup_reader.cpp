#include "features/backup/data/backup_reader.h"

#include "core/logging/log.h"
#include "features/backup/data/zip_format.h"
#include "features/backup/data/zip_stream_writer.h"
#include "features/backup/domain/backup_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    reader->m_seed = size_t(QHashSeed::globalSeed());
    try {
        reader->m_zip = ZipStreamReader::open(path);
        const quint64 count = reader->m_zip->entryCount();
        if (count > quint64(std::max<qint64>(limits.maxEntries, 0)))
            throw damaged(QStringLiteral("the archive holds %1 entries, more than %2").arg(count).arg(limits.maxEntries));
        reader->indexEntries();
        reader->checkLimits();
        const std::optional<ZipDirectoryRecord> manifestEntry = reader->find(BackupEntry::manifest);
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

// A regular file entry: not a directory name, and no link, directory or device mode when the entry carries
// Unix attributes.
bool BackupReader::isRegularFileEntry(const ZipDirectoryRecord &record)
{
    if (record.name.isEmpty() || record.name.back() == '/')
        return false;
    if (record.hostSystem == zipformat::kHostUnix) {
        // Permission bits alone (as many writers put them) say nothing about the type.
        const mode_t mode = mode_t(record.externalAttributes >> 16);
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode))
            return false;
    }
    return true;
}

size_t BackupReader::hashOf(QByteArrayView name) const
{
    return qHash(name, m_seed);
}

void BackupReader::indexEntries()
{
    ZipStreamReader::Cursor cursor(*m_zip);
    ZipDirectoryRecord record;
    // The count is within the limits and the directory's size, so this is bounded before a record is read.
    m_index.reserve(size_t(m_zip->entryCount()));
    while (cursor.next(record)) {
        if (isRegularFileEntry(record))
            m_index.push_back({hashOf(record.name), record.at});
    }
    std::sort(m_index.begin(), m_index.end());
    // Entries whose hashes are equal have their names read back: of two with one name, the first in the
    // directory (the lower record offset, which sorts first) counts.
    size_t kept = 0;
    QByteArray storage;
    for (size_t i = 0; i < m_index.size();) {
        size_t end = i + 1;
        while (end < m_index.size() && m_index[end].hash == m_index[i].hash)
            ++end;
        if (end - i == 1) {
            m_index[kept++] = m_index[i];
        } else {
            QSet<QByteArray> seen;
            for (size_t k = i; k < end; ++k) {
                const ZipDirectoryRecord r = m_zip->recordAt(m_index[k].record, storage);
                const QByteArray name = r.name.toByteArray();
                if (!seen.contains(name)) {
                    seen.insert(name);
                    m_index[kept++] = m_index[k];
                }
            }
        }
        i = end;
    }
    m_index.resize(kept);
}

bool BackupReader::counts(const ZipDirectoryRecord &record) const
{
    if (!isRegularFileEntry(record))
        return false;
    const Slot slot{hashOf(record.name), record.at};
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), slot);
    return it != m_index.end() && it->hash == slot.hash && it->record == slot.record;
}

void BackupReader::walk(const std::function<void(const ZipDirectoryRecord &)> &visit) const
{
    ZipStreamReader::Cursor cursor(*m_zip);
    ZipDirectoryRecord record;
    while (cursor.next(record)) {
        if (counts(record))
            visit(record);
    }
}

void BackupReader::checkLimits()
{
    qint64 total = 0;
    walk([&](const ZipDirectoryRecord &entry) {
        const QString name = QString::fromUtf8(entry.name);
        if (entry.size > quint64(m_limits.maxEntryBytes))
            throw damaged(QStringLiteral("entry %1 declares %2 bytes, more than allowed").arg(name).arg(entry.size));
        const qint64 size = qint64(entry.size);
        if (size > (1 << 20) && entry.size / std::max<quint64>(entry.compressed, 1) > quint64(m_limits.maxRatio))
            throw damaged(QStringLiteral("entry %1 inflates too far").arg(name));
        total += size;
        if (total > m_limits.maxTotalBytes)
            throw damaged(QStringLiteral("the archive inflates to more than %1 bytes").arg(m_limits.maxTotalBytes));
    });
    m_declaredTotal = total;
}

std::optional<ZipDirectoryRecord> BackupReader::find(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_zip)
        return std::nullopt;
    if (m_lastValid && name == m_lastName)
        return m_lastFound;
    const QByteArray utf8 = name.toUtf8();
    const size_t key = hashOf(utf8);
    std::optional<ZipDirectoryRecord> found;
    QByteArray storage;
    for (auto it = std::lower_bound(m_index.begin(), m_index.end(), Slot{key, 0}); it != m_index.end() && it->hash == key; ++it) {
        ZipDirectoryRecord record = m_zip->recordAt(it->record, storage);
        if (record.name == QByteArrayView(utf8)) {
            record.name = {};
            found = record;
            break;
        }
    }
    m_lastValid = true;
    m_lastName = name;
    m_lastFound = found;
    return found;
}

qint64 BackupReader::declaredSize(const QString &name) const
{
    const std::optional<ZipDirectoryRecord> entry = find(name);
    return entry ? qint64(entry->size) : 0;
}

qint64 BackupReader::declaredTotal() const
{
    QMutexLocker lock(&m_mutex);
    return m_declaredTotal;
}

void BackupReader::forEachEntry(const std::function<void(const QString &, qint64)> &visit) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_zip)
        return;
    walk([&](const ZipDirectoryRecord &entry) { visit(QString::fromUtf8(entry.name), qint64(entry.size)); });
}

QStringList BackupReader::entriesUnder(const QString &prefix) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    if (!m_zip)
        return out;
    const QByteArray head = prefix.toUtf8();
    walk([&](const ZipDirectoryRecord &entry) {
        if (entry.name.startsWith(head))
            out << QString::fromUtf8(entry.name);
    });
    return out;
}

QByteArray BackupReader::readWhole(const QString &name, const ZipDirectoryRecord &entry)
{
    const qint64 cap = name.endsWith(QStringLiteral(".json")) || name.endsWith(QStringLiteral(".ndjson"))
        ? m_limits.maxJsonEntryBytes
        : m_limits.maxEntryBytes;
    if (entry.size > quint64(cap))
        throw damaged(QStringLiteral("entry %1 is larger than %2 bytes").arg(name).arg(cap));
    ZipStreamReader::EntryStream stream(*m_zip, entry, name);
    QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = stream.read(bytes.data() + done, bytes.size() - done);
        if (n == 0)
            break;
        done += n;
    }
    // One more read ends the entry: it checks the CRC, and throws for data past the declared size.
    char extra = 0;
    stream.read(&extra, 1);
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
    std::optional<ZipDirectoryRecord> found = find(entryName);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_zip || !found || found->size == 0)
            return;
        if (found->size > quint64(m_limits.maxJsonEntryBytes))
            throw damaged(QStringLiteral("entry %1 is larger than %2 bytes").arg(entryName).arg(m_limits.maxJsonEntryBytes));
        if (!m_verified.contains(entryName)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            streamEntry(entryName, *found, [&](const char *data, qint64 size) { hash.addData(QByteArrayView(data, size)); });
            m_verified.insert(entryName);
            const QString digest = m_digests.value(entryName);
            if (!digest.isEmpty() && QString::fromLatin1(hash.result().toHex()) != digest)
                throw BackupException(BackupErrorKind::checksumMismatch, entryName);
        }
    }

    // Rows are handed over without the lock, so `row` may ask this reader for other entries.
    std::unique_ptr<ZipStreamReader::EntryStream> file;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_zip)
            return;
        file = std::make_unique<ZipStreamReader::EntryStream>(*m_zip, *found, entryName);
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
    bool afterCr = false; // CR LF is one line end, also across chunks
    while (true) {
        qint64 n = 0;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_zip)
                throw damaged(entryName + QStringLiteral(": the archive was closed"));
            n = file->read(chunk.data(), chunk.size());
        }
        if (n == 0)
            break;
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
    // The last line needs no line end; an entry that ends with one has no further line.
    if (!pending.isEmpty())
        parse(pending);
}

std::optional<QJsonObject> BackupReader::readJsonObject(const QString &entryName)
{
    const std::optional<ZipDirectoryRecord> found = find(entryName);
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

void BackupReader::streamEntry(const QString &entryName, const ZipDirectoryRecord &entry,
                               const std::function<void(const char *, qint64)> &take)
{
    // The declared size was checked against the limits at open; the stream refuses data beyond it.
    ZipStreamReader::EntryStream stream(*m_zip, entry, entryName);
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (const qint64 n = stream.read(chunk.data(), chunk.size()))
        take(chunk.constData(), n);
}

void BackupReader::copyEntryTo(const QString &entryName, int fd)
{
    const std::optional<ZipDirectoryRecord> found = find(entryName);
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
    m_zip.reset();
    m_lastValid = false;
    m_lastFound.reset();
}
