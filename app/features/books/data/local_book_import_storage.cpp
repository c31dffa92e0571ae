// A text book stored: its sections laid out and written by workers, the navigation and meta.json, the rows
// committed in one transaction; and the navigation added to a stored book that lacks it.
#include "features/books/data/local_book_importer.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/book_fingerprint.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/book_formats.h"
#include "features/books/data/local_book_import_shared.h"
#include "features/books/domain/book_nav.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <memory>

namespace {

QString jsonText(const QJsonValue &v)
{
    QJsonArray wrapper{v};
    QByteArray doc = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// One section laid out and written by a worker.
struct StoredSection
{
    QList<int> offsets;
    QString text;
    QByteArray revPart;  // its part of the text revision
    QStringList files;   // the absolute paths written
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

// Sets a parse's stop flag when the scope that may take its result ends.
struct StopAtEnd
{
    std::shared_ptr<std::atomic<bool>> stop;
    ~StopAtEnd()
    {
        if (stop)
            stop->store(true);
    }
};

} // namespace

// meta.json with its fields in their fixed order (a QJsonObject would sort them).
QByteArray local_book_import_detail::localBookMetaJson(const QString &key, const QString &format,
                                                       const std::optional<QString> &encoding,
                                                       const QJsonArray &sections, std::optional<int> pages)
{
    QString out = QStringLiteral("{\"book_key\":") + jsonText(key) + QStringLiteral(",\"source\":\"local\"")
        + QStringLiteral(",\"format\":") + jsonText(format);
    if (encoding)
        out += QStringLiteral(",\"encoding\":") + jsonText(*encoding);
    out += QStringLiteral(",\"sections\":") + jsonText(sections);
    if (pages)
        out += QStringLiteral(",\"pages\":") + QString::number(*pages);
    out += QStringLiteral(",\"last_updated\":")
        + jsonText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))) + u'}';
    return out.toUtf8();
}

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

