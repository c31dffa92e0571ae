/*
 * Joins a book row with its optional progress row; `currentSection` and `started` are set even
 * when the row counts no sections.
 */
#include "features/books/domain/book_library_item.h"

#include <algorithm>

BookLibraryItem bookLibraryItem(const UserBookLocal &row, const std::optional<BookProgressLocal> &progress)
{
    BookLibraryItem item;
    item.book = Book::fromRow(row);
    item.shelfPosition = row.shelfPosition;
    if (progress) {
        item.currentSection = int(progress->sectionIdx);
        item.started = progress->sectionIdx >= 1 || progress->scrollPct > 0;
        if (row.sectionCount >= 1) {
            // Section 2 scrolled to 0.5 in a book of 10 gives 2.5 / 10 = 0.25.
            const double value = (double(progress->sectionIdx) + progress->scrollPct) / double(row.sectionCount);
            item.progress = std::clamp(value, 0.0, 1.0);
        }
    }
    return item;
}
