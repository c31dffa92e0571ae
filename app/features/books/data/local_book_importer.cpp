#include "features/books/data/local_book_importer.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/storage_io.h"
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/audio/audiobook_probe.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/book_fingerprint.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/comic/comic_manifest.h"
#include "features/books/data/docx_parser.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/mobi_parser.h"
#include "features/books/data/pdf_parser.h"
#include "features/books/data/txt_parser.h"
#include "features/books/domain/book_nav.h"
#include "features/book_links/data/book_link_download.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <memory>

namespace {

const QString kTag = QStringLiteral("LocalBookImporter");
constexpr qint64 kKeyBytes = 1048576;
constexpr qint64 kCopyChunk = 1 << 20;

ImportShelfSync g_defaultShelfSync;

// Keys of the imports running now. Taken on the UI thread; the start-up sweep asks from its worker.
QMutex g_keysMutex;
QSet<QString> g_keysInFlight;
struct KeyInFlight
{
    QString key;
    ~KeyInFlight()
    {
        const QMutexLocker lock(&g_keysMutex);
        g_keysInFlight.remove(key);
    }
};
std::atomic<ImportShelfSync *> g_shelfSync{nullptr};

// Files written without a sync of their own (with the directories that name them), made durable in one wait.
QCoro::Task<> makeDurable(QStringList paths)
{
    auto syncing = runBookWorker([paths]() {
        AppPaths::syncFiles(paths);
        return true;
    });
    co_await syncing;
}

// Removes a file or a directory tree in a worker; a failure is only logged ("<what> cleanup failed: …").
QCoro::Task<> removeLogged(QString path, QString what)
{
    std::exception_ptr failure;
    try {
        auto removing = runBookWorker([path]() {
            const QFileInfo info(path);
            const bool gone = !info.exists() || (info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
            if (!gone)
                throw BookFileError(("cannot remove " + path).toStdString());
            return true;
        });
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logLine(kTag, what + QStringLiteral(" cleanup failed: ") + describeException(failure));
}

// Removes the directory of a book whose import failed; a failure is only logged.
QCoro::Task<> removeOrphan(QString key)
{
    std::exception_ptr failure;
    try {
        auto removal = BookStorage::deleteAll(key);
        co_await removal;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logLine(kTag, QStringLiteral("orphan cleanup failed: ") + describeException(failure));
}

void checkCancelled(const ImportIsCancelled &isCancelled)
{
    if (isCancelled && isCancelled())
        throw ImportCancelledError();
}

void report(const ImportOnProgress &onProgress, double p)
{
    if (onProgress)
        onProgress(p);
}

[[noreturn]] void throwFileTooLarge() { throw BookFileError("file too large"); }

// Copies the stream into `target` chunk by chunk, refusing more than `maxBytes`; the target is flushed and
// closed also when the stream fails.
void writeStreamToFile(QIODevice &stream, const QString &target, qint64 maxBytes)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw BookFileError((QStringLiteral("cannot create ") + target + QStringLiteral(": ") + out.errorString()).toStdString());
    auto finish = [&out] {
        out.flush();
        out.close();
    };
    try {
        // A retried task reads its file again from the start.
        if (stream.isOpen() && !stream.isSequential())
            stream.seek(0);
        if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
            throw BookFileError((QStringLiteral("cannot open the picked file: ") + stream.errorString()).toStdString());
        if (!stream.isSequential() && stream.size() > maxBytes)
            throwFileTooLarge();
        QByteArray chunk(kCopyChunk, Qt::Uninitialized);
        qint64 copied = 0;
        for (;;) {
            const qint64 got = stream.read(chunk.data(), chunk.size());
            if (got < 0)
                throw BookFileError((QStringLiteral("read failed: ") + stream.errorString()).toStdString());
            if (got == 0)
                break;
            // A file that grows while it is copied, or a stream that did not tell its size.
            copied += got;
            if (copied > maxBytes)
                throwFileTooLarge();
            if (out.write(chunk.constData(), got) != got)
                throw BookFileError((QStringLiteral("write failed: ") + out.errorString()).toStdString());
        }
    } catch (...) {
        finish();
        stream.close();
        throw;
    }
    finish();
    stream.close();
}

void removeTempFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        logLine(kTag, QStringLiteral("tmp cleanup failed: ") + file.errorString());
}

QString jsonText(const QJsonValue &v)
{
    QJsonArray wrapper{v};
    QByteArray doc = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// meta.json with its fields in their fixed order (a QJsonObject would sort them).
QByteArray metaJson(const QString &key, const QString &format, const std::optional<QString> &encoding,
                    const QStringList &titles)
{
    QJsonArray sections;
    for (int i = 0; i < titles.size(); ++i)
        sections.append(QJsonObject{{QStringLiteral("idx"), i}, {QStringLiteral("title"), titles[i]}});
    QString out = QStringLiteral("{\"book_key\":") + jsonText(key) + QStringLiteral(",\"source\":\"local\"")
        + QStringLiteral(",\"format\":") + jsonText(format);
    if (encoding)
        out += QStringLiteral(",\"encoding\":") + jsonText(*encoding);
    out += QStringLiteral(",\"sections\":") + jsonText(sections) + QStringLiteral(",\"last_updated\":")
        + jsonText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))) + u'}';
    return out.toUtf8();
}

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

// One section laid out and written by a worker.
struct StoredSection
{
    QList<int> offsets;
    QString text;
    QByteArray revPart;  // its part of the text revision
    QStringList files;   // the absolute paths written
};

// What follows the section files, computed in one worker.
struct FinishedTexts
{
    std::optional<QJsonObject> nav;
    QByteArray meta;
    QString textRev;
};

// The section writers' threads: a few at once already keep the device busy; more would only take the cores
// the UI thread and the rest of the application need.
QThreadPool &sectionWriters()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return made;
    }();
    return *pool;
}

// Lays out and writes every section in workers, several at once; the caller takes the results in order. Once
// `stop` is set, a job that has not started yet writes nothing.
QList<QFuture<BookWorkerOutcome<StoredSection>>> startStoringSections(const QString &key,
                                                                      const QList<LocalImportSection> &sections,
                                                                      std::shared_ptr<std::atomic<bool>> stop)
{
    const QString base = BookStorage::root();
    QList<QFuture<BookWorkerOutcome<StoredSection>>> jobs;
    jobs.reserve(sections.size());
    auto plan = std::make_shared<const BookPicturePlan>(planBookPictures(sections));
    for (int i = 0; i < sections.size(); ++i) {
        jobs.append(startBookWorker([base, key, i, blocks = sections[i].blocks, stop, plan]() {
            StoredSection out;
            if (stop->load())
                return out;
            BookSectionLayout layout = layoutBookSection(key, i, blocks, plan.get());
            for (const BookSectionImage &image : layout.images)
                out.files.append(
                    BookStorage::writeImageIn(base, key, i, image.index, image.image.bytes, image.image.ext));
            const QByteArray utf8 = layout.text.toUtf8();
            out.files.append(BookStorage::writeSectionIn(base, key, i, utf8));
            out.revPart = bookTextRevPart(utf8);
            out.offsets = std::move(layout.offsets);
            out.text = std::move(layout.text);
            return out;
        }, &sectionWriters()));
    }
    return jobs;
}

Book bookOfRow(const UserBookLocal &row)
{
    Book b;
    b.bookKey = row.bookKey;
    b.title = row.title;
    b.author = row.author;
    b.format = row.format;
    b.sectionCount = static_cast<int>(row.sectionCount);
    b.coverUrl = row.coverUrl;
    b.source = row.source;
    b.createdAt = row.createdAt;
    return b;
}

} // namespace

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
    ImportShelfSync *sync = g_shelfSync.load();
    return sync ? *sync : g_defaultShelfSync;
}

