/*
 * Checks how books that sit on another device are merged into the user's own shelf, and how such a
 * book is filtered, labelled, traced to a source and given a cover. Helpers build dated own items
 * and remote rows, the placing functions return a list of slots holding one or the other, and that
 * list is flattened to keys for comparison. Both the Books tab and the library shelf are covered,
 * because they rank never-read books differently. The tests share no data, but the cover test
 * changes a static root folder and resets it at its end.
 */
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/domain/remote_shelf.h"
#include "features/library/domain/shelf_entries.h"

#include "core/storage/cover_storage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QDateTime day(int d)
{
    // Noon UTC in one fixed month keeps the results independent of the machine's clock and time
    // zone, so a higher number is simply later. A number outside 1 to 31 would give an invalid
    // date.
    return QDateTime(QDate(2026, 5, d), QTime(12, 0), Qt::UTC);
}

RemoteBookLocal remote(const QString &key, int added, std::optional<int> read = std::nullopt, const QString &title = {})
{
    RemoteBookLocal row;
    row.bookKey = key;
    row.title = title.isEmpty() ? key : title;
    row.addedAt = day(added);
    // Without a read day lastReadAt keeps its default, which is how a case says the book was never
    // read.
    if (read)
        row.lastReadAt = day(*read);
    return row;
}

// The own counterpart of remote(). The added day goes into createdAt here, and the shelf orders
// compare it with the addedAt of a remote row.
BookLibraryItem own(const QString &key, int added, std::optional<int> read = std::nullopt, const QString &title = {})
{
    BookLibraryItem item;
    item.book.bookKey = key;
    item.book.title = title.isEmpty() ? key : title;
    item.book.createdAt = day(added);
    if (read)
        item.book.lastReadAt = day(*read);
    return item;
}

// The slots as keys, remote ones marked with "r:".
QStringList keysOf(const QList<ShelfSlot<BookLibraryItem>> &placed)
{
    QStringList out;
    for (const auto &slot : placed) {
        // get_if returns null when the slot holds the other alternative. std::get would throw
        // std::bad_variant_access for a third kind of slot, so adding one means adding a branch
        // here.
        if (const auto *mine = std::get_if<OwnShelfSlot<BookLibraryItem>>(&slot))
            out << mine->item.book.bookKey;
        else
            out << QStringLiteral("r:") + std::get<RemoteShelfSlot>(slot).row.bookKey;
    }
    return out;
}

} // namespace

TEST(RemoteShelf, RemoteBooksTakeTheirPlaceInTheShelfOrder)
{
    struct Case
    {
        const char *name;
        QString sort;
        QList<BookLibraryItem> own;
        QList<RemoteBookLocal> remote;
        QStringList expected;
    };
    // In the first case the added days run R2 12, A 10, R1 5, then B and R3 both on 1, where the
    // own book wins the tie. In the second, the read days 20, 19 and 13 give A, R2, B, and the
    // unread ones follow by added day: C 9, R1 5, D 2. The titles "Dune" and "dune" tie because
    // case is ignored. The last case shows that own books are not sorted again: B stays before A
    // under a title sort.
    const QList<Case> cases{
        {"added, the worked example", "dateAdded", {own("A", 10), own("B", 1)}, {remote("R1", 5), remote("R2", 12), remote("R3", 1)},
         {"r:R2", "A", "r:R1", "B", "r:R3"}},
        {"last read: read yesterday before read last week, unread among the unread", "lastRead",
         {own("A", 1, 20), own("B", 1, 13), own("C", 9), own("D", 2)}, {remote("R1", 5), remote("R2", 1, 19)},
         {"A", "r:R2", "B", "C", "r:R1", "D"}},
        {"title ties go after the own book", "titleAZ", {own("a", 1, std::nullopt, "Dune"), own("b", 1, std::nullopt, "Emma")},
         {remote("r", 1, std::nullopt, "dune")}, {"a", "r:r", "b"}},
        {"custom: unpositioned first, newer added then key", "custom", {own("A", 1)}, {remote("R1", 3), remote("R2", 4), remote("R0", 4)},
         {"r:R0", "r:R2", "r:R1", "A"}},
        {"unknown sort appends in the given order", "source", {own("A", 1)}, {remote("R1", 3), remote("R2", 9)}, {"A", "r:R1", "r:R2"}},
        {"no remote rows", "titleAZ", {own("B", 1), own("A", 2)}, {}, {"B", "A"}},
    };
    // Each case is copied, not referenced, because the list is const and the custom case still has
    // to be changed.
    for (Case c : cases) {
        // The own book needs a position here, since the custom case expects rows without one to
        // come before it. R0 and R2 share day 4 and fall back to key order, ahead of R1 from day
        // 3.
        if (c.sort == u"custom")
            c.own[0].shelfPosition = 1.0;
        EXPECT_EQ(keysOf(placeRemoteOnBooksShelf(c.own, c.remote, c.sort)), c.expected) << c.name;
    }
}

