/*
 * Maps book keys and names to paths below one books root and reads, writes, moves and deletes the
 * files there. Asynchronous methods build a path on the calling thread and hand it, with a copy of
 * the root, to a StorageIo job that does the disk work. writeSectionIn, writeImageIn and
 * writeNavIn take the root as an argument and write on the calling thread instead. init() must
 * finish before root() can be used. The cover functions at the end choose between the custom
 * cover, the stored cover and the address.
 */
#include "core/storage/book_storage.h"

#include "core/config/ordered_json.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/storage_io.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QUrl>
#include <cstdio>

namespace {

const QString kTag = QStringLiteral("BookStorage");
const QString kBooksMarker = QStringLiteral("/books/");
// How long a failed cover look-up is believed. A miss at 5000 ms still answers "no cover" at 14999
// ms; from 15000 ms on the disk is asked again.
constexpr qint64 kCoverMissMemoMs = 10000;

// Empty means unset. The jobs below capture their own copy of it, so no worker lambda reads this
// global, and it has no lock.
QString g_bookRoot;

// `at` counts only for a miss, which expires. A found path is kept until the entry is dropped by
// writeCover, deleteAll or setRootForTests.
struct CoverLookup {
    qint64 at = 0;
    std::optional<QString> path;
};
// Book directory (absolute) -> the last cover look-up.
QHash<QString, CoverLookup> g_coverPaths;

// A book key as its directory name: one component below the root.
QString bookDir(const QString &bookKey)
{
    // Turns any key into a single component: "a/b" becomes "a_b" and ".." becomes "__", so a key
    // cannot climb out of the root.
    const QString dir = AppPaths::dirName(bookKey);
    // dirName leaves an empty key empty, and the path built from it would then name the books root
    // itself instead of a book.
    if (dir.isEmpty())
        throw StorageError(StorageErrorKind::InvalidName, QStringLiteral("an empty book key has no directory"));
    return dir;
}

QString bookName(const QString &name)
{
    // Names are refused where keys are rewritten: "a/b" throws InvalidName here, while bookDir
    // would turn it into "a_b".
    return AppPaths::requireFileName(name, "book name");
}

// An extension is part of one file name.
QString extension(const QString &ext)
{
    // Callers append the extension after a dot, so it comes without one ("png"). A slash would add
    // a directory level to the path, and a NUL cannot be part of a file name.
    if (ext.contains(QLatin1Char('/')) || ext.contains(QChar(0)))
        throw StorageError(StorageErrorKind::InvalidName, QStringLiteral("invalid extension \"%1\"").arg(ext));
    return ext;
}

// Takes the root as a parameter so that navPathFor (stored root) and writeNavIn (caller's root)
// build the same path.
QString navPathIn(const QString &base, const QString &bookKey)
{
    return base + QLatin1Char('/') + bookDir(bookKey) + QStringLiteral("/nav.json");
}

// The members of the book files in their documented order, at every level (the toolkit would sort them).
// comic.json: the manifest and its chapter marks.
const QStringList kComicKeyOrder{QStringLiteral("version"), QStringLiteral("pages"), QStringLiteral("sizes"),
                                 QStringLiteral("chapters"), QStringLiteral("title"), QStringLiteral("start"),
                                 QStringLiteral("mode"), QStringLiteral("summary")};
// audio.json in either form, its parts and its chapters.
const QStringList kAudioInfoKeyOrder{QStringLiteral("parts"), QStringLiteral("file"), QStringLiteral("url"),
                                     QStringLiteral("title"), QStringLiteral("start_ms"), QStringLiteral("end_ms"),
                                     QStringLiteral("duration_ms"), QStringLiteral("chapters")};
// meta.json and its sections.
const QStringList kMetaKeyOrder{QStringLiteral("book_key"), QStringLiteral("source"), QStringLiteral("format"),
                                QStringLiteral("encoding"), QStringLiteral("sections"), QStringLiteral("idx"),
                                QStringLiteral("title"), QStringLiteral("pages"), QStringLiteral("last_updated")};
// nav.json: the version, the contents entries (title, depth, section, offset) and the links by section (range,
// address, section, offset, note mark).
const QStringList kNavKeyOrder{QStringLiteral("v"), QStringLiteral("toc"), QStringLiteral("links"), QStringLiteral("t"),
                               QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("u"),
                               QStringLiteral("s"), QStringLiteral("o"), QStringLiteral("n")};

// Writes `bytes` at `path` below `base` with the temporary-name rule, off the UI thread.
QCoro::Task<> writeAtomically(QString base, QString path, QByteArray bytes,
                              AppPaths::WriteSync sync = AppPaths::WriteSync::Now)
{
    // The parameters are taken by value, so the coroutine and its job own their data whatever the
    // caller does meanwhile. confine looks at links on disk, so it runs inside the job, just
    // before the write.
    auto job = StorageIo::run(
        [base, path, bytes, sync] { AppPaths::writeFileAtomically(AppPaths::confine(base, path), bytes, sync); });
    co_await job;
}

QCoro::Task<std::optional<QJsonObject>> readJson(QString base, QString path, QString what)
{
    // confine is evaluated before readJsonObject starts. A path leading outside the root therefore
    // throws, while a missing or invalid file just gives nothing.
    auto job = StorageIo::run([base, path, what] {
        return AppPaths::readJsonObject(AppPaths::confine(base, path), kTag, what);
    });
    co_return co_await job;
}

// Moves `source` to `target` by a rename, or copies it when the rename fails; `target` is confined to `base`.
QCoro::Task<QString> moveIn(QString base, QString target, QString source)
{
    auto job = StorageIo::run([base, target, source] {
        // Checked before makeDirectory, so no directory is created outside the root. Only the
        // target is confined; the source may lie anywhere.
        const QString confined = AppPaths::confine(base, target);
        AppPaths::makeDirectory(QFileInfo(confined).absolutePath());
        // std::rename is a C function and needs the names in the file system's encoding. Any
        // failure leads to the copy, which throws StorageError itself if it fails too. A rename
        // takes the source name away; a copy leaves the source in place.
        if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(confined).constData()) != 0)
            AppPaths::copyFile(source, confined); // e.g. the source lies on another file system
        return confined;
    });
    co_return co_await job;
}

} // namespace

