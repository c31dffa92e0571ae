#pragma once

#include "features/books/data/book_shelf_queries.h"
#include "features/library/presentation/providers/library_remote_books.h"
#include "features/library/presentation/providers/library_shelf_books_feed.h"

#include <memory>
#include <optional>

class AppDatabase;
template <class T>
class QueryWatcher;

// The library shelf's remote books from the book cloud: its watched remote rows, filtered and placed as the
// shelf's order says, drawn with the same card and sheets as on the Books tab.
class BookCloudLibraryShelf final : public LibraryRemoteBooks
{
    Q_OBJECT
public:
    BookCloudLibraryShelf();

    void watch() override;
    QList<LibraryShelfPlace> place(const QList<ShelfEntry> &entries, bool hide, const QString &search,
                                   const QString &sort) const override;
    QUrl card() const override;
    QUrl sheets() const override;

private:
    bool m_following = false;
};

// The library's mixed shelf's books: the library's choices run the books' own shelf query, watched on the
// book and category tables, and each book is drawn by the Books tab's grid card.
class BooksLibraryShelfFeed final : public LibraryShelfBooksFeed
{
    Q_OBJECT
public:
    // `db` null: the application's database, taken when a shelf first asks (it opens after start-up).
    explicit BooksLibraryShelfFeed(AppDatabase *db = nullptr);
    ~BooksLibraryShelfFeed() override;

    void watch(const Query &query) override;
    bool loaded() const override;
    QList<BookLibraryItem> items() const override;
    int total() const override;
    QVariantMap cardOf(const BookLibraryItem &item) const override;
    QVariantMap pickOf(const BookLibraryItem &item) const override;
    QString readLocation(const BookLibraryItem &item) const override;
    bool matches(const BookLibraryItem &item, const QString &query) const override;
    QUrl card() const override;
    QUrl featuredCard() const override;
    QUrl actions() const override;
    QUrl shelf() const override;
    void closeSearch() override;

private:
    AppDatabase *m_db;
    std::optional<Query> m_query;
    std::unique_ptr<QueryWatcher<LibraryShelfBooks>> m_watch;
};
