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

// The volumes of a RAR volume set that follow its first one, found beside it by name: "name.part1.rar" goes on
// in "name.part2.rar", "name.part3.rar" (the same number of digits), "name.rar" in "name.r00", "name.r01" (the
// first letter of the extension and two digits). Each volume's end says whether another follows.
struct RarVolumeSet
{
    QStringList following;          // in order; empty for a single archive
    std::optional<QString> missing; // the file name of the first volume that should follow but is not there
};
// Nothing for a file that is not the first volume of a set (or is no RAR at all); never throws.
RarVolumeSet rarVolumeSetOf(const QString &firstPath);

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
