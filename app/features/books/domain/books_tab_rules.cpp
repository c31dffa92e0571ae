/*
 * Narrows the shelf list to a search, picks the book to feature and derives the other small
 * decisions of the Books tab. The functions share no state. An index from featuredIndex() is valid
 * only for the very list passed in, so it must be worked out again when that list changes.
 */
#include "features/books/domain/books_tab_rules.h"

namespace BooksTabRules {

QList<BookLibraryItem> search(const QList<BookLibraryItem> &items, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return items;
    QList<BookLibraryItem> out;
    for (const BookLibraryItem &item : items) {
        if (item.book.displayTitle().toLower().contains(q) || item.book.displayAuthor().toLower().contains(q))
            out.append(item);
    }
    return out;
}

std::optional<qsizetype> featuredIndex(const QList<BookLibraryItem> &items, const QString &query,
                                       const std::optional<QString> &currentReadKey)
{
    if (!query.trimmed().isEmpty())
        return std::nullopt;
    // The current read wins even if it is not marked started or has no read time; a key that is
    // not listed falls through to the scan below.
    if (currentReadKey) {
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].book.bookKey == *currentReadKey)
                return i;
    }
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const BookLibraryItem &item = items[i];
        if (!item.started || !item.book.lastReadAt)
            continue;
        // best is set only past the check above, so both read times hold a value here. The strict
        // comparison keeps the earlier book on a tie.
        if (!best || *item.book.lastReadAt > *items[*best].book.lastReadAt)
            best = i;
    }
    return best;
}

bool showsEmptyView(const EmptyInputs &in)
{
    return in.noBooks && in.noJobs && in.noTasks && in.noRemoteBooks && !in.categorySelected && !in.formatsFiltered
        && !in.statusesFiltered;
}

QStringList selectAllKeys(const QList<BookLibraryItem> &listed)
{
    QStringList keys;
    keys.reserve(listed.size());
    for (const BookLibraryItem &item : listed)
        keys << item.book.bookKey;
    return keys;
}

std::optional<QStringList> retainFormats(const QStringList &filter, const QSet<QString> &present)
{
    if (filter.isEmpty())
        return std::nullopt;
    QStringList kept;
    for (const QString &format : filter)
        if (present.contains(format))
            kept << format;
    // kept can only lose entries, so an equal size means an equal list. If no format is left the
    // result is an empty list, not nullopt, and an empty filter lists every format.
    if (kept.size() >= filter.size())
        return std::nullopt;
    return kept;
}

} // namespace BooksTabRules
