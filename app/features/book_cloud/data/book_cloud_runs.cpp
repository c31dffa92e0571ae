/*
 * Moves book archives between this device and the cloud in both directions. The uploader picks
 * eligible local books the listing lacks, packs them one at a time into a private transit
 * directory and sends them within the size and quota limits. The downloader walks the books known
 * only from the cloud and hands each to a restore function, such as the restorer's, which fetches,
 * unpacks and then refreshes the reading place and marks. Overlapping calls meet in SharedRun
 * objects, and delayed work carries a generation number so that only the latest request acts.
 * Coroutines that can outlive their object hold a QPointer and test it after waiting.
 */
#include "features/book_cloud/data/book_cloud_runs.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "features/book_cloud/data/book_archive.h"
#include "features/book_cloud/data/book_cloud_client.h"
#include "features/books/seams/book_cloud_links.h"
#include "features/books/seams/book_reader_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

namespace {

// Failure paths call this without knowing whether the archive was ever written; a missing file is
// simply passed over.
void dropFile(const QString &path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

// Characters outside ASCII letters, digits, dot, underscore and hyphen become underscores, so a
// key cannot add a directory level: "a/b:c" gives "a_b_c.ondrelbook".
QString archiveFileName(const QString &bookKey)
{
    QString name = bookKey;
    for (QChar &c : name) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".ondrelbook");
}

// Sums the files that would be packed, before compression. A file that is listed but no longer on
// disk counts as zero.
QCoro::Task<qint64> rawSize(QString bookKey)
{
    auto listing = BookStorage::listFiles(bookKey);
    const QStringList files = bookArchiveFiles(bookKey, co_await std::move(listing));
    qint64 total = 0;
    for (const QString &file : files) {
        const QFileInfo info(BookStorage::resolve(file));
        if (info.exists())
            total += info.size();
    }
    co_return total;
}

} // namespace

// Creating the directory is harmless when it exists, and the mode is set again on each call, so a
// directory left with wider permissions is narrowed to its owner. The path is returned unchanged
// for building file names.
QString ensureBookCloudTransitDir(const QString &path)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// ---- Uploader ----

BookCloudUploader::BookCloudUploader(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

BookCloudUploader::~BookCloudUploader() = default;

// Stores the value before emitting, so a slot that reads the progress sees the new one; an equal
// value emits nothing.
void BookCloudUploader::setProgress(BookCloudUploadProgress next)
{
    if (next == m_progress)
        return;
    m_progress = next;
    emit progressChanged();
}

QCoro::Task<BookCloudRunResult> BookCloudUploader::run()
{
    auto start = [this] { return runOnce(); };
    return m_run.run(start);
}

// Each call starts another timer instead of stopping the old one. After two calls the generation
// is 2; the first timer wakes holding 1, sees the mismatch and ends, so the wait counts from the
// last call.
void BookCloudUploader::schedule()
{
    m_scheduled = true;
    fireAfter(++m_generation);
}

QCoro::Task<> BookCloudUploader::fireAfter(quint64 generation)
{
    QPointer<BookCloudUploader> self = this;
    auto wait = AppScope::instance().clock().delay(std::chrono::seconds(kScheduleSeconds), this);
    co_await std::move(wait);
    // The object may be gone after the wait, so self must be tested before the generation is read
    // through it.
    if (!self || generation != self->m_generation)
        co_return;
    // Cleared before the run starts, so a schedule() made during the run sets the flag anew and is
    // not wiped when this run ends.
    self->m_scheduled = false;
    // schedule() drops the returned task, so no one would receive an exception; it is logged here
    // instead.
    try {
        auto task = self->run();
        co_await std::move(task);
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("run failed: ") + QString::fromUtf8(failure.what()));
    }
}

