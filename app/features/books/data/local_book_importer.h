#pragma once

#include "features/books/data/audio/audio_container_sniffer.h"
#include "features/books/data/audio/audiobook_probe_types.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/book_parse_limits.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/local_import_result.h"
#include "features/books/domain/book.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QIODevice>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class CancelToken;
class SqlConnection;
struct FileFingerprint;
struct SqlStatement;
struct UserBookLocal;
template <class T>
struct BookWorkerOutcome;

// ---- Errors of the import (the readers' own errors pass through unchanged) ----
class DuplicateBookError : public BookParseError
{
public:
    explicit DuplicateBookError(QString bookKey)
        : BookParseError(QStringLiteral("DuplicateBookError(") + bookKey + u')'), bookKey(std::move(bookKey))
    {
    }
    QString bookKey;  // the stored book, so that callers can open it
};
// The file is no book this application reads (or the route for its kind is not available); `reason` may be
// null.
class UnsupportedFormatError : public BookParseError
{
public:
    explicit UnsupportedFormatError(std::optional<QString> reason = std::nullopt)
        : BookParseError(QStringLiteral("UnsupportedFormatError(") + reason.value_or(QString()) + u')'),
          reason(std::move(reason))
    {
    }
    std::optional<QString> reason;
};

// A file larger than its format's reader takes, refused before it is copied (told by its name) or parsed (told by
// its bytes). `format` is the format's label ("TXT"), `limitBytes` that reader's cap.
class BookFileTooLargeError : public BookParseError
{
public:
    BookFileTooLargeError(QString format, qint64 limitBytes)
        : BookParseError(QStringLiteral("BookFileTooLargeError(") + format + u')'), format(std::move(format)),
          limitBytes(limitBytes)
    {
    }
    QString format;
    qint64 limitBytes;
};

// A path handed over that names no regular file (a pipe, a device, a socket): reading one could block for good
// or never end, so nothing is read.
class NotRegularFileError : public BookParseError
{
public:
    explicit NotRegularFileError(QString name, bool folder = false)
        : BookParseError(QStringLiteral("NotRegularFileError(") + name + u')'), name(std::move(name)), folder(folder)
    {
    }
    QString name;
    bool folder;  // a folder rather than a pipe or a device
};

// An audio file or a part that cannot be used as an audiobook (the probe's message, "no parts", "part 2 is not
// audio").
class AudiobookUnreadableError : public BookParseError
{
public:
    explicit AudiobookUnreadableError(QString reason)
        : BookParseError(QStringLiteral("AudiobookUnreadableError(") + reason + u')'), reason(std::move(reason))
    {
    }
    QString reason;
};

// One remote part of a multi-part audiobook as its source lists it.
struct AudioPartSource
{
    QString url;
    QString title;
    std::optional<qint64> sizeBytes;
    std::optional<std::chrono::microseconds> duration;
};

// Which parts of a parts-form audiobook have an address but no file yet (indexes from 0), of how many.
struct AudioMissingParts
{
    QList<int> missing;
    int total = 0;
};

// A picked, dropped or shared file as the importer takes it. `stream` is read from the start; a file without
// a stream is refused (the file dialog must be asked for one).
struct ImportFile
{
    QString path;
    QString name;
    qint64 size = 0;
    std::shared_ptr<QIODevice> stream;

    // A local file: its name, its size and an unopened stream over it.
    static ImportFile fromPath(const QString &path);
};

using ImportIsCancelled = std::function<bool()>;
using ImportOnProgress = std::function<void(double)>;
// The caller's function that writes the book into the given file.
using ImportFill = std::function<QCoro::Task<>(QString targetPath)>;
// A download that writes the book into the given file, telling the fraction of its bytes received.
using ImportDownloadFill = std::function<QCoro::Task<>(QString targetPath, ImportOnProgress onReceived)>;
// What the queue gives a download: where the fraction of its bytes received goes, and the wait for its turn to
// store the book once the bytes are in (books are stored one at a time; the downloads run beside them). The
// wait raises ImportCancelledError when the task is cancelled or the run ends while it waits.
struct ImportDownloadHooks
{
    ImportOnProgress onReceived;
    std::function<QCoro::Task<>()> awaitTurn;
};

