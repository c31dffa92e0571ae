/*
 * Finds the single item to resume by running one query over novels and one over books, each newest
 * first, and taking the first row that passes its filters. The hidden keys are read before either
 * query and filter both, while pending removals filter novels only. The two candidates then
 * compete on their last read time. Everything happens on one connection, so the public loader can
 * wrap it in a single database job.
 */
#include "features/library/data/current_read_query.h"

#include "features/library/data/category_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/reading_progress_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/storage/cover_storage.h"
#include "shared/utils/novel_utils.h"

#include <algorithm>

HiddenKeys sqlHiddenKeys(SqlConnection &conn)
{
    // With no hidden category both sets would be empty anyway, so the two membership queries are
    // skipped.
    if (CategoryService::sqlHiddenCategoryUuids(conn).isEmpty())
        return {};
    // Books come first, as in the struct. Both sets have the same type, so swapped arguments would
    // still compile and would filter novels by book keys.
    return HiddenKeys{CategoryService::sqlHiddenBookKeys(conn), CategoryService::sqlHiddenNovelKeys(conn)};
}

QStringList currentReadTables()
{
    // The category and membership tables belong here because hiding a category, or moving an item
    // into a hidden one, can change the answer without touching a novel or book row. A table newly
    // read by the queries below has to be added too.
    return {QStringLiteral("novels"),           QStringLiteral("reading_progress"), QStringLiteral("user_books"),
            QStringLiteral("book_progresses"),  QStringLiteral("library_categories"),
            QStringLiteral("novel_categories"), QStringLiteral("book_categories")};
}

namespace {

std::optional<QString> novelCustomCover(const NovelLocal &novel)
{
    // A null and an empty stored name are treated alike: no custom cover.
    const QString name = novel.customCoverPath.value_or(QString());
    if (name.isEmpty() || !NovelCoverStorage::hasRoot())
        return std::nullopt;
    const QString path = NovelCoverStorage::pathFor(name);
    // The file is looked up on disk, so a stored name whose file is gone gives no path instead of
    // a dead one.
    return NovelCoverStorage::existsAt(path) ? std::optional<QString>(path) : std::nullopt;
}

} // namespace

