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
        m_inputBytes = QFileInfo(path).size();
        for (const QString &volume : following) {
            names.append(QFile::encodeName(volume));
            m_inputBytes += QFileInfo(volume).size();
        }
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
            fail(unrar::kBadData, inputLeft() <= 0);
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
            if (r < ARCHIVE_OK) {
                if (archive_read_has_encrypted_entries(m_a) > 0)
                    fail(unrar::kMissingPassword);
                // Fewer bytes left than the entry still needs: the input ends inside it.
                fail(unrar::kBadData, entry.size > out.size() && inputLeft() < entry.size - out.size());
            }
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
    [[noreturn]] void fail(int code, bool inputEnded = false)
    {
        UnrarException e(code, UnrarException::messageOf(code));
        e.inputEnded = inputEnded;
        throw e;
    }
    // The bytes of the files (all the volumes given) the reader has not taken yet.
    qint64 inputLeft() const { return m_inputBytes - qint64(archive_filter_bytes(m_a, -1)); }
    archive *m_a;
    qint64 m_inputBytes = 0;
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

// "name.partN.rar": the newer naming, every volume numbered.
const QRegularExpression &numberedVolumeName()
{
    static const QRegularExpression re(QStringLiteral("^(.*\\.part)(\\d+)\\.(rar|cbr)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "name.r00", "name.c00": a later volume of the older naming, whose first is "name.rar" ("name.cbr").
const QRegularExpression &olderLaterVolumeName()
{
    static const QRegularExpression re(QStringLiteral("^(.*)\\.([rc])(\\d\\d)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

RarVolumeSet rarVolumeSetOf(const QString &path)
{
    RarVolumeSet set;
    const QFileInfo picked(path);
    const QString dir = picked.absolutePath() + u'/';
    const QString name = picked.fileName();
    const auto exists = [&dir](const QString &volume) { return QFileInfo(dir + volume).isFile(); };
    // The file name of the volume `index` places after the picked one.
    std::function<QString(int)> volumeAfter;
    if (const QRegularExpressionMatch m = numberedVolumeName().match(name); m.hasMatch()) {
        const int number = m.captured(2).toInt();
        const int width = int(m.captured(2).size());
        const auto numbered = [m, width](int n) {
            return m.captured(1) + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')) + u'.' + m.captured(3);
        };
        if (number > 1 && exists(numbered(1))) {
            set.first = numbered(1);
            return set;
        }
        volumeAfter = [numbered, number](int index) { return numbered(number + index); };
    } else if (const QRegularExpressionMatch m = olderLaterVolumeName().match(name); m.hasMatch()) {
        const QChar letter = m.captured(2).at(0);
        const QString extension = letter.toLower() == u'r' ? QStringLiteral("rar") : QStringLiteral("cbr");
        const QString first = m.captured(1) + u'.' + (letter.isUpper() ? extension.toUpper() : extension);
        if (exists(first))
            set.first = first;
        return set;
    } else if (const QString suffix = picked.suffix();
               suffix.compare(u"rar", Qt::CaseInsensitive) == 0 || suffix.compare(u"cbr", Qt::CaseInsensitive) == 0) {
        const QString stem = picked.completeBaseName() + u'.' + suffix.left(1);
        volumeAfter = [stem](int index) { return stem + QStringLiteral("%1").arg(index - 1, 2, 10, QLatin1Char('0')); };
        // Nothing in the name of "name.rar" says it is a volume: it is one only with "name.r00" beside it.
        if (!exists(volumeAfter(1)))
            return set;
    } else {
        return set;
    }
    int index = 1;
    for (; index < 1000 && exists(volumeAfter(index)); ++index)
        set.following.append(dir + volumeAfter(index));
    set.next = volumeAfter(index);
    return set;
}
