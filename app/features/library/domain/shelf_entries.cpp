/*
 * Gives novels and books one common face and builds the shelf from both. Merging wraps novels
 * first and books after them, then orders the result by the chosen sort key. The custom order
 * reduces each entry to a small record of key, position and date, sorts those records and maps
 * them back to entries. The featured entry is looked up by the current selection first and by
 * latest activity second.
 */
#include "features/library/domain/shelf_entries.h"

#include "features/library/domain/reading_status.h"
#include "shared/utils/novel_utils.h"

#include <QHash>
#include <QSet>
#include <algorithm>

QString ShelfEntry::key() const
{
    return isBook() ? book().book.bookKey : novel().novel.novelKey;
}

bool ShelfEntry::hasStarted() const
{
    if (isBook())
        return book().started;
    // A novel without progress has not started.
    return novel().progress && novel().progress->chapterIdx >= 1;
}

QDateTime ShelfEntry::lastActivity() const
{
    if (isBook())
        return book().book.lastReadAt.value_or(book().book.createdAt);
    return novel().novel.lastReadAt;
}

QString ShelfEntry::statusFilterKey() const
{
    return isBook() ? ReadingStatuses::filterKey(book().book.readingStatus)
                    : ReadingStatuses::filterKey(novel().novel.readingStatus);
}

QString ShelfEntry::displayTitle() const
{
    return isBook() ? customOrSource(book().book.customTitle, book().book.title) : NovelDisplay::displayTitle(novel().novel);
}

QDateTime ShelfEntry::addedAt() const
{
    return isBook() ? book().book.createdAt : novel().novel.addedAt;
}

// Positions 3 and 1 give 1, but 3 and none give none: one unplaced member makes the whole group
// unplaced, whatever the order of the members.
ShelfOrderEntry ShelfOrderEntry::of(const QString &key, const QStringList &memberKeys,
                                    const std::function<std::optional<double>(const QString &)> &positionOf,
                                    const std::function<QDateTime(const QString &)> &addedAtOf)
{
    ShelfOrderEntry entry{key, memberKeys, std::nullopt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
    bool anyMissing = false;
    bool first = true;
    for (const QString &member : memberKeys) {
        const std::optional<double> position = positionOf(member);
        if (!position)
            anyMissing = true;
        else if (!entry.position || *position < *entry.position)
            entry.position = position;
        const QDateTime added = addedAtOf(member);
        // The first member's date replaces the epoch default even when it is earlier, so a date
        // before 1970 survives.
        if (first || added > entry.addedAt)
            entry.addedAt = added;
        first = false;
    }
    // Cleared only after the loop, because a later member with a position would otherwise set it
    // again.
    if (anyMissing)
        entry.position = std::nullopt;
    return entry;
}

ShelfOrderEntry shelfOrderEntryOf(const ShelfEntry &entry)
{
    if (entry.isBook()) {
        const BookLibraryItem &item = entry.book();
        return ShelfOrderEntry{item.book.bookKey, {item.book.bookKey}, item.shelfPosition, item.book.createdAt};
    }
    const NovelWithProgress &row = entry.novel();
    // Holds pointers into the entry passed in, which is enough because both lookups run before
    // this function returns.
    QHash<QString, const NovelLocal *> members;
    QStringList keys;
    // Keeps the first novel seen under a key, so a repeated key appears once in the member list.
    // The primary is added first and wins over a member with the same key.
    auto add = [&](const NovelLocal &novel) {
        if (members.contains(novel.novelKey))
            return;
        members.insert(novel.novelKey, &novel);
        keys.append(novel.novelKey);
    };
    add(row.novel);
    for (const NovelWithProgress &member : row.members)
        add(member.novel);
    // The lookups receive only keys taken from this list, and each of them is in the map, so the
    // pointer is never null.
    return ShelfOrderEntry::of(
        row.novel.novelKey, keys, [&](const QString &k) { return members.value(k)->shelfPosition; },
        [&](const QString &k) { return members.value(k)->addedAt; });
}

QList<ShelfOrderEntry> sortShelfEntries(QList<ShelfOrderEntry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const ShelfOrderEntry &a, const ShelfOrderEntry &b) {
        return compareShelfOrder(a.position, a.addedAt, a.key, b.position, b.addedAt, b.key) < 0;
    });
    return entries;
}