// The shelf-sync side of an import. The default does nothing; the shelf sync replaces it.
class ImportShelfSync
{
public:
    virtual ~ImportShelfSync() = default;
    // Inside the import's transaction, after the user_books row: copies the cloud shelf entry's reading facts
    // into the new row when a cloud entry with the same key exists.
    virtual void adoptRemoteShelfFacts(SqlConnection &conn, const QString &bookKey);
    // After a book was committed.
    virtual void shelfChanged();

    static ImportShelfSync &instance();
    // Replaces the instance (nullptr restores the default); not owned.
    static void setInstance(ImportShelfSync *sync);
};

// Section layout of one parsed section as it is stored.
struct BookSectionImage
{
    LocalImportImage image;
    int index = 0;  // within the section
};
struct BookSectionLayout
{
    QString text;
    QList<int> offsets;  // per block: where it starts in text, -1 for a dropped blank block
    QList<BookSectionImage> images;
};

// Where each distinct picture of a book is stored: the section whose layout writes it (its first place) and its
// number there. The readers share one picture's bytes between all its references, so the bytes' storage (with
// the extension) tells pictures apart; a picture cited thousands of times is one file.
struct BookPicturePlace
{
    int section = 0;
    int number = 0;
};
using BookPicturePlan = QHash<std::pair<const char *, QString>, BookPicturePlace>;
BookPicturePlan planBookPictures(const QList<LocalImportSection> &sections);

// Pure: one line per kept block joined with "\n"; pictures become U+FFFC + their stored path. `images` holds
// the pictures this section writes: those the plan places here, each once (without a plan, the section is
// planned on its own).
BookSectionLayout layoutBookSection(const QString &bookKey, int sectionIndex, const QList<LocalImportBlock> &blocks,
                                    const BookPicturePlan *plan = nullptr);

// The book key of a file: "local-" + the first 32 hex digits of the SHA-256 of its first 1,048,576 bytes.
// Synchronous; throws BookFileError when the file cannot be read.
QString bookKeyOfFile(const QString &path);
// Whether a key has the shape of an imported book's ("local-" + 32 lower-case hex digits): such a book lives only
// on a device, never at the service.
bool isImportedBookKey(const QString &key);

// The title a file name gives when the book names none: decoded, extension and underscores dropped.
QString titleFromSourceName(const std::optional<QString> &name);

// Shared files (shared content, dropped and command-line files).
bool isImportableBookPath(const QString &path);
QString sharedFileDisplayName(const QString &path);
// Only a copy the application made itself: a path inside its own temporary or cache directory.
bool isDisposableSharedCopy(const QString &path);

// Turns one book file into a stored book: key, duplicate check, format, parse (readers in worker threads),
// section files through BookStorage, then the user_books and book_sections rows in one transaction. Works on
// a private temporary copy ("<documents>/books/.tmp-import-<µs>.bin") that is always removed; a failure after
// writing began removes the book's directory. Rows exist only once every file is written.
class LocalBookImporter
{
public:
    // `limits`: the caps of the copy and of the readers (tests lower them).
    explicit LocalBookImporter(AppDatabase &db, const BookParseLimits &limits = BookParseLimits::defaults());
    virtual ~LocalBookImporter() = default;
    // The application's importer, over the application's database.
    static LocalBookImporter &instance();
    static std::unique_ptr<LocalBookImporter> create(AppScope &scope);

    // Section label of an untitled section by index (default "Part " + (index + 1)).
    static std::function<QString(int)> untitledSectionLabel;
    // Title of the DOCX notes section.
    static QString notesSectionTitle;

    virtual QCoro::Task<Book> import(ImportFile file, ImportIsCancelled isCancelled, ImportOnProgress onProgress);
    virtual QCoro::Task<Book> importFromBytes(QByteArray bytes, ImportIsCancelled isCancelled,
                                              ImportOnProgress onProgress, QString origin = QStringLiteral("file"),
                                              std::optional<QString> sourceUrl = std::nullopt);
    // `hooks`: set when the fill is a download (its turn is awaited between the fill and the storing).
    virtual QCoro::Task<Book> importFetched(ImportFill fill, ImportIsCancelled isCancelled,
                                            ImportOnProgress onProgress, QString origin,
                                            std::optional<QString> displayName,
                                            std::optional<QString> sourceUrl = std::nullopt,
                                            ImportDownloadHooks hooks = {});
    // Downloads a link and imports it. Without `hooks.onReceived` the download's share of `onProgress` is its
    // first tenth.
    virtual QCoro::Task<Book> importFromUrl(QString url, CancelToken *token, ImportIsCancelled isCancelled,
                                            ImportOnProgress onProgress, QString origin = QStringLiteral("file"),
                                            std::optional<QString> sourceUrl = std::nullopt,
                                            ImportDownloadHooks hooks = {});

