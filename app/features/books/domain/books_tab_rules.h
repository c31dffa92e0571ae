#pragma once

#include "features/books/domain/book_shelf.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What the Books tab derives from the shelf list before showing it.
namespace BooksTabRules {

// The search: the trimmed, lower-cased text narrows to books whose shown title or author contains it; a text
// of blanks narrows nothing.
QList<BookLibraryItem> search(const QList<BookLibraryItem> &items, const QString &query);

// The featured book's index in `items`: none while searching; else the current read when it is listed; else
// the started book read most recently (on equal times the earlier one on the shelf).
std::optional<qsizetype> featuredIndex(const QList<BookLibraryItem> &items, const QString &query,
                                       const std::optional<QString> &currentReadKey);

// The empty view shows only when nothing at all is there and nothing narrows the shelf (the search and the
// selection take no part).
struct EmptyInputs
{
    bool noBooks = true;
    bool noJobs = true;
    bool noTasks = true;
    bool noRemoteBooks = true;
    bool categorySelected = false;
    bool formatsFiltered = false;
    bool statusesFiltered = false;
};
bool showsEmptyView(const EmptyInputs &in);

// The keys "Select All" takes: those of the listed (searched) books.
QStringList selectAllKeys(const QList<BookLibraryItem> &listed);

// The format filter kept to the formats still present; nothing when it would not shrink (an unchanged filter is
// never re-assigned).
std::optional<QStringList> retainFormats(const QStringList &filter, const QSet<QString> &present);

} // namespace BooksTabRules
