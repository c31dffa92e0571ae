/*
 * Takes a temporary copy of a book file through import: derives a key from its bytes, detects its
 * format, runs the matching reader and cleans up after success or failure. Both importFromTempFile
 * and importLocked lead into importOwnCopy, which decides the fate of the temporary copy and
 * undoes a half-made book. A read may be started early by startHeadStart; parse picks up that
 * result when the detected formats agree and otherwise reads the file itself. The code shares a
 * set of keys in flight under a mutex, a replaceable shelf sync object and static hooks for
 * section titles.
 */
#include "features/books/data/local_book_importer.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/book_formats.h"
#include "features/books/data/local_book_import_shared.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <memory>

namespace {

// Upper bound on the leading bytes that go into a book key. Changing it gives files longer than
// the smaller bound a different key, so they would no longer match books already stored.
constexpr qint64 kKeyBytes = 1048576;

ImportShelfSync g_defaultShelfSync;

// Null stands for g_defaultShelfSync. The pointer is not owned here.
std::atomic<ImportShelfSync *> g_shelfSync{nullptr};

// Fills in empty section titles and leaves the others alone. The number is the section's position,
// not a count of untitled ones: titles "A", "", "B", "" become "A", "Part 2", "B", "Part 4" with
// the default label.
LocalImportResult labelUntitledSections(LocalImportResult parsed)
{
    bool allTitled = true;
    for (const LocalImportSection &s : parsed.sections)
        allTitled = allTitled && !s.title.isEmpty();
    if (allTitled)
        return parsed;
    const auto label = LocalBookImporter::untitledSectionLabel;
    for (int i = 0; i < parsed.sections.size(); ++i) {
        if (parsed.sections[i].title.isEmpty())
            parsed.sections[i].title = label ? label(i) : QStringLiteral("Part ") + QString::number(i + 1);
    }
    return parsed;
}

} // namespace

namespace local_book_import_detail {

// Guards g_keysInFlight; hold it for each look at or change to the set.
QMutex g_keysMutex;
QSet<QString> g_keysInFlight;

} // namespace local_book_import_detail

// Runs the action and returns true, or returns false without running it when the key is being
// imported. The mutex is not recursive, so an action that calls this method again, or otherwise
// takes g_keysMutex, deadlocks. An action that throws still releases the lock.
bool LocalBookImporter::unlessImporting(const QString &key, const std::function<void()> &action)
{
    // Held while the action runs: an import of the key that starts meanwhile waits until it is over.
    const QMutexLocker lock(&g_keysMutex);
    if (g_keysInFlight.contains(key))
        return false;
    action();
    return true;
}

// ---- Shelf sync seam ----

void ImportShelfSync::adoptRemoteShelfFacts(SqlConnection &, const QString &) {}
void ImportShelfSync::shelfChanged() {}

ImportShelfSync &ImportShelfSync::instance()
{
    // Loaded once, so that the null test and the dereference see the same pointer even if
    // setInstance runs in between.
    ImportShelfSync *sync = g_shelfSync.load();
    return sync ? *sync : g_defaultShelfSync;
}

// Null brings the default back. The caller keeps ownership, so the object has to outlive its use
// through instance().
void ImportShelfSync::setInstance(ImportShelfSync *sync) { g_shelfSync.store(sync); }

// ---- Free functions ----

ImportFile ImportFile::fromPath(const QString &path)
{
    const QFileInfo info(path);
    // Name and size are taken now, while the QFile is handed over unopened; the receiver has to
    // open it before reading.
    return {path, info.fileName(), info.size(), std::make_shared<QFile>(path)};
}

bool isImportedBookKey(const QString &key)
{
    // This is the shape bookKeyOfFile produces, so the prefix, the length and the lower-case hex
    // digits have to change in both places together.
    static const QRegularExpression pattern(QStringLiteral("^local-[0-9a-f]{32}$"));
    return pattern.match(key).hasMatch();
}

