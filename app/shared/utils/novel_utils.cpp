#include "shared/utils/novel_utils.h"

#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"

#include <QFileInfo>

#include <QUrl>

std::optional<QString> assetCoverPath(const QString &coverUrl)
{
    static const QLatin1String prefix("asset://");
    if (!coverUrl.startsWith(prefix))
        return std::nullopt;
    return coverUrl.mid(prefix.size());
}

QString imageSourceForAddress(const QString &address)
{
    if (const auto asset = assetCoverPath(address))
        return QStringLiteral("qrc:/") + *asset;
    return address;
}

QString customOrSource(const std::optional<QString> &custom, const QString &source)
{
    return hasCustomValue(custom) ? custom->trimmed() : source;
}

QString customOrSource(const QString &custom, const QString &source)
{
    return hasCustomValue(custom) ? custom.trimmed() : source;
}

bool hasCustomValue(const std::optional<QString> &custom)
{
    return custom && hasCustomValue(*custom);
}

bool hasCustomValue(const QString &custom)
{
    return !custom.trimmed().isEmpty();
}

std::optional<QString> customCoverAbsPath(const QString &customCoverPath, const CoverStorageAccess &storage)
{
    if (customCoverPath.isEmpty() || !storage.novelCoversReady || !storage.novelCoversReady())
        return std::nullopt;
    QString path;
    try {
        path = storage.novelCoverPathFor(customCoverPath);
    } catch (const StorageError &) {
        // A stored name that is not one file name in the cover folder (a synced or restored row) shows no cover.
        return std::nullopt;
    }
    if (!storage.novelCoverExistsAt(path))
        return std::nullopt;
    return path;
}

std::optional<QString> ttsCoverUriFor(const QString &customCoverPath, const QString &cdnCoverUrl,
                                      const std::optional<QString> &coverUrl, const CoverStorageAccess &storage)
{
    if (const std::optional<QString> path = customCoverAbsPath(customCoverPath, storage))
        return QUrl::fromLocalFile(*path).toString();
    if (!cdnCoverUrl.isEmpty())
        return cdnCoverUrl;
    return coverUrl;
}

QString ttsCoverUriForBook(const QString &bookKey, const QString &customCoverPath, const QString &coverUrl,
                           const CoverStorageAccess &storage)
{
    if (storage.booksReady && storage.booksReady()) {
        if (!customCoverPath.isEmpty()) {
            const QString resolved = storage.resolveBookPath(customCoverPath);
            if (storage.fileExists(resolved))
                return QUrl::fromLocalFile(resolved).toString();
        }
        if (const std::optional<QString> stored = storage.bookCoverPathFor(bookKey))
            return QUrl::fromLocalFile(*stored).toString();
    }
    if (coverUrl.startsWith(QLatin1String("http")))
        return coverUrl;
    return QString();
}

CoverStorageAccess coverStorageAccess()
{
    CoverStorageAccess access;
    access.novelCoversReady = [] { return NovelCoverStorage::hasRoot(); };
    access.novelCoverPathFor = [](const QString &fileName) { return NovelCoverStorage::pathFor(fileName); };
    access.novelCoverExistsAt = [](const QString &path) { return NovelCoverStorage::existsAt(path); };
    access.booksReady = [] { return BookStorage::hasRoot(); };
    access.resolveBookPath = [](const QString &storedPath) {
        try {
            return BookStorage::resolve(storedPath);
        } catch (const StorageError &) {
            return QString();
        }
    };
    access.bookCoverPathFor = [](const QString &bookKey) { return BookStorage::coverPathFor(bookKey); };
    access.fileExists = [](const QString &path) { return !path.isEmpty() && QFileInfo::exists(path); };
    return access;
}