QCoro::Task<> BookStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    // Stored only after the look-up has succeeded. If documents() throws, the root keeps its
    // former value and init() can be called again.
    g_bookRoot = base + QStringLiteral("/books");
    logLine(kTag, QStringLiteral("base=") + g_bookRoot);
}

bool BookStorage::hasRoot()
{
    return !g_bookRoot.isEmpty();
}

QString BookStorage::root()
{
    // Without this check an unset root would give paths such as "/k1/nav.json", at the top of the
    // file system.
    if (g_bookRoot.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the book storage root is not set"));
    return g_bookRoot;
}

void BookStorage::setRootForTests(const QString &root)
{
    g_bookRoot = root;
    // The memo is keyed by absolute directory. A test that reuses a root path with other files
    // would otherwise get the covers of the test before.
    g_coverPaths.clear();
}

QString BookStorage::dirFor(const QString &name)
{
    return root() + QLatin1Char('/') + bookName(name);
}

QString BookStorage::stagingDirFor(const QString &name)
{
    // A sibling of dirFor(name) in the same root, set apart by the leading dot: "k1" gives
    // "<root>/.k1".
    return root() + QStringLiteral("/.") + bookName(name);
}

QString BookStorage::relPathFor(const QString &bookKey, int index)
{
    // Relative to the root, for example "k1/sections/3.txt". write() returns this form and
    // resolve() turns it back into a full path.
    return bookDir(bookKey) + QStringLiteral("/sections/") + QString::number(index) + QStringLiteral(".txt");
}

QString BookStorage::pathFor(const QString &bookKey, int index)
{
    return root() + QLatin1Char('/') + relPathFor(bookKey, index);
}

QCoro::Task<QString> BookStorage::write(const QString &bookKey, int index, const QString &text,
                                        AppPaths::WriteSync sync)
{
    // Root and path are taken before the first co_await. Afterwards only these locals are used,
    // since the reference parameters may no longer be alive when the job is done.
    const QString base = root();
    const QString rel = relPathFor(bookKey, index);
    auto job = writeAtomically(base, base + QLatin1Char('/') + rel, text.toUtf8(), sync);
    co_await job;
    co_return rel;
}

QString BookStorage::writeSectionIn(const QString &base, const QString &bookKey, int index, const QByteArray &utf8)
{
    const QString path = AppPaths::confine(base, base + QLatin1Char('/') + relPathFor(bookKey, index));
    // Batch does not wait for the device. The full path is returned, unlike the relative one from
    // write(), so that the caller can pass it to AppPaths::syncFiles before relying on the file.
    AppPaths::writeFileAtomically(path, utf8, AppPaths::WriteSync::Batch);
    return path;
}

QString BookStorage::writeImageIn(const QString &base, const QString &bookKey, int section, int number,
                                  const QByteArray &bytes, const QString &ext)
{
    // relImagePathFor gives no extension, so the dot and the checked extension are added here:
    // section 2, number 5 and "png" end in "images/2_5.png".
    const QString path = AppPaths::confine(base, base + QLatin1Char('/') + relImagePathFor(bookKey, section, number)
                                                     + QLatin1Char('.') + extension(ext));
    AppPaths::writeFileAtomically(path, bytes, AppPaths::WriteSync::Batch);
    return path;
}

QString BookStorage::resolve(const QString &storedPath)
{
    // Returned before root() is called, so an empty path does not throw even when the root is
    // unset.
    if (storedPath.isEmpty())
        return storedPath;
    return resolveUnder(root(), storedPath);
}

QString BookStorage::resolveUnder(const QString &base, const QString &storedPath)
{
    if (storedPath.isEmpty())
        return storedPath;
    // Stored paths may be relative or absolute, even from another data directory. With base
    // "/new/books", "/old/books/k1/sections/3.txt" is cut after "/books/" to "k1/sections/3.txt"
    // and becomes "/new/books/k1/sections/3.txt". Without the marker the whole text is used.
    const int marker = storedPath.lastIndexOf(kBooksMarker);
    const QString rest = marker < 0 ? storedPath : storedPath.mid(marker + kBooksMarker.size());
    // A rest that still starts with "/" is taken as an absolute path and not joined to the base;
    // it passes the next check only if it already lies below the base.
    const QString candidate = rest.startsWith(QLatin1Char('/')) ? rest : base + QLatin1Char('/') + rest;
    // Compares the text of the paths only and follows no links. Link checks are left to confine or
    // readTextBelow when the file is used.
    if (!AppPaths::isStrictlyInside(base, candidate))
        throw StorageError(StorageErrorKind::OutsideRoot,
                           QStringLiteral("stored book path \"%1\" leads outside %2").arg(storedPath, base));
    return QDir::cleanPath(candidate);
}

QCoro::Task<std::optional<QString>> BookStorage::read(const QString &storedPath)
{
    if (storedPath.isEmpty())
        co_return std::nullopt;
    const QString base = root();
    const QString path = resolve(storedPath);
    // Gives nothing when no regular file is there, but throws when a link on the path leads
    // outside the root.
    auto reading = StorageIo::readTextBelow(base, path);
    co_return co_await reading;
}

QCoro::Task<> BookStorage::remove(const QString &storedPath)
{
    if (storedPath.isEmpty())
        co_return;
    const QString base = root();
    const QString path = resolve(storedPath);
    auto job = StorageIo::run([base, path] {
        const QFileInfo info(AppPaths::confine(base, path));
        // A missing file is no error, and a directory is left alone because isFile() is false for
        // it. If the path is a link to a file inside the root, the link is removed and its target
        // stays.
        if (info.isFile() && !QFile::remove(path))
            throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
    });
    co_await job;
}

QCoro::Task<> BookStorage::deleteAll(const QString &bookKey)
{
    const QString base = root();
    const QString dir = base + QLatin1Char('/') + bookDir(bookKey);
    // A found cover is answered from the memo without a look at the disk, so the entry has to go
    // along with the files.
    g_coverPaths.remove(dir);
    auto job = StorageIo::run([base, dir] {
        const QFileInfo info(dir);
        // Tested before isDir(), which follows links. confine would refuse a link that leads
        // outside the root, and such a book could then not be deleted.
        if (info.isSymLink()) {
            AppPaths::removeTree(dir); // the link itself; what it points to is not ours
            return true;
        }
        // Nothing to delete, or a plain file under that name: it stays untouched and no log line
        // is written.
        if (!info.isDir())
            return false;
        AppPaths::removeTree(AppPaths::confine(base, dir));
        return true;
    });
    if (co_await job)
        logLine(kTag, QStringLiteral("deleted book dir: ") + bookKey);
}

QCoro::Task<QStringList> BookStorage::listFiles(const QString &bookKey)
{
    // An unset root gives an empty list here, where most path methods throw RootUnset through
    // root().
    if (!hasRoot())
        co_return QStringList();
    const QString base = root();
    const QString dirName = bookDir(bookKey);
    const QString dir = base + QLatin1Char('/') + dirName;
    auto job = StorageIo::run([base, dir, dirName] {
        QStringList files;
        const QFileInfo info(dir);
        // A book directory that is itself a link is treated as having no files, in line with the
        // links left out below.
        if (!info.isDir() || info.isSymLink())
            return files;
        // Called only for its check: it throws when the directory leads outside the root. The
        // cleaned path it returns is not needed.
        AppPaths::confine(base, dir);
        // Not following links; a link is no stored file of ours and is left out.
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // These are the temporary names of writeFileAtomically, left by a write still running
            // or broken off.
            if (path.endsWith(QLatin1String(".tmp")))
                continue;
            // Swaps the absolute directory for its name: "/d/books/k1/sections/3.txt" becomes
            // "k1/sections/3.txt", the form write() returns. The + 1 skips the slash. QDirIterator
            // promises no order, so the list is unsorted.
            files << dirName + QLatin1Char('/') + path.mid(dir.size() + 1);
        }
        return files;
    });
    co_return co_await job;
}