// The gates run from permission to network to listing, and a refusal at one spares the work behind
// it. The listing fetched here serves the whole pass for its limits and its starting usage.
QCoro::Task<BookCloudRunResult> BookCloudUploader::runOnce()
{
    if (!m_deps.allowed())
        co_return BookCloudRunResult{BookCloudRunOutcome::notAllowed, 0, std::nullopt};
    auto network = m_deps.networkAllowed();
    if (!co_await std::move(network))
        co_return BookCloudRunResult{BookCloudRunOutcome::waitingForWifi, 0, std::nullopt};
    BookCloudListing listing;
    try {
        auto request = m_deps.client->list();
        listing = co_await std::move(request);
    } catch (const BookCloudException &failure) {
        logBookCloud(QStringLiteral("listing failed: ") + failure.toString());
        co_return BookCloudRunResult{BookCloudRunOutcome::stopped, 0, failure.kind()};
    }
    if (!listing.enabled)
        co_return BookCloudRunResult{BookCloudRunOutcome::disabled, 0, std::nullopt};
    auto excludedTask = m_deps.excluded();
    const QSet<QString> excluded = co_await std::move(excludedTask);

    // "last_read_at IS NULL" sorts as 0 before 1, so books that have been read come first, latest
    // first, followed by unread ones by creation time. If the quota runs out midway, the recently
    // read books have had their turn.
    auto read = [](SqlConnection &conn) {
        return conn.selectRows(UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE source = 'local' "
                                                                "ORDER BY last_read_at IS NULL, last_read_at DESC, created_at DESC"));
    };
    auto readTask = m_deps.db->run(std::move(read));
    const QList<UserBookLocal> rows = co_await std::move(readTask);
    QList<UserBookLocal> books;
    for (const UserBookLocal &row : rows) {
        if (!isBookCloudEligible(row) || m_skipped.contains(row.bookKey) || excluded.contains(row.bookKey))
            continue;
        const BookCloudFile *copy = nullptr;
        for (const BookCloudFile &f : listing.files)
            if (f.bookKey == row.bookKey) {
                copy = &f;
                break;
            }
        // A book without a cloud entry is uploaded. With an entry, it is uploaded only if that
        // entry is not ready and both hashes match the row, which resumes an unfinished upload of
        // the same content; a ready or differing entry is left alone. A null hash compares as an
        // empty string.
        if (copy && (copy->isReady() || copy->contentSha != row.contentSha.value_or(QString()) || copy->textRev != row.textRev.value_or(QString())))
            continue;
        books << row;
    }
    if (books.isEmpty())
        co_return BookCloudRunResult{BookCloudRunOutcome::finished, 0, std::nullopt};
    auto all = uploadAll(books, listing.usedBytes, listing);
    co_return co_await std::move(all);
}

