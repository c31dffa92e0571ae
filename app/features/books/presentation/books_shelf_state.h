#pragma once

#include "features/books/domain/book_shelf.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>

class AppDatabase;
class AppScope;
class BookRepository;
class BooksSort;
class QueryWatcherBase;
template <class T>
class QueryWatcher;

// The state behind the Books tab: the shelf's choices (category, formats, hidden statuses) kept for the run,
// the sort taken from and handed to the sort notifier (which keeps a custom order across restarts), the shelf list and the format facets as watched queries that follow the book, progress and
// category tables, and removal through the repository.
class BooksShelfState : public QObject
{
    Q_OBJECT
public:
    BooksShelfState(AppDatabase &db, BookRepository &repository, BooksSort &sort, QObject *parent = nullptr);
    ~BooksShelfState() override;

    static BooksShelfState &instance();
    static std::unique_ptr<BooksShelfState> create(AppScope &scope);

    AppDatabase &db() const { return m_db; }
    const BookShelfFilters &filters() const { return m_filters; }
    void setSelectedCategory(const std::optional<QString> &category);
    // The formats in the given order, each once.
    void setFormatFilter(const QStringList &formats);
    void setStatusFilter(const QSet<QString> &hidden);
    void setSort(const QString &sortKey);
    // Keeps the format filter to the formats still on the shelf; an unchanged filter is left as it is.
    void retainFormatsOnly(const QSet<QString> &present);

    // The shelf list and the facets; empty until their first reads (see hasItems / hasFacets). After a
    // change of choice they keep the previous answer until the new one arrives.
    QList<BookLibraryItem> items() const;
    QList<BookFormatFacet> facets() const;
    bool hasItems() const;
    bool hasFacets() const;
    // The message of the last failed read of the list; empty when it succeeded.
    QString error() const;
    // Reads the list again (after a failed read).
    void reload();

    // Removes one book; a failure reaches the caller.
    QCoro::Task<> deleteBook(QString bookKey);
    // Removes the books one after another; a failure is logged and the next one is tried.
    QCoro::Task<> deleteMany(QStringList bookKeys);

signals:
    void filtersChanged();
    void itemsChanged();
    void facetsChanged();

private:
    void watchItems();
    void watchFacets();
    void followSort();

    AppDatabase &m_db;
    BookRepository &m_repository;
    BooksSort &m_sort;
    BookShelfFilters m_filters;
    std::unique_ptr<QueryWatcher<QList<BookLibraryItem>>> m_items;
    std::unique_ptr<QueryWatcher<QList<BookFormatFacet>>> m_facets;
    // Counts the books after every change of their table; the first answer is the contents at start.
    std::unique_ptr<QueryWatcher<qint64>> m_bookRows;
    bool m_bookRowsSeen = false;
    QList<BookLibraryItem> m_lastItems;
    QList<BookFormatFacet> m_lastFacets;
    bool m_hadItems = false;
    bool m_hadFacets = false;
};

// The end of a finished server import: the book's record is fetched (which stores its row and meta file),
// then its sections download in the background. A failed fetch is logged and ends it.
QCoro::Task<> finishServerImport(BookRepository &repository, QString bookKey);