TEST(RemoteShelf, TheLibraryShelfCountsTheAddedTimeAsActivity)
{
    // A never-read remote book added today goes before a book last read a week ago on the library shelf, and
    // after every read book on the Books tab.
    const ShelfSortFacts addedToday = remoteSortFacts(remote("R", 20));
    ShelfSortFacts readLastWeek{"N", day(13), day(1), "n", std::nullopt, "", day(1)};
    // A negative result puts the first argument earlier. Here day 20, when the remote book was
    // added, beats the read on day 13.
    EXPECT_LT((*libraryShelfComparator("lastRead"))(addedToday, readLastWeek), 0);
    EXPECT_GT((*booksShelfComparator("lastRead"))(addedToday, readLastWeek), 0);
    // An order the library shelf has no comparator for yields an empty optional, so the result
    // must be tested before it is dereferenced. The Books tab does know "format".
    EXPECT_FALSE(libraryShelfComparator("format").has_value());
    ShelfSortFacts epub = readLastWeek;
    epub.format = "epub";
    ShelfSortFacts pdf = addedToday;
    pdf.format = "pdf";
    EXPECT_LT((*booksShelfComparator("format"))(epub, pdf), 0);
}

TEST(RemoteShelf, SearchAndFiltersHideRemoteBooks)
{
    const QList<RemoteBookLocal> rows{remote("1", 1, std::nullopt, "The Winter Road"), remote("2", 1, std::nullopt, "Roadside Picnic"),
                                      remote("3", 1, std::nullopt, "Emma")};
    const auto titles = [](const QList<RemoteBookLocal> &list) {
        QStringList out;
        for (const RemoteBookLocal &r : list)
            out << r.title;
        return out;
    };
    // The query is trimmed and matched anywhere in the title without regard to case, so "road"
    // also finds "Roadside". Matches keep the order of the rows.
    EXPECT_EQ(titles(shelfRemoteBooks(rows, false, "  ROAD ")), (QStringList{"The Winter Road", "Roadside Picnic"}));
    // A query of nothing but spaces counts as no query and hides nothing.
    EXPECT_EQ(shelfRemoteBooks(rows, false, "   ").size(), 3);
    // With the flag set no remote row is left, whatever the query.
    EXPECT_TRUE(shelfRemoteBooks(rows, true, "").isEmpty());
}

TEST(RemoteShelf, SizeLabelsAndFreeCatalogueSources)
{
    // Small sizes never show as 0 KB: a single byte is already "1 KB". The unit is chosen before
    // rounding, so 1'048'575 bytes, one short of a megabyte, reads "1024 KB" and not "1 MB".
    // 1'572'864 is 1.5 times 1'048'576, and whole megabytes carry no decimal.
    const QList<QPair<qint64, QString>> sizes{{0, ""},           {1, "1 KB"},          {1023, "1 KB"},        {1'048'575, "1024 KB"},
                                             {1'572'864, "1.5 MB"}, {104'857'600, "100 MB"}, {209'715'200, "200 MB"}};
    for (const auto &[bytes, label] : sizes)
        EXPECT_EQ(remoteBookSizeLabel(bytes), label) << bytes;

    RemoteBookLocal row = remote("k", 1);
    row.origin = "catalog";
    row.sourceUrl = "https://www.gutenberg.org/ebooks/1342.epub3.images";
    EXPECT_EQ(remoteBookSourceOf(row), RemoteBookSource::gutenberg);
    // The id is the number alone; the ".epub3.images" ending is dropped.
    EXPECT_EQ(gutenbergEbookId(row.sourceUrl), QStringLiteral("1342"));
    row.sourceUrl = "https://www.peppercarrot.com/en/webcomic/ep01.html";
    EXPECT_EQ(remoteBookSourceOf(row), RemoteBookSource::pepperCarrot);
    row.sourceUrl = "https://librivox.org/pride-and-prejudice/";
    // LibriVox is recognised only through the predicate the caller passes in. The same row without
    // it has no source, as the next check shows.
    EXPECT_EQ(remoteBookSourceOf(row, [](const QString &url, const QString &) { return url.contains("librivox.org"); }), RemoteBookSource::librivox);
    EXPECT_EQ(remoteBookSourceOf(row), std::nullopt);
    row.sourceUrl = "https://www.gutenberg.org/ebooks/1342";
    // The address alone is not enough: a Gutenberg link on a row whose origin is "file" gives no
    // source.
    row.origin = "file";
    EXPECT_EQ(remoteBookSourceOf(row), std::nullopt);
}