// Derives the key from content alone, so the same bytes under another name give the same key. A
// file that cannot be opened throws BookFileError; an empty one still gets a key, the hash of no
// input.
QString bookKeyOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BookFileError((QStringLiteral("cannot open ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = kKeyBytes;
    // Reads in pieces of up to 65536 bytes. A 100000-byte file yields 65536, then 34464, then an
    // empty chunk that ends the loop; a large file stops after 1048576 bytes.
    while (left > 0) {
        const QByteArray chunk = file.read(std::min<qint64>(left, 65536));
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        left -= chunk.size();
    }
    // Keeps 32 hex digits, the first 128 bits of the SHA-256 digest.
    return QStringLiteral("local-") + QString::fromLatin1(hash.result().toHex().left(32));
}

// Turns a file name into a readable title. With "epub" among the known extensions,
// "My%20Book_vol__2.epub" is decoded, loses its extension and becomes "My Book vol 2". No name, or
// one with nothing left, gives "Untitled".
QString titleFromSourceName(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("Untitled");
    QString decoded = QUrl::fromPercentEncoding(name->toUtf8());
    // A replacement character that was not in the name means the percent sequences did not decode
    // to valid UTF-8, so the name is kept as it was given.
    if (decoded.contains(QChar::ReplacementCharacter) && !name->contains(QChar::ReplacementCharacter))
        decoded = *name;
    QString t = decoded.trimmed();
    const int dot = static_cast<int>(t.lastIndexOf(u'.'));
    if (dot >= 0) {
        const QString ext = t.mid(dot + 1).toLower();
        // Only a known book extension is cut, so the text after the dot in "Mr. Smith" stays in
        // the title.
        if (bookFormatExtensionList().contains(ext))
            t.truncate(dot);
    }
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'_' || c.isSpace()) {
            // Skips the space when one was just written, which folds a run of underscores and
            // white space into a single space.
            if (!out.endsWith(u' '))
                out += u' ';
        } else {
            out += c;
        }
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("Untitled") : out;
}

bool isImportableBookPath(const QString &path)
{
    const int dot = static_cast<int>(path.lastIndexOf(u'.'));
    // No dot, or a dot at the very end, means there is no extension to look up.
    if (dot < 0 || dot == path.size() - 1)
        return false;
    QString ext = path.mid(dot + 1);
    // Cuts at whichever of '?' and '#' comes first; an absent one counts as the full length so
    // that it cannot win the minimum. For "EPUB?x=1#y" the positions are 4 and 8, the cut is 4 and
    // the result is "epub".
    const int cut = static_cast<int>(std::min<qsizetype>(ext.indexOf(u'?') < 0 ? ext.size() : ext.indexOf(u'?'),
                                                         ext.indexOf(u'#') < 0 ? ext.size() : ext.indexOf(u'#')));
    ext = ext.left(cut).toLower();
    return importableBookExtensions().contains(ext);
}

// Gives the decoded last path segment, extension included: "/inbox/My%20Book.epub" becomes "My
// Book.epub". A path with no segments gives "book", and a segment that does not decode to valid
// UTF-8 is returned undecoded.
QString sharedFileDisplayName(const QString &path)
{
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("book");
    const QString last = segments.last();
    const QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
    if (decoded.contains(QChar::ReplacementCharacter) && !last.contains(QChar::ReplacementCharacter))
        return last;
    return decoded;
}

bool isDisposableSharedCopy(const QString &path)
{
    // A file handed over on this platform is the user's own: only a copy inside this application's own
    // temporary or cache directory may be deleted, whatever its path spells.
    if (path.isEmpty())
        return false;
    // Made absolute and cleaned of ".." segments before the comparison, so that a path which
    // starts with a root but climbs out of it is judged by where it ends up.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList roots = {QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                               QDir::tempPath() + QStringLiteral("/") + QCoreApplication::applicationName()};
    for (const QString &root : roots) {
        // With an empty application name the second root would be the whole temporary directory,
        // so in that case no path counts as disposable.
        if (!root.isEmpty() && QCoreApplication::applicationName().size() > 0
            && AppPaths::isStrictlyInside(QDir::cleanPath(root), clean))
            return true;
    }
    return false;
}

// ---- The importer ----

std::function<QString(int)> LocalBookImporter::untitledSectionLabel = [](int index) {
    return QStringLiteral("Part ") + QString::number(index + 1);
};
QString LocalBookImporter::notesSectionTitle = QStringLiteral("Notes");

LocalBookImporter::LocalBookImporter(AppDatabase &db, const BookParseLimits &limits) : m_db(db), m_limits(limits) {}

LocalBookImporter &LocalBookImporter::instance() { return AppScope::instance().get<LocalBookImporter>(); }

std::unique_ptr<LocalBookImporter> LocalBookImporter::create(AppScope &)
{
    return std::make_unique<LocalBookImporter>(DatabaseService::instance().db());
}

// Hands tempPath over to the import: the file is removed on success and on failure, except when a
// comic is still locked. The null argument means no head start is available.
QCoro::Task<Book> LocalBookImporter::importFromTempFile(QString tempPath, ImportIsCancelled isCancelled,
                                                        ImportOnProgress onProgress,
                                                        std::optional<QString> displayName, QString origin,
                                                        std::optional<QString> sourceUrl,
                                                        std::optional<QString> password,
                                                        RarVolumeSet volumes)
{
    auto importing = importOwnCopy(tempPath, isCancelled, onProgress, displayName, origin, sourceUrl, password,
                                   volumes, nullptr);
    co_return co_await importing;
}

QCoro::Task<Book> LocalBookImporter::importOwnCopy(QString tempPath, ImportIsCancelled isCancelled,
                                                   ImportOnProgress onProgress, std::optional<QString> displayName,
                                                   QString origin, std::optional<QString> sourceUrl,
                                                   std::optional<QString> password, RarVolumeSet volumes,
                                                   std::shared_ptr<HeadStart> head)
{
    // Set once the book's directory may hold files; cleared when the rows are committed.
    std::optional<QString> createdKey;
    // Once exit has begun, nothing is started; the copy is removed here because the cleanup
    // further down is not reached.
    if (bookWorkExitBegun()) {
        removeTempFile(tempPath);
        throw ImportCancelledError();
    }
    // Failures are stored instead of handled in place, because C++ forbids co_await inside a catch
    // handler and removing the orphan needs one.
    std::exception_ptr failure;
    std::optional<Book> book;
    // A comic that needs a password keeps its copy, so that the user can try one.
    std::optional<ComicEncryptedError> locked;
    try {
        auto core = importCore(tempPath, isCancelled, onProgress, displayName, origin, sourceUrl, password, createdKey,
                               volumes, head);
        book = co_await core;
    } catch (const ComicEncryptedError &error) {
        // A locked comic is remembered apart from other failures, since it alone keeps the
        // temporary copy. The same error type with locked unset is treated as an ordinary failure.
        if (error.locked)
            locked = ComicEncryptedError(error.wrongPassword, error.locked);
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (locked)
        failure = std::make_exception_ptr(*locked);
    else
        removeTempFile(tempPath);
    if (!failure)
        co_return std::move(*book);
    // A key still set here means the rows were not committed, so the book's directory is removed
    // before the caller hears of the failure. This applies to a locked comic too: its temporary
    // copy stays, its half-made directory does not.
    if (createdKey) {
        auto removal = removeOrphan(*createdKey);
        co_await removal;
    }
    std::rethrow_exception(failure);
}

// Tries the kept copy again with a password, under its original name, origin and URL. The copy
// follows the usual rule: it survives if the comic is still locked and is removed otherwise.
QCoro::Task<Book> LocalBookImporter::importLocked(LockedComicFile locked, QString password,
                                                  ImportIsCancelled isCancelled, ImportOnProgress onProgress)
{
    auto core = importFromTempFile(locked.path, isCancelled, onProgress, locked.displayName, locked.origin,
                                   locked.sourceUrl, password);
    co_return co_await core;
}

void LocalBookImporter::endWaitsForExit() { endBookWorkForExit(); }

QCoro::Task<> LocalBookImporter::discardLocked(LockedComicFile locked)
{
    const QString path = locked.path;
    // Only one of this importer's own temporary files is ever deleted, whatever the task holds.
    const QFileInfo info(path);
    // The file must carry the temporary prefix, lie directly in the storage root rather than in a
    // subdirectory, and not be a directory. Anything else is left untouched without an error.
    const bool own = BookStorage::hasRoot() && info.fileName().startsWith(tempFilePrefix())
                     && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(BookStorage::root()) && !info.isDir();
    if (own) {
        auto removing = removeLogged(path, QStringLiteral("locked copy"));
        co_await removing;
    }
}

// Builds the part of a request that the early and the ordinary read share. The path is left empty,
// so the caller has to set it before passing the request to a reader.
BookReadRequest LocalBookImporter::readRequest(const std::optional<QString> &displayName,
                                               BookParseCancelled cancelled) const
{
    // Copied into the request, so replacing the static hook later does not affect a read already
    // under way.
    const auto label = untitledSectionLabel;
    return {.path = {},
            .fallbackTitle = titleFromSourceName(displayName),
            .notesTitle = notesSectionTitle,
            .limits = m_limits,
            .isCancelled = std::move(cancelled),
            .onProgress = {},
            .sectionLabel = [label](int i) {
                return label ? label(i) : QStringLiteral("Part ") + QString::number(i + 1);
            }};
}

// Computes the key and format in the calling thread, then starts the read on a worker. No
// exception leaves it: the result may hold a key, a format and a reading, or only the first of
// these, so each has to be tested before use.
std::shared_ptr<LocalBookImporter::HeadStart> LocalBookImporter::startHeadStart(const QString &tempPath,
                                                                               BookReadRequest request)
{
    auto head = std::make_shared<HeadStart>();
    try {
        head->key = bookKeyOfFile(tempPath);
        const SniffResult sniff = sniffBookFormat(tempPath);
        head->sniff = sniff;
        if (sniff.kind != SniffResult::Book)
            return head;
        const BookFormatSpec &spec = bookFormatSpec(sniff.format);
        // A cap of zero or less means no size limit.
        const qint64 cap = bookFormatFileCap(request.limits, sniff.format);
        // A file past its format's cap is refused by the import, by name, before anything reads it.
        if (!spec.readNow || (cap > 0 && QFileInfo(tempPath).size() > cap))
            return head;
        request.path = tempPath;
        // Stops on either signal, the head start's own flag or the caller's cancel function, which
        // may be empty.
        request.isCancelled = [stop = head->stop, asked = request.isCancelled] {
            return stop->load() || (asked && asked());
        };
        // The request and the reader are captured by value because the worker can outlast this
        // call.
        head->reading = startBookWorker([request, read = spec.readNow] { return read(request); });
    } catch (...) {
        // The step that failed is taken again the usual way, which tells why.
    }
    return head;
}

// Picks the reader for the detected format and returns the parsed book with its format name and
// encoding. Legacy office files and unknown containers throw before anything is parsed.
QCoro::Task<LocalBookImporter::Parsed> LocalBookImporter::parse(QString tempPath, QString key,
                                                                ImportIsCancelled isCancelled,
                                                                std::optional<QString> displayName,
                                                                ImportOnProgress onProgress,
                                                                std::optional<SniffResult> sniffed,
                                                                std::shared_ptr<HeadStart> head)
{
    Q_UNUSED(key);
    if (!sniffed) {
        auto sniffing = runBookWorker([tempPath]() { return sniffBookFormat(tempPath); });
        sniffed = co_await sniffing;
    }
    const SniffResult sniff = *sniffed;
    if (sniff.kind == SniffResult::LegacyOffice)
        throw LegacyOfficeFormatError();
    if (sniff.kind == SniffResult::Unknown)
        throw UnsupportedFormatError(QStringLiteral("unrecognised container"));
    Parsed out;
    out.format = bookFormatName(sniff.format);
    const BookFormatSpec &spec = bookFormatSpec(sniff.format);
    if (!spec.read)
        throw UnsupportedFormatError(QStringLiteral("unrecognised container"));
    BookReadResult read;
    // The early result is used only if its detected format equals this one; otherwise it could
    // come from another reader. On this path onProgress is not called here.
    if (head && head->reading && head->sniff && *head->sniff == sniff) {
        auto reading = awaitBookWorker(*head->reading);
        read = co_await reading;
    } else {
        // The readers ask from their own thread: they see a flag the UI thread refreshes from isCancelled, so a
        // cancel (or a quit) ends a running parse within a poll and the reader's next check.
        const WorkerCancelFlag cancelFlag(isCancelled);
        BookReadRequest request = readRequest(displayName, cancelFlag.asked());
        request.path = tempPath;
        // Maps the reader's 0 to 1 onto the 0.15 to 0.30 stretch of the whole import: halfway
        // through the read reports 0.225.
        if (onProgress)
            request.onProgress = [onProgress](double f) { onProgress(0.15 + 0.15 * f); };
        auto reading = spec.read(std::move(request));
        read = co_await reading;
    }
    // Numbered titles are given only to formats that ask for them; for others an empty title stays
    // empty.
    out.parsed = spec.numbersUntitledSections ? labelUntitledSections(std::move(read.book)) : std::move(read.book);
    out.encoding = read.encoding;
    co_return out;
}