// Filtering happens while stepping through the rows, after LIMIT has been applied. If all 12
// novels are rejected there is no novel candidate, even when a 13th would have passed; the same
// holds for books.
std::optional<CurrentRead> sqlLoadCurrentRead(SqlConnection &conn, const QSet<QString> &pendingRemovals)
{
    const HiddenKeys hidden = sqlHiddenKeys(conn);

    std::optional<CurrentRead> novelCandidate;
    {
        // The aliases keep the progress columns apart from novel columns of the same name, such as
        // `novel_key`, which both tables have.
        SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
            "SELECT n.*, p.novel_key AS \"p.novel_key\", p.id AS \"p.id\", p.chapter_idx AS \"p.chapter_idx\", "
            "p.scroll_percent AS \"p.scroll_percent\", p.updated_at AS \"p.updated_at\", "
            "p.client_updated_at AS \"p.client_updated_at\", p.synced_at AS \"p.synced_at\" "
            "FROM novels n LEFT OUTER JOIN reading_progress p ON p.novel_key = n.novel_key "
            "ORDER BY n.last_read_at DESC LIMIT 12"));
        SqlConnection::Statement &statement = *statementUse;
        statement.bindAll({});
        const NovelsTable novels;
        const StatementColumns columns = novels.statementColumns(statement.raw());
        while (statement.step()) {
            const NovelLocal novel = novels.readRow(statement.raw(), columns);
            // Counting from the end keeps the offsets right when the novels table gains columns.
            // With 30 novel columns the row has 37, so base is 30, the chapter is column 32 and
            // the scroll 33. Adding or reordering progress columns in the SELECT means adjusting
            // these numbers.
            const int base = statement.columnCount() - 7; // the seven progress columns come last
            // The outer join yields nulls for a novel without a progress row. This check must
            // precede the chapter read, where std::get would throw on a null.
            if (isSqlNull(statement.column(base)))
                continue;
            const qint64 chapter = std::get<qint64>(statement.column(base + 2));
            // A whole number such as 0 or 1 may arrive as an integer, on which std::get<double>
            // would throw. Both numeric forms are accepted, and anything else counts as 0.
            const SqlValue scrollValue = statement.column(base + 3);
            const double scroll = std::holds_alternative<double>(scrollValue) ? std::get<double>(scrollValue)
                                  : std::holds_alternative<qint64>(scrollValue) ? double(std::get<qint64>(scrollValue))
                                                                                : 0.0;
            if (!(chapter >= 1 || scroll > 0.0))
                continue;
            if (hidden.novels.contains(novel.novelKey) || pendingRemovals.contains(novel.novelKey))
                continue;
            CurrentRead read;
            read.key = novel.novelKey;
            read.title = NovelDisplay::displayTitle(novel);
            read.author = NovelDisplay::displayAuthor(novel);
            read.lastReadAt = novel.lastReadAt;
            // The fraction is computed from the raw scroll; only the copy kept in `scroll` is
            // limited, so a stored 1.3 becomes 1.0 there.
            read.fraction = readFraction(chapter, novel.chapterCount, scroll);
            read.scroll = std::clamp(scroll, 0.0, 1.0);
            read.position = int(chapter);
            read.total = int(novel.chapterCount);
            read.coverUrl = novel.coverUrl;
            read.cdnCoverUrl = novel.cdnCoverUrl;
            read.customCoverAbsPath = novelCustomCover(novel);
            novelCandidate = read;
            break;
        }
    }

    std::optional<CurrentRead> bookCandidate;
    {
        // The novel query has no such null test, since novels are filtered by their progress. Here
        // a last read time is enough: a book without a progress row still qualifies, at section 0
        // and scroll 0.
        SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
            "SELECT b.*, p.section_idx AS \"p.section_idx\", p.scroll_pct AS \"p.scroll_pct\" "
            "FROM user_books b LEFT OUTER JOIN book_progresses p ON p.book_key = b.book_key "
            "WHERE b.last_read_at IS NOT NULL ORDER BY b.last_read_at DESC LIMIT 12"));
        SqlConnection::Statement &statement = *statementUse;
        statement.bindAll({});
        const UserBooksTable books;
        const StatementColumns columns = books.statementColumns(statement.raw());
        while (statement.step()) {
            const UserBookLocal book = books.readRow(statement.raw(), columns);
            if (hidden.books.contains(book.bookKey))
                continue;
            const int base = statement.columnCount() - 2;
            const SqlValue sectionValue = statement.column(base);
            const SqlValue scrollValue = statement.column(base + 1);
            const qint64 section = std::holds_alternative<qint64>(sectionValue) ? std::get<qint64>(sectionValue) : 0;
            const double scroll = std::holds_alternative<double>(scrollValue) ? std::get<double>(scrollValue)
                                  : std::holds_alternative<qint64>(scrollValue) ? double(std::get<qint64>(scrollValue))
                                                                                : 0.0;
            CurrentRead read;
            read.isBook = true;
            read.key = book.bookKey;
            read.title = customOrSource(book.customTitle, book.title);
            read.author = hasCustomValue(book.customAuthor) ? book.customAuthor->trimmed()
                                                            : book.author.value_or(QString()).trimmed();
            read.lastReadAt = book.lastReadAt.value_or(QDateTime());
            read.fraction = readFraction(section, book.sectionCount, scroll);
            read.format = book.format;
            // For comic formats `scroll` carries the fraction for the whole book; for other
            // formats it is the clamped stored scroll.
            read.scroll = isComicFormat(book.format) ? read.fraction : std::clamp(scroll, 0.0, 1.0);
            read.position = int(section);
            read.total = int(book.sectionCount);
            read.coverUrl = book.coverUrl.value_or(QString());
            read.source = book.source;
            read.customCoverPath = book.customCoverPath;
            bookCandidate = read;
            break;
        }
    }

    // On equal times the novel wins, because the comparison is strict.
    if (novelCandidate && bookCandidate)
        return bookCandidate->lastReadAt > novelCandidate->lastReadAt ? bookCandidate : novelCandidate;
    // Reached with at most one candidate; with neither, the empty book candidate is returned as
    // "nothing to resume".
    return novelCandidate ? novelCandidate : bookCandidate;
}

QCoro::Task<std::optional<CurrentRead>> loadCurrentRead(AppDatabase &db, QSet<QString> pendingRemovals)
{
    // The job holds its own copy of the set, as it runs on the database worker while this
    // coroutine is suspended.
    auto task = db.run([pendingRemovals](SqlConnection &conn) { return sqlLoadCurrentRead(conn, pendingRemovals); });
    co_return co_await task;
}