QString BookStorage::navPathFor(const QString &bookKey)
{
    return navPathIn(root(), bookKey);
}

QString BookStorage::writeNavIn(const QString &base, const QString &bookKey, const QJsonObject &nav)
{
    const QString path = AppPaths::confine(base, navPathIn(base, bookKey));
    // The same key order as in writeNav, so both ways of writing give the same bytes. The write is
    // Batch, so the caller still has to sync the returned path.
    AppPaths::writeFileAtomically(path, OrderedJson::write(nav, kNavKeyOrder), AppPaths::WriteSync::Batch);
    return path;
}

QCoro::Task<> BookStorage::writeNav(const QString &bookKey, const QJsonObject &nav, AppPaths::WriteSync sync)
{
    auto job = writeAtomically(root(), navPathFor(bookKey), OrderedJson::write(nav, kNavKeyOrder), sync);
    co_await job;
}

QCoro::Task<std::optional<QJsonObject>> BookStorage::readNav(const QString &bookKey)
{
    auto job = readJson(root(), navPathFor(bookKey), QStringLiteral("readNav"));
    co_return co_await job;
}

QString BookStorage::metaPathFor(const QString &bookKey)
{
    return root() + QLatin1Char('/') + bookDir(bookKey) + QStringLiteral("/meta.json");
}

