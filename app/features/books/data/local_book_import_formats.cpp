// The imports that end apart from a text book's: a comic's pages and an audiobook's file.
#include "features/books/data/local_book_importer.h"

#include "core/database/app_database.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/audio/audiobook_probe.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/comic/comic_manifest.h"
#include "features/books/data/local_book_import_shared.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>

#include <coroutine>

namespace {

// Files written without a sync of their own (with the directories that name them), made durable in one wait.
QCoro::Task<> makeDurable(QStringList paths)
{
    // The worker holds its own copy of the list, and a failed sync comes back through the await,
    // which stops the import before its row is written.
    auto syncing = runBookWorker([paths]() {
        AppPaths::syncFiles(paths);
        return true;
    });
    co_await syncing;
}

} // namespace

QCoro::Task<Book> LocalBookImporter::importComic(QString tempPath, QString key, QString format,
                                                 ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                                 QString origin, std::optional<QString> password,
                                                 std::optional<QString> displayName,
                                                 std::optional<QString> sourceUrl, std::optional<QString> &createdKey,
                                                 RarVolumeSet volumes)
{
    const QString pagesDir = BookStorage::comicPagesDirFor(key);
    const QString fallback = titleFromSourceName(displayName);
    // Set before the parse, because a parse that fails halfway may already have left pages on
    // disk. While it holds a key, that book has files but no row; commitBook clears it after the
    // transaction.
    createdKey = key;
    LocalComicResult comic;
    try {
        const BookParseLimits limits = m_limits;
        // Must stay alive until the await below ends: its timer carries a cancel over to the
        // worker, and once it is destroyed only the exit would still stop the parse.
        const WorkerCancelFlag cancelFlag(isCancelled);
        auto parsing = runNamedBookWorker(QStringLiteral("comic-parse-") + key,
                                          [tempPath, fallback, password, pagesDir, limits, volumes,
                                           cancelled = cancelFlag.asked()]() {
            return parseComicAtPath(tempPath, fallback, password, pagesDir, limits, cancelled, volumes);
        });
        comic = co_await parsing;
    } catch (const ComicEncryptedError &error) {
        // An encrypted CBR cannot be opened with any password here: nothing is kept to try one with.
        if (format == QLatin1String("cbr"))
            throw ComicEncryptedError(false);
        // The error carries the temporary file's path with its name, origin and link, which is
        // what another attempt with a password needs.
        throw ComicEncryptedError(error.wrongPassword, LockedComicFile{tempPath, displayName, origin, sourceUrl});
    }
    report(onProgress, 0.85);
    checkCancelled(isCancelled);

    // The parser must return at least one page and a `coverIndex` inside the list, since both are
    // used as they come. The reference points into `comic`, which lives in the coroutine's frame
    // and so survives the awaits below.
    const ComicPageFile &coverPage = comic.pages[comic.coverIndex];
    const QString coverSource = pagesDir + u'/' + coverPage.file;
    // The cover is a separate copy of one page, read back from the page file just written. The
    // read runs in a worker to keep the disk off the UI thread.
    auto readingCover = runBookWorker([coverSource]() {
        QFile f(coverSource);
        if (!f.open(QIODevice::ReadOnly))
            throw BookFileError(("cannot read " + coverSource + ": " + f.errorString()).toStdString());
        return f.readAll();
    });
    const QByteArray coverBytes = co_await readingCover;
    auto writingCover = BookStorage::writeCover(key, coverBytes, coverPage.ext, AppPaths::WriteSync::Batch);
    const QString coverPath = co_await writingCover;

    ComicManifest manifest;
    // `pages` and `sizes` run in parallel, so a page without both dimensions still appends an
    // empty entry; skipping it would shift the sizes of all later pages. Paths are relative and
    // start with the key: key K and file 1.jpg give K/pages/1.jpg.
    for (const ComicPageFile &p : comic.pages) {
        manifest.pages.append(key + QStringLiteral("/pages/") + p.file);
        manifest.sizes.append(p.width && p.height ? std::optional<ComicPageSize>(ComicPageSize{*p.width, *p.height})
                                                  : std::nullopt);
    }
    for (const ComicChapter &c : comic.chapters)
        manifest.chapters.append({c.title, c.start});
    manifest.mode = comic.manga ? ComicReadingMode::rightToLeft : ComicReadingMode::leftToRight;
    manifest.summary = comic.summary;
    auto saving = manifest.save(key);
    co_await saving;

    // The page count serves twice: as `pages` in meta.json, whose section list stays empty, and as
    // the row's section count.
    const int n = int(comic.pages.size());
    const QByteArray meta
        = local_book_import_detail::localBookMetaJson(key, format, std::nullopt, QJsonArray(), n);
    auto writingMeta = BookStorage::writeMeta(key, meta);
    co_await writingMeta;

    // Pages and cover were written without a sync of their own: one wait makes them durable before the row.
    const QString bookDir = BookStorage::dirFor(AppPaths::dirName(key));
    const QString booksRoot = BookStorage::root();
    // Directories are listed too, because a new file's name is stored in its directory. A comic of
    // 20 pages gives 24 paths: the cover, three directories and the pages.
    QStringList written{coverPath, pagesDir, bookDir, booksRoot};
    for (const ComicPageFile &p : comic.pages)
        written.append(pagesDir + u'/' + p.file);
    auto durable = makeDurable(written);
    co_await durable;

    report(onProgress, 0.9);
    // The last point where the user's cancel counts: commitBook asks only whether the exit has
    // begun.
    checkCancelled(isCancelled);
    NewBookRow newRow{key, comic.title, comic.author, format, n, coverPath, QDateTime::currentDateTime(), origin,
                      sourceUrl, QString()};
    // A comic's row holds no file size or content hash: only text books are fingerprinted.
    auto committing = commitBook(std::move(newRow), std::nullopt, {}, onProgress, createdKey);
    co_return co_await committing;
}

