/*
 * Checks which title counts as the current read and how novels and books are merged into one
 * shelf. The CurrentReadTest cases build up a library row by row and run loadCurrentRead again
 * after each change, so every expectation depends on the rows added before it. The other tests use
 * values in memory, made by novelRow and bookItem, and compare key lists in which a prefix tells
 * books from novels.
 */
#include "library_fixture.h"

#include "core/database/tables/generated/book_categories_table.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "features/library/data/current_read_query.h"
#include "features/library/domain/shelf_entries.h"

namespace {

class CurrentReadTest : public LibraryFixture
{
protected:
    // Without a read time the column is left unset, which differs from a read at time 0. The ten
    // sections are the divisor in the fractions checked later.
    void addBook(const QString &key, std::optional<int> readAt, const QString &format = "epub", int sections = 10)
    {
        UserBooksCompanion c = UserBooksCompanion::insert(key, "Book " + key, format, at(0));
        c.sectionCount = sections;
        if (readAt)
            c.lastReadAt = at(*readAt);
        runTask(db().run([st = db().userBooks().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    void setBookProgress(const QString &key, int section, double scroll)
    {
        BookProgressesCompanion c = BookProgressesCompanion::insert(key, at(0));
        c.sectionIdx = section;
        c.scrollPct = scroll;
        runTask(db().run([st = db().bookProgresses().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    // Queries the database on each call, so two calls in a row can differ once a row has changed.
    std::optional<CurrentRead> current(QSet<QString> pending = {})
    {
        return runTask(loadCurrentRead(db(), pending));
    }
};

// A chapter of -1 leaves the row without progress, while 0 gives it progress at the very first
// chapter. The two are different cases for the featured entry.
NovelWithProgress novelRow(const QString &key, const QString &title, int read, int added, int chapter = -1,
                           std::optional<double> position = std::nullopt)
{
    NovelWithProgress row;
    row.novel.novelKey = key;
    row.novel.title = title;
    row.novel.lastReadAt = QDateTime::fromSecsSinceEpoch(read, Qt::UTC);
    row.novel.addedAt = QDateTime::fromSecsSinceEpoch(added, Qt::UTC);
    row.novel.shelfPosition = position;
    if (chapter >= 0) {
        row.progress = ReadingProgressLocal();
        row.progress->chapterIdx = chapter;
    }
    return row;
}

// Started is set by hand here and does not follow from the read time.
BookLibraryItem bookItem(const QString &key, const QString &title, std::optional<int> read, int created,
                         bool started = false, std::optional<double> position = std::nullopt)
{
    BookLibraryItem item;
    item.book.bookKey = key;
    item.book.title = title;
    item.book.createdAt = QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
    if (read)
        item.book.lastReadAt = QDateTime::fromSecsSinceEpoch(*read, Qt::UTC);
    item.started = started;
    item.shelfPosition = position;
    return item;
}

// A novel and a book may have the same key, so each key is marked with its kind.
QStringList keysOf(const QList<ShelfEntry> &entries)
{
    QStringList keys;
    for (const ShelfEntry &e : entries)
        keys << (e.isBook() ? "B:" : "N:") + e.key();
    return keys;
}

} // namespace

TEST_F(CurrentReadTest, NovelNeedsStartedProgressAndSkipsHiddenAndPending)
{
    EXPECT_FALSE(current()); // empty library
    NovelsCompanion n = novel("n1", "One", 50);
    n.chapterCount = 10;
    insert(n);
    setProgress("n1", 0, 0.0);
    EXPECT_FALSE(current()); // opened, not started
    // A scroll of 0.1 in chapter 0 of 10 is enough to count as started: (0 + 0.1) / 10 = 0.01.
    setProgress("n1", 0, 0.1);
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->key, QStringLiteral("n1"));
    EXPECT_NEAR(current()->fraction, 0.01, 1e-9);

    NovelsCompanion older = novel("n0", "Zero", 10);
    older.chapterCount = 4;
    insert(older);
    setProgress("n0", 2, 0.5);
    // Putting n1 into a hidden category takes it out, though it was read later, and n0 moves up
    // with (2 + 0.5) / 4.
    addCategory("h", true);
    addMember("n1", "h");
    EXPECT_EQ(current()->key, QStringLiteral("n0"));
    EXPECT_DOUBLE_EQ(current()->fraction, 2.5 / 4);
    // With n0 pending and n1 hidden, nothing is left.
    EXPECT_FALSE(current({"n0"}));
}

TEST_F(CurrentReadTest, BooksCompeteByStrictlyLaterReadTime)
{
    NovelsCompanion n = novel("n", "Novel", 100);
    n.chapterCount = 10;
    insert(n);
    setProgress("n", 3);
    addBook("plain", 100);
    EXPECT_FALSE(current()->isBook); // same instant: the novel
    addBook("comic", 200, "cbz");
    setBookProgress("comic", 3, 0.5);
    auto read = current();
    ASSERT_TRUE(read && read->isBook);
    EXPECT_TRUE(read->isComic());
    // Section 3 plus half of it, out of 10, gives 0.35. For a comic the scroll is that same share
    // of the whole book.
    EXPECT_DOUBLE_EQ(read->fraction, 0.35);
    EXPECT_DOUBLE_EQ(read->scroll, 0.35);
    // The same row as an epub reports the scroll within its section, the stored 0.5.
    runTask(db().execute("UPDATE user_books SET format = 'epub' WHERE book_key = 'comic'"));
    EXPECT_DOUBLE_EQ(current()->scroll, 0.5);

    // A hidden book gives way to the next one; a book without progress counts with zeros.
    addCategory("h", true);
    const auto member = BookCategoriesCompanion::insert("comic", "h", at(0));
    runTask(db().run([st = db().bookCategories().insert(member)](SqlConnection &conn) { conn.execute(st); }));
    // Read at 150, it beats the novel at 100. Unlike a novel, a book needs no progress row to be
    // chosen.
    addBook("fresh", 150);
    read = current();
    EXPECT_EQ(read->key, QStringLiteral("fresh"));
    EXPECT_EQ(read->position, 0);
    EXPECT_DOUBLE_EQ(read->fraction, 0.0);
}

TEST(CurrentReadValueTest, EqualityIgnoresReadTimeAndRoundsToHalfPercents)
{
    CurrentRead a;
    // In steps of half a percent, 0.501 and 0.502 both round to 100, while 0.51 gives 102. Equal
    // values must also hash alike, or hash containers would treat them as different.
    a.key = "k";
    a.fraction = 0.501;
    CurrentRead b = a;
    b.fraction = 0.502;
    b.lastReadAt = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    a.fraction = 0.50;
    b.fraction = 0.51;
    EXPECT_NE(a, b);
}

TEST(ShelfEntriesTest, MergeOrders)
{
    const QList<NovelWithProgress> novels{novelRow("n1", "beta", 30, 1), novelRow("n2", "Alpha", 10, 5)};
    // No books: the listing order stands whatever the sort.
    EXPECT_EQ(keysOf(mergeShelfEntries(novels, {}, LibrarySortKey::titleAZ)), (QStringList{"N:n1", "N:n2"}));

    // The titles Alpha and alpha compare equal without case, and the novel then goes first. For
    // lastRead, b1 has no read time and counts with its creation time 20, between n1 at 30 and n2
    // at 10. By source, novels keep their listing order and books follow.
    const QList<BookLibraryItem> books{bookItem("b1", "alpha", std::nullopt, 20), bookItem("b2", "Gamma", 40, 2)};
    EXPECT_EQ(keysOf(mergeShelfEntries(novels, books, LibrarySortKey::titleAZ)),
              (QStringList{"N:n2", "B:b1", "N:n1", "B:b2"}));
    EXPECT_EQ(keysOf(mergeShelfEntries(novels, books, LibrarySortKey::lastRead)),
              (QStringList{"B:b2", "N:n1", "B:b1", "N:n2"}));
    EXPECT_EQ(keysOf(mergeShelfEntries(novels, books, LibrarySortKey::dateAdded)),
              (QStringList{"B:b1", "N:n2", "B:b2", "N:n1"}));
    EXPECT_EQ(keysOf(mergeShelfEntries(novels, books, LibrarySortKey::source)),
              (QStringList{"N:n1", "N:n2", "B:b1", "B:b2"}));
}

TEST(ShelfEntriesTest, CustomOrderUsesTheGroupsSmallestPositionAndNewestCopy)
{
    NovelWithProgress series = novelRow("s", "Series", 0, 1, -1, 5.0);
    series.members.append(novelRow("s2", "Series", 0, 9, -1, 2.0));
    const ShelfOrderEntry order = shelfOrderEntryOf(ShelfEntry(series));
    EXPECT_EQ(order.position, 2.0);
    EXPECT_EQ(order.memberKeys, (QStringList{"s", "s2"}));
    // One copy without a position makes the whole series unplaced, even though the other still has
    // 5.
    series.members[0].novel.shelfPosition.reset();
    EXPECT_FALSE(shelfOrderEntryOf(ShelfEntry(series)).position);
    EXPECT_EQ(shelfOrderEntryOf(ShelfEntry(series)).addedAt.toSecsSinceEpoch(), 9);

    // Without members the position lookup has no say, although it would return 1.0, and the add
    // time becomes the epoch instead of an invalid date.
    const ShelfOrderEntry none = ShelfOrderEntry::of("k", {}, [](const QString &) { return 1.0; },
                                                     [](const QString &) { return QDateTime(); });
    EXPECT_FALSE(none.position);
    EXPECT_EQ(none.addedAt.toSecsSinceEpoch(), 0);

    // The two unplaced entries lead, newest first: the book at 20, then the series at 9 from its
    // newer copy. The placed novels follow by position, 1 before 3.
    const QList<NovelWithProgress> novels{novelRow("p3", "x", 0, 1, -1, 3.0), series, novelRow("p1", "y", 0, 1, -1, 1.0)};
    const QList<BookLibraryItem> books{bookItem("b", "b", std::nullopt, 20)};
    EXPECT_EQ(keysOf(mergeShelfEntries(novels, books, LibrarySortKey::custom)),
              (QStringList{"B:b", "N:s", "N:p1", "N:p3"}));
}

TEST(ShelfEntriesTest, FeaturedEntry)
{
    NovelWithProgress series = novelRow("s", "Series", 10, 0, 2);
    series.members.append(novelRow("copy", "Series", 5, 0, 3));
    // The book has the same key as the copy grouped inside the series, so a match on the key alone
    // could return the wrong entry.
    const QList<ShelfEntry> entries{ShelfEntry(novelRow("scrolled", "x", 99, 0, 0)), ShelfEntry(series),
                                    ShelfEntry(bookItem("copy", "B", 50, 0, true))};
    // A book current read never matches a novel with its key; a novel current read matches a grouped copy.
    EXPECT_TRUE(featuredShelfEntry(entries, CurrentSelection{true, "copy"})->isBook());
    EXPECT_EQ(featuredShelfEntry(entries, CurrentSelection{false, "copy"})->key(), QStringLiteral("s"));
    // Without a match: the started entry read last; a novel only scrolled within chapter 0 has not started.
    EXPECT_EQ(featuredShelfEntry(entries, std::nullopt)->key(), QStringLiteral("copy"));
    EXPECT_FALSE(featuredShelfEntry({ShelfEntry(novelRow("a", "a", 1, 0, 0))}, std::nullopt));
}
