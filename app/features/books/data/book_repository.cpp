/*
 * Keeps the books of the shelf across three places: database rows, text files under the book root
 * and the answers of the book service. A section read tries a remembered row, then the database
 * row and its file in one worker job, then the service, and stores what it downloads so that the
 * next read can stay on the device. The remembered rows are shared by section reads, read-ahead
 * and deletion, and a committed change of the section table drops them. A book whose row says
 * "local" is answered without the service. Bulk download and prefetch both end in the same section
 * read, while deletion, cover and metadata changes write in a transaction first and then announce
 * the changed shelf.
 */
#include "features/books/data/book_repository.h"
#include "features/books/seams/book_reader_links.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/ai_chapter_artifacts_table.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/pending_book_removals_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/storage_io.h"
#include "features/books/data/local_book_importer.h"
#include "features/library/domain/sync_stamp.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringBuilder>
#include <QUrl>

#include <deque>

namespace {

const QString kRepositoryTag = QStringLiteral("BookRepository");

QString errorText(std::exception_ptr error) { return describeException(error); }

// Makes null, empty and blank text one case: "  Dune " gives "Dune", while "   " gives nothing.
// setCustomMetadata compares old and new values through it, so a difference in outer spaces alone
// is no change.
std::optional<QString> clean(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The stored text of a path, or nothing. A path that would lead outside the book root counts as no file.
QCoro::Task<std::optional<QString>> readStored(QString path)
{
    if (path.isEmpty())
        co_return std::nullopt;
    QString resolved;
    try {
        resolved = BookStorage::resolve(path);
    } catch (const StorageError &) {
        co_return std::nullopt;
    }
    // Read below the root as BookStorage::read does, with the path resolved once (every read again of a section
    // comes here).
    auto reading = StorageIo::readTextBelow(BookStorage::root(), resolved);
    // A StorageError of the read itself is outside the try above and reaches the caller:
    // sectionText catches it and goes its full way, readAhead logs it and leaves that section
    // alone.
    co_return co_await reading;
}

// The stored text of a path under the book root `base`, read on the calling thread (a worker's): nothing
// when the path leads outside the root or names no file; a link leading out of the root is refused.
std::optional<QString> readStoredUnder(const QString &base, const QString &storedPath)
{
    QString path;
    try {
        path = BookStorage::resolveUnder(base, storedPath);
    } catch (const StorageError &) {
        return std::nullopt;
    }
    // This read stands outside the try, so a refused link leaves the function as an exception,
    // while a path outside the root has already come back as nothing.
    return AppPaths::readTextBelow(base, path);
}

// A column of the statement's current row as text or as a number (nothing of that kind: empty, 0).
QString textColumn(SqlConnection::StatementUse &use, int column)
{
    // The value is held in a local because get_if returns a pointer into it, which has to stay
    // valid until the text is copied out.
    const SqlValue value = use->column(column);
    const QString *found = std::get_if<QString>(&value);
    return found ? *found : QString();
}

// A NULL flag or index reads as 0 here, so a row without a downloaded flag counts as not
// downloaded.
qint64 numberColumn(SqlConnection::StatementUse &use, int column)
{
    const SqlValue value = use->column(column);
    const qint64 *found = std::get_if<qint64>(&value);
    return found ? *found : 0;
}

// What a read needs of a section's row (title, content path, downloaded flag from `first` on), as the columns
// stand, with no whole row built (its time stamp alone would ask the system for the local time zone).
BookRepository::KnownSection knownSectionAt(SqlConnection::StatementUse &use, int first)
{
    // Columns are taken by position: `first` is 0 for the single-row query and 1 for the
    // whole-book query, where section_idx comes first. Both queries must keep title, content_path
    // and is_downloaded next to each other in this order.
    return BookRepository::KnownSection{textColumn(use, first), textColumn(use, first + 1),
                                        numberColumn(use, first + 2) != 0};
}

// A section's row, on the database worker.
std::optional<BookRepository::KnownSection> readSectionRow(SqlConnection &conn, const QString &bookKey, int idx)
{
    SqlConnection::StatementUse use = conn.prepare(QStringLiteral(
        "SELECT title, content_path, is_downloaded FROM book_sections WHERE book_key = ? AND section_idx = ?"));
    use->bindAll({SqlValue{bookKey}, SqlValue{qint64(idx)}});
    if (!use->step())
        return std::nullopt;
    return knownSectionAt(use, 0);
}

// Every section row of a book, for the first read of any of its sections.
QList<std::pair<int, BookRepository::KnownSection>> readSectionRows(SqlConnection &conn, const QString &bookKey)
{
    SqlConnection::StatementUse use = conn.prepare(QStringLiteral(
        "SELECT section_idx, title, content_path, is_downloaded FROM book_sections WHERE book_key = ?"));
    use->bindAll({SqlValue{bookKey}});
    QList<std::pair<int, BookRepository::KnownSection>> rows;
    while (use->step())
        rows.append({int(numberColumn(use, 0)), knownSectionAt(use, 1)});
    return rows;
}

// A section row with the text of its stored file, when one was found (healedPath: found at its canonical place,
// named here, rather than at the row's path). bookRows: every row of the book, when the read asked for them.
struct StoredSectionRead
{
    QList<std::pair<int, BookRepository::KnownSection>> bookRows;
    // Nothing when the book has no row for the section; no file is looked for in that case.
    std::optional<BookRepository::KnownSection> row;
    // Can hold an empty string when the file exists but has no content, so readers test for both
    // null and empty before they use it.
    std::optional<QString> text;
    // Set only together with a text that is not empty; sectionText then writes it back to the row.
    std::optional<QString> healedPath;
};

// Runs a statement without the caller waiting; a failure is only logged.
QCoro::Task<> executeDetached(AppDatabase *db, SqlStatement statement)
{
    try {
        // The statement is a by-value parameter, so the coroutine's own frame keeps it alive while
        // the database works, long after the caller has dropped the task.
        auto running = db->execute(statement.sql, statement.args);
        co_await running;
    } catch (...) {
        // No one awaits this task, so an exception that got past here would reach nobody; the log
        // is the one place where the failure shows.
        logLine(kRepositoryTag, QStringLiteral("section mark failed: ") + describeException(std::current_exception()));
    }
}

} // namespace

// ---- Sync facts ----

QDateTime BookSyncFacts::coverNeedsDelete() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }

