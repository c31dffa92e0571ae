/*
 * Checks the pure rules behind the books tab on items and sets built in place: a search narrows
 * the list, select-all collects keys from what was found, a featured book is chosen from the
 * started ones, and formats no longer present are dropped from a filter.
 */
#include "features/books/domain/books_tab_rules.h"

#include <gtest/gtest.h>

using namespace BooksTabRules;

namespace {

BookLibraryItem item(const QString &key, std::optional<int> readAt, bool started, const QString &author = {})
{
    BookLibraryItem i;
    i.book.bookKey = key;
    i.book.title = QStringLiteral("Title ") + key;
    if (!author.isEmpty())
        i.book.author = author;
    if (readAt)
        i.book.lastReadAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + *readAt);
    i.started = started;
    return i;
}

TEST(BooksTabRules, SearchFeaturedAndSelectAll)
{
    BookLibraryItem custom = item(QStringLiteral("c"), 50, true);
    custom.book.customTitle = QStringLiteral("Dune Messiah");
    const QList<BookLibraryItem> items{item(QStringLiteral("a"), 10, false), item(QStringLiteral("b"), 50, true, QStringLiteral("Herbert")),
                                       custom, item(QStringLiteral("d"), std::nullopt, true)};

    // Blanks narrow nothing and keep the featured book; equal times feature the earlier book.
    EXPECT_EQ(search(items, QStringLiteral("   ")).size(), 4);
    // a is not started and d has no reading time, so b and c tie at 50 and the earlier one wins.
    EXPECT_EQ(featuredIndex(items, QStringLiteral("   "), std::nullopt), 1);
    // A preferred key found in the list overrides the tie; one that matches nothing falls back to
    // the normal choice.
    EXPECT_EQ(featuredIndex(items, QString(), QStringLiteral("c")), 2);
    EXPECT_EQ(featuredIndex(items, QString(), QStringLiteral("novel:web")), 1);
    EXPECT_EQ(featuredIndex(items, QStringLiteral("dune"), std::nullopt), std::nullopt);
    EXPECT_EQ(featuredIndex({item(QStringLiteral("x"), 5, false)}, QString(), std::nullopt), std::nullopt);

    // The query is trimmed and matched without case, here against c's custom title; the next one
    // matches b's author.
    const QList<BookLibraryItem> found = search(items, QStringLiteral(" DUNE "));
    EXPECT_EQ(selectAllKeys(found), QStringList{QStringLiteral("c")});
    EXPECT_EQ(selectAllKeys(search(items, QStringLiteral("herb"))), QStringList{QStringLiteral("b")});
}

TEST(BooksTabRules, EmptyViewAndFormatRetention)
{
    // Default inputs describe an empty shelf; one changed field in each case below is enough to
    // suppress the view.
    EXPECT_TRUE(showsEmptyView({}));
    EmptyInputs remoteOnly;
    remoteOnly.noRemoteBooks = false;
    EXPECT_FALSE(showsEmptyView(remoteOnly));
    EmptyInputs emptyCategory;
    emptyCategory.categorySelected = true;
    EXPECT_FALSE(showsEmptyView(emptyCategory));
    EmptyInputs filtered;
    filtered.statusesFiltered = true;
    EXPECT_FALSE(showsEmptyView(filtered));

    const QSet<QString> present{QStringLiteral("epub"), QStringLiteral("pdf")};
    // nullopt means nothing has to change, whether no format was chosen or the chosen one is
    // present; a list comes back when something was dropped.
    EXPECT_EQ(retainFormats({}, present), std::nullopt);
    EXPECT_EQ(retainFormats({QStringLiteral("epub")}, present), std::nullopt);
    EXPECT_EQ(retainFormats({QStringLiteral("epub"), QStringLiteral("mobi")}, present), QStringList{QStringLiteral("epub")});
    // What remains keeps the order the formats were chosen in.
    EXPECT_EQ(retainFormats({QStringLiteral("pdf"), QStringLiteral("mobi"), QStringLiteral("epub")}, present),
              (QStringList{QStringLiteral("pdf"), QStringLiteral("epub")}));
}

} // namespace
