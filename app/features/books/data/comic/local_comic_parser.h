#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/comic/comic_info.h"
#include "features/books/data/comic/unrar_extractor.h"
#include "features/books/data/local_import_result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// True when the file is a ZIP archive that looks like a comic: no EPUB or DOCX marker entry, and page
// images make up at least 80 % of the entries that count. Never throws.
bool isComicArchive(const QString &path);
// True when the first 512 bytes form a TAR header ("ustar" magic, or a matching header checksum).
bool isTarHeader(QByteArrayView head);

// One page written to the pages folder: "<n>.<ext>", n counting from 0 without gaps.
struct ComicPageFile
{
    QString file;
    QString ext;  // the kind found in the bytes: "jpg", "png", "webp", "gif" or "bmp"
    QString entryName;
    std::optional<int> width, height;  // both set or both unset
    bool operator==(const ComicPageFile &) const = default;
};

struct ComicChapter
{
    QString title;
    int start = 0;
    bool operator==(const ComicChapter &) const = default;
};

// What a parse gives: plain values, built in the parse worker and handed over whole.
struct LocalComicResult
{
    QString title;
    std::optional<QString> author;
    std::optional<QString> summary;
    QList<ComicPageFile> pages;  // never empty
    int coverIndex = 0;
    bool manga = false;
    QList<ComicChapter> chapters;  // empty or at least two
};

// The importer's kept copy of a password-protected comic, so that the user can try a password.
struct LockedComicFile
{
    QString path;
    std::optional<QString> displayName;
    QString origin;
    std::optional<QString> sourceUrl;
};

class ComicMalformedError : public BookParseError
{
public:
    explicit ComicMalformedError(QString reason)
        : BookParseError(QStringLiteral("ComicMalformedError(") + reason + u')'), reason(std::move(reason))
    {
    }
    QString reason;
};
// A RAR volume set that ends before its last entry does: `volume` is the file name of the volume after the last
// one found.
class ComicMissingVolumeError : public BookParseError
{
public:
    explicit ComicMissingVolumeError(QString volume)
        : BookParseError(QStringLiteral("ComicMissingVolumeError(") + volume + u')'), volume(std::move(volume))
    {
    }
    QString volume;
};
class ComicTooManyPagesError : public BookParseError
{
public:
    explicit ComicTooManyPagesError(qint64 count)
        : BookParseError(QStringLiteral("ComicTooManyPagesError(%1)").arg(count)), count(count)
    {
    }
    qint64 count;
};
class ComicEmptyError : public BookParseError
{
public:
    ComicEmptyError() : BookParseError(QStringLiteral("ComicEmptyError")) {}
};
class ComicUnsupportedContainerError : public BookParseError
{
public:
    explicit ComicUnsupportedContainerError(QString container = QStringLiteral("7z"))
        : BookParseError(QStringLiteral("ComicUnsupportedContainerError(") + container + u')'),
          container(std::move(container))
    {
    }
    QString container;
};
// `locked` is set only by the importer, which keeps the file so that a password can be tried.
class ComicEncryptedError : public BookParseError
{
public:
    explicit ComicEncryptedError(bool wrongPassword, std::optional<LockedComicFile> locked = std::nullopt)
        : BookParseError(wrongPassword ? QStringLiteral("ComicEncryptedError(wrong password)")
                                       : QStringLiteral("ComicEncryptedError()")),
          wrongPassword(wrongPassword), locked(std::move(locked))
    {
    }
    bool wrongPassword;
    std::optional<LockedComicFile> locked;
};

// Pages with at most this many bytes are read; ComicInfo.xml files of more are ignored.
inline constexpr qint64 kComicMaxPageBytes = 67108864;
inline constexpr qint64 kComicMaxInfoBytes = 1048576;
inline constexpr qsizetype kComicMaxPages = 2000;

// Parses a CBZ, CBT or CBR archive: every page is written into `pagesDir` (created when missing) as
// "<n>.<ext>". Synchronous, for a worker thread; the archive is streamed, at most one page is held in memory.
// Throws the comic errors above; a page that would pass the limits' total, ratio or free-disk margin ends the
// parse with ComicMalformedError. Pages already written stay (the importer removes the book's directory).
// `cancelled` is asked before each page (ImportCancelledError). `volumes`: the RAR volume set whose first volume
// is `path` (rarVolumeSetOf of the file it was copied from): its later volumes are read after it as one archive,
// and when the reader runs out of bytes inside an entry, the volume after the last one found is missing
// (ComicMissingVolumeError); without a volume's name that is a damaged archive.
LocalComicResult parseComicAtPath(const QString &path, const QString &fallbackTitle,
                                  const std::optional<QString> &password, const QString &pagesDir,
                                  const BookParseLimits &limits = BookParseLimits::defaults(),
                                  const BookParseCancelled &cancelled = {},
                                  const RarVolumeSet &volumes = {});

// A 7-Zip archive's error for the caller to raise, or nothing.
std::optional<ComicUnsupportedContainerError> comicContainerRefusal(const QString &path);

// ---- Shared by the archive branches ----
// Among the names, the "ComicInfo.xml" (any case) with the fewest folders; the earlier on a tie.
std::optional<QString> shallowestComicInfo(const QStringList &names);
// Chapters from the pages' folders below the folders all pages share; empty unless there are two.
QList<ComicChapter> comicChaptersOf(const QList<ComicPageFile> &pages);
// The result of written pages: ComicEmptyError without any.
LocalComicResult comicResultOf(const std::optional<ComicInfo> &info, QList<ComicPageFile> pages,
                               const QString &fallbackTitle);
