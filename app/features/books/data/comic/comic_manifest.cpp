/*
 * Saves and loads a comic's manifest through BookStorage and resolves its stored page paths. save
 * and load go through toJson and fromJson, so a ComicManifestError thrown there reaches whoever
 * awaits load. pagePath checks the path as text first and then, for a file that exists, with its
 * links resolved.
 */
#include "features/books/data/comic/comic_manifest.h"

#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"

#include <QDir>
#include <QFileInfo>

QCoro::Task<> ComicManifest::save(QString bookKey) const
{
    auto write = BookStorage::writeComic(bookKey, toJson());
    co_await write;
}

QCoro::Task<std::optional<ComicManifest>> ComicManifest::load(QString bookKey)
{
    auto read = BookStorage::readComic(bookKey);
    const std::optional<QJsonObject> json = co_await read;
    if (!json)
        co_return std::nullopt;
    co_return fromJson(*json);
}

std::optional<QString> ComicManifest::pagePath(const QString &bookKey, int page) const
{
    if (page < 0 || page >= pages.size() || !BookStorage::hasRoot())
        return std::nullopt;
    // A restored or edited comic.json may name anything: only a file inside this book's directory is a page.
    const QString bookDir = QDir::cleanPath(BookStorage::dirFor(bookKey));
    // cleanPath folds ".." before the comparison, so "key/pages/../../other/1.jpg" is judged as
    // "other/1.jpg" under the root and refused for the book "key".
    const QString path = QDir::cleanPath(BookStorage::root() + u'/' + pages[page]);
    if (QDir::isAbsolutePath(pages[page]) || !AppPaths::isStrictlyInside(bookDir, path))
        return std::nullopt;
    // Nor through a link.
    const QFileInfo info(path);
    if (info.exists()) {
        const QString real = info.canonicalFilePath(), realDir = QFileInfo(bookDir).canonicalFilePath();
        if (real.isEmpty() || realDir.isEmpty() || !AppPaths::isStrictlyInside(realDir, real))
            return std::nullopt;
    }
    return path;
}
