#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// One entry of a streamed archive (RAR or TAR) in archive order.
struct ArchiveEntry
{
    QString name;
    qint64 size = 0;  // unpacked bytes, as the header claims
    bool isDirectory = false;
    bool isEncrypted = false;
    // A plain file: links, devices and other special entries are listed but never read as pages.
    bool isRegular = false;
    QString toString() const;
};

// A failure of the streamed-archive reader: `code` is one of the RAR result codes below (20 for an entry whose
// data passes the byte limit).
class UnrarException : public std::exception
{
public:
    UnrarException(int code, QString message);
    // The message of a result code ("Unknown error" for codes without one).
    static QString messageOf(int code);
    const QString &toString() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString message;
    int code;
    // The walk failed with fewer bytes of its input left than the unfinished entry still needs (at a header: none
    // left): the archive ends early, as the first volumes of a set do when read without the rest.
    bool inputEnded = false;

private:
    QString m_text;
    QByteArray m_utf8;
};

namespace unrar {
inline constexpr int kBadData = 12;
inline constexpr int kBadArchive = 13;
inline constexpr int kOpen = 15;
inline constexpr int kSmallBuffer = 20;
inline constexpr int kMissingPassword = 22;
inline constexpr int kBadPassword = 24;
}  // namespace unrar

// A RAR volume set as the file names beside a picked volume give it; no volume is opened. "name.part1.rar" goes on
// in "name.part2.rar", "name.part3.rar" (the same number of digits, counting up from the picked volume's number;
// ".cbr" alike), "name.rar" in "name.r00", "name.r01" (the first letter of the extension and two digits) as long
// as the files are there. Whether the set is whole is only learnt when it is read: the reader runs out of bytes
// inside an entry (UnrarException::inputEnded) when the volume after the last one found is missing.
struct RarVolumeSet
{
    QStringList following; // paths, in order; empty for a single archive
    // The file name the volume after the last one found would have; empty when the name is no volume's (a
    // "name.rar" without "name.r00" beside it).
    QString next;
    // For a later volume whose set's first volume is beside it ("name.part2.rar" with "name.part1.rar", "name.r00"
    // with "name.rar"): that first volume's file name, and nothing else is looked for.
    QString first;
};
// Names only: the file itself is never read; never throws.
RarVolumeSet rarVolumeSetOf(const QString &path);

using ArchiveEntrySelector = std::function<bool(const ArchiveEntry &)>;
// Gets the entry, its ordinal in the archive and its whole data.
using ArchiveEntryHandler = std::function<void(const ArchiveEntry &, int ordinal, QByteArray bytes)>;

// Reads archives as a stream through libarchive: RAR 4 and RAR 5 (the RAR readers only) or TAR (the TAR reader
// only, no compression filter). Every call opens the file, walks it once and closes it; nothing is written
// to disk. Encrypted RAR data cannot be decrypted here: reading an encrypted entry fails with code 22 whatever
// the password.
class UnrarExtractor
{
public:
    enum class Kind { rar, tar };

    // `following`: the later volumes of a RAR volume set whose first volume is `path`, read after it as one.
    static QList<ArchiveEntry> listFiles(const QString &path, const std::optional<QString> &password,
                                         Kind kind = Kind::rar, const QStringList &following = {});
    // For every regular file the selector accepts: its whole data (at most `byteLimit` bytes actually read,
    // else code 20) handed to the handler; other entries are skipped undecoded. A handler's failure ends the
    // walk and propagates unchanged.
    static void forEachFile(const QString &path, qint64 byteLimit, const ArchiveEntrySelector &selector,
                            const std::optional<QString> &password, const ArchiveEntryHandler &handler,
                            Kind kind = Kind::rar, const QStringList &following = {});
};