QCoro::Task<> BookStorage::writeMeta(const QString &bookKey, const QJsonObject &meta)
{
    // The serialised bytes are a temporary that ends with this statement. The other overload copes
    // because it runs up to its first wait at once and copies them into its job.
    auto job = writeMeta(bookKey, OrderedJson::write(meta, kMetaKeyOrder));
    co_await job;
}

QCoro::Task<> BookStorage::writeMeta(const QString &bookKey, const QByteArray &meta)
{
    const QString base = root();
    const QString path = metaPathFor(bookKey);
    // `bytes = meta` puts a copy into the job, as the reference may be gone when the worker runs.
    // Unlike the other JSON files this one is written in place, so a reader can meet it half
    // written.
    auto job = StorageIo::run([base, path, bytes = meta] {
        AppPaths::writeFileInPlace(AppPaths::confine(base, path), bytes);
    });
    co_await job;
}

QCoro::Task<std::optional<QJsonObject>> BookStorage::readMeta(const QString &bookKey)
{
    auto job = readJson(root(), metaPathFor(bookKey), QStringLiteral("readMeta"));
    co_return co_await job;
}

QString BookStorage::relImagePathFor(const QString &bookKey, int section, int number)
{
    // Without an extension: section 2 and number 5 of "k1" give "k1/images/2_5". The underscore
    // keeps section 1, number 12 apart from section 11, number 2.
    return bookDir(bookKey) + QStringLiteral("/images/") + QString::number(section) + QLatin1Char('_')
           + QString::number(number);
}

