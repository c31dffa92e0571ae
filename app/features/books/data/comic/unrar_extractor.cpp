#include "features/books/data/comic/unrar_extractor.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

#include <archive.h>
#include <archive_entry.h>

namespace {

// One open archive for one walk; closed (and freed) on every path.
class StreamArchive
{
public:
    StreamArchive(const QString &path, UnrarExtractor::Kind kind, const QStringList &following)
        : m_a(archive_read_new())
    {
        if (!m_a)
            throw UnrarException(11, UnrarException::messageOf(11));
        if (kind == UnrarExtractor::Kind::rar) {
            archive_read_support_format_rar(m_a);
            archive_read_support_format_rar5(m_a);
        } else {
            archive_read_support_format_tar(m_a);
        }
        // A volume set is read as one archive, its volumes in order.
        QList<QByteArray> names{QFile::encodeName(path)};
        for (const QString &volume : following)
            names.append(QFile::encodeName(volume));
        std::vector<const char *> list;
        for (const QByteArray &name : std::as_const(names))
            list.push_back(name.constData());
        list.push_back(nullptr);
        const int opened = following.isEmpty() ? archive_read_open_filename(m_a, list.front(), 64 * 1024)
                                               : archive_read_open_filenames(m_a, list.data(), 64 * 1024);
        if (opened != ARCHIVE_OK) {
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

QList<ArchiveEntry> UnrarExtractor::listFiles(const QString &path, const std::optional<QString> &password, Kind kind,
                                              const QStringList &following)
{
    Q_UNUSED(password);  // names of a RAR with encrypted headers cannot be read here either way
    StreamArchive archive(path, kind, following);
    QList<ArchiveEntry> out;
    while (std::optional<ArchiveEntry> e = archive.next())
        out.append(std::move(*e));
    return out;
}

void UnrarExtractor::forEachFile(const QString &path, qint64 byteLimit, const ArchiveEntrySelector &selector,
                                 const std::optional<QString> &password, const ArchiveEntryHandler &handler,
                                 Kind kind, const QStringList &following)
{
    Q_UNUSED(password);
    StreamArchive archive(path, kind, following);
    int ordinal = -1;
    while (std::optional<ArchiveEntry> e = archive.next()) {
        ++ordinal;
        if (e->isDirectory || !e->isRegular || !selector(*e))
            continue;  // the next header skips the data undecoded
        QByteArray bytes = archive.read(*e, byteLimit);
        handler(*e, ordinal, std::move(bytes));
    }
}

namespace {

// RAR 5 numbers: seven bits a byte, lowest first, the high bit set on every byte but the last.
std::optional<quint64> readVint(QFile &f)
{
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        char c = 0;
        if (!f.getChar(&c))
            return std::nullopt;
        value |= quint64(quint8(c) & 0x7F) << shift;
        if (!(quint8(c) & 0x80))
            return value;
    }
    return std::nullopt;
}

quint32 readLe(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

struct VolumeHeader {
    bool volume = false;   // the archive is one volume of a set
    bool later = false;    // and not its first
    bool continues = false; // its end says another volume follows
};

// Walks a RAR's block headers (never its data) to its main and end headers. An unreadable or cut archive reads
// as no volume: the reader then says what is wrong with it.
VolumeHeader volumeHeaderOf(const QString &path)
{
    VolumeHeader out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray signature = f.read(8);
    if (signature.startsWith(QByteArray("Rar!\x1A\x07\x01\x00", 8))) {
        for (int blocks = 0; blocks < 1 << 20; ++blocks) {
            if (f.read(4).size() != 4)
                return out;
            const std::optional<quint64> size = readVint(f);
            const qint64 start = f.pos();
            const std::optional<quint64> type = readVint(f);
            const std::optional<quint64> flags = readVint(f);
            if (!size || !type || !flags || *size > (1u << 21))
                return out;
            if (*flags & 0x01 && !readVint(f))
                return out;
            std::optional<quint64> data = quint64(0);
            if (*flags & 0x02)
                data = readVint(f);
            if (!data)
                return out;
            if (*type == 1 || *type == 5) {
                const std::optional<quint64> archiveFlags = readVint(f);
                if (!archiveFlags)
                    return out;
                if (*type == 1) {
                    out.volume = *archiveFlags & 0x01;
                    out.later = *archiveFlags & 0x02; // a volume number is given to every volume but the first
                }
                else
                    out.continues = out.volume && (*archiveFlags & 0x01);
                if (*type == 5)
                    return out;
            }
            if (!f.seek(start + qint64(*size) + qint64(*data)))
                return out;
        }
        return out;
    }
    if (!signature.startsWith(QByteArray("Rar!\x1A\x07\x00", 7)))
        return out;
    qint64 at = 7;
    for (int blocks = 0; blocks < 1 << 20; ++blocks) {
        if (!f.seek(at))
            return out;
        const QByteArray head = f.read(11);
        if (head.size() < 7)
            return out;
        const int type = quint8(head.at(2));
        const quint32 flags = readLe(head, 3, 2);
        const quint32 size = readLe(head, 5, 2);
        if (size < 7)
            return out;
        qint64 extra = 0;
        if (flags & 0x8000) {
            if (head.size() < 11)
                return out;
            extra = readLe(head, 7, 4);
        }
        if (type == 0x73) {
            out.volume = flags & 0x0001;
            // With the newer naming the first volume says it is the first.
            out.later = out.volume && (flags & 0x0010) && !(flags & 0x0100);
        }
        if (type == 0x7B) {
            out.continues = out.volume && (flags & 0x0001);
            return out;
        }
        at += qint64(size) + extra;
    }
    return out;
}

} // namespace

RarVolumeSet rarVolumeSetOf(const QString &firstPath)
{
    RarVolumeSet set;
    VolumeHeader header = volumeHeaderOf(firstPath);
    if (!header.volume || header.later)
        return set;
    const QFileInfo first(firstPath);
    const QString dir = first.absolutePath() + u'/';
    static const QRegularExpression numbered(QStringLiteral("^(.*\\.part)(\\d+)(\\.[^.]+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = numbered.match(first.fileName());
    const QString suffix = first.suffix();
    if (!m.hasMatch() && suffix.isEmpty())
        return set;
    const int firstNumber = m.hasMatch() ? m.captured(2).toInt() : -1;
    const auto nameOf = [&](int index) {
        if (m.hasMatch())
            return m.captured(1) + QStringLiteral("%1").arg(firstNumber + index, int(m.captured(2).size()), 10, QLatin1Char('0'))
                   + m.captured(3);
        return first.completeBaseName() + u'.' + suffix.left(1) + QStringLiteral("%1").arg(index - 1, 2, 10, QLatin1Char('0'));
    };
    for (int index = 1; header.continues && index < 1000; ++index) {
        const QString name = nameOf(index);
        const QString path = dir + name;
        if (!QFileInfo(path).isFile()) {
            set.missing = name;
            return set;
        }
        set.following.append(path);
        header = volumeHeaderOf(path);
    }
    return set;
}
