/*
 * Builds the shelf list and the format facets as watched queries over one set of filters, and
 * re-makes a query when a choice it depends on changes. A setter compares first, then stores the
 * choice, replaces the watcher and emits filtersChanged. Answers are copied into m_lastItems and
 * m_lastFacets, which the getters return, so readers do not depend on the current watcher having
 * answered. Sort changes take a detour through BooksSort and come back in followSort(). Deletions
 * only go to the repository.
 */
#include "features/books/presentation/books_shelf_state.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/books/data/book_repository.h"
#include "features/books/data/book_shelf_queries.h"
#include "features/books/domain/books_tab_rules.h"
#include "features/library/presentation/providers/shelf_notifiers.h"

#include <utility>

BooksShelfState::BooksShelfState(AppDatabase &db, BookRepository &repository, BooksSort &sort, QObject *parent)
    : QObject(parent), m_db(db), m_repository(repository), m_sort(sort)
{
    m_filters.sort = m_sort.sort();
    connect(&m_sort, &BooksSort::changed, this, &BooksShelfState::followSort);
    watchItems();
    watchFacets();
    m_bookRows = std::make_unique<QueryWatcher<qint64>>(
        m_db, QSet<QString>{QStringLiteral("user_books")}, [](SqlConnection &conn) {
            return std::get<qint64>(conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM user_books")));
        });
    connect(m_bookRows.get(), &QueryWatcherBase::updated, this, [this] {
        // std::exchange gives false for the first answer, so with 12 books at start nothing is
        // logged; a later change to 13 logs rows=13.
        if (std::exchange(m_bookRowsSeen, true))
            logLine(QStringLiteral("_userBooksSignal"),
                    QStringLiteral("table changed (rows=%1)").arg(m_bookRows->value()));
    });
}

BooksShelfState::~BooksShelfState() = default;

BooksShelfState &BooksShelfState::instance() { return AppScope::instance().get<BooksShelfState>(); }

std::unique_ptr<BooksShelfState> BooksShelfState::create(AppScope &)
{
    return std::make_unique<BooksShelfState>(DatabaseService::instance().db(), BookRepository::instance(),
                                             BooksSort::instance());
}

void BooksShelfState::watchItems()
{
    // The filters are copied into the query, so a watcher keeps asking with the choices it was
    // made with; a changed filter needs a new watcher. Assigning it destroys the old one together
    // with its connections, so a late answer to the old choices cannot overwrite m_lastItems.
    m_items = std::make_unique<QueryWatcher<QList<BookLibraryItem>>>(
        m_db, BookShelfQueries::shelfTables(),
        [filters = m_filters](SqlConnection &conn) { return BookShelfQueries::shelfItems(conn, filters); });
    connect(m_items.get(), &QueryWatcherBase::updated, this, [this] {
        m_lastItems = m_items->value();
        m_hadItems = true;
        emit itemsChanged();
    });
    connect(m_items.get(), &QueryWatcherBase::failed, this, [this](const QString &error) {
        // The shelf says only that it could not load; the cause is kept here.
        logLine(QStringLiteral("BooksLibrary"), QStringLiteral("load failed: ") + error);
        // Emitted on failure too, so that listeners look at error(); m_lastItems still holds the
        // last good list.
        emit itemsChanged();
    });
}

void BooksShelfState::watchFacets()
{
    QSet<QString> tables = BookShelfQueries::shelfTables();
    // The facets are not read again when only reading progress changes.
    tables.remove(QStringLiteral("book_progresses"));
    m_facets = std::make_unique<QueryWatcher<QList<BookFormatFacet>>>(
        m_db, tables,
        [category = m_filters.category](SqlConnection &conn) { return BookShelfQueries::formatFacets(conn, category); });
    connect(m_facets.get(), &QueryWatcherBase::updated, this, [this] {
        m_lastFacets = m_facets->value();
        m_hadFacets = true;
        emit facetsChanged();
    });
}

void BooksShelfState::setSelectedCategory(const std::optional<QString> &category)
{
    if (m_filters.category == category)
        return;
    // Must be stored before the two calls below, which copy it into their queries. The category is
    // the one filter the facets use too, so both watchers are replaced here.
    m_filters.category = category;
    watchItems();
    watchFacets();
    emit filtersChanged();
}

void BooksShelfState::setFormatFilter(const QStringList &formats)
{
    // Keeps the first occurrence: epub, pdf, epub becomes epub, pdf. The comparison below respects
    // order, so pdf, epub counts as a different choice.
    QStringList ordered;
    for (const QString &format : formats)
        if (!ordered.contains(format))
            ordered << format;
    if (m_filters.formats == ordered)
        return;
    m_filters.formats = ordered;
    watchItems();
    emit filtersChanged();
}

void BooksShelfState::retainFormatsOnly(const QSet<QString> &present)
{
    if (const auto kept = BooksTabRules::retainFormats(m_filters.formats, present))
        setFormatFilter(*kept);
}

void BooksShelfState::setStatusFilter(const QSet<QString> &hidden)
{
    if (m_filters.hiddenStatuses == hidden)
        return;
    m_filters.hiddenStatuses = hidden;
    watchItems();
    emit filtersChanged();
}

void BooksShelfState::setSort(const QString &sortKey)
{
    // The notifier stores the choice; the shelf follows its change.
    if (m_filters.sort != sortKey)
        m_sort.select(sortKey);
}

void BooksShelfState::followSort()
{
    // Does nothing when the notifier reports a change that leaves the shelf's own sort key as it
    // was, which spares a needless new query.
    if (m_filters.sort == m_sort.sort())
        return;
    m_filters.sort = m_sort.sort();
    watchItems();
    emit filtersChanged();
}

// Until a re-made query answers, the previous answer stands, so a changed choice never blanks the shelf.
QList<BookLibraryItem> BooksShelfState::items() const { return m_lastItems; }
QList<BookFormatFacet> BooksShelfState::facets() const { return m_lastFacets; }
bool BooksShelfState::hasItems() const { return m_hadItems; }
bool BooksShelfState::hasFacets() const { return m_hadFacets; }
QString BooksShelfState::error() const { return m_items->error(); }

void BooksShelfState::reload()
{
    // A new watcher is made even though no filter changed. The signal follows at once, because
    // error() now reads from the new watcher.
    watchItems();
    emit itemsChanged();
}

QCoro::Task<> BooksShelfState::deleteBook(QString bookKey)
{
    auto removing = m_repository.deleteBook(bookKey);
    co_await removing;
}

QCoro::Task<> BooksShelfState::deleteMany(QStringList bookKeys)
{
    for (const QString &key : bookKeys) {
        // The try stands inside the loop, so a book that fails does not end the removal of the
        // rest.
        try {
            auto removing = m_repository.deleteBook(key);
            co_await removing;
        } catch (...) {
            logLine(QStringLiteral("BooksLibrary"), QStringLiteral("deleteMany: ") + key + QStringLiteral(" failed: ")
                                                        + describeException(std::current_exception()));
        }
    }
}

QCoro::Task<> finishServerImport(BookRepository &repository, QString bookKey)
{
    try {
        auto fetching = repository.get(bookKey);
        co_await fetching;
    } catch (...) {
        logLine(QStringLiteral("importJobTracker"), QStringLiteral("post-import get(") + bookKey
                                                         + QStringLiteral(") failed: ")
                                                         + describeException(std::current_exception()));
        co_return;
    }
    // Reached only after a successful fetch; the download is started, not awaited.
    repository.startDownloadAllSections(bookKey);
}