TEST(RemoteShelf, TheCardTellsWhereTheBookIs)
{
    RemoteBookLocal row = remote("k", 1, std::nullopt, "Emma");
    EXPECT_EQ(remoteCardFacts(row, false, std::nullopt, false).statusText, QStringLiteral("On another device"));
    EXPECT_EQ(remoteCardFacts(row, false, std::nullopt, true).statusText, QStringLiteral("Ready to download"));
    // A download that has started but reports no fraction yet gets a label without a number.
    const RemoteCardFacts started = remoteCardFacts(row, true, std::nullopt, true);
    EXPECT_EQ(started.statusText, QStringLiteral("Downloading…"));
    EXPECT_EQ(started.semantics, QStringLiteral("Emma, downloading"));
    // 0.424 is shown as 42%, while the fraction itself is passed on unrounded.
    const RemoteCardFacts partway = remoteCardFacts(row, true, 0.424, true);
    EXPECT_EQ(partway.statusText, QStringLiteral("Downloading 42%"));
    EXPECT_EQ(partway.fraction, 0.424);
    // A catalogue origin together with a Gutenberg address is what makes the state "free".
    row.origin = "catalog";
    row.sourceUrl = "https://www.gutenberg.org/ebooks/158";
    const RemoteCardFacts free = remoteCardFacts(row, false, std::nullopt, true);
    EXPECT_EQ(free.state, QStringLiteral("free"));
    EXPECT_EQ(free.semantics, QStringLiteral("Emma, on your other device, not downloaded"));
}

TEST(RemoteShelf, TheLibraryShelfPlacesRemoteBooksByItsOwnOrder)
{
    NovelWithProgress novel;
    novel.novel.novelKey = "site:n1";
    novel.novel.title = "Old Novel";
    novel.novel.addedAt = day(1);
    novel.novel.lastReadAt = day(13);
    // The own entries are deliberately not in strict activity order: the novel was read on day 13
    // and local-a on day 18. Placing must keep them as given and only slot the remote rows in
    // between.
    const QList<ShelfEntry> entries{ShelfEntry(novel), ShelfEntry(own("local-a", 2, 18)), ShelfEntry(own("local-b", 3))};
    const QList<RemoteBookLocal> rows{remote("R-today", 20), remote("R-read", 1, 19)};
    const auto keys = [](const QList<ShelfSlot<ShelfEntry>> &placed) {
        QStringList out;
        for (const auto &slot : placed) {
            if (const auto *mine = std::get_if<OwnShelfSlot<ShelfEntry>>(&slot))
                out << mine->item.key();
            else
                out << "r:" + std::get<RemoteShelfSlot>(slot).row.bookKey;
        }
        return out;
    };
    // Most recent activity first, the added time standing in for a never-read book's.
    EXPECT_EQ(keys(placeRemoteOnLibraryShelf(entries, rows, "lastRead")), (QStringList{"r:R-today", "r:R-read", "site:n1", "local-a", "local-b"}));
    // Grouped by source the books' group takes them in the Books tab's order: read ones first, unread after.
    EXPECT_EQ(keys(placeRemoteOnLibraryShelf(entries, rows, "source")), (QStringList{"site:n1", "r:R-read", "local-a", "r:R-today", "local-b"}));
    // An order that isn't known appends the remote rows after all own entries, in the order they
    // were passed.
    EXPECT_EQ(keys(placeRemoteOnLibraryShelf(entries, rows, "unknown")), (QStringList{"site:n1", "local-a", "local-b", "r:R-today", "r:R-read"}));
}

TEST(RemoteShelf, ACoverComesFromTheRemoteCoverStore)
{
    QTemporaryDir dir;
    RemoteBookCoverStorage::setRootForTests(dir.path());
    RemoteBookLocal row = remote("k", 1);
    // A row without a stored cover name gives an empty path.
    EXPECT_EQ(remoteCoverFile(row), QString());
    row.coverPath = QStringLiteral("k_1700000000000000.jpg");
    // No such file was created in the folder, so the path is built from the name without checking
    // that the file exists.
    EXPECT_EQ(remoteCoverFile(row), dir.path() + QStringLiteral("/k_1700000000000000.jpg"));
    row.coverPath = QStringLiteral("../../etc/passwd");
    EXPECT_EQ(remoteCoverFile(row), QString()); // a stored name never leads out of the store
    // The root is static and outlives this test, while the temporary folder is deleted with dir.
    // Left set, it would point later tests in the same process to a folder that is gone.
    RemoteBookCoverStorage::setRootForTests(QString());
}