QCoro::Task<QString> BookStorage::writeImage(const QString &bookKey, int section, int number, const QByteArray &bytes,
                                             const QString &ext, AppPaths::WriteSync sync)
{
    const QString base = root();
    // Unlike relImagePathFor, the returned path includes the extension, so it can be stored and
    // resolved as it is.
    const QString rel = relImagePathFor(bookKey, section, number) + QLatin1Char('.') + extension(ext);
    auto job = writeAtomically(base, base + QLatin1Char('/') + rel, bytes, sync);
    co_await job;
    co_return rel;
}

QCoro::Task<QString> BookStorage::writeCover(const QString &bookKey, const QByteArray &bytes, const QString &ext,
                                             AppPaths::WriteSync sync)
{
    const QString base = root();
    const QString dir = base + QLatin1Char('/') + bookDir(bookKey);
    const QString path = dir + QStringLiteral("/cover.") + extension(ext);
    auto job = writeAtomically(base, path, bytes, sync);
    co_await job;
    // Dropped after the write, not before: a look-up made while the job was running could have
    // stored a miss, which would hide the new cover for up to ten seconds.
    g_coverPaths.remove(dir);
    // An absolute path, whereas writeCustomCover and importCustomCover return one relative to the
    // root.
    co_return path;
}

std::optional<QString> BookStorage::coverPathFor(const QString &bookKey)
{
    const QString base = root();
    const QString dir = base + QLatin1Char('/') + bookDir(bookKey);
    // This look-up is synchronous and touches the disk on the calling thread; the memo keeps
    // repeated calls cheap.
    const qint64 now = AppScope::instance().clock().monotonicMs();
    const auto cached = g_coverPaths.constFind(dir);
    if (cached != g_coverPaths.constEnd()) {
        if (cached->path)
            return cached->path;
        // Only a miss gets this far. Once it is too old, the search below runs again and replaces
        // the entry.
        if (now - cached->at < kCoverMissMemoMs)
            return std::nullopt;
    }
    std::optional<QString> found;
    // The order is the preference: when both cover.png and cover.jpg exist, the PNG wins.
    for (const char *name : {"cover.png", "cover.jpg", "cover.jpeg"}) {
        const QString candidate = dir + QLatin1Char('/') + QLatin1String(name);
        // A cover reached through a link that leads outside the root is no cover of ours.
        if (QFileInfo::exists(candidate) && AppPaths::isConfined(base, candidate)) {
            found = candidate;
            break;
        }
    }
    // Stores hits and misses alike, with the time read before the search.
    g_coverPaths.insert(dir, CoverLookup{now, found});
    return found;
}

QString BookStorage::relCustomCoverPathFor(const QString &bookKey, qint64 timestamp, const QString &ext)
{
    // The timestamp is part of the name, so a cover with a new timestamp gets its own file and
    // does not overwrite the former one.
    return bookDir(bookKey) + QStringLiteral("/custom_cover_") + QString::number(timestamp) + QLatin1Char('.')
           + extension(ext);
}

QCoro::Task<QString> BookStorage::writeCustomCover(const QString &bookKey, const QByteArray &bytes, const QString &ext,
                                                   qint64 timestamp)
{
    const QString base = root();
    const QString rel = relCustomCoverPathFor(bookKey, timestamp, ext);
    auto job = writeAtomically(base, base + QLatin1Char('/') + rel, bytes);
    co_await job;
    co_return rel;
}

