#pragma once

#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "features/books/domain/book.h"

#include <QList>
#include <QSet>
#include <QString>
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

// A lower-case format and how many books have it.
struct BookFormatFacet
{
    QString format;
    int count = 0;
    bool operator==(const BookFormatFacet &other) const = default;
};

// The Books shelf's choices. The category is absent (all books), kUncategorized or a category uuid.
struct BookShelfFilters
{
    static inline const QString kUncategorized = QStringLiteral("__uncategorized__");
    std::optional<QString> category;
    QSet<QString> formats;         // lower case; empty lists every format
    QSet<QString> hiddenStatuses;  // reading-status ids, or "none"
    QString sort = QStringLiteral("lastRead");

    bool operator==(const BookShelfFilters &other) const = default;
};

namespace BookShelf {
inline const QString kSortLastRead = QStringLiteral("lastRead");
inline const QString kSortDateAdded = QStringLiteral("dateAdded");
inline const QString kSortTitle = QStringLiteral("titleAZ");
inline const QString kSortFormat = QStringLiteral("format");
inline const QString kSortCustom = QStringLiteral("custom");

// The shelf's sorts over rows read in activity order (most recently read first, never-opened books after
// the opened ones, then the most recently added); an unknown key keeps that order. Equal keys keep their order.
QList<UserBookLocal> sortRows(QList<UserBookLocal> rows, const QString &sortKey);
// The format and hidden-status filters (the category is applied when reading the rows). The rows kept are moved,
// not copied; with neither filter set the list is returned as it came.
QList<UserBookLocal> filterRows(QList<UserBookLocal> rows, const BookShelfFilters &filters);
// Count per lower-case format, most first, then by format.
QList<BookFormatFacet> formatFacets(const QList<UserBookLocal> &rows);
} // namespace BookShelf
