/*
 * Sorts and filters lists of book rows and counts their formats, keeping no state between calls.
 * Row lists come in by value and go back out, so a caller can chain the calls by moving. Filtering
 * keeps the relative order and the sorts are stable, so either may run first with the same result.
 * Formats are lowered before they are compared or counted, so "EPUB" and "epub" are one format.
 */
#include "features/books/domain/book_shelf.h"

#include "features/library/domain/novel_with_progress.h"
#include "features/library/domain/reading_status.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace BookShelf {

QList<UserBookLocal> sortRows(QList<UserBookLocal> rows, const QString &sortKey)
{
    // kSortLastRead has no branch because the incoming order is already that one.
    if (sortKey == kSortDateAdded) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const UserBookLocal &a, const UserBookLocal &b) { return a.createdAt > b.createdAt; });
    } else if (sortKey == kSortTitle) {
        // Each title lowered once and positions sorted, not rows: a comparison is one string comparison, with
        // no look-up and no row moved until the order is known.
        QList<QString> titles;
        titles.reserve(rows.size());
        for (const UserBookLocal &row : rows)
            titles.append(BookRowDisplay::displayTitle(row).toLower());
        // Holds row indexes: lowered titles "b", "a", "c" sort 0, 1, 2 into 1, 0, 2.
        QList<qsizetype> order(rows.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return titles[a] < titles[b]; });
        QList<UserBookLocal> sorted;
        sorted.reserve(rows.size());
        // The order is a permutation, so no row is moved from twice.
        for (const qsizetype i : order)
            sorted.append(std::move(rows[i]));
        return sorted;
    } else if (sortKey == kSortCustom) {
        std::stable_sort(rows.begin(), rows.end(), [](const UserBookLocal &a, const UserBookLocal &b) {
            return compareShelfOrder(a.shelfPosition, a.createdAt, a.bookKey, b.shelfPosition, b.createdAt,
                                     b.bookKey) < 0;
        });
    } else if (sortKey == kSortFormat) {
        std::stable_sort(rows.begin(), rows.end(), [](const UserBookLocal &a, const UserBookLocal &b) {
            const QString fa = a.format.toLower();
            const QString fb = b.format.toLower();
            if (fa != fb)
                return fa < fb;
            // A never-opened book stands in with its added date, so within a format it can come
            // before a book that was last read earlier.
            return a.lastReadAt.value_or(a.createdAt) > b.lastReadAt.value_or(b.createdAt);
        });
    }
    return rows;
}

QList<UserBookLocal> filterRows(QList<UserBookLocal> rows, const BookShelfFilters &filters)
{
    if (filters.formats.isEmpty() && filters.hiddenStatuses.isEmpty())
        return rows;
    // Only the row's side is lowered, so an upper-case entry in the filter would match nothing.
    const auto dropped = [&filters](const UserBookLocal &row) {
        return (!filters.formats.isEmpty() && !filters.formats.contains(row.format.toLower()))
            || (!filters.hiddenStatuses.isEmpty()
                && filters.hiddenStatuses.contains(ReadingStatuses::filterKey(row.readingStatus)));
    };
    rows.erase(std::remove_if(rows.begin(), rows.end(), dropped), rows.end());
    return rows;
}

QList<BookFormatFacet> formatFacets(const QList<UserBookLocal> &rows)
{
    QHash<QString, int> counts;
    for (const UserBookLocal &row : rows)
        ++counts[row.format.toLower()];
    QList<BookFormatFacet> facets;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        facets.append({it.key(), it.value()});
    // QHash iterates in no fixed order; as the formats are distinct, the tie-break on them makes
    // the result the same on each call.
    std::sort(facets.begin(), facets.end(), [](const BookFormatFacet &a, const BookFormatFacet &b) {
        return a.count != b.count ? a.count > b.count : a.format < b.format;
    });
    return facets;
}

} // namespace BookShelf
