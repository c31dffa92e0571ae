#pragma once

#include "core/database/tables/generated/remote_books_table.h"
#include "features/books/domain/book_shelf.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <variant>

// What the shelf orders compare of an item, own or remote.
struct ShelfSortFacts
{
    QString key;
    std::optional<QDateTime> lastRead;
    QDateTime added;
    QString title;  // lower case
    std::optional<double> shelfPosition;
    QString format; // lower case, or ""
    QDateTime orderAdded;
};

// Negative when the first goes first.
using ShelfFactsComparator = std::function<int(const ShelfSortFacts &, const ShelfSortFacts &)>;

// One place on a shelf: one of the user's own items, or a book that is only on the account's shelf.
template <class T>
struct OwnShelfSlot
{
    T item;
};
struct RemoteShelfSlot
{
    RemoteBookLocal row;
};
template <class T>
using ShelfSlot = std::variant<OwnShelfSlot<T>, RemoteShelfSlot>;

ShelfSortFacts remoteSortFacts(const RemoteBookLocal &row);
ShelfSortFacts bookSortFacts(const Book &book, std::optional<double> shelfPosition);

// The Books tab's orders by sort key ("lastRead", "dateAdded", "titleAZ", "custom", "format"); none for another
// key (remote books then follow every own item).
std::optional<ShelfFactsComparator> booksShelfComparator(const QString &sortKey);
// The library shelf's orders ("lastRead" by most recent activity, "dateAdded", "titleAZ", "custom").
std::optional<ShelfFactsComparator> libraryShelfComparator(const QString &sortKey);

// The remote rows to show: none while another filter than the search is on, else those whose title holds the
// trimmed search text in any case.
QList<RemoteBookLocal> shelfRemoteBooks(const QList<RemoteBookLocal> &rows, bool hide, const QString &search);

// Places the remote rows among the own items (already in the comparator's order) without reordering those: a
// remote row goes before the first own item it sorts strictly before; ties keep the own item first and the
// rows' given order.
template <class T>
QList<ShelfSlot<T>> interleaveRemoteBooks(const QList<T> &own, const QList<RemoteBookLocal> &remote,
                                          const std::optional<ShelfFactsComparator> &comparator,
                                          const std::function<ShelfSortFacts(const T &)> &factsOf)
{
    QList<ShelfSlot<T>> out;
    out.reserve(own.size() + remote.size());
    if (remote.isEmpty() || !comparator) {
        for (const T &item : own)
            out.append(OwnShelfSlot<T>{item});
        for (const RemoteBookLocal &row : remote)
            out.append(RemoteShelfSlot{row});
        return out;
    }
    QList<ShelfSortFacts> facts;
    for (const RemoteBookLocal &row : remote)
        facts << remoteSortFacts(row);
    QList<qsizetype> order(remote.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return (*comparator)(facts[a], facts[b]) < 0; });
    qsizetype next = 0;
    for (const T &item : own) {
        const ShelfSortFacts mine = factsOf(item);
        while (next < order.size() && (*comparator)(facts[order[next]], mine) < 0)
            out.append(RemoteShelfSlot{remote[order[next++]]});
        out.append(OwnShelfSlot<T>{item});
    }
    while (next < order.size())
        out.append(RemoteShelfSlot{remote[order[next++]]});
    return out;
}

QList<ShelfSlot<BookLibraryItem>> placeRemoteOnBooksShelf(const QList<BookLibraryItem> &items, const QList<RemoteBookLocal> &remote,
                                                          const QString &sortKey);

class ShelfEntry;
// A library shelf entry's facts; with `forCustomOrder` its shelf-order entry gives the key, position and order time.
ShelfSortFacts shelfEntrySortFacts(const ShelfEntry &entry, bool forCustomOrder);
// The library shelf: grouped by source ("source") the books' group takes the remote rows in the Books tab's
// "lastRead" order; otherwise the library's order of the sort key.
QList<ShelfSlot<ShelfEntry>> placeRemoteOnLibraryShelf(const QList<ShelfEntry> &entries, const QList<RemoteBookLocal> &remote,
                                                       const QString &sortKey);

// The free catalogue a remote book can be fetched from again.
enum class RemoteBookSource { gutenberg, librivox, pepperCarrot };
// `librivoxAccepts` tells whether the audiobook catalogue takes the page address (with the row's title).
std::optional<RemoteBookSource> remoteBookSourceOf(const RemoteBookLocal &row,
                                                   const std::function<bool(const QString &, const QString &)> &librivoxAccepts = {});
// The ebook id of a Project Gutenberg page address, or nothing.
std::optional<QString> gutenbergEbookId(const QString &address);

// "" below 1 byte, whole kilobytes rounded up below 1 MiB, then megabytes with one decimal below 100.
QString remoteBookSizeLabel(qint64 bytes);
