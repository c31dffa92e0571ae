/*
 * Turns category rows and book counts into the chips of the rail, and turns taps and swipes into a
 * category choice on the shelf state. Data flows from read(), which fills m_counts, to rebuild(),
 * which makes m_chips and m_ids and emits changed. A choice flows the other way: it is set on the
 * shelf state, whose filtersChanged brings it back through rebuild(). The selection is therefore
 * not stored here.
 */
#include "features/books/presentation/screens/book_category_rail.h"

#include "features/library/domain/shelf_pick.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/library/data/category_queries.h"
#include "features/library/domain/category_rail.h"
#include "features/library/domain/novel_with_progress.h"
#include "features/library/domain/view_options.h"
#include "features/library/presentation/category_rail_chips.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "l10n/gen/keys/library.h"
#include "l10n/localizations.h"

struct BookCategoryRail::Counts
{
    QList<LibraryCategoryLocal> categories;
    QHash<QString, int> perCategory;
    int uncategorized = 0;
};

BookCategoryRail::BookCategoryRail(QObject *parent) : QObject(parent), m_counts(std::make_unique<Counts>())
{
    // The chips' names and spoken counts are made in rebuild(), in the language of the moment.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &BookCategoryRail::rebuild);
}

// A read may still be waiting on the database. It holds its own share of this flag and checks it
// before touching a member.
BookCategoryRail::~BookCategoryRail()
{
    *m_alive = false;
}

void BookCategoryRail::setState(BooksShelfState *state)
{
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (!m_state)
        return;
    connect(m_state, &BooksShelfState::filtersChanged, this, &BookCategoryRail::rebuild);
    connect(&m_state->db(), &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        if (tables.contains(QStringLiteral("library_categories")) || tables.contains(QStringLiteral("book_categories"))
            || tables.contains(QStringLiteral("user_books")))
            read();
    });
    connect(&LibraryShelfPreferences::instance(), &LibraryShelfPreferences::changed, this, &BookCategoryRail::rebuild);
    // Hidden categories revealed in the manage sheet show on this rail too, until the next start.
    m_options = &LibraryViewOptions::shared(m_state->db());
    connect(m_options, &LibraryViewOptions::hiddenRevealedChanged, this, &BookCategoryRail::rebuild);
    read();
}

// At most one read runs at a time. A call during a read only sets m_again, so three table changes
// during one read lead to a single further pass, which sees them all.
QCoro::Task<> BookCategoryRail::read()
{
    if (!m_state)
        co_return;
    if (m_reading) {
        m_again = true;
        co_return;
    }
    m_reading = true;
    // The copy lives in the coroutine, so the flag can still be read after the rail and its own
    // pointer are gone.
    const std::shared_ptr<bool> alive = m_alive;
    do {
        m_again = false;
        try {
            auto task = m_state->db().run([](SqlConnection &conn) {
                return Counts{CategoryService::sqlCategories(conn), CategoryService::sqlBookCategoryCounts(conn),
                              CategoryService::sqlUncategorizedBookCount(conn)};
            });
            Counts counts = co_await task;
            // The rail may have been destroyed during the wait, so this check comes before the
            // assignment to m_counts; the catch block needs the same check for a read that failed.
            if (!*alive)
                co_return;
            *m_counts = std::move(counts);
        } catch (...) {
            if (!*alive)
                co_return;
            logLine(QStringLiteral("BookCategoryRail"),
                    QStringLiteral("could not read the categories — ") + describeException(std::current_exception()));
        }
        // Runs after a failed read as well; m_counts then still holds the previous numbers, so the
        // chips stay.
        rebuild();
    } while (m_again);
    m_reading = false;
}

void BookCategoryRail::rebuild()
{
    CategoryRailInput input;
    input.categories = m_counts->categories;
    input.hiddenRevealed = hiddenRevealed();
    input.anchor = LibraryShelfPreferences::instance().uncategorizedAnchor();
    input.counts = m_counts->perCategory;
    input.uncategorized = m_counts->uncategorized;
    // Without a state, nothing is selected, which is the same as All.
    input.selected = m_state ? m_state->filters().category : std::nullopt;
    input.spoken = [](const QString &name, int count) { return L10n::libraryCategoryA11yBooks(QVariant(name), qint64(count)); };
    CategoryRailChips rail = categoryRailChips(input);
    m_chips = std::move(rail.chips);
    m_ids = std::move(rail.ids);
    emit changed();
}

bool BookCategoryRail::hiddenRevealed() const
{
    // False until setState() has supplied the options, and again if they are destroyed, since
    // m_options is a QPointer.
    return m_options && m_options->hiddenRevealed();
}

QString BookCategoryRail::selectedId() const
{
    return m_state ? m_state->filters().category.value_or(QString()) : QString();
}

QString BookCategoryRail::selectedName() const
{
    const QString id = selectedId();
    if (id.isEmpty())
        return {};
    if (id == kUncategorizedCategory)
        return L10n::libraryCategoryUncategorized();
    for (const LibraryCategoryLocal &category : m_counts->categories)
        if (category.uuid == id)
            return category.name;
    // The selected id matches no known category, for instance because the category was deleted or
    // the first read has not finished; a general label stands in.
    return L10n::libraryThisCategoryFallback();
}

std::optional<QString> BookCategoryRail::pickShelfName() const
{
    const QString id = selectedId();
    return shelfPickShelfName(id.isEmpty() ? std::nullopt : std::optional<QString>(id), m_counts->categories,
                              L10n::libraryCategoryUncategorized());
}

void BookCategoryRail::select(const QString &id)
{
    if (!m_state)
        return;
    // Both the empty id and "__all__" mean no category filter; other ids, the uncategorized one
    // included, pass through unchanged.
    m_state->setSelectedCategory(id.isEmpty() || id == QLatin1String("__all__") ? std::nullopt : std::optional<QString>(id));
}

int BookCategoryRail::swipe(double distance, double velocity, bool rightToLeft)
{
    if (!m_state)
        return 0;
    // With every category hidden the rail still stands (All, Uncategorized), but a swipe belongs to the home tabs.
    const bool anyVisible = !LibraryViewRules::visibleCategories(m_counts->categories, hiddenRevealed()).isEmpty();
    const CategorySwipeMove move = categorySwipeMove(anyVisible, m_ids,
                                                     m_state->filters().category,
                                                     categorySwipeStep(distance, velocity, rightToLeft));
    // The move went past an end of the rail. The selection stays and the caller gets the
    // direction.
    if (move.kind == CategorySwipeMove::Kind::overflow)
        return move.direction;
    if (move.kind == CategorySwipeMove::Kind::select) {
        // Taken before the selection changes: setSelectedCategory() emits filtersChanged, which
        // runs rebuild() and replaces m_chips.
        const QString told = categorySwipeAnnouncement(m_chips, move.target);
        m_state->setSelectedCategory(move.target);
        if (!told.isEmpty()) {
            m_swipeAnnouncement = told;
            emit swipeAnnounced();
        }
    }
    return 0;
}