QCoro::Task<QString> BookStorage::importCustomCover(const QString &bookKey, const QString &sourceFile,
                                                    const QString &ext, qint64 timestamp)
{
    const QString base = root();
    const QString rel = relCustomCoverPathFor(bookKey, timestamp, ext);
    // Only the target is confined. The source may be any readable file, and it stays where it is
    // because it is copied, not moved.
    auto job = StorageIo::run([base, target = base + QLatin1Char('/') + rel, sourceFile] {
        AppPaths::copyFile(sourceFile, AppPaths::confine(base, target));
    });
    co_await job;
    co_return rel;
}

QString BookStorage::comicPathFor(const QString &name)
{
    return dirFor(name) + QStringLiteral("/comic.json");
}

QCoro::Task<> BookStorage::writeComic(const QString &name, const QJsonObject &manifest)
{
    auto job = writeAtomically(root(), comicPathFor(name), OrderedJson::write(manifest, kComicKeyOrder));
    co_await job;
}

QCoro::Task<std::optional<QJsonObject>> BookStorage::readComic(const QString &name)
{
    auto job = readJson(root(), comicPathFor(name), QStringLiteral("readComic"));
    co_return co_await job;
}

QString BookStorage::comicPagesDirFor(const QString &name)
{
    return dirFor(name) + QStringLiteral("/pages");
}

QString BookStorage::audioFileName(const QString &ext)
{
    // Only exactly "mp3" gives audio.mp3; every other extension, even an empty one, gives
    // audio.m4a. isAudioFile knows just these two names and "parts/".
    return ext == QLatin1String("mp3") ? QStringLiteral("audio.mp3") : QStringLiteral("audio.m4a");
}

QString BookStorage::audioPathFor(const QString &name, const QString &ext)
{
    return dirFor(name) + QLatin1Char('/') + audioFileName(ext);
}

QCoro::Task<QString> BookStorage::moveAudioIn(const QString &name, const QString &ext, const QString &sourceFile)
{
    auto job = moveIn(root(), audioPathFor(name, ext), sourceFile);
    co_return co_await job;
}

QString BookStorage::audioFilePath(const QString &name, const QString &relativePath)
{
    const QString dir = dirFor(name);
    const QString path = dir + QLatin1Char('/') + relativePath;
    // Narrower than the confinement in moveIn, which only guards the books root: "../k2/audio.m4a"
    // would stay below the root but land in another book's directory.
    if (!AppPaths::isStrictlyInside(dir, path))
        throw StorageError(StorageErrorKind::OutsideRoot,
                           QStringLiteral("audio path \"%1\" leads outside %2").arg(relativePath, dir));
    return path;
}

QCoro::Task<QString> BookStorage::moveAudioPartIn(const QString &name, const QString &relativePath,
                                                  const QString &sourceFile)
{
    // audioFilePath throws before any job is started, so a bad part path leaves both the source
    // and the book as they were.
    auto job = moveIn(root(), audioFilePath(name, relativePath), sourceFile);
    co_return co_await job;
}

QString BookStorage::audioInfoPathFor(const QString &name)
{
    return dirFor(name) + QStringLiteral("/audio.json");
}

QCoro::Task<> BookStorage::writeAudioInfo(const QString &name, const QJsonObject &info)
{
    auto job = writeAtomically(root(), audioInfoPathFor(name), audioInfoBytes(info));
    co_await job;
}

QByteArray BookStorage::audioInfoBytes(const QJsonObject &info)
{
    return OrderedJson::write(info, kAudioInfoKeyOrder);
}

QCoro::Task<std::optional<QJsonObject>> BookStorage::readAudioInfo(const QString &name)
{
    auto job = readJson(root(), audioInfoPathFor(name), QStringLiteral("readAudioInfo"));
    co_return co_await job;
}