QCoro::Task<Book> LocalBookImporter::importCore(QString tempPath, ImportIsCancelled isCancelled,
                                                ImportOnProgress onProgress, std::optional<QString> displayName,
                                                QString origin, std::optional<QString> sourceUrl,
                                                std::optional<QString> password, std::optional<QString> &createdKey,
                                                RarVolumeSet volumes, std::shared_ptr<HeadStart> head)
{
    // A parse begun by the copy's worker stops when this import will not take it.
    const StopAtEnd stopsUntaken{head ? head->stop : nullptr};
    checkCancelled(isCancelled);
    QString key;
    if (head && head->key) {
        key = *head->key;
    } else {
        auto hashing = runBookWorker([tempPath]() { return bookKeyOfFile(tempPath); });
        key = co_await hashing;
    }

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
    std::optional<QFuture<BookWorkerOutcome<SniffResult>>> sniffing;
    if (!head || !head->sniff)
        sniffing = startBookWorker([tempPath]() { return sniffBookFormat(tempPath); });

    const QString lookupSql = QStringLiteral("SELECT * FROM user_books WHERE book_key = ?");
    const QList<SqlValue> lookupArgs{SqlValue{key}};
    auto lookup = m_db.select(lookupSql, lookupArgs);
    const QList<SqlRow> existing = co_await lookup;
    if (!existing.isEmpty()) {
        if (head)
            head->stop->store(true);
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

    SniffResult sniff;
    if (sniffing) {
        auto sniffed = awaitBookWorker(*sniffing);
        sniff = co_await sniffed;
    } else {
        sniff = *head->sniff;
    }
    // A file whose name told no format (or another) is held to its format's cap here, before it is read.
    if (sniff.kind == SniffResult::Book) {
        const qint64 cap = bookFormatFileCap(m_limits, sniff.format);
        if (cap > 0 && QFileInfo(tempPath).size() > cap)
            throw BookFileTooLargeError(bookFormatLabel(sniff.format), cap);
    }
    if (sniff.kind == SniffResult::Book && bookFormatIsAudio(sniff.format)) {
        auto audio = importAudiobook(tempPath, key, bookFormatName(sniff.format), isCancelled, onProgress, origin,
                                     displayName, sourceUrl, createdKey);
        co_return co_await audio;
    }
    if (sniff.kind == SniffResult::Book && bookFormatIsComic(sniff.format)) {
        auto comic = importComic(tempPath, key, bookFormatName(sniff.format), isCancelled, onProgress, origin, password,
                                 displayName, sourceUrl, createdKey, volumes);
        co_return co_await comic;
    }
    if (sniff.kind == SniffResult::Unknown) {
        if (std::optional<ComicUnsupportedContainerError> refusal = comicContainerRefusal(tempPath))
            throw *refusal;
    }

    // The whole-file fingerprint only reads the temporary file, which stays as it is until the import ends: it
    // runs beside the parse and is awaited where the row needs it (dropped when the import fails before).
    const WorkerCancelFlag workerCancel(isCancelled);
    auto fingerprinting = startBookWorker([tempPath, cancelled = workerCancel.asked()]() {
        return fileFingerprintSync(tempPath, cancelled);
    });

    auto parsing = parse(tempPath, key, isCancelled, displayName, onProgress, sniff, head);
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
    QStringList titles;
    for (const LocalImportSection &section : book.sections)
        titles.append(section.title);

    // From the section files to the rows, one worker: it takes each section as its writer ends, works out the
    // navigation, meta.json and the text revision (tens of milliseconds on a long book), writes them, makes them
    // durable with the section files and the directories that name them, and waits for the whole-file
    // fingerprint, without a return to the UI thread between the steps (at the program's start that thread is
    // still building its first screen, and each return waited for it). Each section's progress is posted back.
    // Off the storage thread, so a slow device never holds up its other work (a chapter the reader opens
    // meanwhile).
    const WorkerProgressRelay relay;
    const std::function<void(double)> sectionProgress = onProgress ? relay.forward(onProgress) : nullptr;
    const QString booksRoot = BookStorage::root();
    const QString bookDirPath = BookStorage::dirFor(AppPaths::dirName(key));
    const QString metaPath = BookStorage::metaPathFor(key);
    auto finishingJob = startBookWorker([written, storing, stopStoring, cancelled = workerCancel.asked(),
                                         sectionProgress, fingerprinting, sectionsIn = book.sections, titles,
                                         toc = book.toc, key, format = parsed.format, encoding = parsed.encoding,
                                         booksRoot, bookDirPath, metaPath]() mutable {
        QStringList paths = written;
        QList<QList<int>> offsets;
        QList<QList<LocalImportBlock>> blocks;
        QStringList texts;
        QList<QByteArray> revParts;
        const qsizetype n = storing.size();
        try {
            for (qsizetype i = 0; i < n; ++i) {
                throwIfParseCancelled(cancelled);
                storing[i].waitForFinished();
                BookWorkerOutcome<StoredSection> stored = storing[i].result();
                if (stored.error)
                    std::rethrow_exception(stored.error);
                StoredSection &section = *stored.value;
                paths.append(section.files);
                offsets.append(std::move(section.offsets));
                blocks.append(sectionsIn[i].blocks);
                texts.append(std::move(section.text));
                revParts.append(std::move(section.revPart));
                if (sectionProgress)
                    sectionProgress(0.3 + 0.55 * double(i + 1) / double(n));
            }
        } catch (...) {
            // The clean-up removes the book's directory: no writer may be writing into it by then.
            stopStoring->store(true);
            for (QFuture<BookWorkerOutcome<StoredSection>> &job : storing)
                job.waitForFinished();
            throw;
        }
        // Once the exit has begun nothing more is written: the book's directory is being removed.
        throwIfParseCancelled(cancelled);
        QJsonArray sections;
        for (int i = 0; i < titles.size(); ++i)
            sections.append(QJsonObject{{QStringLiteral("idx"), i}, {QStringLiteral("title"), titles[i]}});
        const std::optional<BookNav> nav = resolveBookNav(offsets, blocks, texts, titles, toc);
        throwIfParseCancelled(cancelled);
        if (nav)
            paths.append(BookStorage::writeNavIn(booksRoot, key, nav->toJson()));
        AppPaths::writeFileInPlace(metaPath,
                                   local_book_import_detail::localBookMetaJson(key, format, encoding, sections),
                                   AppPaths::WriteSync::Batch);
        paths.append(metaPath);
        for (const QString &dir : {bookDirPath + QStringLiteral("/sections"), bookDirPath + QStringLiteral("/images")}) {
            if (QFileInfo(dir).isDir())
                paths.append(dir);
        }
        // The book's directory holds its new names, the root holds the book's directory, and the root itself may
        // be new too.
        AppPaths::syncFiles(paths << bookDirPath << booksRoot << QFileInfo(booksRoot).absolutePath());
        // The commit then takes the fingerprint without waiting (it stops at the cancel or the exit too).
        fingerprinting.waitForFinished();
        return bookTextRevOfParts(revParts);
    });
    QString textRev;
    std::exception_ptr finishFailure;
    try {
        auto finishing = awaitBookWorker(finishingJob);
        textRev = co_await finishing;
    } catch (...) {
        finishFailure = std::current_exception();
    }
    if (finishFailure) {
        // The clean-up removes the book's directory: the worker may not be writing into it by then (it waits for
        // the section writers before it fails). Once the exit has begun its answer no longer comes back through
        // the event loop, so it is waited for here.
        if (bookWorkExitBegun())
            finishingJob.waitForFinished();
        std::rethrow_exception(finishFailure);
    }
    relay.deliverPending();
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
    NewBookRow newRow{key, book.title, book.author, parsed.format, n, coverPath, now, origin, sourceUrl, textRev};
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
    } catch (const ImportCancelledError &) {
        throw;  // the exit ended the wait: no row is written now
    } catch (...) {
        fingerprintFailure = std::current_exception();
    }
    if (fingerprintFailure)
        logLine(kTag, QStringLiteral("fingerprint failed: ") + describeException(fingerprintFailure));
    // Nothing is handed to the database once the exit has begun: its answer could come after the last turn of
    // the event loop.
    checkCancelled();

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
