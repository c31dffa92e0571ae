/*
 * Builds the shelf's lists, counts and facets by combining SQL reads with in-memory filtering. The
 * listing functions start from visibleRows, which applies the category choice and the
 * hidden-category rule, and then pass its rows to the BookShelf filters and sorts. Progress is
 * read separately and joined by book key as items are built. Nothing is kept between calls: each
 * function works only on the connection it is given.
 */
#include "features/books/data/book_shelf_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "features/library/data/category_queries.h"

namespace {

// Spliced into larger queries as a subquery, so the caller supplies the surrounding parentheses.
// It is needed because a membership row carries its own deleted_at, separate from that of its
// category.
const QString kLiveCategories = QStringLiteral("SELECT uuid FROM library_categories WHERE deleted_at IS NULL");

} // namespace

namespace BookShelfQueries {

QSet<QString> shelfTables()
{
    return {QStringLiteral("user_books"), QStringLiteral("book_progresses"), QStringLiteral("book_categories"),
            QStringLiteral("library_categories")};
}

QList<UserBookLocal> visibleRows(SqlConnection &conn, const std::optional<QString> &category)
{
    // "last_read_at IS NULL" is 0 for a read book and 1 for one never opened, so read books come
    // first. Never-opened books tie on both leading terms and are ordered by created_at, newest
    // first.
    QList<UserBookLocal> rows = conn.selectRows(
        UserBooksTable(), QStringLiteral("SELECT * FROM user_books ORDER BY last_read_at IS NULL, last_read_at DESC, "
                                         "created_at DESC"));
    // At most one of the two sets is filled. An unset keep means no restriction, while an empty
    // one, from a category without members, lets no row through.
    std::optional<QSet<QString>> keep;
    std::optional<QSet<QString>> drop;
    if (category == BookShelfFilters::kUncategorized) {
        drop = CategoryService::sqlCategorizedBookKeys(conn);
    } else if (category) {
        keep = conn.selectTextSet(QStringLiteral("SELECT book_key FROM book_categories WHERE category_uuid = ? AND "
                                                 "deleted_at IS NULL"),
                                  {SqlValue{*category}});
    }
    const QSet<QString> hidden = CategoryService::sqlHiddenCategoryUuids(conn);
    QSet<QString> hiddenBooks;
    // A book in hidden category H and ordinary category V is missing from V's list and from the
    // full list, but shows when H itself is selected.
    if (!hidden.isEmpty() && !(category && hidden.contains(*category)))
        hiddenBooks = CategoryService::sqlHiddenBookKeys(conn);
    if (!keep && !drop && hiddenBooks.isEmpty())
        return rows;
    QList<UserBookLocal> out;
    out.reserve(rows.size());
    for (UserBookLocal &row : rows) {
        if (keep && !keep->contains(row.bookKey))
            continue;
        if (drop && drop->contains(row.bookKey))
            continue;
        if (hiddenBooks.contains(row.bookKey))
            continue;
        // Moving leaves the source row spent, which is fine as rows is not read again; the query's
        // order carries over.
        out.append(std::move(row));
    }
    return out;
}

QHash<QString, BookProgressLocal> progressByKey(SqlConnection &conn)
{
    QHash<QString, BookProgressLocal> out;
    // One query for the whole table spares callers a lookup per book.
    const QList<BookProgressLocal> rows =
        conn.selectRows(BookProgressesTable(), QStringLiteral("SELECT * FROM book_progresses"));
    out.reserve(rows.size());
    for (const BookProgressLocal &row : rows)
        out.insert(row.bookKey, row);
    return out;
}

QList<BookLibraryItem> shelfItems(SqlConnection &conn, const BookShelfFilters &filters)
{
    const QList<UserBookLocal> rows =
        BookShelf::sortRows(BookShelf::filterRows(visibleRows(conn, filters.category), filters), filters.sort);
    const QHash<QString, BookProgressLocal> progress = progressByKey(conn);
    QList<BookLibraryItem> items;
    items.reserve(rows.size());
    for (const UserBookLocal &row : rows) {
        const auto it = progress.constFind(row.bookKey);
        // A book without a progress row still gets its item, with an empty progress.
        items.append(bookLibraryItem(row, it == progress.cend() ? std::nullopt : std::optional<BookProgressLocal>(*it)));
    }
    return items;
}

LibraryShelfBooks libraryShelfBooks(SqlConnection &conn, const std::optional<QString> &category,
                                    const QString &sortKey, const QSet<QString> &hiddenStatuses,
                                    bool sourceFilterActive)
{
    LibraryShelfBooks out;
    QList<UserBookLocal> rows = visibleRows(conn, category);
    // Must be taken before the status filter below: with 10 visible books of which 3 have a hidden
    // status, total is 10 while items holds 7.
    out.total = int(rows.size());
    if (sourceFilterActive)
        return out;
    BookShelfFilters filters;
    // The category is not set here because visibleRows has already applied it.
    filters.hiddenStatuses = hiddenStatuses;
    rows = BookShelf::filterRows(std::move(rows), filters);
    // The library orders the merged shelf itself; only its custom order is taken from the books' positions.
    if (sortKey == BookShelf::kSortCustom)
        rows = BookShelf::sortRows(rows, BookShelf::kSortCustom);
    const QHash<QString, BookProgressLocal> progress = progressByKey(conn);
    for (const UserBookLocal &row : rows) {
        const auto it = progress.constFind(row.bookKey);
        out.items.append(
            bookLibraryItem(row, it == progress.cend() ? std::nullopt : std::optional<BookProgressLocal>(*it)));
    }
    return out;
}

QList<BookFormatFacet> formatFacets(SqlConnection &conn, const std::optional<QString> &category)
{
    return BookShelf::formatFacets(visibleRows(conn, category));
}

std::optional<UserBookLocal> bookRow(SqlConnection &conn, const QString &bookKey)
{
    const QList<UserBookLocal> rows = conn.selectRows(
        UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
    return rows.isEmpty() ? std::nullopt : std::optional<UserBookLocal>(rows.first());
}

std::optional<BookLibraryItem> detailItem(SqlConnection &conn, const QString &bookKey)
{
    const std::optional<UserBookLocal> row = bookRow(conn, bookKey);
    if (!row)
        return std::nullopt;
    const QList<BookProgressLocal> progress = conn.selectRows(
        BookProgressesTable(), QStringLiteral("SELECT * FROM book_progresses WHERE book_key = ?"), {SqlValue{bookKey}});
    return bookLibraryItem(*row, progress.isEmpty() ? std::nullopt : std::optional<BookProgressLocal>(progress.first()));
}

QHash<QString, int> categoryCounts(SqlConnection &conn)
{
    const QSet<QString> hidden = CategoryService::sqlHiddenCategoryUuids(conn);
    const QSet<QString> hiddenBooks = CategoryService::sqlHiddenBookKeys(conn);
    QHash<QString, int> counts;
    // The join leaves out memberships whose book has no user_books row, and DISTINCT keeps a
    // repeated membership from counting twice.
    SqlConnection::StatementUse use = conn.prepare(
        QStringLiteral("SELECT DISTINCT m.category_uuid, m.book_key FROM book_categories m JOIN user_books b ON "
                       "b.book_key = m.book_key WHERE m.deleted_at IS NULL AND m.category_uuid IN (")
        + kLiveCategories + u')');
    use->bindAll({});
    while (use->step()) {
        const QString uuid = std::get<QString>(use->column(0));
        const QString key = std::get<QString>(use->column(1));
        // For a book in hidden H and ordinary V, H gains one and V gains nothing.
        if (!hidden.contains(uuid) && hiddenBooks.contains(key))
            continue;
        // The first hit creates the entry at zero, so a category without counted books has no key
        // in the result.
        ++counts[uuid];
    }
    return counts;
}

int uncategorizedCount(SqlConnection &conn)
{
    // Membership of any live category takes a book out of this count, even when that category is
    // hidden.
    const SqlValue value = conn.selectValue(
        QStringLiteral("SELECT COUNT(*) FROM user_books WHERE book_key NOT IN (SELECT book_key FROM book_categories "
                       "WHERE deleted_at IS NULL AND category_uuid IN (") + kLiveCategories + QStringLiteral("))"));
    return int(std::get<qint64>(value));
}

} // namespace BookShelfQueries
