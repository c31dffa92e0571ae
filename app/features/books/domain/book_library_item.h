#pragma once

#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "features/books/domain/book.h"

#include <optional>

// One book on the Books shelf with its reading progress.
struct BookLibraryItem
{
    Book book;
    std::optional<double> shelfPosition;
    double progress = 0;     // of the whole book, 0 to 1
    int currentSection = 0;  // zero-based; 0 without progress
    bool started = false;

    bool operator==(const BookLibraryItem &other) const = default;
};

// The progress rules: (section + scroll) / section count, clamped to 0..1; 0 without a progress row or
// without sections. Started once a progress row is past section 0 or scrolled into it.
BookLibraryItem bookLibraryItem(const UserBookLocal &row, const std::optional<BookProgressLocal> &progress);