// Uploads in sequence, because each book's quota check needs the usage left by the one before.
// With a quota of 100 and 60 used, a 30-byte upload raises usage to 90, and a following archive of
// 20 would reach 110 and ends the pass.
QCoro::Task<BookCloudRunResult> BookCloudUploader::uploadAll(QList<UserBookLocal> books, qint64 used, BookCloudListing listing)
{
    const int total = int(books.size());
    int uploaded = 0;
    BookCloudRunResult result{BookCloudRunOutcome::finished, 0, std::nullopt};
    setProgress({true, 0, total});
    // The exception is kept rather than thrown at once, so that the progress is reset and
    // onUploaded still hears of the books that got through.
    std::exception_ptr failure;
    try {
        for (int i = 0; i < total; ++i) {
            // Asked again before each book, since permission can be withdrawn while the previous
            // one uploads.
            if (!m_deps.allowed()) {
                result.outcome = BookCloudRunOutcome::notAllowed;
                break;
            }
            auto step = uploadOne(books[i], listing, used);
            const One one = co_await std::move(step);
            // A One with an error ends the pass, one with bytes counts as uploaded, and an empty
            // one means the book was passed over and the loop goes on.
            if (one.error) {
                result.outcome = *one.error == BookCloudErrorKind::disabled ? BookCloudRunOutcome::disabled : BookCloudRunOutcome::stopped;
                result.error = one.error;
                break;
            }
            if (one.bytes) {
                used += *one.bytes;
                ++uploaded;
            }
            // Counts books handled, not books uploaded, so the bar reaches the total even when
            // some were passed over.
            setProgress({true, i + 1, total});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    setProgress({});
    // Called once per pass, also when the pass stopped early.
    if (uploaded > 0 && m_deps.onUploaded)
        m_deps.onUploaded();
    if (failure)
        std::rethrow_exception(failure);
    result.uploaded = uploaded;
    co_return result;
}

QCoro::Task<BookCloudUploader::One> BookCloudUploader::uploadOne(UserBookLocal book, BookCloudListing listing, qint64 used)
{
    const QString key = book.bookKey;
    // The raw size is judged first to spare packing a book that is too large; the archive is
    // measured again afterwards, so a book must pass both checks. A limit below 1 means no limit.
    // A book over it goes into m_skipped, which runOnce consults, so later passes do not try it
    // again.
    if (listing.maxBookBytes >= 1) {
        auto sizeTask = rawSize(key);
        if (listing.maxBookBytes < co_await std::move(sizeTask)) {
            m_skipped.insert(key);
            co_return One{};
        }
    }
    auto read = [key](SqlConnection &conn) {
        return conn.selectRows(BookSectionsTable(), QStringLiteral("SELECT * FROM book_sections WHERE book_key = ? ORDER BY section_idx ASC"), {sqlText(key)});
    };
    auto readTask = m_deps.db->run(std::move(read));
    const QList<BookSectionLocal> sections = co_await std::move(readTask);
    const QString archive = ensureBookCloudTransitDir(m_deps.tempDir()) + QLatin1Char('/') + archiveFileName(key);
    try {
        auto pack = m_deps.pack(book, sections, archive);
        co_await std::move(pack);
    } catch (const BookArchiveException &failure) {
        logBookCloud(QStringLiteral("pack ") + key + QStringLiteral(" skipped: ") + failure.toString());
        dropFile(archive);
        // A full disk would stop the next book as well, so it ends the pass. Other archive
        // failures cost only this book, which is not put in m_skipped and can be tried in a later
        // pass.
        if (failure.kind() == BookArchiveErrorKind::diskFull)
            co_return One{std::nullopt, BookCloudErrorKind::unknown};
        co_return One{};
    } catch (...) {
        dropFile(archive);
        throw;
    }
    const qint64 length = QFileInfo(archive).size();
    if (listing.maxBookBytes > 0 && listing.maxBookBytes < length) {
        m_skipped.insert(key);
        dropFile(archive);
        co_return One{};
    }
    // Reaching the quota exactly is allowed: with 90 used of 100, an archive of 10 goes up and one
    // of 11 ends the pass. The book is not put in m_skipped, so it is considered again later.
    if (listing.quotaBytes > 0 && listing.quotaBytes < used + length) {
        dropFile(archive);
        co_return One{std::nullopt, BookCloudErrorKind::quotaExceeded};
    }
    try {
        auto upload = m_deps.client->upload(key, book.contentSha, archive, book.textRev);
        const BookCloudFile file = co_await std::move(upload);
        logBookCloud(QStringLiteral("↑ ") + key + QLatin1Char(' ') + QString::number(file.bytes) + QStringLiteral(" B"));
        dropFile(archive);
        // Reports the size the service recorded, which uploadAll adds to the usage.
        co_return One{file.bytes, std::nullopt};
    } catch (const BookCloudException &failure) {
        logBookCloud(QStringLiteral("upload ") + key + QStringLiteral(": ") + failure.toString());
        dropFile(archive);
        // A book the service finds too large is remembered like one over the local limit. The next
        // three kinds concern this upload alone, so the pass moves on; the remaining kinds end it.
        switch (failure.kind()) {
        case BookCloudErrorKind::bookTooLarge: m_skipped.insert(key); co_return One{};
        case BookCloudErrorKind::busy:
        case BookCloudErrorKind::uploadMissing:
        case BookCloudErrorKind::notFound: co_return One{};
        default: co_return One{std::nullopt, failure.kind()};
        }
    } catch (...) {
        dropFile(archive);
        throw;
    }
}

// ---- Restorer ----

BookCloudRestorer::BookCloudRestorer(AppDatabase &db, BookCloudClient &client, std::function<QString()> tempDir)
    : m_db(db), m_client(client), m_tempDir(std::move(tempDir))
{
}

// Downloads to a temporary archive, restores from it and deletes it on success and failure alike.
// The download and the restore can fail the call; the two steps after them cannot undo a book
// already in place, so their failures are only logged.
QCoro::Task<> BookCloudRestorer::restore(QString bookKey, std::function<void(double)> onProgress)
{
    const QString archive = ensureBookCloudTransitDir(m_tempDir()) + QStringLiteral("/dl-")
                            + QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000) + QStringLiteral(".ondrelbook");
    try {
        // Without a known total there is no fraction to report, and the test also prevents a
        // division by zero. 50 of 200 bytes gives 0.25.
        TransferProgress progress = [onProgress](qint64 done, qint64 total) {
            if (onProgress && total > 0)
                onProgress(double(done) / double(total));
        };
        auto download = m_client.download(bookKey, archive, progress);
        co_await std::move(download);
        auto restore = restoreBookArchive(m_db, archive, bookKey);
        co_await std::move(restore);
    } catch (...) {
        dropFile(archive);
        throw;
    }
    dropFile(archive);
    try {
        auto pull = BookCloudSyncCalls::instance().pullProgressIfNewer(bookKey);
        co_await std::move(pull);
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("place pull after restore failed: ") + QString::fromUtf8(failure.what()));
    }
    try {
        auto reanchor = BookMarkAnchors::instance().reanchor(bookKey);
        co_await std::move(reanchor);
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("reanchor after restore failed: ") + QString::fromUtf8(failure.what()));
    }
}