    // The core on a temporary file this import owns. `password` opens an encrypted comic. A comic that needs one
    // fails with ComicEncryptedError carrying the temporary file as its kept copy (a CBZ or CBT only: an
    // encrypted CBR cannot be decrypted here, so nothing is kept for it); every other failure removes the file.
    QCoro::Task<Book> importFromTempFile(QString tempPath, ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                         std::optional<QString> displayName, QString origin = QStringLiteral("file"),
                                         std::optional<QString> sourceUrl = std::nullopt,
                                         std::optional<QString> password = std::nullopt,
                                         RarVolumeSet volumes = {});

    // Imports a kept copy again with a password; the copy goes once the comic is stored.
    virtual QCoro::Task<Book> importLocked(LockedComicFile locked, QString password, ImportIsCancelled isCancelled,
                                           ImportOnProgress onProgress);
    // Deletes a kept copy when it is still there (only a copy inside the importer's own temporary files). Never
    // fails: a failure is logged.
    virtual QCoro::Task<> discardLocked(LockedComicFile locked);

    // The exit step, while the event loop still turns: every wait of a running import ends at once, the import
    // stops (its parse at the reader's next check) and removes its temporary copy and its partly written book
    // directory on this thread; imports asked for later fail at once. What a commit already handed to the
    // database is answered by the database's close, which runs the queued jobs first.
    static void endWaitsForExit();

    // A new temporary file path below the books directory (its parent created).
    static QString newTempPath();
    // A new temporary file filled by `fill` in a worker; removed again when filling fails.
    static QCoro::Task<QString> writeTempFile(std::function<void(const QString &)> fill);
    static QString tempFilePrefix() { return QStringLiteral(".tmp-import-"); }
    // Runs `action` (on any thread) unless an import of `key` is running; false when one is. An import of the
    // key that starts meanwhile waits for the action to end.
    static bool unlessImporting(const QString &key, const std::function<void()> &action);

    AppDatabase &database() const { return m_db; }

    // Downloads every part of a remote recording, checks each is audio and stores them as one audiobook with one
    // chapter per part (format "mp3", origin "catalog"). Staged parts survive a network or server failure, so a
    // retried task fetches only the rest. When a streaming book with the key exists and lacks part files, the
    // parts go into it and it is returned; a complete one is a DuplicateBookError.
    virtual QCoro::Task<Book> importAudioParts(std::optional<QString> author, CancelToken *token, QString coverUrl,
                                               ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                               QList<AudioPartSource> parts, QString sourceUrl, QString title);
    // "local-" + the first 32 hex digits of the SHA-256 of the source address: streamed and downloaded copies of
    // one recording are one book.
    static QString audioPartsBookKey(const QString &sourceUrl);
    // The wait before the one retry of a part whose server failed or could not be reached.
    static std::chrono::milliseconds audioPartRetryDelay;
    // A book that streams its parts while the fetcher downloads them: created at once with every part pointing at
    // its address (parts "parts/NNN.mp3", one chapter each). None when a part's length is unknown. A recording
    // already in the library is returned as it is, with part addresses it lacked filled in.
    virtual QCoro::Task<std::optional<Book>> addStreamingAudiobook(std::optional<QString> author, QString coverUrl,
                                                                   QList<AudioPartSource> parts, QString sourceUrl,
                                                                   QString title);
    static QCoro::Task<AudioMissingParts> missingAudioParts(QString bookKey);
    // Downloads, checks (MP3 only) and stores one part, then corrects its listed length from the probe. Does
    // nothing when the part is present or audio.json does not describe it; nothing is kept when the book was
    // deleted meanwhile. Fails with the download's error or AudiobookUnreadableError; no staging file survives.
    virtual QCoro::Task<> fetchAudioPart(QString bookKey, int index, CancelToken *token,
                                         std::function<void(qint64, qint64)> onBytes);
    // Where a fetched part is staged: a folder of its own beside the book's staging folder.
    static QString streamStagingDirFor(const QString &bookKey);
    // True when audio.json has parts and every part's file is present in the book's directory.
    static QCoro::Task<bool> audioComplete(QString bookKey);

