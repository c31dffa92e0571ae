#pragma once

#include "core/state/novel_key.h"

#include <QString>
#include <functional>
#include <optional>

// The asset path after "asset://", or none for other addresses.
std::optional<QString> assetCoverPath(const QString &coverUrl);
// The address an image element loads for a stored address: an "asset://" address becomes the bundled
// resource ("qrc:/<path>"); any other address is returned unchanged.
QString imageSourceForAddress(const QString &address);

// A user's custom value counts only when present and not blank; it is then trimmed. Otherwise the source value
// as stored.
QString customOrSource(const std::optional<QString> &custom, const QString &source);
QString customOrSource(const QString &custom, const QString &source);
bool hasCustomValue(const std::optional<QString> &custom);
bool hasCustomValue(const QString &custom);

// The display values of a library row (a novels row, or for displayTitle also a chapters row): any row type
// with the fields title/customTitle, author/customAuthor, status/customStatus, synopsis/customSynopsis.
namespace NovelDisplay {
template <class Row>
QString displayTitle(const Row &row)
{
    return customOrSource(row.customTitle, row.title);
}
template <class Row>
QString displayAuthor(const Row &row)
{
    return customOrSource(row.customAuthor, row.author);
}
template <class Row>
QString displayStatus(const Row &row)
{
    return customOrSource(row.customStatus, row.status);
}
template <class Row>
QString displaySynopsis(const Row &row)
{
    return customOrSource(row.customSynopsis, row.synopsis);
}
template <class Row>
bool isFinished(const Row &row)
{
    return displayStatus(row) == QLatin1String("completed");
}
template <class Row>
bool hasCustomTitle(const Row &row)
{
    return hasCustomValue(row.customTitle);
}
template <class Row>
bool hasCustomSynopsis(const Row &row)
{
    return hasCustomValue(row.customSynopsis);
}
} // namespace NovelDisplay

namespace ChapterDisplay {
using NovelDisplay::displayTitle;
using NovelDisplay::hasCustomTitle;
} // namespace ChapterDisplay

// What the cover helpers need of the cover and book storage (filled in by the storage area): whether its roots
// are initialised, the absolute path of a stored name, whether a file exists (the storage may remember the
// answer), and for books the resolved path of a stored path and the stored cover of a book key.
struct CoverStorageAccess {
    std::function<bool()> novelCoversReady;
    std::function<QString(const QString &fileName)> novelCoverPathFor;
    std::function<bool(const QString &path)> novelCoverExistsAt;
    std::function<bool()> booksReady;
    std::function<QString(const QString &storedPath)> resolveBookPath;
    std::function<std::optional<QString>(const QString &bookKey)> bookCoverPathFor;
    std::function<bool(const QString &path)> fileExists;
};

// The absolute path of a novel's custom cover when one is recorded, the storage is ready and the file exists.
std::optional<QString> customCoverAbsPath(const QString &customCoverPath, const CoverStorageAccess &storage);

// Artwork address for the media controls: the custom cover's file URI, else the CDN cover when not empty,
// else the cover URL (possibly none).
std::optional<QString> ttsCoverUriFor(const QString &customCoverPath, const QString &cdnCoverUrl,
                                      const std::optional<QString> &coverUrl, const CoverStorageAccess &storage);
// The same for a novels row (fields customCoverPath, cdnCoverUrl, coverUrl, each a text or an optional text).
inline QString plainText(const QString &text)
{
    return text;
}
inline QString plainText(const std::optional<QString> &text)
{
    return text.value_or(QString());
}
template <class Row>
std::optional<QString> customCoverAbsPathOf(const Row &row, const CoverStorageAccess &storage)
{
    return customCoverAbsPath(plainText(row.customCoverPath), storage);
}
template <class Row>
std::optional<QString> ttsCoverUriForRow(const Row &row, const CoverStorageAccess &storage)
{
    const QString cover = plainText(row.coverUrl);
    return ttsCoverUriFor(plainText(row.customCoverPath), plainText(row.cdnCoverUrl),
                          cover.isNull() ? std::nullopt : std::optional<QString>(cover), storage);
}

// The cover helpers' view of the stores: novel covers from the novel cover store, book paths and stored covers
// from the book store (a stored path outside the book root resolves to nothing).
CoverStorageAccess coverStorageAccess();

// For a book: the custom cover's or the stored cover's file URI when the storage is ready; else the cover URL
// when it starts with "http"; else "".
QString ttsCoverUriForBook(const QString &bookKey, const QString &customCoverPath, const QString &coverUrl,
                           const CoverStorageAccess &storage);