// ---- Downloader ----

BookCloudDownloader::BookCloudDownloader(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

// A waiting book has an entry in remote_books that did not come from the catalog and no row in
// user_books. The newest additions come first.
QCoro::Task<QStringList> BookCloudDownloader::waitingBooks()
{
    auto read = [](SqlConnection &conn) {
        QStringList keys;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT r.book_key FROM remote_books r WHERE r.origin != 'catalog' "
                                                            "AND NOT EXISTS (SELECT 1 FROM user_books u WHERE u.book_key = r.book_key) "
                                                            "ORDER BY r.added_at DESC")))
            keys << std::get<QString>(row.value(u"book_key"));
        return keys;
    };
    auto task = m_deps.db->run(std::move(read));
    co_return co_await std::move(task);
}

// The list from waitingBooks() ages while earlier books download: this one may have been restored
// by a direct download or its entry removed, and either makes the answer false.
QCoro::Task<bool> BookCloudDownloader::stillWaiting(QString bookKey)
{
    auto read = [bookKey](SqlConnection &conn) {
        return conn.select(QStringLiteral("SELECT 1 FROM user_books WHERE book_key = ?"), {sqlText(bookKey)}).isEmpty()
            && !conn.select(QStringLiteral("SELECT 1 FROM remote_books WHERE book_key = ?"), {sqlText(bookKey)}).isEmpty();
    };
    auto task = m_deps.db->run(std::move(read));
    co_return co_await std::move(task);
}

// Calls for the same key share one run, so a tap on a book the pass is already fetching does not
// fetch it twice.
QCoro::Task<> BookCloudDownloader::download(QString bookKey)
{
    std::shared_ptr<SharedRun<bool>> &slot = m_inFlight[bookKey];
    if (!slot)
        slot = std::make_shared<SharedRun<bool>>();
    // Keeps the run alive on its own: runDownload removes the map entry before the run has ended,
    // which would otherwise release the object still being awaited.
    std::shared_ptr<SharedRun<bool>> run = slot;
    auto start = [this, bookKey] { return runDownload(bookKey); };
    auto task = run->run(start);
    co_await std::move(task);
}

