/*
 * Turns shelf items of different kinds, own books, library entries and remote rows, into one set
 * of sort facts, so that a single comparator can rank them against each other. A sort key picks
 * the comparator, and the two placing functions hand it with a facts function to
 * interleaveRemoteBooks, which merges the remote rows into the own items. The own items must
 * arrive already sorted by the same key, because the merge walks them once and never moves them.
 * The remaining functions filter remote rows by title, recognise the catalogue a row came from and
 * word its size. Apart from the two compiled patterns no state is kept between calls.
 */
#include "features/books/domain/remote_shelf.h"
#include "l10n/l10n_format.h"

#include "features/library/domain/novel_with_progress.h"
#include "features/library/domain/shelf_entries.h"

#include <QRegularExpression>

#include <cmath>

namespace {

int compareTimes(const QDateTime &a, const QDateTime &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The arguments are swapped on purpose: comparing b with a turns the ascending time order into
// newest first.
int newestAddedFirst(const ShelfSortFacts &a, const ShelfSortFacts &b)
{
    return compareTimes(b.added, a.added);
}

// Plain QString comparison, not a locale's collation; case plays no part because the facts hold
// the title in lower case.
int titleOrder(const ShelfSortFacts &a, const ShelfSortFacts &b)
{
    return a.title < b.title ? -1 : (b.title < a.title ? 1 : 0);
}

int customOrder(const ShelfSortFacts &a, const ShelfSortFacts &b)
{
    return compareShelfOrder(a.shelfPosition, a.orderAdded, a.key, b.shelfPosition, b.orderAdded, b.key);
}

// An item without a reading time counts as active when it was added, so a book added today ranks
// above one last read yesterday.
QDateTime activity(const ShelfSortFacts &f)
{
    return f.lastRead.value_or(f.added);
}

int mostRecentActivityFirst(const ShelfSortFacts &a, const ShelfSortFacts &b)
{
    return compareTimes(activity(b), activity(a));
}

// Unlike mostRecentActivityFirst, this keeps every read book ahead of every unread one, however
// recently the unread one was added.
int booksLastRead(const ShelfSortFacts &a, const ShelfSortFacts &b)
{
    if (a.lastRead.has_value() != b.lastRead.has_value())
        return a.lastRead ? -1 : 1;
    // Past the check above, both times are present or both absent, so testing a alone covers
    // reading b's value.
    if (a.lastRead && *a.lastRead != *b.lastRead)
        return compareTimes(*b.lastRead, *a.lastRead);
    return newestAddedFirst(a, b);
}

// An empty format sorts before any named one; within a format the most recent activity decides.
int formatOrder(const ShelfSortFacts &a, const ShelfSortFacts &b)
{
    if (a.format != b.format)
        return a.format < b.format ? -1 : 1;
    return mostRecentActivityFirst(a, b);
}

// The pattern has no end anchor, so whatever follows the digits is ignored. It is compiled on
// first use and then shared.
const QRegularExpression &gutenbergPage()
{
    static const QRegularExpression re(QStringLiteral("^https?://(?:www\\.)?gutenberg\\.org/ebooks/(\\d+)"));
    return re;
}

const QRegularExpression &pepperCarrotPage()
{
    static const QRegularExpression re(QStringLiteral("^https?://(?:www\\.)?peppercarrot\\.com/"));
    return re;
}

} // namespace

// The braces fill ShelfSortFacts by position, so a change to its field order must be repeated here
// and in bookSortFacts. The time added also serves as the order time.
ShelfSortFacts remoteSortFacts(const RemoteBookLocal &row)
{
    return ShelfSortFacts{row.bookKey, row.lastReadAt, row.addedAt, row.title.toLower(), row.shelfPosition, row.format.toLower(), row.addedAt};
}

ShelfSortFacts bookSortFacts(const Book &book, std::optional<double> shelfPosition)
{
    return ShelfSortFacts{book.bookKey, book.lastReadAt, book.createdAt, book.displayTitle().toLower(), shelfPosition, book.format.toLower(), book.createdAt};
}

std::optional<ShelfFactsComparator> booksShelfComparator(const QString &sortKey)
{
    if (sortKey == BookShelf::kSortLastRead)
        return ShelfFactsComparator(&booksLastRead);
    if (sortKey == BookShelf::kSortDateAdded)
        return ShelfFactsComparator(&newestAddedFirst);
    if (sortKey == BookShelf::kSortTitle)
        return ShelfFactsComparator(&titleOrder);
    if (sortKey == BookShelf::kSortCustom)
        return ShelfFactsComparator(&customOrder);
    if (sortKey == BookShelf::kSortFormat)
        return ShelfFactsComparator(&formatOrder);
    return std::nullopt;
}

// There is no case for the format key here, and shelfEntrySortFacts accordingly leaves the format
// empty.
std::optional<ShelfFactsComparator> libraryShelfComparator(const QString &sortKey)
{
    if (sortKey == BookShelf::kSortLastRead)
        return ShelfFactsComparator(&mostRecentActivityFirst);
    if (sortKey == BookShelf::kSortDateAdded)
        return ShelfFactsComparator(&newestAddedFirst);
    if (sortKey == BookShelf::kSortTitle)
        return ShelfFactsComparator(&titleOrder);
    if (sortKey == BookShelf::kSortCustom)
        return ShelfFactsComparator(&customOrder);
    return std::nullopt;
}

QList<RemoteBookLocal> shelfRemoteBooks(const QList<RemoteBookLocal> &rows, bool hide, const QString &search)
{
    if (hide || rows.isEmpty())
        return {};
    // Trimming comes first, so a search of blanks alone counts as no search and returns every row.
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return rows;
    QList<RemoteBookLocal> out;
    for (const RemoteBookLocal &row : rows)
        if (row.title.toLower().contains(needle))
            out << row;
    return out;
}

QList<ShelfSlot<BookLibraryItem>> placeRemoteOnBooksShelf(const QList<BookLibraryItem> &items, const QList<RemoteBookLocal> &remote,
                                                          const QString &sortKey)
{
    const std::function<ShelfSortFacts(const BookLibraryItem &)> facts = [](const BookLibraryItem &item) {
        return bookSortFacts(item.book, item.shelfPosition);
    };
    return interleaveRemoteBooks<BookLibraryItem>(items, remote, booksShelfComparator(sortKey), facts);
}

// A book always gets a reading time, its creation time standing in when it was never opened,
// whereas a novel never read keeps none and falls back to its added time in activity().
ShelfSortFacts shelfEntrySortFacts(const ShelfEntry &entry, bool forCustomOrder)
{
    ShelfSortFacts facts;
    // The shelf-order entry is built only for the custom order; its key replaces the entry's own,
    // since customOrder compares keys too.
    const std::optional<ShelfOrderEntry> order = forCustomOrder ? std::optional<ShelfOrderEntry>(shelfOrderEntryOf(entry)) : std::nullopt;
    facts.key = order ? order->key : entry.key();
    if (entry.isBook())
        facts.lastRead = entry.book().book.lastReadAt.value_or(entry.book().book.createdAt);
    else if (entry.novel().novel.lastReadAt.isValid())
        facts.lastRead = entry.novel().novel.lastReadAt;
    facts.added = entry.addedAt();
    facts.title = entry.displayTitle().toLower();
    if (order)
        facts.shelfPosition = order->position;
    facts.orderAdded = order ? order->addedAt : facts.added;
    return facts;
}

QList<ShelfSlot<ShelfEntry>> placeRemoteOnLibraryShelf(const QList<ShelfEntry> &entries, const QList<RemoteBookLocal> &remote,
                                                       const QString &sortKey)
{
    if (sortKey == QLatin1String("source")) {
        // Books go through bookSortFacts because booksLastRead must see that an unread book has no
        // reading time; shelfEntrySortFacts would fill in the creation time and rank it among the
        // read ones.
        const std::function<ShelfSortFacts(const ShelfEntry &)> facts = [](const ShelfEntry &entry) {
            return entry.isBook() ? bookSortFacts(entry.book().book, entry.book().shelfPosition) : shelfEntrySortFacts(entry, false);
        };
        // Relies on the source grouping putting the books last: everything from the first book on
        // forms their group. With no book, firstBook is the end, so the remote rows follow all
        // entries.
        const auto firstBook = std::find_if(entries.cbegin(), entries.cend(), [](const ShelfEntry &e) { return e.isBook(); });
        const QList<ShelfEntry> before(entries.cbegin(), firstBook);
        const QList<ShelfEntry> books(firstBook, entries.cend());
        QList<ShelfSlot<ShelfEntry>> out;
        for (const ShelfEntry &entry : before)
            out.append(OwnShelfSlot<ShelfEntry>{entry});
        out.append(interleaveRemoteBooks<ShelfEntry>(books, remote, booksShelfComparator(BookShelf::kSortLastRead), facts));
        return out;
    }
    const bool custom = sortKey == BookShelf::kSortCustom;
    const std::function<ShelfSortFacts(const ShelfEntry &)> facts = [custom](const ShelfEntry &entry) { return shelfEntrySortFacts(entry, custom); };
    return interleaveRemoteBooks<ShelfEntry>(entries, remote, libraryShelfComparator(sortKey), facts);
}

std::optional<QString> gutenbergEbookId(const QString &address)
{
    const QRegularExpressionMatch match = gutenbergPage().match(address);
    return match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
}

// The first match wins. Only rows from a catalogue with a page address qualify, and an empty
// librivoxAccepts skips its test, as calling an empty std::function would throw.
std::optional<RemoteBookSource> remoteBookSourceOf(const RemoteBookLocal &row, const std::function<bool(const QString &, const QString &)> &librivoxAccepts)
{
    if (row.origin != QLatin1String("catalog") || row.sourceUrl.isEmpty())
        return std::nullopt;
    if (gutenbergEbookId(row.sourceUrl))
        return RemoteBookSource::gutenberg;
    if (librivoxAccepts && librivoxAccepts(row.sourceUrl, row.title))
        return RemoteBookSource::librivox;
    if (pepperCarrotPage().match(row.sourceUrl).hasMatch())
        return RemoteBookSource::pepperCarrot;
    return std::nullopt;
}

QString remoteBookSizeLabel(qint64 bytes)
{
    if (bytes < 1)
        return {};
    // Adding 1023 before the division rounds up: 1 byte gives 1, 1024 gives 1 and 1025 gives 2.
    if (bytes < 1048576)
        return l10nDataSize(QString::number((bytes + 1023) / 1024), L10nDataUnit::kilobytes);
    const double mb = double(bytes) / 1048576.0;
    // For example, 1572864 bytes give "1.5", while 150.4 megabytes are rounded to "150".
    return l10nDataSize(mb < 100 ? QString::number(mb, 'f', 1) : QString::number(std::llround(mb)), L10nDataUnit::megabytes);
}
