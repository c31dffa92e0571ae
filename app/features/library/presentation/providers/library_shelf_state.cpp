/*
 * Gathers what the shelf's rail and chips show in rounds of background reads. Table writes, a new
 * category and changes of the downloaded set all lead to request(), which starts drain() or, while
 * one runs, asks it for another round. drain() reads the counts, then the facets, stores both
 * together and emits changed(). Getters that filter or order by the hidden switch work on the
 * stored lists when called.
 */
#include "features/library/presentation/providers/library_shelf_state.h"

#include "features/library/data/category_queries.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/view_options.h"
#include "features/library/presentation/providers/library_view_options.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"

LibraryShelfState::LibraryShelfState(LibraryService &service, LibraryViewOptions &options, QObject *parent)
    : QObject(parent), m_service(service), m_options(options)
{
    // The two book tables matter as well, because the book counts are read in the same round as
    // the novel counts.
    connect(&m_service.database(), &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        if (tables.contains(QStringLiteral("novels")) || tables.contains(QStringLiteral("novel_categories"))
            || tables.contains(QStringLiteral("library_categories")) || tables.contains(QStringLiteral("user_books"))
            || tables.contains(QStringLiteral("book_categories")))
            request();
    });
    connect(&m_options, &LibraryViewOptions::selectedCategoryChanged, this, &LibraryShelfState::request);
    // Revealing hidden categories needs no new read: visibleCategories() and railOrder() apply the
    // switch at each call, so listeners only have to ask again.
    connect(&m_options, &LibraryViewOptions::hiddenRevealedChanged, this, &LibraryShelfState::changed);
    // Facets count downloaded novels whether or not the downloaded-only option is on.
    m_downloaded = m_service.watchDownloadedNovelKeys();
    connect(m_downloaded.get(), &DistinctWatchBase::changed, this, &LibraryShelfState::request);
}

LibraryShelfState::~LibraryShelfState()
{
    *m_alive = false;
}

QList<LibraryCategoryLocal> LibraryShelfState::visibleCategories() const
{
    return LibraryViewRules::visibleCategories(m_categories, m_options.hiddenRevealed());
}

QStringList LibraryShelfState::railOrder(const std::optional<QString> &anchor) const
{
    return LibraryViewRules::railOrder(m_categories, m_options.hiddenRevealed(), anchor);
}

QList<LibrarySourceFacet> LibraryShelfState::sourceFacets() const
{
    return LibraryViewRules::sourceFacets(m_facets);
}

// Merges bursts: three requests during one round set the same flag and cost one further round, not
// three. Dropping the task does not stop the coroutine, which goes on by itself.
void LibraryShelfState::request()
{
    if (m_running) {
        m_again = true;
        return;
    }
    QCoro::Task<> work = drain();
    Q_UNUSED(work);
}

QCoro::Task<> LibraryShelfState::drain()
{
    // The coroutine can resume after the destructor has run, so it holds its own share of the flag
    // and tests it after each wait before touching a member.
    std::shared_ptr<bool> alive = m_alive;
    m_running = true;
    do {
        // Cleared before the inputs are read, so a request that arrives during a wait sets it
        // again and the loop repeats with the newer category and downloaded set.
        m_again = false;
        // The facets wait for the downloaded set's first value.
        if (!m_downloaded->hasValue())
            break;
        const std::optional<QString> category = m_options.selectedCategory();
        const QSet<QString> downloaded = m_downloaded->value();
        try {
            struct Counts {
                QList<LibraryCategoryLocal> categories;
                int uncategorized = 0;
                QHash<QString, int> perCategory;
                int uncategorizedBooks = 0;
                QHash<QString, int> perCategoryBooks;
            };
            auto read = m_service.database().run([](SqlConnection &conn) {
                // The values fill Counts by position, so their order must match its fields;
                // swapping the two int or the two hash reads would still compile.
                return Counts{CategoryService::sqlCategories(conn), CategoryService::sqlUncategorizedNovelCount(conn),
                              CategoryService::sqlCategoryCounts(conn), CategoryService::sqlUncategorizedBookCount(conn),
                              CategoryService::sqlBookCategoryCounts(conn)};
            });
            Counts counts = co_await read;
            // The page may have gone while the counts were read (a layout change builds it again).
            if (!*alive)
                co_return;
            auto facetsTask = m_service.getShelfFacets(category, downloaded);
            QList<LibrarySourceFacet> facets = co_await facetsTask;
            if (!*alive)
                co_return;
            // Stored only after both reads have succeeded, with no wait in between, so getters
            // never see new counts beside old facets.
            m_categories = counts.categories;
            m_uncategorized = counts.uncategorized;
            m_counts = counts.perCategory;
            m_bookUncategorized = counts.uncategorizedBooks;
            m_bookCounts = counts.perCategoryBooks;
            m_facets = facets;
            m_error.clear();
        } catch (...) {
            if (!*alive)
                co_return;
            m_categories.clear();
            m_counts.clear();
            m_bookCounts.clear();
            m_facets.clear();
            m_error = describeException(std::current_exception());
        }
        // Set after a failed round too: loaded() says that a round has ended, and error() whether
        // it failed.
        m_loaded = true;
        emit changed();
    } while (m_again);
    // The early returns skip this because the object, and the flag with it, is gone by then.
    m_running = false;
}