QCoro::Task<bool> BookCloudDownloader::runDownload(QString bookKey)
{
    QPointer<BookCloudDownloader> self = this;
    // An entry without a value means the download has begun but no fraction is known yet.
    m_progress.insert(bookKey, std::nullopt);
    emit progressChanged();
    // May be called late. The QPointer covers a deleted downloader, and the contains() test keeps
    // a stray report from bringing back an entry already removed.
    std::function<void(double)> onProgress = [self, bookKey](double fraction) {
        if (!self || !self->m_progress.contains(bookKey))
            return;
        self->m_progress.insert(bookKey, std::clamp(fraction, 0.0, 1.0));
        emit self->progressChanged();
    };
    // Held until the entries are cleared; otherwise a failed book would go on showing as in
    // progress and later calls would find its old run.
    std::exception_ptr failure;
    try {
        auto restore = m_deps.restore(bookKey, onProgress);
        co_await std::move(restore);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (!failure) {
            // During a pass the books are only counted, and run() calls afterDownloads once at the
            // end. A download outside a pass calls it directly.
            if (self->m_pass.isRunning())
                ++self->m_restoredInPass;
            else if (self->m_deps.afterDownloads)
                self->m_deps.afterDownloads();
        }
        self->m_inFlight.remove(bookKey);
        self->m_progress.remove(bookKey);
        emit self->progressChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<BookCloudDownloadOutcome> BookCloudDownloader::run()
{
    auto start = [this]() -> QCoro::Task<BookCloudDownloadOutcome> {
        // The service may delete the downloader while a pass waits (signed out, shut down): the pass then
        // ends without touching it.
        QPointer<BookCloudDownloader> self = this;
        // Starts from zero so that books of an earlier pass do not trigger the callback again.
        m_restoredInPass = 0;
        std::exception_ptr failure;
        BookCloudDownloadOutcome outcome = BookCloudDownloadOutcome::finished;
        try {
            auto one = pass();
            outcome = co_await std::move(one);
        } catch (...) {
            failure = std::current_exception();
        }
        // Runs even when the pass stopped or threw, because the books restored before that are
        // already on the shelf.
        if (self && self->m_restoredInPass > 0 && self->m_deps.afterDownloads)
            self->m_deps.afterDownloads();
        if (failure)
            std::rethrow_exception(failure);
        co_return outcome;
    };
    return m_pass.run(start);
}

QCoro::Task<BookCloudDownloadOutcome> BookCloudDownloader::pass()
{
    QPointer<BookCloudDownloader> self = this;
    if (!m_deps.allowed())
        co_return BookCloudDownloadOutcome::notAllowed;
    auto waitingTask = waitingBooks();
    const QStringList waiting = co_await std::move(waitingTask);
    // With nothing waiting the pass ends before the network check and the listing request.
    if (waiting.isEmpty() || !self)
        co_return BookCloudDownloadOutcome::finished;
    auto network = m_deps.networkAllowed();
    const bool networkOk = co_await std::move(network);
    if (!self)
        co_return BookCloudDownloadOutcome::stopped;
    if (!networkOk)
        co_return BookCloudDownloadOutcome::waitingForNetwork;
    BookCloudListing listing;
    try {
        auto request = m_deps.client->list();
        listing = co_await std::move(request);
    } catch (const BookCloudException &failure) {
        logBookCloud(QStringLiteral("↓ listing failed: ") + bookCloudErrorKindName(failure.kind()));
        co_return BookCloudDownloadOutcome::stopped;
    }
    // Waiting books whose copy is not ready are left for a later pass.
    const QSet<QString> ready = listing.readyKeys();
    int downloaded = 0;
    for (const QString &key : waiting) {
        if (!self)
            co_return BookCloudDownloadOutcome::stopped;
        if (!ready.contains(key))
            continue;
        // Permission, network and need are all checked again for each book, since the download
        // before it may have taken long. The self test follows each wait because m_deps belongs to
        // the object.
        if (!m_deps.allowed())
            co_return BookCloudDownloadOutcome::notAllowed;
        auto networkNow = m_deps.networkAllowed();
        const bool networkStill = co_await std::move(networkNow);
        if (!self)
            co_return BookCloudDownloadOutcome::stopped;
        if (!networkStill)
            co_return BookCloudDownloadOutcome::waitingForNetwork;
        auto still = stillWaiting(key);
        const bool stillWanted = co_await std::move(still);
        if (!self)
            co_return BookCloudDownloadOutcome::stopped;
        if (!stillWanted)
            continue;
        // The kind of failure decides how far it reaches. A copy that is gone or an archive that
        // cannot be restored costs one book; other cloud errors and unexpected exceptions end the
        // pass.
        try {
            auto one = download(key);
            co_await std::move(one);
            ++downloaded;
        } catch (const BookCloudException &failure) {
            if (failure.kind() == BookCloudErrorKind::notFound)
                continue;
            logBookCloud(QStringLiteral("↓ stopped: ") + bookCloudErrorKindName(failure.kind()));
            co_return BookCloudDownloadOutcome::stopped;
        } catch (const BookArchiveException &failure) {
            logBookCloud(QStringLiteral("↓ ") + key + QStringLiteral(" skipped: ") + bookArchiveErrorKindName(failure.kind()));
        } catch (const std::exception &failure) {
            logBookCloud(QStringLiteral("↓ ") + key + QStringLiteral(" failed: ") + QString::fromUtf8(failure.what()));
            co_return BookCloudDownloadOutcome::stopped;
        }
    }
    if (downloaded > 0)
        logBookCloud(QStringLiteral("↓ downloaded ×") + QString::number(downloaded));
    co_return BookCloudDownloadOutcome::finished;
}

// ---- Pull debouncer ----

BookCloudPullDebouncer::BookCloudPullDebouncer(std::function<QCoro::Task<>()> action, QObject *parent)
    : QObject(parent), m_action(std::move(action))
{
}

// Uses the uploader's generation scheme: a new call outdates the timers already waiting, so a
// burst of calls leads to one action after the last.
void BookCloudPullDebouncer::schedule()
{
    m_pending = true;
    fire(++m_generation);
}

QCoro::Task<> BookCloudPullDebouncer::fire(quint64 generation)
{
    QPointer<BookCloudPullDebouncer> self = this;
    auto wait = AppScope::instance().clock().delay(std::chrono::seconds(kDelaySeconds), this);
    co_await std::move(wait);
    if (!self || generation != self->m_generation)
        co_return;
    self->m_pending = false;
    // The action returns nothing, so the lambda yields true merely to give the shared run a value.
    auto start = [self]() -> QCoro::Task<bool> {
        auto action = self->m_action();
        co_await std::move(action);
        co_return true;
    };
    // A pull already under way may have started before the change that set this timer, so joining
    // it is not enough; it is awaited and then a fresh one is run.
    if (self->m_running.isRunning()) {
        // Let the pull under way end (its failure is its own); a timer set meanwhile acts instead of this one.
        try {
            auto joined = self->m_running.run(start);
            co_await std::move(joined);
        } catch (const std::exception &) {
        }
        // Both can change during the join: the object may be deleted, or a newer schedule() may
        // have taken over the work.
        if (!self || generation != self->m_generation)
            co_return;
    }
    try {
        auto task = self->m_running.run(start);
        co_await std::move(task);
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("library pull after downloads failed: ") + QString::fromUtf8(failure.what()));
    }
}
