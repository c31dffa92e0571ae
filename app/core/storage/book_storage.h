#pragma once

#include "core/storage/app_paths.h"

#include <QByteArray>
#include <QList>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

// The stored content of the books the user owns: one directory per book below the book root ("<base>/books")
// with its section texts, images, navigation document, description, covers and the files of comics and
// audiobooks. No instances.
//
// Two kinds of directory name: the section, navigation, description, image, cover and custom-cover operations,
// `deleteAll` and `listFiles` take a book key and use AppPaths::dirName of it; the comic, audio, staging and
// directory operations take a name and use it unchanged. Both stay one directory below the root: a name that
// is empty, "." or "..", or holds "/" is refused (StorageError InvalidName), an extension or a relative media
// path cannot lead out of its directory, and `resolve` refuses a stored path outside the root (OutsideRoot).
// File work runs off the UI thread (StorageIo) and never follows a link that leads outside the root.
class BookStorage
{
public:
    // Stores the root (base directory + "/books") and logs "[BookStorage] base=<root>". The directory is
    // created by the first write.
    static QCoro::Task<> init();
    static bool hasRoot();
    // The root; StorageError(RootUnset) before init().
    static QString root();

    static QString dirFor(const QString &name);
    static QString stagingDirFor(const QString &name);
    static QString pathFor(const QString &bookKey, int index);
    static QString relPathFor(const QString &bookKey, int index);

    // Stores a section's text through a ".tmp" file and a rename; the relative path to keep.
    // With WriteSync::Later the file is durable only once the caller syncs it (AppPaths::syncFileSystem), for a
    // writer of hundreds of files that syncs them together.
    static QCoro::Task<QString> write(const QString &bookKey, int index, const QString &text,
                                      AppPaths::WriteSync sync = AppPaths::WriteSync::Now);
    // The importer's writers on worker threads: a new book's section text (UTF-8) or picture below `base` (the
    // root, passed as a value), written with WriteSync::Batch; synchronous. The absolute path written, for
    // AppPaths::syncFiles.
    static QString writeSectionIn(const QString &base, const QString &bookKey, int index, const QByteArray &utf8);
    static QString writeImageIn(const QString &base, const QString &bookKey, int section, int number,
                                const QByteArray &bytes, const QString &extension);
    // The same for its navigation (nav.json, as writeNav writes it).
    static QString writeNavIn(const QString &base, const QString &bookKey, const QJsonObject &nav);
    // The stored text, or nothing for an empty path or a missing file.
    static QCoro::Task<std::optional<QString>> read(const QString &storedPath);
    // The absolute path of a stored path (relative, or absolute from another installation: everything up to
    // the last "/books/" is dropped). An empty path stays empty. Refuses a path outside the root.
    static QString resolve(const QString &storedPath);
    // The same under a given root (for jobs on other threads, which get the root as a value).
    static QString resolveUnder(const QString &base, const QString &storedPath);
    // Deletes one stored file when it exists; nothing for an empty path.
    static QCoro::Task<> remove(const QString &storedPath);
    // Deletes the book's whole directory (logged "[BookStorage] deleted book dir: <book key>") and forgets its
    // cover look-up.
    static QCoro::Task<> deleteAll(const QString &bookKey);
    // Every stored file of the book as paths relative to the root ("<dir>/sections/0.txt"), in listing order;
    // ".tmp" files and links left out. Empty when the root is unset or the book has no directory (or only a
    // link in its place).
    static QCoro::Task<QStringList> listFiles(const QString &bookKey);

    static QString navPathFor(const QString &bookKey);
    static QCoro::Task<> writeNav(const QString &bookKey, const QJsonObject &nav,
                                  AppPaths::WriteSync sync = AppPaths::WriteSync::Now);
    static QCoro::Task<std::optional<QJsonObject>> readNav(const QString &bookKey);
    static QString metaPathFor(const QString &bookKey);
    // Written in place (no temporary file).
    static QCoro::Task<> writeMeta(const QString &bookKey, const QJsonObject &meta);
    // The document as given, for a meta.json whose fields keep their own order.
    static QCoro::Task<> writeMeta(const QString &bookKey, const QByteArray &meta);
    static QCoro::Task<std::optional<QJsonObject>> readMeta(const QString &bookKey);