void ImportShelfSync::setInstance(ImportShelfSync *sync) { g_shelfSync.store(sync); }

// ---- Free functions ----

ImportFile ImportFile::fromPath(const QString &path)
{
    const QFileInfo info(path);
    return {path, info.fileName(), info.size(), std::make_shared<QFile>(path)};
}

namespace {

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

void planSectionPictures(BookPicturePlan &plan, int sectionIndex, const QList<LocalImportBlock> &blocks)
{
    int next = 0;
    for (const LocalImportBlock &block : blocks) {
        if (!block.image)
            continue;
        const auto key = std::make_pair(block.image->bytes.constData(), block.image->ext);
        if (!plan.contains(key))
            plan.insert(key, {sectionIndex, next++});
    }
}

} // namespace

BookPicturePlan planBookPictures(const QList<LocalImportSection> &sections)
{
    BookPicturePlan plan;
    for (int i = 0; i < sections.size(); ++i)
        planSectionPictures(plan, i, sections[i].blocks);
    return plan;
}

BookSectionLayout layoutBookSection(const QString &bookKey, int sectionIndex, const QList<LocalImportBlock> &blocks,
                                    const BookPicturePlan *plan)
{
    BookPicturePlan own;
    if (!plan) {
        planSectionPictures(own, sectionIndex, blocks);
        plan = &own;
    }
    BookSectionLayout layout;
    layout.offsets.reserve(blocks.size());
    // The lines go straight into the section's text: a section of thousands of pictures holds no list of them.
    QString &text = layout.text;
    bool anyLine = false;
    const QString imagePrefix = QChar(0xFFFC) + AppPaths::dirName(bookKey) + QStringLiteral("/images/");
    QSet<int> written;
    for (const LocalImportBlock &block : blocks) {
        if (!block.image && isBlank(block.text.value_or(QString()))) {
            layout.offsets.append(-1);
            continue;
        }
        if (anyLine)
            text += u'\n';
        anyLine = true;
        layout.offsets.append(static_cast<int>(text.size()));
        if (block.image) {
            const BookPicturePlace place = plan->value(std::make_pair(block.image->bytes.constData(), block.image->ext),
                                                       BookPicturePlace{sectionIndex, 0});
            if (place.section == sectionIndex && !written.contains(place.number)) {
                written.insert(place.number);
                layout.images.append({*block.image, place.number});
            }
            text += imagePrefix;
            text += QString::number(place.section);
            text += u'_';
            text += QString::number(place.number);
            text += u'.';
            text += block.image->ext;
        } else {
            text += *block.text;
        }
    }
    return layout;
}