// Tries the custom cover, then the cover that storage finds for the key, then the cover address
// when it is really a stored path; the first that is a regular file below the root wins.
// setCustomCover uses the answer to tell whether the book still has a cover to upload.
std::optional<QString> BookSyncFacts::coverFileOf(const UserBookLocal &row)
{
    // Only a regular file inside the books root counts, reached through no link that leads out of it: a
    // restored or synced row could otherwise name any file of the device, which the cover upload would send.
    auto confined = [](const QString &path) -> std::optional<QString> {
        try {
            const QString inside = AppPaths::confine(BookStorage::root(), path);
            if (QFileInfo(inside).isFile())
                return inside;
        } catch (const StorageError &) {
        }
        return std::nullopt;
    };
    auto existing = [&](const QString &stored) -> std::optional<QString> {
        if (stored.isEmpty())
            return std::nullopt;
        try {
            return confined(BookStorage::resolve(stored));
        } catch (const StorageError &) {
        }
        return std::nullopt;
    };
    // A custom path that names no usable file does not end the search: a row whose custom file is
    // gone still gets the stored cover below.
    if (row.customCoverPath) {
        if (auto path = existing(*row.customCoverPath))
            return path;
    }
    if (auto stored = BookStorage::coverPathFor(row.bookKey)) {
        if (auto path = confined(*stored))
            return path;
    }
    // coverUrl may hold a web address or a stored path. The test on "http" leaves out "https"
    // addresses too, and what remains passes the same confinement as a custom cover.
    if (row.coverUrl && !row.coverUrl->startsWith(QLatin1String("http")))
        return existing(*row.coverUrl);
    return std::nullopt;
}

