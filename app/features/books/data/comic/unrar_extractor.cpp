#include "features/books/data/comic/unrar_extractor.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace {

// One open archive for one walk; closed (and freed) on every path.
class StreamArchive
{
public:
    StreamArchive(const QString &path, UnrarExtractor::Kind kind) : m_a(archive_read_new())
    {
        if (!m_a)
            throw UnrarException(11, UnrarException::messageOf(11));
        if (kind == UnrarExtractor::Kind::rar) {
            archive_read_support_format_rar(m_a);
            archive_read_support_format_rar5(m_a);
        } else {
            archive_read_support_format_tar(m_a);
        }
        const QByteArray native = QFile::encodeName(path);
        if (archive_read_open_filename(m_a, native.constData(), 64 * 1024) != ARCHIVE_OK) {
            // A file that opens but is no archive of the kind is "not valid"; one that cannot be opened is not.
            const int code = QFile::exists(path) ? unrar::kBadArchive : unrar::kOpen;
            throw UnrarException(code, UnrarException::messageOf(code));
        }
    }
    ~StreamArchive() { archive_read_free(m_a); }
    StreamArchive(const StreamArchive &) = delete;
    StreamArchive &operator=(const StreamArchive &) = delete;

    // The next entry, or nothing at the end.
    std::optional<ArchiveEntry> next()
    {
        archive_entry *e = nullptr;
        const int r = archive_read_next_header(m_a, &e);
        if (r == ARCHIVE_EOF)
            return std::nullopt;
        if (r < ARCHIVE_WARN) {
            // A header the reader cannot decrypt: the archive's names are encrypted too.
            if (archive_read_has_encrypted_entries(m_a) > 0)
                fail(unrar::kMissingPassword);
            fail(unrar::kBadData);
        }
        ArchiveEntry entry;
        const char *utf8 = archive_entry_pathname_utf8(e);
        entry.name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(e));
        entry.size = archive_entry_size_is_set(e) ? qint64(archive_entry_size(e)) : 0;
        const mode_t type = archive_entry_filetype(e);
        entry.isDirectory = type == AE_IFDIR;
        entry.isEncrypted = archive_entry_is_data_encrypted(e) != 0;
        entry.isRegular = type == AE_IFREG && !archive_entry_hardlink(e) && !archive_entry_symlink(e);
        return entry;
    }

    // The current entry's data, stopped as soon as more than `limit` bytes arrived.
    QByteArray read(const ArchiveEntry &entry, qint64 limit)
    {
        if (entry.isEncrypted)
            fail(unrar::kMissingPassword);
        QByteArray out;
        out.reserve(qsizetype(std::clamp<qint64>(entry.size, 0, std::min<qint64>(limit, 1 << 24))));
        // The reader's own blocks are taken as they come (a stored entry's point into its read buffer), with no
        // copy through a buffer of ours; a gap between blocks (a sparse TAR entry) reads as zeros.
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a, &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r < ARCHIVE_OK)
                fail(archive_read_has_encrypted_entries(m_a) > 0 ? unrar::kMissingPassword : unrar::kBadData);
            if (offset < out.size())
                fail(unrar::kBadData);
            if (offset + qint64(size) > limit)
                throw UnrarException(unrar::kSmallBuffer, entry.name + QStringLiteral(" is larger than ")
                                                              + QString::number(limit) + QStringLiteral(" bytes"));
            if (offset > out.size())
                out.append(qsizetype(offset - out.size()), '\0');
            out.append(static_cast<const char *>(block), qsizetype(size));
        }
        return out;
    }

private:
    [[noreturn]] void fail(int code) { throw UnrarException(code, UnrarException::messageOf(code)); }
    archive *m_a;
};

}  // namespace

QString ArchiveEntry::toString() const
{
    return QStringLiteral("ArchiveEntry(name: ") + name + QStringLiteral(", size: ") + QString::number(size)
           + QStringLiteral(", isDirectory: ") + (isDirectory ? QStringLiteral("true") : QStringLiteral("false"))
           + u')';
}

UnrarException::UnrarException(int code, QString message)
    : message(std::move(message)), code(code),
      m_text(QStringLiteral("UnrarException: ") + this->message + QStringLiteral(" (code: ") + QString::number(code)
             + u')'),
      m_utf8(m_text.toUtf8())
{
}

QString UnrarException::messageOf(int code)
{
    switch (code) {
    case 11: return QStringLiteral("Not enough memory");
    case 12: return QStringLiteral("Archive header or data is broken");
    case 13: return QStringLiteral("File is not a valid RAR archive");
    case 14: return QStringLiteral("Unknown archive format");
    case 15: return QStringLiteral("Cannot open file");
    case 16: return QStringLiteral("Cannot create file");
    case 17: return QStringLiteral("Cannot close file");
    case 18: return QStringLiteral("Read error");
    case 19: return QStringLiteral("Write error");
    case 20: return QStringLiteral("Buffer too small");
    case 22: return QStringLiteral("Password required");
    case 23: return QStringLiteral("Cannot extract a file reference without its source");
    case 24: return QStringLiteral("Incorrect password");
    case 25: return QStringLiteral("Dictionary size exceeds the allowed limit");
    default: return QStringLiteral("Unknown error");
    }
}

QList<ArchiveEntry> UnrarExtractor::listFiles(const QString &path, const std::optional<QString> &password, Kind kind)
{
    Q_UNUSED(password);  // names of a RAR with encrypted headers cannot be read here either way
    StreamArchive archive(path, kind);
    QList<ArchiveEntry> out;
    while (std::optional<ArchiveEntry> e = archive.next())
        out.append(std::move(*e));
    return out;
}

void UnrarExtractor::forEachFile(const QString &path, qint64 byteLimit, const ArchiveEntrySelector &selector,
                                 const std::optional<QString> &password, const ArchiveEntryHandler &handler,
                                 Kind kind)
{
    Q_UNUSED(password);
    StreamArchive archive(path, kind);
    int ordinal = -1;
    while (std::optional<ArchiveEntry> e = archive.next()) {
        ++ordinal;
        if (e->isDirectory || !e->isRegular || !selector(*e))
            continue;  // the next header skips the data undecoded
        QByteArray bytes = archive.read(*e, byteLimit);
        handler(*e, ordinal, std::move(bytes));
    }
}