    // Probes an audio file on a worker thread named "audio-probe-" + the key; the probe's errors unchanged.
    static QCoro::Task<AudiobookInfo> probeAudioInWorker(QString path, QString key, AudioContainer container,
                                                         bool cover = true, BookParseCancelled cancelled = {});

private:
    struct Parsed;
    // What the worker that made a picked file's copy went on to do: the key, the sniff and the parse begun.
    struct HeadStart;
    // On the worker that made the copy, at once: the key, the sniff and, for a text book whose reader runs as
    // one call and whose size its reader takes, the parse started in another worker with `request` (its path
    // set here). A step that fails is left empty, and the import takes it the usual way, where it fails as ever.
    static std::shared_ptr<HeadStart> startHeadStart(const QString &tempPath, BookReadRequest request);
    // A reader's request for a file named `displayName` under this importer's limits; its path is left empty.
    BookReadRequest readRequest(const std::optional<QString> &displayName, BookParseCancelled cancelled) const;
    // `sniffed`: the file's sniff when the caller has it already; `head`: the parse already under way, if any.
    QCoro::Task<Parsed> parse(QString tempPath, QString key, ImportIsCancelled isCancelled,
                              std::optional<QString> displayName, ImportOnProgress onProgress,
                              std::optional<SniffResult> sniffed = std::nullopt,
                              std::shared_ptr<HeadStart> head = nullptr);
    // importFromTempFile, with what the copy's worker did beyond the copy.
    QCoro::Task<Book> importOwnCopy(QString tempPath, ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                    std::optional<QString> displayName, QString origin,
                                    std::optional<QString> sourceUrl, std::optional<QString> password,
                                    RarVolumeSet volumes, std::shared_ptr<HeadStart> head);
    QCoro::Task<> addNavToExisting(UserBookLocal row, QString tempPath, ImportIsCancelled isCancelled,
                                   std::optional<QString> displayName);
    QCoro::Task<Book> importCore(QString tempPath, ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                 std::optional<QString> displayName, QString origin,
                                 std::optional<QString> sourceUrl, std::optional<QString> password,
                                 std::optional<QString> &createdKey, RarVolumeSet volumes = {},
                                 std::shared_ptr<HeadStart> head = nullptr);
    // The user_books row of a stored book, committed with its section rows in one transaction.
    struct NewBookRow
    {
        QString key, title;
        std::optional<QString> author;
        QString format;
        int sectionCount = 0;
        std::optional<QString> coverPath;
        QDateTime createdAt;
        QString origin;
        std::optional<QString> sourceUrl;
        QString textRev;
    };
    QCoro::Task<Book> commitBook(NewBookRow row,
                                 std::optional<QFuture<BookWorkerOutcome<FileFingerprint>>> fingerprinting,
                                 QList<SqlStatement> sectionStatements, ImportOnProgress onProgress,
                                 std::optional<QString> &createdKey);
    QCoro::Task<Book> importComic(QString tempPath, QString key, QString format, ImportIsCancelled isCancelled,
                                  ImportOnProgress onProgress, QString origin, std::optional<QString> password,
                                  std::optional<QString> displayName, std::optional<QString> sourceUrl,
                                  std::optional<QString> &createdKey, RarVolumeSet volumes = {});

    QCoro::Task<Book> importAudiobook(QString tempPath, QString key, QString format, ImportIsCancelled isCancelled,
                                      ImportOnProgress onProgress, QString origin, std::optional<QString> displayName,
                                      std::optional<QString> sourceUrl, std::optional<QString> &createdKey);
    // The rows of a new audiobook (one section per chapter) in one transaction; `audioPath` is fingerprinted,
    // asking `cancelled` as it goes.
    QCoro::Task<Book> commitAudiobook(std::optional<QString> author, QString key, QList<AudiobookChapter> sections,
                                      std::optional<QString> coverPath, QString format, QString origin,
                                      std::optional<QString> sourceUrl, QString title, ImportOnProgress onProgress,
                                      std::optional<QString> &createdKey);
    QCoro::Task<bool> bookExists(QString key);
    static QCoro::Task<> correctPartLength(QString key, int index, qint64 probedMs);
    static QCoro::Task<> fillPartUrls(QString key, QList<AudioPartSource> parts);
    QCoro::Task<Book> importAudioPartsCore(std::optional<QString> author, CancelToken *token, QString coverUrl,
                                           ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                           QList<AudioPartSource> parts, QString sourceUrl, QString title,
                                           QString key, QString staging, bool existed);

    AppDatabase &m_db;
    const BookParseLimits m_limits;
};
