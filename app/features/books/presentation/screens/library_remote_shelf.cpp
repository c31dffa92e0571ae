/*
 * Feeds the library shelf from two sources: remote books of the book cloud, placed among the
 * shelf's own entries, and the books read by a watched database query. Both stay idle until
 * watch() is called and emit changed when their rows change, after which place() or items() give
 * the new rows. The feed builds its cards and picks with the Books tab controller's static
 * helpers, so both screens share one form.
 */
#include "features/books/presentation/screens/library_remote_shelf.h"

#include "core/database/database_service.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/domain/book_view_rules.h"
#include "features/books/domain/remote_shelf.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "features/books/presentation/screens/books_tab_controller.h"

BookCloudLibraryShelf::BookCloudLibraryShelf() = default;

void BookCloudLibraryShelf::watch()
{
    // The book cloud is made when a shelf first shows, not at start-up.
    if (!m_following) {
        // watch() may be called many times; the flag keeps a single connection, since a second one
        // would emit changed twice for each change.
        m_following = true;
        connect(&BookCloud::instance(), &BookCloud::remoteBooksChanged, this, &LibraryRemoteBooks::changed);
    }
    // With the database still closed only the connection is made, and a later watch() starts the
    // reading.
    if (DatabaseService::instance().isOpen())
        BookCloud::instance().watchRemoteBooks();
}

QList<LibraryShelfPlace> BookCloudLibraryShelf::place(const QList<ShelfEntry> &entries, bool hide, const QString &search,
                                                      const QString &sort) const
{
    // hide and search narrow the remote rows only; the entries are placed as they were passed in.
    const QList<RemoteBookLocal> remote = shelfRemoteBooks(BookCloud::instance().remoteBooks(), hide, search);
    QList<LibraryShelfPlace> out;
    out.reserve(entries.size() + remote.size());
    // The entries keep their order, so the n-th own slot is the n-th entry.
    qsizetype own = 0;
    for (const ShelfSlot<ShelfEntry> &slot : placeRemoteOnLibraryShelf(entries, remote, sort)) {
        // A remote slot gets index -1 and its card map, an own slot its index in entries and an
        // empty map. Entries A and B with a remote R sorted between them give 0, -1 with R's map,
        // 1.
        if (const auto *remoteSlot = std::get_if<RemoteShelfSlot>(&slot))
            out.append(LibraryShelfPlace{-1, remoteBookMap(remoteSlot->row)});
        else
            out.append(LibraryShelfPlace{own++, {}});
    }
    return out;
}

QUrl BookCloudLibraryShelf::card() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/RemoteBookCard.qml"));
}

QUrl BookCloudLibraryShelf::sheets() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/RemoteBookSheet.qml"));
}

BooksLibraryShelfFeed::BooksLibraryShelfFeed(AppDatabase *db) : m_db(db) {}

// Defined here, where QueryWatcher is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete the watcher.
BooksLibraryShelfFeed::~BooksLibraryShelfFeed() = default;

void BooksLibraryShelfFeed::watch(const Query &query)
{
    // Asking again for the query already watched keeps the running watcher and its rows instead of
    // reading anew.
    if (m_query == query && m_watch)
        return;
    // Leaves m_query as it was, so the same request goes through once the database is open.
    if (!m_db && !DatabaseService::instance().isOpen())
        return;
    m_query = query;
    AppDatabase &db = m_db ? *m_db : DatabaseService::instance().db();
    // Assigning the new watcher destroys the old one, and its connections end with it, so results
    // of an earlier query no longer arrive. The lambda holds its own copy of the query, because it
    // can run after this call has returned and the reference is gone.
    m_watch = std::make_unique<QueryWatcher<LibraryShelfBooks>>(db, BookShelfQueries::shelfTables(), [query](SqlConnection &conn) {
        return BookShelfQueries::libraryShelfBooks(conn, query.category, query.sort, query.hiddenStatuses,
                                                   query.sourceFilterActive);
    });
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &LibraryShelfBooksFeed::changed);
    // A failed read keeps the books shown last; the novels do not wait for them.
    connect(m_watch.get(), &QueryWatcherBase::failed, this, [](const QString &error) {
        logLine(QStringLiteral("LibraryShelfBooks"), QStringLiteral("books not read: ") + error);
    });
}

// A failed read counts as loaded too, so a shelf waiting for the books is not held up by an error.
bool BooksLibraryShelfFeed::loaded() const { return m_watch && (m_watch->hasValue() || !m_watch->error().isEmpty()); }

QList<BookLibraryItem> BooksLibraryShelfFeed::items() const { return m_watch ? m_watch->value().items : QList<BookLibraryItem>(); }

int BooksLibraryShelfFeed::total() const { return m_watch ? m_watch->value().total : 0; }

QVariantMap BooksLibraryShelfFeed::cardOf(const BookLibraryItem &item) const
{
    return BooksTabController::cardMap(item, false);
}

QVariantMap BooksLibraryShelfFeed::pickOf(const BookLibraryItem &item) const
{
    // Built on the same map as the card, so a pick and its card agree.
    return BooksTabController::pickMap(item, cardOf(item));
}

QString BooksLibraryShelfFeed::readLocation(const BookLibraryItem &item) const
{
    return BookViewRules::readerRoute(item.book.bookKey, item.book.format, std::nullopt);
}

bool BooksLibraryShelfFeed::matches(const BookLibraryItem &item, const QString &query) const
{
    // Only the title and author are lowercased, so the query must come in lower case: "dun" finds
    // "Dune", "Dun" does not. An empty query matches every book.
    return item.book.displayTitle().toLower().contains(query) || item.book.displayAuthor().toLower().contains(query);
}

QUrl BooksLibraryShelfFeed::card() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/BookGridCard.qml"));
}

QUrl BooksLibraryShelfFeed::featuredCard() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/FeaturedBookCard.qml"));
}

QUrl BooksLibraryShelfFeed::actions() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/LibraryBookActions.qml"));
}

QUrl BooksLibraryShelfFeed::shelf() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/BooksTabScreen.qml"));
}

void BooksLibraryShelfFeed::closeSearch()
{
    BooksTabController::closeSessionSearch();
}