    // "<dir>/images/<section>_<n>", without extension.
    static QString relImagePathFor(const QString &bookKey, int section, int number);
    static QCoro::Task<QString> writeImage(const QString &bookKey, int section, int number, const QByteArray &bytes,
                                           const QString &extension,
                                           AppPaths::WriteSync sync = AppPaths::WriteSync::Now);
    // Stores "<dir>/cover.<ext>" and forgets the book's cover look-up; the absolute path.
    static QCoro::Task<QString> writeCover(const QString &bookKey, const QByteArray &bytes, const QString &extension,
                                           AppPaths::WriteSync sync = AppPaths::WriteSync::Now);
    // The book's cover.png, cover.jpg or cover.jpeg (in that order), answered from memory when it can: a found
    // cover is remembered for the run, a miss for 10 seconds. Synchronous (views call it while building).
    static std::optional<QString> coverPathFor(const QString &bookKey);

    static QString relCustomCoverPathFor(const QString &bookKey, qint64 timestamp, const QString &extension);
    static QCoro::Task<QString> writeCustomCover(const QString &bookKey, const QByteArray &bytes,
                                                 const QString &extension, qint64 timestamp);
    static QCoro::Task<QString> importCustomCover(const QString &bookKey, const QString &sourceFile,
                                                  const QString &extension, qint64 timestamp);

    static QString comicPathFor(const QString &name);
    static QCoro::Task<> writeComic(const QString &name, const QJsonObject &manifest);
    static QCoro::Task<std::optional<QJsonObject>> readComic(const QString &name);
    static QString comicPagesDirFor(const QString &name);

    // "audio.mp3" for exactly "mp3", else "audio.m4a".
    static QString audioFileName(const QString &extension);
    static QString audioPathFor(const QString &name, const QString &extension);
    // Moves the source in by a rename, or copies it (leaving the source) when the rename fails; the target path.
    static QCoro::Task<QString> moveAudioIn(const QString &name, const QString &extension, const QString &sourceFile);
    // "<root>/<name>/<relative path>"; StorageError(OutsideRoot) when the relative path leads out of the book.
    static QString audioFilePath(const QString &name, const QString &relativePath);
    static QCoro::Task<QString> moveAudioPartIn(const QString &name, const QString &relativePath,
                                                const QString &sourceFile);
    static QString audioInfoPathFor(const QString &name);
    static QCoro::Task<> writeAudioInfo(const QString &name, const QJsonObject &info);
    // audio.json's bytes as writeAudioInfo writes them.
    static QByteArray audioInfoBytes(const QJsonObject &info);
    static QCoro::Task<std::optional<QJsonObject>> readAudioInfo(const QString &name);
    // Whether a path from listFiles is audiobook media (audio.mp3, audio.m4a or below parts/).
    static bool isAudioFile(const QString &name, const QString &path);

    // Tests: set or clear the root (clearing also forgets the cover look-ups).
    static void setRootForTests(const QString &root);
};

// The stored image path of an image line of section text (U+FFFC followed by the path), or nothing.
std::optional<QString> bookImagePathFromLine(const QString &line);

// Where a book's cover comes from, first that applies: the custom cover file, the book's stored cover (only when a
// key is given), a network address, a file address or path (only inside `dataRoot`), else the drawn cover.
struct BookCoverSource
{
    enum Kind { File, Network, Placeholder };
    Kind kind = Placeholder;
    QString location;  // an absolute file path or an http(s) address
    bool operator==(const BookCoverSource &other) const = default;
};
// Candidates in order; a view tries them one by one and falls back to the drawn cover when one fails to load.
// A stored cover that fails does not fall through to the address.
QList<BookCoverSource> bookCoverSources(const std::optional<QString> &coverUrl, const std::optional<QString> &bookKey,
                                        const std::optional<QString> &customCoverPath, const QString &dataRoot);
// The first candidate as a cover view's two inputs, files taken only inside the application's data folder: a file
// path or a web address, both empty for the drawn cover.
struct BookCoverShown
{
    QString filePath;
    QString url;
};
BookCoverShown bookCoverShown(const std::optional<QString> &coverUrl, const std::optional<QString> &bookKey,
                              const std::optional<QString> &customCoverPath);
