#pragma once

#include "core/database/tables/generated/user_books_table.h"
#include "features/books/domain/book_library_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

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
    QStringList formats;           // lower case, each once, in the order chosen; empty lists every format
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