QString bookKeyOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BookFileError((QStringLiteral("cannot open ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = kKeyBytes;
    while (left > 0) {
        const QByteArray chunk = file.read(std::min<qint64>(left, 65536));
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        left -= chunk.size();
    }
    return QStringLiteral("local-") + QString::fromLatin1(hash.result().toHex().left(32));
}

QString titleFromSourceName(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("Untitled");
    QString decoded = QUrl::fromPercentEncoding(name->toUtf8());
    if (decoded.contains(QChar::ReplacementCharacter) && !name->contains(QChar::ReplacementCharacter))
        decoded = *name;
    QString t = decoded.trimmed();
    const int dot = static_cast<int>(t.lastIndexOf(u'.'));
    if (dot >= 0) {
        const QString ext = t.mid(dot + 1).toLower();
        if (bookFormatExtensionList().contains(ext))
            t.truncate(dot);
    }
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'_' || c.isSpace()) {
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
    if (dot < 0 || dot == path.size() - 1)
        return false;
    QString ext = path.mid(dot + 1);
    const int cut = static_cast<int>(std::min<qsizetype>(ext.indexOf(u'?') < 0 ? ext.size() : ext.indexOf(u'?'),
                                                         ext.indexOf(u'#') < 0 ? ext.size() : ext.indexOf(u'#')));
    ext = ext.left(cut).toLower();
    static const QStringList kImportable = {
        QStringLiteral("epub"), QStringLiteral("pdf"),  QStringLiteral("txt"), QStringLiteral("mobi"),
        QStringLiteral("prc"),  QStringLiteral("azw"),  QStringLiteral("azw3"), QStringLiteral("docx"),
        QStringLiteral("m4b"),  QStringLiteral("m4a"),  QStringLiteral("mp4"), QStringLiteral("mp3"),
        QStringLiteral("cbz"),  QStringLiteral("cbt"),  QStringLiteral("cbr"), QStringLiteral("cb7")};
    return kImportable.contains(ext);
}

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
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList roots = {QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                               QDir::tempPath() + QStringLiteral("/") + QCoreApplication::applicationName()};
    for (const QString &root : roots) {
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

struct LocalBookImporter::Parsed
{
    std::optional<QString> encoding;
    QString format;
    LocalImportResult parsed;
};

LocalBookImporter::LocalBookImporter(AppDatabase &db, const BookParseLimits &limits) : m_db(db), m_limits(limits) {}

LocalBookImporter &LocalBookImporter::instance() { return AppScope::instance().get<LocalBookImporter>(); }

std::unique_ptr<LocalBookImporter> LocalBookImporter::create(AppScope &)
{
    return std::make_unique<LocalBookImporter>(DatabaseService::instance().db());
}

QString LocalBookImporter::newTempPath()
{
    const QString dir = BookStorage::hasRoot() ? BookStorage::root()
                                               : AppPaths::documentsPath() + QStringLiteral("/books");
    AppPaths::makeDirectory(dir);
    static std::atomic<int> counter{0};
    QString path;
    do {
        // Two imports in the same microsecond (never from the queue, which runs one at a time) get a suffix.
        const int n = counter.fetch_add(1);
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        path = dir + u'/' + tempFilePrefix() + QString::number(micros + n % 1000) + QStringLiteral(".bin");
    } while (QFileInfo::exists(path));
    return path;
}

// Fills a new temporary file in a worker; on any failure the file is removed and the failure passed on.
QCoro::Task<QString> LocalBookImporter::writeTempFile(std::function<void(const QString &)> fill)
{
    const QString temp = newTempPath();
    auto writing = runBookWorker([fill, temp]() {
        fill(temp);
        return true;
    });
    std::exception_ptr failure;
    try {
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        removeTempFile(temp);
        std::rethrow_exception(failure);
    }
    co_return temp;
}

QCoro::Task<Book> LocalBookImporter::import(ImportFile file, ImportIsCancelled isCancelled, ImportOnProgress onProgress)
{
    if (!file.stream)
        throw UnsupportedFormatError(
            QStringLiteral("the picked file has no byte stream: the file dialog must be asked to provide one"));
    report(onProgress, 0.02);
    // Nothing is copied of a file no reader would take.
    const qint64 maxBytes = m_limits.maxAnyFileBytes();
    if (file.size > maxBytes)
        throwFileTooLarge();
    std::shared_ptr<QIODevice> stream = file.stream;
    auto copy = writeTempFile([stream, maxBytes](const QString &temp) { writeStreamToFile(*stream, temp, maxBytes); });
    const QString temp = co_await copy;
    report(onProgress, 0.05);
    auto core = importFromTempFile(temp, isCancelled, onProgress, file.name, QStringLiteral("file"));
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFromBytes(QByteArray bytes, ImportIsCancelled isCancelled,
                                                     ImportOnProgress onProgress, QString origin,
                                                     std::optional<QString> sourceUrl)
{
    report(onProgress, 0.1);
    auto write = writeTempFile([bytes](const QString &temp) {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
            throw BookFileError((QStringLiteral("cannot write ") + temp + QStringLiteral(": ") + out.errorString()).toStdString());
    });
    const QString temp = co_await write;
    auto core = importFromTempFile(temp, isCancelled, onProgress, std::nullopt, origin, sourceUrl);
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFetched(ImportFill fill, ImportIsCancelled isCancelled,
                                                   ImportOnProgress onProgress, QString origin,
                                                   std::optional<QString> displayName,
                                                   std::optional<QString> sourceUrl)
{
    report(onProgress, 0.02);
    const QString temp = newTempPath();
    std::exception_ptr failure;
    try {
        auto filling = fill(temp);
        co_await filling;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        removeTempFile(temp);
        std::rethrow_exception(failure);
    }
    report(onProgress, 0.05);
    auto core = importFromTempFile(temp, isCancelled, onProgress, displayName, origin, sourceUrl);
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFromUrl(QString url, CancelToken *token, ImportIsCancelled isCancelled,
                                                   ImportOnProgress onProgress, QString origin,
                                                   std::optional<QString> sourceUrl)
{
    report(onProgress, 0.0);
    const QString temp = newTempPath();
    try {
        auto download = downloadBookLink(url, temp, token, onProgress, BookLinkDownloadSettings::current());
        co_await download;
    } catch (const LinkGivesNoBookError &error) {
        throw UnsupportedFormatError(error.reason);
    }
    report(onProgress, 0.1);
    // The title falls back to the name in the link passed in, not in the address a redirect led to.
    const std::optional<QString> displayName = lastPathSegmentOfLink(url);
    auto core = importFromTempFile(temp, isCancelled, onProgress, displayName, origin, sourceUrl);
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFromTempFile(QString tempPath, ImportIsCancelled isCancelled,
                                                        ImportOnProgress onProgress,
                                                        std::optional<QString> displayName, QString origin,
                                                        std::optional<QString> sourceUrl,
                                                        std::optional<QString> password)
{
    // Set once the book's directory may hold files; cleared when the rows are committed.
    std::optional<QString> createdKey;
    std::exception_ptr failure;
    std::optional<Book> book;
    // A comic that needs a password keeps its copy, so that the user can try one.
    std::optional<ComicEncryptedError> locked;
    try {
        auto core = importCore(tempPath, isCancelled, onProgress, displayName, origin, sourceUrl, password, createdKey);
        book = co_await core;
    } catch (const ComicEncryptedError &error) {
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
    if (createdKey) {
        auto removal = removeOrphan(*createdKey);
        co_await removal;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<Book> LocalBookImporter::importCore(QString tempPath, ImportIsCancelled isCancelled,
                                                ImportOnProgress onProgress, std::optional<QString> displayName,
                                                QString origin, std::optional<QString> sourceUrl,
                                                std::optional<QString> password, std::optional<QString> &createdKey)
{
    checkCancelled(isCancelled);
    auto hashing = runBookWorker([tempPath]() { return bookKeyOfFile(tempPath); });
    const QString key = co_await hashing;

    // Two imports of the same book at once (the importer is not only called through the queue) would write
    // into one directory, and the loser's clean-up would delete the winner's files: the second is a duplicate.
    {
        const QMutexLocker lock(&g_keysMutex);
        if (g_keysInFlight.contains(key))
            throw DuplicateBookError(key);
        g_keysInFlight.insert(key);
    }
    const KeyInFlight inFlight{key};

    // The sniff only reads the file: it runs while the database looks the key up, and a duplicate drops it.
    auto sniffing = startBookWorker([tempPath]() { return sniffBookFormat(tempPath); });

    const QString lookupSql = QStringLiteral("SELECT * FROM user_books WHERE book_key = ?");
    const QList<SqlValue> lookupArgs{SqlValue{key}};
    auto lookup = m_db.select(lookupSql, lookupArgs);
    const QList<SqlRow> existing = co_await lookup;
    if (!existing.isEmpty()) {
        const UserBookLocal row = m_db.userBooks().readRow(existing.first());
        if (bookFormatIsAudioName(row.format) && !QFileInfo::exists(BookStorage::audioPathFor(key, row.format))) {
            auto move = BookStorage::moveAudioIn(key, row.format, tempPath);
            co_await move;
            co_return bookOfRow(row);
        }
        auto nav = addNavToExisting(row, tempPath, isCancelled, displayName);
        co_await nav;
        throw DuplicateBookError(key);
    }
    report(onProgress, 0.15);
    checkCancelled(isCancelled);

    auto sniffed = awaitBookWorker(sniffing);
    const SniffResult sniff = co_await sniffed;
    if (sniff.kind == SniffResult::Book && bookFormatIsAudio(sniff.format)) {
        auto audio = importAudiobook(tempPath, key, bookFormatName(sniff.format), isCancelled, onProgress, origin,
                                     displayName, sourceUrl, createdKey);
        co_return co_await audio;
    }
    if (sniff.kind == SniffResult::Book && bookFormatIsComic(sniff.format)) {
        auto comic = importComic(tempPath, key, bookFormatName(sniff.format), isCancelled, onProgress, origin, password,
                                 displayName, sourceUrl, createdKey);
        co_return co_await comic;
    }
    if (sniff.kind == SniffResult::Unknown) {
        if (std::optional<ComicUnsupportedContainerError> refusal = comicContainerRefusal(tempPath))
            throw *refusal;
    }

    // The whole-file fingerprint only reads the temporary file, which stays as it is until the import ends: it
    // runs beside the parse and is awaited where the row needs it (dropped when the import fails before).
    auto fingerprinting = startBookWorker([tempPath]() { return fileFingerprintSync(tempPath); });

    auto parsing = parse(tempPath, key, isCancelled, displayName, onProgress, sniff);
    const Parsed parsed = co_await parsing;
    const LocalImportResult &book = parsed.parsed;

    report(onProgress, 0.3);
    checkCancelled(isCancelled);
    createdKey = key;

    // Every file is written without a sync of its own; one wait for exactly these files (and the directories
    // that name them) makes them durable before the rows that point at them are committed.
    QStringList written;
    std::optional<QString> coverPath;
    if (book.coverBytes && book.coverExt) {
        auto cover = BookStorage::writeCover(key, *book.coverBytes, *book.coverExt, AppPaths::WriteSync::Batch);
        coverPath = co_await cover;
        written.append(*coverPath);
    }

    const int n = static_cast<int>(book.sections.size());
    auto stopStoring = std::make_shared<std::atomic<bool>>(false);
    QList<QFuture<BookWorkerOutcome<StoredSection>>> storing =
        startStoringSections(key, book.sections, stopStoring);
    QList<QList<int>> offsets;
    QList<QList<LocalImportBlock>> blocks;
    QStringList texts;
    QStringList titles;
    QList<QByteArray> revParts;
    std::exception_ptr storeFailure;
    try {
        for (int i = 0; i < n; ++i) {
            checkCancelled(isCancelled);
            auto stored = awaitBookWorker(storing[i]);
            StoredSection section = co_await stored;
            written.append(section.files);
            offsets.append(std::move(section.offsets));
            blocks.append(book.sections[i].blocks);
            texts.append(std::move(section.text));
            titles.append(book.sections[i].title);
            revParts.append(std::move(section.revPart));
            report(onProgress, 0.3 + 0.55 * (i + 1) / n);
        }
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (storeFailure) {
        // The clean-up removes the book's directory: no worker may be writing into it by then.
        stopStoring->store(true);
        for (QFuture<BookWorkerOutcome<StoredSection>> &job : storing)
            co_await job;
        std::rethrow_exception(storeFailure);
    }

    // The files written so far are made durable while the navigation and meta.json are worked out and written;
    // both waits end before the rows. In workers of their own, so a slow device never holds up the storage
    // thread's other work (a chapter the reader opens meanwhile).
    const QString booksRoot = BookStorage::root();
    const QString bookDirPath = BookStorage::dirFor(AppPaths::dirName(key));
    auto sectionsDurable = startBookWorker([written, bookDirPath]() {
        QStringList paths = written;
        for (const QString &dir : {bookDirPath + QStringLiteral("/sections"), bookDirPath + QStringLiteral("/images")}) {
            if (QFileInfo(dir).isDir())
                paths.append(dir);
        }
        AppPaths::syncFiles(paths);
        return true;
    });
    written.clear();

    // The navigation, meta.json and the text revision take tens of milliseconds on a long book: off the UI
    // thread.
    auto finishing = runBookWorker([offsets, blocks, texts, titles, toc = book.toc, key, format = parsed.format,
                                    encoding = parsed.encoding, revParts]() {
        FinishedTexts out;
        if (const std::optional<BookNav> nav = resolveBookNav(offsets, blocks, texts, titles, toc))
            out.nav = nav->toJson();
        out.meta = metaJson(key, format, encoding, titles);
        out.textRev = bookTextRevOfParts(revParts);
        return out;
    });
    const FinishedTexts finished = co_await finishing;
    if (finished.nav) {
        auto writeNav = BookStorage::writeNav(key, *finished.nav, AppPaths::WriteSync::Batch);
        co_await writeNav;
        written.append(BookStorage::navPathFor(key));
    }
    const QString metaPath = BookStorage::metaPathFor(key);
    auto writeMeta = StorageIo::run([metaPath, meta = finished.meta]() {
        AppPaths::writeFileInPlace(metaPath, meta, AppPaths::WriteSync::Batch);
    });
    co_await writeMeta;
    written.append(metaPath);
    auto restDurable = runBookWorker([written, booksRoot, bookDirPath]() {
        // The book's directory holds its new names, the root holds the book's directory, and the root itself
        // may be new too.
        AppPaths::syncFiles(QStringList(written) << bookDirPath << booksRoot << QFileInfo(booksRoot).absolutePath());
        return true;
    });
    co_await restDurable;
    auto sectionsSynced = awaitBookWorker(sectionsDurable);
    co_await sectionsSynced;
    report(onProgress, 0.9);
    checkCancelled(isCancelled);

    const QDateTime now = QDateTime::currentDateTime();
    const QString dir = AppPaths::dirName(key);
    QList<SqlStatement> sectionStatements;
    sectionStatements.reserve(n);
    for (int i = 0; i < n; ++i) {
        const BookSectionsCompanion section =
            BookSectionsCompanion::insert(key, i, titles[i], now)
                .withContentPath(Value<QString>(dir + QStringLiteral("/sections/") + QString::number(i)
                                                + QStringLiteral(".txt")))
                .withIsDownloaded(Value<bool>(true));
        sectionStatements.append(m_db.bookSections().insert(section));
    }
    NewBookRow newRow{key, book.title, book.author, parsed.format, n, coverPath, now, origin, sourceUrl,
                      finished.textRev};
    auto committing = commitBook(std::move(newRow), std::move(fingerprinting), std::move(sectionStatements),
                                 onProgress, createdKey);
    co_return co_await committing;
}

QCoro::Task<Book> LocalBookImporter::commitBook(NewBookRow b,
                                                std::optional<QFuture<BookWorkerOutcome<FileFingerprint>>> fingerprinting,
                                                QList<SqlStatement> sectionStatements, ImportOnProgress onProgress,
                                                std::optional<QString> &createdKey)
{
    std::optional<FileFingerprint> fingerprint;
    std::exception_ptr fingerprintFailure;
    try {
        if (fingerprinting) {
            auto hashingAll = awaitBookWorker(*fingerprinting);
            fingerprint = co_await hashingAll;
        }
    } catch (...) {
        fingerprintFailure = std::current_exception();
    }
    if (fingerprintFailure)
        logLine(kTag, QStringLiteral("fingerprint failed: ") + describeException(fingerprintFailure));

    UserBooksCompanion row = UserBooksCompanion::insert(b.key, b.title, b.format, b.createdAt)
                                 .withAuthor(Value<QString>(b.author))
                                 .withCoverUrl(Value<QString>(b.coverPath))
                                 .withSectionCount(Value<qint64>(qint64(b.sectionCount)))
                                 .withSource(Value<QString>(QStringLiteral("local")))
                                 .withOrigin(Value<QString>(b.origin))
                                 .withSourceUrl(Value<QString>(b.sourceUrl))
                                 .withTextRev(Value<QString>(b.textRev));
    if (fingerprint)
        row = row.withFileSize(Value<qint64>(fingerprint->size)).withContentSha(Value<QString>(fingerprint->sha));
    const SqlStatement insert = m_db.userBooks().insert(row);
    ImportShelfSync *sync = &ImportShelfSync::instance();
    const QString key = b.key;
    auto commit = m_db.runInTransaction([insert, sectionStatements, sync, key](SqlConnection &conn) {
        conn.execute(insert);
        sync->adoptRemoteShelfFacts(conn, key);
        for (const SqlStatement &s : sectionStatements)
            conn.execute(s);
        return true;
    });
    co_await commit;

    report(onProgress, 1.0);
    createdKey.reset();
    ImportShelfSync::instance().shelfChanged();

    Book result;
    result.bookKey = b.key;
    result.title = b.title;
    result.author = b.author;
    result.format = b.format;
    result.sectionCount = b.sectionCount;
    result.coverUrl = b.coverPath;
    result.source = QStringLiteral("local");
    result.createdAt = b.createdAt;
    co_return result;
}

QCoro::Task<Book> LocalBookImporter::importComic(QString tempPath, QString key, QString format,
                                                 ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                                 QString origin, std::optional<QString> password,
                                                 std::optional<QString> displayName,
                                                 std::optional<QString> sourceUrl, std::optional<QString> &createdKey)
{
    const QString pagesDir = BookStorage::comicPagesDirFor(key);
    const QString fallback = titleFromSourceName(displayName);
    auto fingerprinting = startBookWorker([tempPath]() { return fileFingerprintSync(tempPath); });
    createdKey = key;
    LocalComicResult comic;
    try {
        const BookParseLimits limits = m_limits;
        auto parsing = runNamedBookWorker(QStringLiteral("comic-parse-") + key, [tempPath, fallback, password, pagesDir, limits]() {
            return parseComicAtPath(tempPath, fallback, password, pagesDir, limits);
        });
        comic = co_await parsing;
    } catch (const ComicEncryptedError &error) {
        // An encrypted CBR cannot be opened with any password here: nothing is kept to try one with.
        if (format == QLatin1String("cbr"))
            throw ComicEncryptedError(false);
        throw ComicEncryptedError(error.wrongPassword, LockedComicFile{tempPath, displayName, origin, sourceUrl});
    }
    report(onProgress, 0.85);
    checkCancelled(isCancelled);

    const ComicPageFile &coverPage = comic.pages[comic.coverIndex];
    const QString coverSource = pagesDir + u'/' + coverPage.file;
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

    const int n = int(comic.pages.size());
    QJsonObject meta{{QStringLiteral("book_key"), key},
                     {QStringLiteral("source"), QStringLiteral("local")},
                     {QStringLiteral("format"), format},
                     {QStringLiteral("sections"), QJsonArray()},
                     {QStringLiteral("pages"), n},
                     {QStringLiteral("last_updated"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}};
    auto writingMeta = BookStorage::writeMeta(key, meta);
    co_await writingMeta;

    // Pages and cover were written without a sync of their own: one wait makes them durable before the row.
    const QString bookDir = BookStorage::dirFor(AppPaths::dirName(key));
    const QString booksRoot = BookStorage::root();
    QStringList written{coverPath, pagesDir, bookDir, booksRoot};
    for (const ComicPageFile &p : comic.pages)
        written.append(pagesDir + u'/' + p.file);
    auto durable = makeDurable(written);
    co_await durable;

    report(onProgress, 0.9);
    checkCancelled(isCancelled);
    NewBookRow newRow{key, comic.title, comic.author, format, n, coverPath, QDateTime::currentDateTime(), origin,
                      sourceUrl, QString()};
    auto committing = commitBook(std::move(newRow), std::move(fingerprinting), {}, onProgress, createdKey);
    co_return co_await committing;
}

QCoro::Task<AudiobookInfo> LocalBookImporter::probeAudioInWorker(QString path, QString key, AudioContainer container,
                                                                 bool cover)
{
    auto probing = runNamedBookWorker(QStringLiteral("audio-probe-") + key, [path, container, cover]() {
        return probeAudiobook(path, container, cover);
    });
    co_return co_await probing;
}

QCoro::Task<Book> LocalBookImporter::importAudiobook(QString tempPath, QString key, QString format,
                                                     ImportIsCancelled isCancelled, ImportOnProgress onProgress,
                                                     QString origin, std::optional<QString> displayName,
                                                     std::optional<QString> sourceUrl,
                                                     std::optional<QString> &createdKey)
{
    const AudioContainer container = format == QLatin1String("mp3") ? AudioContainer::mp3 : AudioContainer::mp4;
    AudiobookInfo info;
    try {
        auto probing = probeAudioInWorker(tempPath, key, container, true);
        info = co_await probing;
    } catch (const AudiobookProbeException &e) {
        throw AudiobookUnreadableError(e.message);
    }
    report(onProgress, 0.3);
    checkCancelled(isCancelled);
    createdKey = key;

    QList<AudiobookChapter> sections = info.chapters;
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i].title.isEmpty())
            sections[i].title = untitledSectionLabel(i);

    std::optional<QString> coverPath;
    QStringList written;
    if (info.cover) {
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

    auto moving = BookStorage::moveAudioIn(key, format, tempPath);
    const QString audioPath = co_await moving;
    const QString bookDir = BookStorage::dirFor(AppPaths::dirName(key));
    written << audioPath << BookStorage::audioInfoPathFor(key) << bookDir << BookStorage::root();
    auto durable = makeDurable(written);
    co_await durable;
    report(onProgress, 0.9);
    checkCancelled(isCancelled);

    const QString title = info.title.value_or(titleFromSourceName(displayName));
    auto committing = commitAudiobook(info.author, key, sections, coverPath, format, origin, sourceUrl, title,
                                      audioPath, onProgress, createdKey);
    co_return co_await committing;
}

QCoro::Task<Book> LocalBookImporter::commitAudiobook(std::optional<QString> author, QString key,
                                                     QList<AudiobookChapter> sections,
                                                     std::optional<QString> coverPath, QString format, QString origin,
                                                     std::optional<QString> sourceUrl, QString title,
                                                     std::optional<QString> audioPath, ImportOnProgress onProgress,
                                                     std::optional<QString> &createdKey)
{
    // One audio file is the book's content; a book of many parts has no single file to fingerprint.
    std::optional<QFuture<BookWorkerOutcome<FileFingerprint>>> fingerprinting;
    if (audioPath)
        fingerprinting = startBookWorker([path = *audioPath]() { return fileFingerprintSync(path); });
    const QDateTime now = QDateTime::currentDateTime();
    QList<SqlStatement> sectionStatements;
    for (int i = 0; i < sections.size(); ++i)
        sectionStatements.append(m_db.bookSections().insert(
            BookSectionsCompanion::insert(key, i, sections[i].title, now).withIsDownloaded(Value<bool>(true))));
    NewBookRow row{key, title, author, format, int(sections.size()), coverPath, now, origin, sourceUrl, QString()};
    auto committing = commitBook(std::move(row), std::move(fingerprinting), std::move(sectionStatements), onProgress,
                                 createdKey);
    co_return co_await committing;
}

std::chrono::milliseconds LocalBookImporter::audioPartRetryDelay{2000};

QString LocalBookImporter::audioPartsBookKey(const QString &sourceUrl)
{
    const QByteArray digest = QCryptographicHash::hash(sourceUrl.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("local-") + QString::fromLatin1(digest.left(32));
}

QCoro::Task<bool> LocalBookImporter::audioComplete(QString bookKey)
{
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    if (!json)
        co_return false;
    const QJsonArray parts = json->value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty())
        co_return false;
    for (const QJsonValue &part : parts) {
        const QJsonValue file = part.toObject().value(QStringLiteral("file"));
        if (!file.isString() || !isBookRelativePath(file.toString())
            || !QFileInfo::exists(BookStorage::audioFilePath(bookKey, file.toString())))
            co_return false;
    }
    co_return true;
}

namespace {

// Covers come from anywhere a catalogue points: kept small, and only what decodes as a picture.
constexpr qint64 kAudioCoverMaxBytes = 8 * 1024 * 1024;

// The parts' own network manager, ended (with whatever is still in flight) when the work that made it ends;
// later, not at once, since an aborted transfer resumes its coroutine from inside the reply's abort().
using PartsClient = std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)>;
PartsClient newPartsClient()
{
    PartsClient client(new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); });
    client->setTransferTimeout(0);
    return client;
}

// The pause before a part's second attempt. A cancellation (the fetch's owner going) ends it in a later turn of
// the event loop, as it aborts a transfer (a posted call, so no timer has to run for it at exit), and a
// cancelled fetch does not sleep on past its owner.
class RetryPause
{
public:
    RetryPause(std::chrono::milliseconds delay, CancelToken *token) : m_state(std::make_shared<State>())
    {
        m_state->delay = delay;
        m_state->token = token;
    }
    bool await_ready() const noexcept { return m_state->token && m_state->token->isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        State *state = m_state.get();
        state->handle = handle;
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [state] { state->wake(); });
        if (state->token)
            QObject::connect(state->token, &CancelToken::cancelled, &state->timer, [state] {
                QMetaObject::invokeMethod(&state->timer, [state] { state->wake(); }, Qt::QueuedConnection);
            });
        state->timer.start(state->delay);
    }
    void await_resume() const noexcept {}

private:
    // Shared by the copies the coroutine's promise makes of its awaiter.
    struct State : std::enable_shared_from_this<State> {
        std::chrono::milliseconds delay{0};
        CancelToken *token = nullptr;
        QTimer timer;
        std::coroutine_handle<> handle;
        void wake()
        {
            if (!handle)
                return;
            // Held until the resumed coroutine is done with its awaiter, which may free this state.
            const std::shared_ptr<State> keep = shared_from_this();
            timer.stop();
            std::exchange(handle, {}).resume();
        }
    };
    std::shared_ptr<State> m_state;
};

// One part into `dest`, with one more attempt after the retry delay when the server failed (5xx) or could not
// be reached; a cancellation, any other answer and a second failure propagate.
QCoro::Task<> downloadAudioPart(QNetworkAccessManager &client, QString url, QString dest, CancelToken *token,
                                QString label, std::function<void(qint64, qint64)> onBytes,
                                std::function<void()> beforeRetry)
{
    const BookLinkDownloadSettings settings = BookLinkDownloadSettings::current();
    for (int attempt = 1;; ++attempt) {
        std::optional<QString> retryReason;
        try {
            auto download = downloadWebFile(client, url, dest, token, onBytes, settings);
            co_await download;
            co_return;
        } catch (const HttpRequestError &e) {
            if (attempt > 1 || e.isCancelled() || (e.response() && e.statusCode() < 500))
                throw;
            retryReason = e.toString();
        } catch (const LinkGivesNoBookError &e) {
            throw AudiobookUnreadableError(label + QStringLiteral(": ") + e.reason);
        }
        logLine(kTag, label + QStringLiteral(" retry: ") + *retryReason);
        RetryPause pause(LocalBookImporter::audioPartRetryDelay, token);
        co_await pause;
        if (token && token->isCancelled())
            throw ImportCancelledError();
        if (beforeRetry)
            beforeRetry();
    }
}

QByteArray fileHead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BookFileError(("cannot read " + path + ": " + f.errorString()).toStdString());
    return f.read(64);
}

struct FetchedCover
{
    QByteArray bytes;
    QString ext;
};

// The cover at `url` when it is a picture of at least 64 bytes sent as an image; none otherwise (logged).
QCoro::Task<std::optional<FetchedCover>> fetchAudioCover(QNetworkAccessManager &client, QString url, QString dest)
{
    std::optional<FetchedCover> out;
    std::exception_ptr failure;
    try {
        BookLinkDownloadSettings settings = BookLinkDownloadSettings::current();
        settings.maxBytes = kAudioCoverMaxBytes;
        auto download = downloadWebFile(client, url, dest, nullptr, {}, settings);
        const WebFileDownload got = co_await download;
        QFile f(dest);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const bool picture = !QImageReader::imageFormat(&buffer).isEmpty();
        if (bytes.size() >= 64 && got.contentType.startsWith(QLatin1String("image/")) && picture)
            out = FetchedCover{bytes, got.contentType.contains(QLatin1String("png")) ? QStringLiteral("png")
                                                                                    : QStringLiteral("jpg")};
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(dest);
    if (failure)
        logLine(kTag, QStringLiteral("cover fetch failed: ") + describeException(failure));
    co_return out;
}

// A new parts-form book's files: its cover (when it has one; the stored path is returned), audio.json, meta.json.
QCoro::Task<std::optional<QString>> storePartsBookFiles(QString key, std::optional<FetchedCover> cover,
                                                        QList<AudioInfoPart> layout, QList<AudiobookChapter> sections)
{
    std::optional<QString> coverPath;
    if (cover) {
        auto writing = BookStorage::writeCover(key, cover->bytes, cover->ext);
        coverPath = co_await writing;
    }
    auto writingInfo = BookStorage::writeAudioInfo(key, partsAudioInfoJson(layout, sections));
    co_await writingInfo;
    auto writingMeta = BookStorage::writeMeta(key, audiobookMetaJson(key, QStringLiteral("mp3"), sections));
    co_await writingMeta;
    co_return coverPath;
}

template <class E>
bool failedWith(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QCoro::Task<Book> LocalBookImporter::importAudioParts(std::optional<QString> author, CancelToken *token,
                                                      QString coverUrl, ImportIsCancelled isCancelled,
                                                      ImportOnProgress onProgress, QList<AudioPartSource> parts,
                                                      QString sourceUrl, QString title)
{
    if (parts.isEmpty())
        throw AudiobookUnreadableError(QStringLiteral("no parts"));
    const QString key = audioPartsBookKey(sourceUrl);
    {
        const QMutexLocker lock(&g_keysMutex);
        if (g_keysInFlight.contains(key))
            throw DuplicateBookError(key);
        g_keysInFlight.insert(key);
    }
    const KeyInFlight inFlight{key};
    auto lookup = m_db.select(QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    const QList<SqlRow> existing = co_await lookup;
    const bool existed = !existing.isEmpty();
    if (existed) {
        auto checking = audioComplete(key);
        if (co_await checking)
            throw DuplicateBookError(key);
    }
    const QString staging = BookStorage::stagingDirFor(key);
    std::optional<Book> book;
    std::exception_ptr failure;
    try {
        auto core = importAudioPartsCore(author, token, coverUrl, isCancelled, onProgress, parts, sourceUrl, title,
                                         key, staging, existed);
        book = co_await core;
    } catch (...) {
        failure = std::current_exception();
    }
    // Staged parts are kept only for a retry after a network, disk or server failure.
    const bool keepStaging = failure && !(isCancelled && isCancelled()) && !failedWith<ImportCancelledError>(failure)
                             && !failedWith<AudiobookUnreadableError>(failure);
    if (!keepStaging) {
        auto removing = removeLogged(staging, QStringLiteral("staging"));
        co_await removing;
    }
    if (!failure)
        co_return std::move(*book);
    if (!existed) {
        auto removal = removeOrphan(key);
        co_await removal;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<Book> LocalBookImporter::importAudioPartsCore(std::optional<QString> author, CancelToken *token,
                                                          QString coverUrl, ImportIsCancelled isCancelled,
                                                          ImportOnProgress onProgress, QList<AudioPartSource> parts,
                                                          QString sourceUrl, QString title, QString key,
                                                          QString staging, bool existed)
{
    if (!QDir().mkpath(staging))
        throw BookFileError(("cannot create " + staging).toStdString());
    PartsClient client = newPartsClient();
    const int n = int(parts.size());
    const bool allSized = std::all_of(parts.begin(), parts.end(), [](const AudioPartSource &p) { return p.sizeBytes.has_value(); });
    qint64 total = -1;
    if (allSized) {
        total = 0;
        for (const AudioPartSource &p : parts)
            total += *p.sizeBytes;
    }
    report(onProgress, 0.0);
    const auto staged = [&staging](int i) { return staging + u'/' + QString::number(i).rightJustified(4, u'0'); };

    qint64 done = 0;
    for (int i = 0; i < n; ++i) {
        checkCancelled(isCancelled);
        const QString path = staged(i);
        const std::optional<qint64> size = parts[i].sizeBytes;
        const QFileInfo kept(path);
        if (!(kept.exists() && kept.size() > 0 && (!size || kept.size() == *size))) {
            const qint64 before = done;
            const auto onBytes = [onProgress, total, before, i, n, size](qint64 received, qint64) {
                const double f = total > 0 ? double(received + before) / double(total)
                                           : (i + (size && *size > 0 ? double(received) / double(*size) : 0.0)) / n;
                report(onProgress, 0.9 * std::clamp(f, 0.0, 1.0));
            };
            const QString partial = path + QStringLiteral(".part");
            auto download = downloadAudioPart(*client, parts[i].url, partial, token,
                                              QStringLiteral("part ") + QString::number(i + 1), onBytes,
                                              [isCancelled]() { checkCancelled(isCancelled); });
            co_await download;
            QFile::remove(path);
            if (!QFile::rename(partial, path))
                throw BookFileError(("cannot stage " + path).toStdString());
        }
        done += size.value_or(0);
        report(onProgress, total < 1 ? 0.9 * (double(i + 1) / n) : 0.9 * double(done) / double(total));
    }

    QList<AudiobookInfo> infos;
    QList<AudioContainer> containers;
    for (int i = 0; i < n; ++i) {
        checkCancelled(isCancelled);
        const std::optional<AudioContainer> container = sniffAudioContainer(fileHead(staged(i)));
        if (!container)
            throw AudiobookUnreadableError(QStringLiteral("part ") + QString::number(i + 1)
                                           + QStringLiteral(" is not audio"));
        try {
            auto probing = probeAudioInWorker(staged(i), key, *container, i == 0);
            infos.append(co_await probing);
        } catch (const AudiobookProbeException &e) {
            throw AudiobookUnreadableError(e.message);
        }
        containers.append(*container);
    }

    QList<AudioInfoPart> layout;
    QList<AudiobookChapter> sections;
    qint64 start = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 length = infos[i].totalMs;
        const QString ext = containers[i] == AudioContainer::mp3 ? QStringLiteral("mp3") : QStringLiteral("m4a");
        layout.append({audioPartFileName(i, ext), parts[i].url, start, length});
        const QString partTitle = parts[i].title.trimmed();
        sections.append({partTitle.isEmpty() ? untitledSectionLabel(i) : partTitle, start, start + length});
        start += length;
    }
    checkCancelled(isCancelled);

    std::optional<QString> coverPath;
    if (!existed) {
        std::optional<FetchedCover> cover;
        if (!coverUrl.isEmpty()) {
            auto fetching = fetchAudioCover(*client, coverUrl, staging + QStringLiteral("/cover.part"));
            cover = co_await fetching;
        }
        if (!cover && infos[0].cover)
            cover = FetchedCover{infos[0].cover->bytes, infos[0].cover->mimeType.endsWith(QLatin1String("png"))
                                                            ? QStringLiteral("png")
                                                            : QStringLiteral("jpg")};
        auto storing = storePartsBookFiles(key, cover, layout, sections);
        coverPath = co_await storing;
    }
    for (int i = 0; i < n; ++i) {
        auto moving = BookStorage::moveAudioPartIn(key, layout[i].file, staged(i));
        co_await moving;
    }
    report(onProgress, 0.95);

    if (existed) {
        auto lookup = m_db.select(QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
        const QList<SqlRow> rows = co_await lookup;
        if (rows.isEmpty())
            throw BookFileError("the book was removed during the download");
        report(onProgress, 1.0);
        co_return bookOfRow(m_db.userBooks().readRow(rows.first()));
    }
    checkCancelled(isCancelled);
    std::optional<QString> createdKey = key;
    const QString bookTitle = title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title.trimmed();
    auto committing = commitAudiobook(author, key, sections, coverPath, QStringLiteral("mp3"),
                                      QStringLiteral("catalog"), sourceUrl, bookTitle, std::nullopt, onProgress,
                                      createdKey);
    co_return co_await committing;
}

QCoro::Task<bool> LocalBookImporter::bookExists(QString key)
{
    auto lookup = m_db.select(QStringLiteral("SELECT book_key FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    const QList<SqlRow> rows = co_await lookup;
    co_return !rows.isEmpty();
}

QCoro::Task<> LocalBookImporter::fillPartUrls(QString key, QList<AudioPartSource> parts)
{
    auto reading = BookStorage::readAudioInfo(key);
    std::optional<QJsonObject> json = co_await reading;
    if (!json)
        co_return;
    QJsonArray list = json->value(QStringLiteral("parts")).toArray();
    if (!json->value(QStringLiteral("parts")).isArray() || list.size() != parts.size())
        co_return;
    bool filled = false;
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject part = list[i].toObject();
        if (part.value(QStringLiteral("url")).isString())
            continue;
        part.insert(QStringLiteral("url"), parts[i].url);
        list[i] = part;
        filled = true;
    }
    if (!filled)
        co_return;
    json->insert(QStringLiteral("parts"), list);
    auto writing = BookStorage::writeAudioInfo(key, *json);
    co_await writing;
}

QCoro::Task<std::optional<Book>> LocalBookImporter::addStreamingAudiobook(std::optional<QString> author,
                                                                          QString coverUrl,
                                                                          QList<AudioPartSource> parts,
                                                                          QString sourceUrl, QString title)
{
    if (parts.isEmpty())
        throw AudiobookUnreadableError(QStringLiteral("no parts"));
    const QString key = audioPartsBookKey(sourceUrl);
    auto lookup = m_db.select(QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    const QList<SqlRow> rows = co_await lookup;
    if (!rows.isEmpty()) {
        auto filling = fillPartUrls(key, parts);
        co_await filling;
        co_return bookOfRow(m_db.userBooks().readRow(rows.first()));
    }
    for (const AudioPartSource &p : parts)
        if (!p.duration || p.duration->count() < 1000)
            co_return std::nullopt;

    QList<AudioInfoPart> layout;
    QList<AudiobookChapter> sections;
    qint64 start = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const qint64 length = parts[i].duration->count() / 1000;
        layout.append({audioPartFileName(i, QStringLiteral("mp3")), parts[i].url, start, length});
        const QString partTitle = parts[i].title.trimmed();
        sections.append({partTitle.isEmpty() ? untitledSectionLabel(i) : partTitle, start, start + length});
        start += length;
    }
    std::optional<Book> book;
    std::exception_ptr failure;
    try {
        std::optional<QString> coverPath;
        std::optional<FetchedCover> cover;
        if (!coverUrl.isEmpty()) {
            PartsClient client = newPartsClient();
            const QString staging = BookStorage::stagingDirFor(key);
            if (!QDir().mkpath(staging))
                throw BookFileError(("cannot create " + staging).toStdString());
            auto fetching = fetchAudioCover(*client, coverUrl, staging + QStringLiteral("/cover.part"));
            cover = co_await fetching;
            auto removing = removeLogged(staging, QStringLiteral("staging"));
            co_await removing;
        }
        auto storing = storePartsBookFiles(key, cover, layout, sections);
        coverPath = co_await storing;
        std::optional<QString> createdKey = key;
        const QString bookTitle = title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title.trimmed();
        auto committing = commitAudiobook(author, key, sections, coverPath, QStringLiteral("mp3"),
                                          QStringLiteral("catalog"), sourceUrl, bookTitle, std::nullopt, {},
                                          createdKey);
        book = co_await committing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return book;
    auto removal = removeOrphan(key);
    co_await removal;
    std::rethrow_exception(failure);
}

QCoro::Task<AudioMissingParts> LocalBookImporter::missingAudioParts(QString bookKey)
{
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    AudioMissingParts out;
    if (!json || !json->value(QStringLiteral("parts")).isArray())
        co_return out;
    const QJsonArray list = json->value(QStringLiteral("parts")).toArray();
    out.total = int(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject part = list[i].toObject();
        const QJsonValue file = part.value(QStringLiteral("file"));
        if (!part.value(QStringLiteral("url")).isString() || !file.isString())
            continue;
        // A name leading out of the book's directory is never fetched.
        if (isBookRelativePath(file.toString())
            && !QFileInfo::exists(BookStorage::audioFilePath(bookKey, file.toString())))
            out.missing.append(i);
    }
    co_return out;
}

QCoro::Task<> LocalBookImporter::correctPartLength(QString key, int index, qint64 probedMs)
{
    auto reading = BookStorage::readAudioInfo(key);
    std::optional<QJsonObject> json = co_await reading;
    if (!json || !json->value(QStringLiteral("parts")).isArray() || probedMs <= 0)
        co_return;
    QJsonArray parts = json->value(QStringLiteral("parts")).toArray();
    if (index < 0 || index >= parts.size())
        co_return;
    QJsonObject part = parts[index].toObject();
    if (std::llabs(part.value(QStringLiteral("duration_ms")).toInteger() - probedMs) <= 2000)
        co_return;
    part.insert(QStringLiteral("duration_ms"), probedMs);
    parts[index] = part;
    qint64 start = 0;
    for (int i = 0; i < parts.size(); ++i) {
        QJsonObject p = parts[i].toObject();
        p.insert(QStringLiteral("start_ms"), start);
        start += p.value(QStringLiteral("duration_ms")).toInteger();
        parts[i] = p;
    }
    json->insert(QStringLiteral("parts"), parts);
    json->insert(QStringLiteral("duration_ms"), start);
    if (json->value(QStringLiteral("chapters")).isArray()) {
        QJsonArray chapters = json->value(QStringLiteral("chapters")).toArray();
        if (chapters.size() == parts.size()) {
            for (int i = 0; i < chapters.size(); ++i) {
                QJsonObject c = chapters[i].toObject();
                const QJsonObject p = parts[i].toObject();
                const qint64 s = p.value(QStringLiteral("start_ms")).toInteger();
                c.insert(QStringLiteral("start_ms"), s);
                c.insert(QStringLiteral("end_ms"), s + p.value(QStringLiteral("duration_ms")).toInteger());
                chapters[i] = c;
            }
            json->insert(QStringLiteral("chapters"), chapters);
        }
    }
    auto writing = BookStorage::writeAudioInfo(key, *json);
    co_await writing;
}

QString LocalBookImporter::streamStagingDirFor(const QString &bookKey)
{
    return BookStorage::stagingDirFor(bookKey) + QStringLiteral("-stream");
}

QCoro::Task<> LocalBookImporter::fetchAudioPart(QString bookKey, int index, CancelToken *token,
                                                std::function<void(qint64, qint64)> onBytes)
{
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    if (!json || !json->value(QStringLiteral("parts")).isArray())
        co_return;
    const QJsonArray parts = json->value(QStringLiteral("parts")).toArray();
    if (index < 0 || index >= parts.size())
        co_return;
    const QJsonObject part = parts[index].toObject();
    const QJsonValue url = part.value(QStringLiteral("url"));
    const QJsonValue file = part.value(QStringLiteral("file"));
    if (!url.isString() || !file.isString() || !isBookRelativePath(file.toString()))
        co_return;
    if (QFileInfo::exists(BookStorage::audioFilePath(bookKey, file.toString())))
        co_return;
    // Not the full download's staging folder: that one goes when a download of the same book ends.
    const QString staging = streamStagingDirFor(bookKey);
    const QString staged = staging + QStringLiteral("/stream_") + QString::number(index) + QStringLiteral(".part");
    const QString label = QStringLiteral("part ") + QString::number(index + 1);
    std::exception_ptr failure;
    try {
        if (!QDir().mkpath(staging))
            throw BookFileError(("cannot create " + staging).toStdString());
        PartsClient client = newPartsClient();
        auto download = downloadAudioPart(*client, url.toString(), staged, token, label, onBytes, {});
        co_await download;
        if (sniffAudioContainer(fileHead(staged)) != AudioContainer::mp3)
            throw AudiobookUnreadableError(label + QStringLiteral(" is not MP3"));
        AudiobookInfo info;
        try {
            auto probing = probeAudioInWorker(staged, bookKey, AudioContainer::mp3, false);
            info = co_await probing;
        } catch (const AudiobookProbeException &e) {
            throw AudiobookUnreadableError(e.message);
        }
        auto before = bookExists(bookKey);
        if (co_await before) {
            auto moving = BookStorage::moveAudioPartIn(bookKey, file.toString(), staged);
            co_await moving;
            auto after = bookExists(bookKey);
            if (co_await after) {
                auto correcting = correctPartLength(bookKey, index, info.totalMs);
                co_await correcting;
            } else {
                // Deleted while the part was moved in: the move made the directory again.
                auto removal = removeOrphan(bookKey);
                co_await removal;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(staged);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<Book> LocalBookImporter::importLocked(LockedComicFile locked, QString password,
                                                  ImportIsCancelled isCancelled, ImportOnProgress onProgress)
{
    auto core = importFromTempFile(locked.path, isCancelled, onProgress, locked.displayName, locked.origin,
                                   locked.sourceUrl, password);
    co_return co_await core;
}

QCoro::Task<> LocalBookImporter::discardLocked(LockedComicFile locked)
{
    const QString path = locked.path;
    // Only one of this importer's own temporary files is ever deleted, whatever the task holds.
    const QFileInfo info(path);
    const bool own = BookStorage::hasRoot() && info.fileName().startsWith(tempFilePrefix())
                     && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(BookStorage::root()) && !info.isDir();
    if (own) {
        auto removing = removeLogged(path, QStringLiteral("locked copy"));
        co_await removing;
    }
}

QCoro::Task<LocalBookImporter::Parsed> LocalBookImporter::parse(QString tempPath, QString key,
                                                                ImportIsCancelled isCancelled,
                                                                std::optional<QString> displayName,
                                                                ImportOnProgress onProgress,
                                                                std::optional<SniffResult> sniffed)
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
    const QString fallback = titleFromSourceName(displayName);
    Parsed out;
    out.format = bookFormatName(sniff.format);
    // The readers ask from their own thread: they see a flag the UI thread refreshes from isCancelled, so a
    // cancel (or a quit) ends a running parse within a poll and the reader's next check.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [cancelled, isCancelled] {
        if (isCancelled && isCancelled())
            cancelled->store(true);
    });
    poll.start();
    const BookParseCancelled parseCancelled = [cancelled] { return cancelled->load(); };
    switch (sniff.format) {
    case BookFormat::pdf: {
        PdfParseHooks hooks;
        hooks.isCancelled = parseCancelled;
        if (onProgress)
            hooks.onProgress = [onProgress](double f) { onProgress(0.15 + 0.15 * f); };
        const auto label = untitledSectionLabel;
        hooks.labelFor = [label](int i) { return label ? label(i) : QStringLiteral("Part ") + QString::number(i + 1); };
        auto reading = parsePdfAtPath(tempPath, fallback, hooks);
        out.parsed = co_await reading;
        break;
    }
    case BookFormat::epub: {
        auto reading = parseEpubAtPath(tempPath, m_limits, parseCancelled);
        out.parsed = co_await reading;
        break;
    }
    case BookFormat::txt: {
        auto reading = parseTxtAtPath(tempPath, fallback);
        TxtParseResult txt = co_await reading;
        out.parsed = labelUntitledSections(std::move(txt.result));
        out.encoding = txt.encoding;
        break;
    }
    case BookFormat::docx: {
        auto reading = parseDocxAtPath(tempPath, fallback, notesSectionTitle, m_limits, parseCancelled);
        LocalImportResult docx = co_await reading;
        out.parsed = labelUntitledSections(std::move(docx));
        break;
    }
    case BookFormat::mobi: {
        auto reading = parseMobiAtPath(tempPath, fallback, m_limits, parseCancelled);
        LocalImportResult mobi = co_await reading;
        out.parsed = labelUntitledSections(std::move(mobi));
        break;
    }
    default:
        throw UnsupportedFormatError(QStringLiteral("unrecognised container"));
    }
    co_return out;
}

QCoro::Task<> LocalBookImporter::addNavToExisting(UserBookLocal row, QString tempPath, ImportIsCancelled isCancelled,
                                                  std::optional<QString> displayName)
{
    if (row.source != u"local" || isComicFormat(row.format) || bookFormatIsAudioName(row.format))
        co_return;
    const QString key = row.bookKey;
    std::exception_ptr failure;
    try {
        auto readNav = BookStorage::readNav(key);
        const std::optional<QJsonObject> stored = co_await readNav;
        if (stored)
            co_return;
        const QString sql =
            QStringLiteral("SELECT * FROM book_sections WHERE book_key = ? ORDER BY section_idx ASC");
        const QList<SqlValue> args{SqlValue{key}};
        auto selecting = m_db.select(sql, args);
        const QList<SqlRow> rows = co_await selecting;
        auto parsing = parse(tempPath, key, isCancelled, displayName, {});
        const Parsed parsed = co_await parsing;
        const LocalImportResult &book = parsed.parsed;
        if (rows.size() != book.sections.size())
            co_return;
        QList<QList<int>> offsets;
        QList<QList<LocalImportBlock>> blocks;
        QStringList texts;
        QStringList titles;
        for (int i = 0; i < rows.size(); ++i) {
            const BookSectionLocal section = m_db.bookSections().readRow(rows[i]);
            BookSectionLayout layout = layoutBookSection(key, i, book.sections[i].blocks);
            auto reading = BookStorage::read(section.contentPath);
            const std::optional<QString> storedText = co_await reading;
            if (!storedText || *storedText != layout.text)
                co_return;
            offsets.append(std::move(layout.offsets));
            blocks.append(book.sections[i].blocks);
            texts.append(std::move(layout.text));
            titles.append(book.sections[i].title);
        }
        const std::optional<BookNav> nav = resolveBookNav(offsets, blocks, texts, titles, book.toc);
        if (nav) {
            auto writeNav = BookStorage::writeNav(key, nav->toJson());
            co_await writeNav;
        }
    } catch (const ImportCancelledError &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logLine(kTag, QStringLiteral("nav for ") + key + QStringLiteral(" not added: ") + describeException(failure));
}