bool BookStorage::isAudioFile(const QString &name, const QString &path)
{
    // Accepts paths with or without the book's directory in front. For name "k1", "k1/audio.mp3"
    // and "parts/01.m4a" both count, "k1/sections/0.txt" does not. Only the text is compared; the
    // file need not exist.
    const QString prefix = name + QLatin1Char('/');
    const QString rest = path.startsWith(prefix) ? path.mid(prefix.size()) : path;
    return rest == QLatin1String("audio.m4a") || rest == QLatin1String("audio.mp3")
           || rest.startsWith(QLatin1String("parts/"));
}

std::optional<QString> bookImagePathFromLine(const QString &line)
{
    // An image line starts with U+FFFC, the object replacement character, followed by the path. It
    // is one UTF-16 unit, so mid(1) skips exactly the mark.
    if (!line.startsWith(QChar(0xFFFC)))
        return std::nullopt;
    const QString path = line.mid(1).trimmed();
    // The mark with nothing but spaces after it is no image. The path is returned as written,
    // neither resolved nor checked.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

namespace {

// A cover file is shown only from inside the application's data directory: service or backup data naming a
// path must not make the view read other files.
std::optional<QString> fileInside(const QString &path, const QString &dataRoot)
{
    // An empty data root refuses every path. bookCoverShown relies on this when the data directory
    // cannot be determined.
    if (path.isEmpty() || dataRoot.isEmpty())
        return std::nullopt;
    // A relative path is refused, since it would depend on the process's current directory.
    const QString absolute = QFileInfo(path).isAbsolute() ? path : QString();
    if (absolute.isEmpty() || !AppPaths::isConfined(dataRoot, absolute))
        return std::nullopt;
    return QFileInfo(absolute).absoluteFilePath();
}

} // namespace

QList<BookCoverSource> bookCoverSources(const std::optional<QString> &coverUrl, const std::optional<QString> &bookKey,
                                        const std::optional<QString> &customCoverPath, const QString &dataRoot)
{
    // Candidates in order of preference, two at most: the custom cover, then either the stored
    // cover or the address.
    QList<BookCoverSource> out;
    if (customCoverPath && !customCoverPath->isEmpty() && BookStorage::hasRoot()) {
        try {
            // A custom cover whose file is gone (deleted, or a restore without it) is no cover: the stored one
            // or the address shows instead of the painted placeholder.
            const QString custom = BookStorage::resolve(*customCoverPath);
            if (QFileInfo::exists(custom))
                out.append({BookCoverSource::File, custom});
        } catch (const StorageError &) {
        }
    }
    // A stored cover ends the search, so the address is looked at only when the book has none on
    // disk. A custom cover found above stays in front of it.
    if (bookKey && BookStorage::hasRoot()) {
        if (const auto stored = BookStorage::coverPathFor(*bookKey)) {
            out.append({BookCoverSource::File, *stored});
            return out;
        }
    }
    if (coverUrl && !coverUrl->isEmpty()) {
        if (coverUrl->startsWith(QLatin1String("http://")) || coverUrl->startsWith(QLatin1String("https://"))) {
            out.append({BookCoverSource::Network, *coverUrl});
        } else {
            const QString path = coverUrl->startsWith(QLatin1String("file://")) ? QUrl(*coverUrl).toLocalFile()
                                                                                : *coverUrl;
            if (const auto inside = fileInside(path, dataRoot))
                out.append({BookCoverSource::File, *inside});
        }
    }
    return out;
}

BookCoverShown bookCoverShown(const std::optional<QString> &coverUrl, const std::optional<QString> &bookKey,
                              const std::optional<QString> &customCoverPath)
{
    QString dataRoot;
    // Failure here only rules out file addresses. Custom and stored covers depend on the books
    // root instead, and web addresses on neither.
    try {
        dataRoot = AppPaths::documentsPath();
    } catch (const StorageError &) {
        // No data folder yet: no file address is taken from the row.
    }
    const QList<BookCoverSource> covers = bookCoverSources(coverUrl, bookKey, customCoverPath, dataRoot);
    BookCoverShown shown;
    // The conditional picks the member to assign to, so at most one of url and filePath is set.
    // With no candidates both keep their defaults.
    if (!covers.isEmpty())
        (covers.first().kind == BookCoverSource::Network ? shown.url : shown.filePath) = covers.first().location;
    return shown;
}
