#pragma once

#include "features/books/domain/book_shelf.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class SqlConnection;

struct LibraryShelfBooks
{
    QList<BookLibraryItem> items;
    int total = 0;
    bool operator==(const LibraryShelfBooks &other) const = default;
};

// The Books shelf's reads; each runs on the database worker inside one job, so one listing is one job.
namespace BookShelfQueries {
// Tables whose commits change what these reads answer.
QSet<QString> shelfTables();

// All books in activity order, narrowed to the category (absent: all; "__uncategorized__": books in no live
// category; else the live members of that category); books of hidden categories are left out unless the
// selected category is itself hidden.
QList<UserBookLocal> visibleRows(SqlConnection &conn, const std::optional<QString> &category);
QHash<QString, BookProgressLocal> progressByKey(SqlConnection &conn);
// The shelf list: visible rows, format and status filters, the sort, one item per row.
QList<BookLibraryItem> shelfItems(SqlConnection &conn, const BookShelfFilters &filters);
// The books the library's "all" shelf shows beside its novels. `total` counts the category's visible books
// before the status and source filters; any source selection (a novel filter) hides every book.
LibraryShelfBooks libraryShelfBooks(SqlConnection &conn, const std::optional<QString> &category,
                                    const QString &sortKey, const QSet<QString> &hiddenStatuses,
                                    bool sourceFilterActive);
// The facets of the category's visible books (the format and status filters do not narrow them).
QList<BookFormatFacet> formatFacets(SqlConnection &conn, const std::optional<QString> &category);
// One book's item whatever the filters; nothing when the book is not in the library.
std::optional<BookLibraryItem> detailItem(SqlConnection &conn, const QString &bookKey);
std::optional<UserBookLocal> bookRow(SqlConnection &conn, const QString &bookKey);
// Per live category its existing books with a live membership; a book also in a hidden category counts
// only under hidden categories.
QHash<QString, int> categoryCounts(SqlConnection &conn);
int uncategorizedCount(SqlConnection &conn);
} // namespace BookShelfQueries
