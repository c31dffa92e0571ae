#pragma once

#include "features/books/domain/book_library_item.h"
#include "features/library/domain/novel_with_progress.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

// One item of the merged novels-and-books shelf.
class ShelfEntry
{
public:
    explicit ShelfEntry(NovelWithProgress novel) : m_item(std::move(novel)) {}
    explicit ShelfEntry(BookLibraryItem book) : m_item(std::move(book)) {}

    bool isBook() const { return std::holds_alternative<BookLibraryItem>(m_item); }
    const NovelWithProgress &novel() const { return std::get<NovelWithProgress>(m_item); }
    const BookLibraryItem &book() const { return std::get<BookLibraryItem>(m_item); }

    QString key() const;
    // A novel counts from chapter 1 on (scrolling in chapter 0 does not); a book from any progress.
    bool hasStarted() const;
    // A novel's last read; a book's last read, or its import when never read.
    QDateTime lastActivity() const;
    QString statusFilterKey() const;
    QString displayTitle() const;
    QDateTime addedAt() const;

private:
    std::variant<NovelWithProgress, BookLibraryItem> m_item;
};

// The facts of one shelf item for the custom order.
struct ShelfOrderEntry
{
    QString key;
    QStringList memberKeys;
    std::optional<double> position;
    QDateTime addedAt;

    // The smallest member position (none when any member has none); the latest member added date (the epoch
    // when there are no members).
    static ShelfOrderEntry of(const QString &key, const QStringList &memberKeys,
                              const std::function<std::optional<double>(const QString &)> &positionOf,
                              const std::function<QDateTime(const QString &)> &addedAtOf);
    bool operator==(const ShelfOrderEntry &) const = default;
};

ShelfOrderEntry shelfOrderEntryOf(const ShelfEntry &entry);
QList<ShelfOrderEntry> sortShelfEntries(QList<ShelfOrderEntry> entries);

// Novels (in listing order) then books, ordered for the sort key; stable, titles without case.
QList<ShelfEntry> mergeShelfEntries(const QList<NovelWithProgress> &novels, const QList<BookLibraryItem> &books,
                                    const QString &sort);

struct CurrentSelection
{
    bool isBook = false;
    QString key;
};
// The entry of the current read (a novel also through a grouped copy); else the started entry with the latest
// activity; none when nothing has started.
std::optional<ShelfEntry> featuredShelfEntry(const QList<ShelfEntry> &entries, const std::optional<CurrentSelection> &current);

// A new list sorted by `less`, equal items keeping their order.
template <class T, class Compare>
QList<T> stableSorted(const QList<T> &items, Compare compare)
{
    QList<T> out = items;
    std::stable_sort(out.begin(), out.end(), [&](const T &a, const T &b) { return compare(a, b) < 0; });
    return out;
}