void BookSyncFacts::recordRemoval(SqlConnection &conn, const QString &bookKey, const QDateTime &at)
{
    // The source is read from the book's own row, so this must run before that row is deleted;
    // deleteBook calls it first in its transaction. A service book, or a key without a row, leaves
    // no pending removal.
    const QList<SqlRow> rows =
        conn.select(QStringLiteral("SELECT source FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
    if (rows.isEmpty() || rows.first().value(u"source") != SqlValue{QStringLiteral("local")})
        return;
    conn.execute(PendingBookRemovalsTable().upsert(
        PendingBookRemovalsCompanion::insert(bookKey, at)));
}

// ---- Repository ----

BookRepository::BookRepository(AppDatabase &db, HttpClient &api, QObject *parent)
    : QObject(parent), m_db(db), m_api(api)
{
    // Section texts come from addresses the service names (a CDN): no base address and no interceptors, so
    // the account token never travels there.
    BaseOptions options;
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(30);
    options.limits = TransferLimits::smallRequest(std::chrono::seconds(60));
    options.maxBodyBytes = kMaxSectionBytes;
    m_plain = std::make_unique<HttpClient>(options);
    // Any committed change of section rows (an import, a removal, a download, this repository's own marks)
    // makes the remembered rows unreliable.
    connect(&m_db, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        // The signal names tables, not books, so a change to one book's sections drops the rows of
        // all books. The next read of each book then loads its rows again in one job.
        if (tables.contains(QStringLiteral("book_sections")))
            forgetSections();
    });
}

BookRepository::~BookRepository() = default;

namespace {
// Rows kept for re-reading stored sections; beyond it the memory is started afresh.
constexpr int kKnownSectionLimit = 4096;
} // namespace

// The pointer leads into the hash and is good only until the next remember or forget. Copy what is
// needed from it before any co_await, since other work can change the hash during the wait.
const BookRepository::KnownSection *BookRepository::knownSection(const QString &bookKey, int idx) const
{
    const auto book = m_knownSections.constFind(bookKey);
    if (book == m_knownSections.constEnd())
        return nullptr;
    const auto row = book->constFind(idx);
    return row == book->constEnd() ? nullptr : &*row;
}

// Keeps m_knownSectionCount equal to the number of rows held over all books. With 4096 rows held,
// the next call empties everything first and ends with a count of 1, even when it was to replace a
// row already there.
void BookRepository::rememberSection(const QString &bookKey, int idx, const KnownSection &row)
{
    if (m_knownSectionCount >= kKnownSectionLimit)
        forgetSections();
    // The reference is taken after the possible clearing above, which would have left an earlier
    // one dangling.
    QHash<int, KnownSection> &book = m_knownSections[bookKey];
    // A replaced row leaves the count as it is; only a new index raises it.
    if (!book.contains(idx))
        ++m_knownSectionCount;
    book.insert(idx, row);
}

// Removes one row but leaves the book's inner hash, even when it is now empty. The book therefore
// still counts as known in sectionText, and the next read of this section fetches its single row
// instead of the whole book's.
void BookRepository::forgetSection(const QString &bookKey, int idx)
{
    const auto book = m_knownSections.find(bookKey);
    if (book != m_knownSections.end() && book->remove(idx))
        --m_knownSectionCount;
}

// The map and its count are reset together; a count left behind would make rememberSection clear
// the memory too early.
void BookRepository::forgetSections()
{
    m_knownSections.clear();
    m_knownSectionCount = 0;
}

BookRepository &BookRepository::instance() { return AppScope::instance().get<BookRepository>(); }

void BookRepository::installReaderPrefetch()
{
    // An adapter that lets the reader reach the repository through the prefetch interface. It
    // holds no repository pointer and looks up the instance at each call.
    class RepositoryPrefetch : public BookSectionPrefetch
    {
    public:
        void prefetch(const QString &bookKey, int idx) override { BookRepository::instance().prefetch(bookKey, idx); }
        QCoro::Task<std::optional<Section>> sectionText(QString bookKey, int idx) override
        {
            auto reading = BookRepository::instance().sectionText(bookKey, idx);
            const SectionResult result = co_await reading;
            co_return Section{result.text, result.title, result.fromCache};
        }
        QCoro::Task<QList<SectionEntry>> sections(QString bookKey) override
        {
            BookRepository &repository = BookRepository::instance();
            auto fromMeta = repository.sectionsFromMeta(bookKey);
            std::optional<QList<BookSectionMeta>> metas = co_await fromMeta;
            // The stored section list answers first, with no request. Without a usable one get()
            // is asked: for a service book that fetches the list and stores it for next time, for
            // a local book it gives an empty list.
            if (!metas) {
                auto getting = repository.get(bookKey);
                metas = (co_await getting).sections;
            }
            QList<SectionEntry> out;
            for (const BookSectionMeta &section : *metas)
                out << SectionEntry{section.idx, section.displayTitle()};
            co_return out;
        }
    };
    AppScope::instance().set<BookSectionPrefetch>(std::make_unique<RepositoryPrefetch>());
}

std::unique_ptr<BookRepository> BookRepository::create(AppScope &)
{
    return std::make_unique<BookRepository>(DatabaseService::instance().db(), DioClient::instance().dio());
}

// Encoding keeps the key one path segment: "a/b" becomes "/books/a%2Fb", where a bare slash would
// address something else.
QString BookRepository::servicePath(const QString &bookKey)
{
    return QStringLiteral("/books/") + QString::fromLatin1(QUrl::toPercentEncoding(bookKey));
}

QCoro::Task<std::optional<UserBookLocal>> BookRepository::bookRow(QString bookKey)
{
    // The job runs on the database worker, so the table and the key are captured as copies and no
    // member is touched there.
    auto reading = m_db.run([table = m_db.userBooks(), bookKey](SqlConnection &conn) {
        const QList<UserBookLocal> rows =
            conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
        return rows.isEmpty() ? std::optional<UserBookLocal>() : std::optional<UserBookLocal>(rows.first());
    });
    co_return co_await reading;
}

QCoro::Task<bool> BookRepository::isLocal(QString bookKey)
{
    auto reading = bookRow(bookKey);
    const std::optional<UserBookLocal> row = co_await reading;
    // Only a row says a book is this device's own: any other key, a key without a row included, is the service's.
    co_return row && row->source == QLatin1String("local");
}

// Called after the transaction has been awaited, so a listener that reads the shelf again finds
// the committed rows.
void BookRepository::notifyShelfChanged()
{
    ImportShelfSync::instance().shelfChanged();
    emit shelfChanged();
}

// A local book is put together from its row and its stored section list. For a service book the
// answer is also kept: the section list as the meta file that sectionsFromMeta reads later, then
// the shelf row.
QCoro::Task<BookDetail> BookRepository::get(QString bookKey)
{
    logLine(kRepositoryTag, QStringLiteral("get(") + bookKey + u')');
    auto checking = isLocal(bookKey);
    if (co_await checking) {
        auto reading = bookRow(bookKey);
        const std::optional<UserBookLocal> row = co_await reading;
        // The row is read a second time after isLocal, and the book can be deleted between the two
        // waits, so its presence is checked again.
        if (!row)
            throw BookStateError(QStringLiteral("Local book row missing: ") + bookKey);
        auto sectionsReading = sectionsFromMeta(bookKey);
        const std::optional<QList<BookSectionMeta>> sections = co_await sectionsReading;
        BookDetail detail;
        detail.book = Book::fromRow(*row);
        detail.book.source = QStringLiteral("local");
        // A local book without a readable section list still opens, with an empty list instead of
        // an error.
        detail.sections = sections.value_or(QList<BookSectionMeta>());
        co_return detail;
    }

    auto fetching = m_api.get(servicePath(bookKey));
    const HttpResponse response = co_await fetching;
    // Checked before anything is stored, so a blank answer or one that is not a JSON object leaves
    // the earlier section list and shelf row untouched.
    if (response.body.trimmed().isEmpty() || !response.data.isObject())
        throw BookStateError(QStringLiteral("Empty answer for /books/") + bookKey);
    const BookDetail detail = BookDetail::fromJson(response.data.toObject());

    QJsonArray sections;
    for (const BookSectionMeta &section : detail.sections) {
        QJsonObject entry{{QStringLiteral("idx"), section.idx}};
        // A missing title is written as JSON null, which keeps an untitled section distinct from
        // one titled with an empty string.
        entry.insert(QStringLiteral("title"), section.title ? QJsonValue(*section.title) : QJsonValue());
        sections.append(entry);
    }
    auto writingMeta = BookStorage::writeMeta(
        bookKey, QJsonObject{{QStringLiteral("book_key"), bookKey},
                             {QStringLiteral("sections"), sections},
                             {QStringLiteral("last_updated"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
    co_await writingMeta;

    const Book &book = detail.book;
    UserBooksCompanion values = UserBooksCompanion::insert(book.bookKey, book.title, book.format, book.createdAt)
                                    .withAuthor(book.author)
                                    .withSectionCount(qint64(book.sectionCount))
                                    .withCoverUrl(book.coverUrl)
                                    .withLastReadAt(book.lastReadAt);
    // A service answer never replaces a book imported on this device, whatever key it carries.
    auto writing = m_db.runInTransaction([table = m_db.userBooks(), values](SqlConnection &conn) {
        // The key looked up is the one in the answer, not the one asked for, since that is the row
        // the upsert would replace. Check and upsert share a transaction, so an import cannot come
        // between them.
        const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT source FROM user_books WHERE book_key = ?"),
                                               {SqlValue{values.bookKey.value()}});
        if (!rows.isEmpty() && rows.first().value(u"source") == SqlValue{QStringLiteral("local")})
            return false;
        conn.execute(table.upsert(values));
        return true;
    });
    if (!co_await writing)
        logLine(kRepositoryTag, QStringLiteral("get(") + bookKey + QStringLiteral(") kept the local book ") + book.bookKey);
    co_return detail;
}

// A missing file, a failed read, a malformed entry and an empty list all give nothing, so callers
// have a single "no stored list" case to handle.
QCoro::Task<std::optional<QList<BookSectionMeta>>> BookRepository::sectionsFromMeta(QString bookKey)
{
    std::optional<QJsonObject> meta;
    try {
        auto reading = BookStorage::readMeta(bookKey);
        meta = co_await reading;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!meta)
        co_return std::nullopt;
    QList<BookSectionMeta> sections;
    try {
        // If one entry fails to convert, the whole list is dropped; a list with a silent gap would
        // look like a complete one to the reader.
        for (const QJsonValue &value : meta->value(QStringLiteral("sections")).toArray())
            sections.append(BookSectionMeta::fromJson(value.toObject()));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (sections.isEmpty())
        co_return std::nullopt;
    co_return sections;
}

// The result's last field tells a stored text (true) from one just downloaded (false). Failures
// reach the caller as exceptions; downloadAllSections and readAhead catch them section by section,
// so one bad section does not stop their other work.
QCoro::Task<SectionResult> BookRepository::sectionText(QString bookKey, int idx)
{
    QElapsedTimer watch;
    watch.start();
    logLine(kRepositoryTag, QStringLiteral("sectionText() bookKey=") % bookKey % QStringLiteral(" idx=") % QString::number(idx));

    // A row read lately and not changed since names the stored file: only the file is read (in place when it is
    // already in memory), with no database round trip. Anything but a text there goes the full way below, which reads the
    // row again and reports.
    if (const KnownSection *known = knownSection(bookKey, idx); known && known->isDownloaded
                                                                    && !known->contentPath.isEmpty()) {
        // Copied before the wait because `known` points into the remembered rows, which a table
        // change can clear while the file is being read. readStored holds its own copy of the
        // path.
        const QString title = known->title;
        std::optional<QString> text;
        try {
            auto reading = readStored(known->contentPath);
            text = co_await reading;
        } catch (const StorageError &) {
        }
        if (text && !text->isEmpty()) {
            logLine(kRepositoryTag, QStringLiteral("✓ file cache hit — ") % QString::number(text->size())
                              % QStringLiteral(" chars total=") % QString::number(watch.elapsed()) % QStringLiteral("ms"));
            co_return SectionResult{*text, title, true};
        }
    }

    // The row and its stored file are read in one job on the database worker: one round trip instead of two,
    // with the same path rules as every stored read (a path leading outside the book root is no file; a link
    // leading out of it is refused). The canonical place is made only when the row's path fails; a key that has
    // none (the empty key) is refused here, before any job, as it always was.
    if (bookKey.isEmpty())
        (void)BookStorage::relPathFor(bookKey, idx);
    // A book none of whose rows is known has all of them read in this job, so that its other sections' first
    // reads need only their files (a reader goes on to the next section, a prefetch to the two after it).
    auto job = [bookKey, idx, wholeBook = !m_knownSections.contains(bookKey),
                base = BookStorage::root()](SqlConnection &conn) {
        // All of this runs on the database worker and works on captured copies alone. Whether the
        // whole book is wanted, and the book root, were settled before the job started; the
        // remembered rows are updated after it returns.
        StoredSectionRead found;
        if (wholeBook) {
            // Example: the first read of section 3 in a book of 40 downloaded sections brings back
            // 40 rows and picks the one with index 3. Section 4 then finds its row remembered and
            // needs no database read.
            found.bookRows = readSectionRows(conn, bookKey);
            for (const auto &[rowIdx, row] : std::as_const(found.bookRows))
                if (rowIdx == idx)
                    found.row = row;
        } else {
            found.row = readSectionRow(conn, bookKey, idx);
        }
        // Without a row no file is looked for, not even at the canonical place; the read goes on
        // to the download or, for a local book, to the error.
        if (!found.row)
            return found;
        if (!found.row->contentPath.isEmpty()) {
            found.text = readStoredUnder(base, found.row->contentPath);
            if (found.text && !found.text->isEmpty())
                return found;
        }
        // A stale path (an empty one too): the file at its canonical place heals the row.
        QString canonical = BookStorage::relPathFor(bookKey, idx);
        // When the row already names the canonical path, that very file has just been tried, so a
        // second read could bring nothing new.
        if (found.row->contentPath != canonical) {
            found.text = readStoredUnder(base, canonical);
            if (found.text && !found.text->isEmpty())
                found.healedPath = std::move(canonical);
        }
        return found;
    };
    auto reading = m_db.run(std::move(job));
    const StoredSectionRead stored = co_await reading;
    const std::optional<KnownSection> &row = stored.row;
    for (const auto &[rowIdx, other] : stored.bookRows)
        if (rowIdx != idx)
            rememberSection(bookKey, rowIdx, other);
    // The row read for is remembered last, so a memory started afresh at its limit still holds it.
    if (row)
        rememberSection(bookKey, idx, *row);

    // Corrects a row whose file turned out to be readable. Given a path it writes both path and
    // flag; given none it leaves the content_path column out of the update.
    auto markStored = [this, bookKey, idx](std::optional<QString> path) {
        // Forgotten at once, not when the update commits, so that a read in between asks the
        // database and does not follow the old path again.
        forgetSection(bookKey, idx);
        BookSectionsCompanion change;
        change.isDownloaded = true;
        if (path)
            change.contentPath = *path;
        const SqlStatement statement = m_db.bookSections().update(
            change, SqlFilter::equals(m_db.bookSections().bookKey(), SqlValue{bookKey})
                        && SqlFilter::equals(m_db.bookSections().sectionIdx(), SqlValue{qint64(idx)}));
        // Not waited for: the answer does not depend on the mark.
        QCoro::Task<> marking = executeDetached(&m_db, statement);
        // Dropping a QCoro task does not cancel it: the coroutine has already started and runs on
        // to its end by itself.
        Q_UNUSED(marking);
    };

    if (row && stored.text && !stored.text->isEmpty()) {
        if (stored.healedPath) {
            logLine(kRepositoryTag, QStringLiteral("↻ healed stale section path bookKey=") + bookKey + QStringLiteral(" idx=")
                              + QString::number(idx));
            markStored(*stored.healedPath);
        } else {
            logLine(kRepositoryTag, QStringLiteral("✓ file cache hit — ") % QString::number(stored.text->size())
                              % QStringLiteral(" chars total=") % QString::number(watch.elapsed()) % QStringLiteral("ms"));
            // The file was there although the row denied it, so only the flag is put right.
            // downloadAllSections picks its work by this flag and would otherwise queue the
            // section again.
            if (!row->isDownloaded)
                markStored(std::nullopt);
        }
        co_return SectionResult{*stored.text, row->title, true};
    }

    // Asked only after the stored files have failed, so the usual read does without this extra
    // query. A local book has no copy at the service, which makes a missing file final here.
    auto checking = isLocal(bookKey);
    if (co_await checking)
        throw BookStateError(QStringLiteral("Local book section file is missing — bookKey=") + bookKey
                             + QStringLiteral(" idx=") + QString::number(idx));

    // The download takes two steps: the service answers with the address of the text, and the text
    // is then fetched from there by the plain client.
    auto asking = m_api.get(servicePath(bookKey) + QStringLiteral("/sections/") + QString::number(idx));
    const HttpResponse answer = co_await asking;
    const QJsonObject object = answer.data.toObject();
    const QString url = object.value(QStringLiteral("url")).toString();
    if (url.isEmpty())
        throw BookStateError(QStringLiteral("No CDN url for /books/") + bookKey + QStringLiteral("/sections/")
                             + QString::number(idx));
    const QUrl address(url);
    // The address comes from an answer, so it must be http or https before it is requested;
    // something like a file: address ends in the error.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw BookStateError(QStringLiteral("Section address is not http(s) for /books/") + bookKey
                             + QStringLiteral("/sections/") + QString::number(idx));

    RequestOptions request;
    request.responseType = ResponseType::Plain;
    auto downloading = m_plain->get(url, request);
    const HttpResponse body = co_await downloading;
    // Bytes that are not valid UTF-8 become replacement characters; they do not make the read
    // fail.
    const QString text = QString::fromUtf8(body.body);

    QString title;
    // The service's title wins when it is a string, then the row's, then a number counted from
    // one: index 0 gives "Section 1". A JSON null falls through to the later choices.
    if (object.value(QStringLiteral("title")).isString())
        title = object.value(QStringLiteral("title")).toString();
    else if (row)
        title = row->title;
    else
        title = QStringLiteral("Section ") + QString::number(idx + 1);

    QString path;
    // An empty text writes no file. Its row gets an empty path and a cleared flag, so the next
    // read asks the service again and does not take the section for stored.
    if (!text.isEmpty()) {
        // The file is written before the row that names it, so a row marked as downloaded is not
        // stored ahead of its text.
        auto writing = BookStorage::write(bookKey, idx, text);
        path = co_await writing;
    }
    const BookSectionsCompanion values = BookSectionsCompanion::insert(bookKey, idx, title, QDateTime::currentDateTime())
                                             .withContentPath(path)
                                             .withIsDownloaded(!path.isEmpty());
    const SqlStatement upsert = m_db.bookSections().upsert(values);
    // The remembered row is now out of date; dropping it before the wait keeps a read made
    // meanwhile from using it.
    forgetSection(bookKey, idx);
    auto storing = m_db.execute(upsert.sql, upsert.args);
    co_await storing;
    logLine(kRepositoryTag, QStringLiteral("✓ fetched — total=") + QString::number(watch.elapsed()) + QStringLiteral("ms chars=")
                      + QString::number(text.size()));
    co_return SectionResult{text, title, false};
}

// Fetches the sections of a service book that are not yet marked as downloaded, with several
// workers drawing on one queue. It returns when the queue is used up, also when some sections
// failed, and does nothing for a local book, an unknown key or a book without sections.
QCoro::Task<> BookRepository::downloadAllSections(QString bookKey)
{
    if (m_downloading.contains(bookKey)) {
        logLine(kRepositoryTag, QStringLiteral("downloadAllSections(") + bookKey + QStringLiteral(") already in flight"));
        co_return;
    }
    auto reading = bookRow(bookKey);
    const std::optional<UserBookLocal> row = co_await reading;
    if (!row || row->source == QLatin1String("local") || row->sectionCount <= 0)
        co_return;
    auto storedReading = m_db.select(
        QStringLiteral("SELECT section_idx FROM book_sections WHERE book_key = ? AND is_downloaded = 1"),
        {SqlValue{bookKey}});
    const QList<SqlRow> storedRows = co_await storedReading;
    QSet<qint64> stored;
    for (const SqlRow &r : storedRows) {
        const SqlValue idx = r.value(u"section_idx");
        if (const auto *value = std::get_if<qint64>(&idx))
            stored.insert(*value);
    }
    const int count = int(row->sectionCount);
    auto queue = std::make_shared<std::deque<int>>();
    // With five sections of which 0 and 3 are stored, the queue becomes 1, 2, 4.
    for (int i = 0; i < count; ++i)
        if (!stored.contains(i))
            queue->push_back(i);
    if (queue->empty()) {
        logLine(kRepositoryTag, QStringLiteral("downloadAllSections(") + bookKey + QStringLiteral(") — already complete"));
        co_return;
    }

    m_downloading.insert(bookKey);
    logLine(kRepositoryTag, QStringLiteral("downloadAllSections(") + bookKey + QStringLiteral(") — ")
                      + QString::number(queue->size()) + u'/' + QString::number(count)
                      + QStringLiteral(" sections, concurrency=4"));
    QElapsedTimer watch;
    watch.start();

    // Everything the worker needs comes in as a parameter, which its coroutine frame keeps across
    // waits; captures would live in the lambda object instead. The shared pointer gives each
    // worker a hold on the same queue.
    auto worker = [](BookRepository *self, QString key, std::shared_ptr<std::deque<int>> pending) -> QCoro::Task<> {
        while (!pending->empty()) {
            const int idx = pending->front();
            // No wait lies between reading the front and removing it, so two workers cannot take
            // the same section.
            pending->pop_front();
            try {
                auto fetching = self->sectionText(key, idx);
                co_await fetching;
            } catch (...) {
                // A failed section is logged and the worker goes on with the next. Its row is not
                // marked as downloaded, so a later call queues it again.
                logLine(kRepositoryTag, QStringLiteral("auto-download ") + key + QStringLiteral(" idx=") + QString::number(idx)
                                  + QStringLiteral(" failed: ") + errorText(std::current_exception()));
            }
        }
    };
    // No more workers than sections: two missing sections start at most two.
    const int workers = std::min<int>(kDownloadWorkers, int(queue->size()));
    std::vector<QCoro::Task<>> running;
    running.reserve(size_t(workers));
    // A QCoro task begins when it is created, so the workers already run side by side here and the
    // loop below merely waits for each to finish.
    for (int i = 0; i < workers; ++i)
        running.push_back(worker(this, bookKey, queue));
    try {
        for (auto &task : running)
            co_await task;
    } catch (...) {
        // The key must leave the set on this way out as well as on the normal one; left in, it
        // would make later calls return as already in flight.
        m_downloading.remove(bookKey);
        throw;
    }
    logLine(kRepositoryTag, QStringLiteral("downloadAllSections(") + bookKey + QStringLiteral(") done in ")
                      + QString::number(watch.elapsed()) + QStringLiteral("ms"));
    m_downloading.remove(bookKey);
}

// Returns without waiting for the download. Exceptions end in the log, as no caller is there to
// receive them.
void BookRepository::startDownloadAllSections(const QString &bookKey)
{
    auto run = [](QPointer<BookRepository> self, QString key) -> QCoro::Task<> {
        try {
            if (!self)
                co_return;
            auto downloading = self->downloadAllSections(key);
            co_await downloading;
        } catch (...) {
            logLine(kRepositoryTag, QStringLiteral("downloadAllSections(") + key + QStringLiteral(") failed: ")
                              + errorText(std::current_exception()));
        }
    };
    QCoro::Task<> started = run(this, bookKey);
    Q_UNUSED(started);
}

QCoro::Task<> BookRepository::readAhead(QString bookKey, int idx)
{
    const QPointer<BookRepository> self(this);
    try {
        auto reading = m_db.run([bookKey, idx](SqlConnection &conn) { return readSectionRow(conn, bookKey, idx); });
        const std::optional<KnownSection> row = co_await reading;
        // The repository can be destroyed during a wait, so `self` is tested after it and before a
        // member is used again.
        if (!self)
            co_return;
        if (row)
            rememberSection(bookKey, idx, *row);
        // Every section of an imported book has its row from the import: one without is past the book's end.
        if (!row) {
            auto checking = isLocal(bookKey);
            // The order matters: the wait comes first and `self` is tested after it. A service
            // book without a row goes on, since its rows are made by the first download of each
            // section.
            if (co_await checking || !self)
                co_return;
        }
        // The file decides, not the row's downloaded flag: an empty path, a missing file or an
        // empty one all count as needed.
        bool needed = !row || row->contentPath.isEmpty();
        if (!needed) {
            auto stored = readStored(row->contentPath);
            const std::optional<QString> text = co_await stored;
            needed = !text || text->isEmpty();
        }
        if (!needed || !self)
            co_return;
        // sectionText looks at the canonical place before it downloads, so a stale path is healed
        // here too, without a request.
        auto fetching = sectionText(bookKey, idx);
        co_await fetching;
    } catch (...) {
        logLine(kRepositoryTag, QStringLiteral("prefetch idx=") + QString::number(idx) + QStringLiteral(" failed: ")
                          + errorText(std::current_exception()));
    }
}

// Reading section 7 starts 8 and 9 together. Neither is waited for, and readAhead catches its own
// failures.
void BookRepository::prefetch(const QString &bookKey, int idx)
{
    for (const int next : {idx + 1, idx + 2}) {
        QCoro::Task<> started = readAhead(bookKey, next);
        Q_UNUSED(started);
    }
}

// The service is asked first: if it refuses, the exception leaves before anything on the device
// has been removed. Rows follow in one transaction, then the files, then the notice to the shelf.
QCoro::Task<> BookRepository::deleteBook(QString bookKey)
{
    logLine(kRepositoryTag, QStringLiteral("delete(") + bookKey + u')');
    auto checking = isLocal(bookKey);
    if (!co_await checking) {
        try {
            auto removing = m_api.del(servicePath(bookKey));
            co_await removing;
        } catch (const HttpRequestError &error) {
            // A 404 means the service no longer has the book, which is the wanted outcome, so the
            // removal on the device goes on.
            if (error.statusCode() != 404)
                throw;
        }
    }
    // The count is lowered before the rows go, while their number can still be read; a book that
    // is not remembered gives an empty hash and takes off 0.
    m_knownSectionCount -= int(m_knownSections.value(bookKey).size());
    m_knownSections.remove(bookKey);
    auto removingRows = m_db.runInTransaction([books = m_db.userBooks(), sections = m_db.bookSections(), progresses = m_db.bookProgresses(),
                                           artifacts = m_db.aiChapterArtifacts(), bookKey,
                                           removedAt = AppScope::instance().clock().nowUtc()](SqlConnection &conn) {
        // Must come before the deletes, since it reads the book's source from the row that the
        // next statement removes.
        BookSyncFacts::recordRemoval(conn, bookKey, removedAt);
        const SqlValue key{bookKey};
        conn.execute(books.deleteWhere(SqlFilter::equals(books.bookKey(), key)));
        conn.execute(sections.deleteWhere(SqlFilter::equals(sections.bookKey(), key)));
        conn.execute(progresses.deleteWhere(SqlFilter::equals(progresses.bookKey(), key)));
        // These tables are keyed by novel, where a book appears with a prefix: key "abc" is
        // "book:abc". The chapter storage below uses the same form.
        conn.execute(artifacts.deleteWhere(
            SqlFilter::equals(artifacts.novelKey(), SqlValue{QStringLiteral("book:") + bookKey})));
        return true;
    });
    co_await removingRows;
    // Files go after the rows are committed, so a failed transaction leaves the book with both its
    // rows and its texts.
    auto removingFiles = BookStorage::deleteAll(bookKey);
    co_await removingFiles;
    auto removingChapters = ChapterStorage::deleteNovel(QStringLiteral("book:") + bookKey);
    co_await removingChapters;
    notifyShelfChanged();
}

// Sets the cover path, or clears it when `path` is null, and resets the upload state to match. The
// row as it was before is kept for two later decisions: whether an uploaded cover has to be
// deleted, and which old file to remove.
QCoro::Task<> BookRepository::setCustomCover(QString bookKey, std::optional<QString> path)
{
    auto reading = bookRow(bookKey);
    const std::optional<UserBookLocal> before = co_await reading;
    auto writing = m_db.runInTransaction([table = m_db.userBooks(), bookKey, path, before](SqlConnection &conn) {
        const SqlFilter where = SqlFilter::equals(table.bookKey(), SqlValue{bookKey});
        const QList<UserBookLocal> current =
            conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
        UserBooksCompanion change;
        change.customCoverPath = path;
        change.customCoverUpdatedAt =
            nextSyncStamp(current.isEmpty() ? std::nullopt : current.first().customCoverUpdatedAt);
        if (current.isEmpty())
            return false;
        conn.execute(table.update(change, where));
        // Read again after the update because coverFileOf must see the new path, not the one just
        // replaced.
        const QList<UserBookLocal> after =
            conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
        if (!after.isEmpty()) {
            UserBooksCompanion upload;
            const bool hadUpload = before && before->coverUploadedAt.has_value();
            // If no cover file is left and one had been uploaded, the stamp becomes the marker for
            // a deletion still to be done. In the other cases it is cleared, for instance when a
            // custom cover is removed but a stored one remains. A row that already carries the
            // marker and still has no file keeps it.
            if (!BookSyncFacts::coverFileOf(after.first()) && hadUpload)
                upload.coverUploadedAt = BookSyncFacts::coverNeedsDelete();
            else
                upload.coverUploadedAt = Value<QDateTime>::null();
            conn.execute(table.update(upload, where));
        }
        return true;
    });
    co_await writing;
    notifyShelfChanged();

    // The old file is removed after the commit, when the row no longer names it. Setting the same
    // path again must not remove it, as that file is the current cover.
    if (before && before->customCoverPath && !before->customCoverPath->isEmpty() && before->customCoverPath != path) {
        try {
            auto removing = BookStorage::remove(*before->customCoverPath);
            co_await removing;
        } catch (...) {
            // The new cover is already stored and announced, so a failed cleanup is logged and
            // does not fail the call.
            logLine(kRepositoryTag, QStringLiteral("stale cover cleanup failed: ") + errorText(std::current_exception()));
        }
    }
}

// Replaces the whole set of custom values: a blank title, author or synopsis clears the stored
// one. A key without a row writes nothing.
QCoro::Task<> BookRepository::setCustomMetadata(QString bookKey, std::optional<QString> title,
                                                std::optional<QString> author, QString synopsis,
                                                std::optional<QStringList> tags)
{
    auto writing = m_db.runInTransaction([table = m_db.userBooks(), bookKey, title, author, synopsis, tags](SqlConnection &conn) {
        const QList<UserBookLocal> rows =
            conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
        if (rows.isEmpty())
            return false;
        const UserBookLocal &row = rows.first();
        // Only title and author count as a change of the entry. Saving "Dune " over "Dune" leaves
        // the entry stamp alone, while customUpdatedAt below is renewed at each save, as it is
        // when only tags or synopsis differ.
        const bool entryChanged = clean(title) != clean(row.customTitle) || clean(author) != clean(row.customAuthor);
        const QString trimmedSynopsis = synopsis.trimmed();
        UserBooksCompanion change;
        change.customTitle = clean(title);
        change.customAuthor = clean(author);
        change.customSynopsis =
            trimmedSynopsis.isEmpty() ? std::optional<QString>() : std::optional<QString>(trimmedSynopsis);
        change.customTags = tags;
        change.customUpdatedAt = nextSyncStamp(row.customUpdatedAt);
        if (entryChanged)
            change.entryUpdatedAt = nextSyncStamp(row.entryUpdatedAt);
        conn.execute(table.update(change, SqlFilter::equals(table.bookKey(), SqlValue{bookKey})));
        return true;
    });
    co_await writing;
    notifyShelfChanged();
}