// `cancelled` is called on the worker thread, so it must come from WorkerCancelFlag, not from the
// UI thread's `isCancelled`. The key only names the worker.
QCoro::Task<AudiobookInfo> LocalBookImporter::probeAudioInWorker(QString path, QString key, AudioContainer container,
                                                                 bool cover, BookParseCancelled cancelled)
{
    auto probing = runNamedBookWorker(QStringLiteral("audio-probe-") + key, [path, container, cover, cancelled]() {
        return probeAudiobook(path, container, cover, cancelled);
    });
    co_return co_await probing;
}

// The probe reads the temporary file where it lies, and the small files are written before the
// audio is moved in. A failure up to then leaves the source at `tempPath`; after the move it is
// part of the book's directory.
QCoro::Task<Book> LocalBookImporter::importAudiobook(QString tempPath, QString key, QString format,
                                                     ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                                     QString origin, std::optional<QString> displayName,
                                                     std::optional<QString> sourceUrl,
                                                     std::optional<QString> &createdKey)
{
    // Every format name other than mp3 is probed as mp4, so an audio format with another container
    // needs its own case here.
    const AudioContainer container = format == QLatin1String("mp3") ? AudioContainer::mp3 : AudioContainer::mp4;
    AudiobookInfo info;
    try {
        const WorkerCancelFlag cancelFlag(isCancelled);
        auto probing = probeAudioInWorker(tempPath, key, container, true, cancelFlag.asked());
        info = co_await probing;
    } catch (const AudiobookProbeException &e) {
        // Only the probe's own failure is translated; other exceptions pass through unchanged.
        throw AudiobookUnreadableError(e.message);
    }
    report(onProgress, 0.3);
    checkCancelled(isCancelled);
    // Set only now, since the probe was given no book directory and the first write comes below.
    createdKey = key;

    // Labels are filled in on one copy, so the audio info, meta.json and the section rows all show
    // the same titles.
    QList<AudiobookChapter> sections = info.chapters;
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i].title.isEmpty())
            sections[i].title = untitledSectionLabel(i);

    std::optional<QString> coverPath;
    QStringList written;
    if (info.cover) {
        // image/png gives png; any other type, even an empty one, gives jpg.
        const QString ext = info.cover->mimeType.endsWith(QLatin1String("png")) ? QStringLiteral("png")
                                                                                 : QStringLiteral("jpg");
        auto writing = BookStorage::writeCover(key, info.cover->bytes, ext, AppPaths::WriteSync::Batch);
        coverPath = co_await writing;
        written.append(*coverPath);
    }
    auto writingInfo = BookStorage::writeAudioInfo(key, singleFileAudioInfoJson(format, info.totalMs, sections));
    co_await writingInfo;
    auto writingMeta = BookStorage::writeMeta(key, audiobookMetaJson(key, format, sections));
    co_await writingMeta;
    report(onProgress, 0.6);
    checkCancelled(isCancelled);

    // importCore makes the same move to restore the audio of a stored book whose file is gone.
    auto moving = BookStorage::moveAudioIn(key, format, tempPath);
    const QString audioPath = co_await moving;
    const QString bookDir = BookStorage::dirFor(AppPaths::dirName(key));
    // Five paths with a cover, four without.
    written << audioPath << BookStorage::audioInfoPathFor(key) << bookDir << BookStorage::root();
    auto durable = makeDurable(written);
    co_await durable;
    report(onProgress, 0.9);
    checkCancelled(isCancelled);

    // The source name is used only when the file has no title at all; a title that is present but
    // empty is kept.
    const QString title = info.title.value_or(titleFromSourceName(displayName));
    auto committing = commitAudiobook(info.author, key, sections, coverPath, format, origin, sourceUrl, title,
                                      onProgress, createdKey);
    co_return co_await committing;
}

// Section rows go to commitBook as statements, to run in the book row's transaction: either all of
// them are stored or none.
QCoro::Task<Book> LocalBookImporter::commitAudiobook(std::optional<QString> author, QString key,
                                                     QList<AudiobookChapter> sections,
                                                     std::optional<QString> coverPath, QString format, QString origin,
                                                     std::optional<QString> sourceUrl, QString title,
                                                     ImportOnProgress onProgress, std::optional<QString> &createdKey)
{
    // An audiobook's row holds no file size or content hash, of one file or of many.
    const QDateTime now = QDateTime::currentDateTime();
    QList<SqlStatement> sectionStatements;
    // Indexes start at 0 and follow the chapter order. Unlike a text book's sections, these get no
    // content path.
    for (int i = 0; i < sections.size(); ++i)
        sectionStatements.append(m_db.bookSections().insert(
            BookSectionsCompanion::insert(key, i, sections[i].title, now).withIsDownloaded(Value<bool>(true))));
    // The section count comes from the same list as the rows, so the two agree, and the book and
    // its sections share one timestamp. The empty last field is the text revision, which only text
    // books have.
    NewBookRow row{key, title, author, format, int(sections.size()), coverPath, now, origin, sourceUrl, QString()};
    auto committing = commitBook(std::move(row), std::nullopt, std::move(sectionStatements), onProgress,
                                 createdKey);
    co_return co_await committing;
}