QList<ShelfEntry> mergeShelfEntries(const QList<NovelWithProgress> &novels, const QList<BookLibraryItem> &books,
                                    const QString &sort)
{
    QList<ShelfEntry> entries;
    entries.reserve(novels.size() + books.size());
    for (const NovelWithProgress &novel : novels)
        entries.append(ShelfEntry(novel));
    for (const BookLibraryItem &book : books)
        entries.append(ShelfEntry(book));
    // Without books the incoming novel order is kept for every sort key, the custom one included.
    // For the source key, books simply follow the novels.
    if (books.isEmpty() || sort == LibrarySortKey::source)
        return entries;
    if (sort == LibrarySortKey::custom) {
        QList<ShelfOrderEntry> order;
        order.reserve(entries.size());
        for (const ShelfEntry &entry : entries)
            order.append(shelfOrderEntryOf(entry));
        // The sorted records carry keys but not the entries themselves, hence the lookup by key
        // below.
        order = sortShelfEntries(order);
        // A novel and a book may share a key: each entry is used once, in order of first match.
        QMultiHash<QString, qsizetype> byKey;
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            byKey.insert(entries[i].key(), i);
        QSet<qsizetype> used;
        QList<ShelfEntry> out;
        out.reserve(entries.size());
        for (const ShelfOrderEntry &o : order) {
            QList<qsizetype> candidates = byKey.values(o.key);
            // Sorted so that the lowest unused index is taken first. If a novel at 0 and a book at
            // 3 share a key, the first record with that key takes 0 and the second takes 3, and
            // neither entry is lost or doubled.
            std::sort(candidates.begin(), candidates.end());
            for (qsizetype i : candidates) {
                if (!used.contains(i)) {
                    used.insert(i);
                    out.append(entries[i]);
                    break;
                }
            }
        }
        return out;
    }
    if (sort == LibrarySortKey::lastRead) {
        // The comparison returns a negative number when the first item goes first, so the later
        // date gives -1. Equal dates return 0 and keep novels ahead of books.
        return stableSorted(entries, [](const ShelfEntry &a, const ShelfEntry &b) {
            const QDateTime x = a.lastActivity(), y = b.lastActivity();
            return x == y ? 0 : (x > y ? -1 : 1);
        });
    }
    if (sort == LibrarySortKey::dateAdded) {
        return stableSorted(entries, [](const ShelfEntry &a, const ShelfEntry &b) {
            const QDateTime x = a.addedAt(), y = b.addedAt();
            return x == y ? 0 : (x > y ? -1 : 1);
        });
    }
    if (sort == LibrarySortKey::titleAZ) {
        // Each title is computed and lower-cased once and carried with its entry, rather than
        // again in every comparison.
        QList<std::pair<QString, ShelfEntry>> keyed;
        keyed.reserve(entries.size());
        for (const ShelfEntry &entry : entries)
            keyed.append({entry.displayTitle().toLower(), entry});
        // Compares the lowered titles by code unit, not by the rules of a locale, so an accented
        // initial sorts after "z".
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
        });
        QList<ShelfEntry> out;
        out.reserve(keyed.size());
        for (auto &k : keyed)
            out.append(std::move(k.second));
        return out;
    }
    // An unknown sort key leaves novels in their given order, followed by the books.
    return entries;
}

std::optional<ShelfEntry> featuredShelfEntry(const QList<ShelfEntry> &entries, const std::optional<CurrentSelection> &current)
{
    if (current) {
        for (const ShelfEntry &entry : entries) {
            // The kind is compared before the key, because a novel and a book may have equal keys.
            if (entry.isBook() != current->isBook)
                continue;
            if (entry.key() == current->key)
                return entry;
            if (!entry.isBook()) {
                // The current novel may be a copy folded into another row; the row that contains
                // it is returned, not the copy. A selection found nowhere falls through to the
                // search by activity.
                for (const NovelWithProgress &member : entry.novel().members) {
                    if (member.novel.novelKey == current->key)
                        return entry;
                }
            }
        }
    }
    std::optional<ShelfEntry> best;
    for (const ShelfEntry &entry : entries) {
        if (!entry.hasStarted())
            continue;
        // The strict comparison keeps the earlier entry when two have the same last activity.
        if (!best || entry.lastActivity() > best->lastActivity())
            best = entry;
    }
    return best;
}
