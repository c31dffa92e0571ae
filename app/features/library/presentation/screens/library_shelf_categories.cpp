/*
 * Supplies the category side of a library shelf: the rail of chips, the selected category, the
 * swipe between categories and the sheets that edit them. Selection, counts and preferences are
 * read through the shelf; what is kept here is the last built chips, their ids and the last swipe
 * announcement. rebuildRail fills the chips and ids, and swipe works from them, so the rail has to
 * be rebuilt after its inputs change and before the next swipe. Selecting a category here changes
 * the shelf's options and does not rebuild the rail by itself.
 */
#include "features/library/presentation/screens/library_shelf_parts.h"
#include "features/library/presentation/screens/library_shelf_controller.h"

#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/sql_value.h"
#include "core/logging/log.h"
#include "core/state/novel_key.h"
#include "core/router/route_table.h"
#include "features/library/data/library_service.h"
#include "features/library/data/translated_titles_watch.h"
#include "features/library/data/distinct_watch.h"
#include "features/library/domain/shelf_facts.h"
#include "features/library/domain/category_rail.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_pick.h"
#include "features/library/domain/shelf_settings.h"
#include "features/library/domain/view_options.h"
#include "features/library/presentation/providers/current_read_watch.h"
#include "features/library/presentation/providers/library_notifier.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_shelf_state.h"
#include "features/library/presentation/providers/library_view_mode.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/library/presentation/providers/library_remote_books.h"
#include "features/library/presentation/providers/library_shelf_books_feed.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "features/library/presentation/category_rail_chips.h"
#include "features/library/presentation/screens/shelf_group_sheet.h"
#include "features/library/presentation/screens/sort_filter_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_format.h"
#include "l10n/gen/keys/desktop.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/palette.h"
#include "l10n/gen/keys/reading.h"
#include "l10n/gen/keys/shelf.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

// The shelf is both the QObject parent and the target of m_shelf, so this object is deleted along
// with the shelf it refers to.
LibraryShelfCategories::LibraryShelfCategories(LibraryShelfController &shelf)
    : QObject(&shelf)
    , m_shelf(shelf)
{
    // Passes on each change of the shelf, whether or not it concerns categories.
    connect(&shelf, &LibraryShelfController::changed, this, &LibraryShelfCategories::changed);
}

QString LibraryShelfCategories::selectedName() const
{
    const std::optional<QString> selected = m_shelf.m_options->selectedCategory();
    if (selected)
        for (const LibraryCategoryLocal &category : m_shelf.m_shelfState->categories())
            if (category.uuid == *selected)
                return category.name;
    // Reached when nothing is selected, and also when the selected id matches none of the current
    // categories.
    return L10n::libraryThisCategoryFallback();
}

void LibraryShelfCategories::rebuildRail()
{
    // The shelf of both kinds counts both in its chips, and says "titles" for them.
    const bool mixed = m_shelf.m_kind.kind() == LibraryShelfKind::all;
    CategoryRailInput input;
    input.categories = m_shelf.m_shelfState->categories();
    input.hiddenRevealed = m_shelf.m_options->hiddenRevealed();
    input.anchor = m_shelf.m_prefs.uncategorizedAnchor();
    input.counts = m_shelf.m_shelfState->categoryCounts();
    input.uncategorized = m_shelf.m_shelfState->uncategorizedCount();
    input.selected = m_shelf.m_options->selectedCategory();
    if (mixed) {
        const QHash<QString, int> &books = m_shelf.m_shelfState->bookCategoryCounts();
        // Adds book counts onto the novel counts by category id. A category with 3 novels and 2
        // books shows 5; one with 2 books and no novel entry starts from 0 and shows 2.
        for (auto it = books.constBegin(); it != books.constEnd(); ++it)
            input.counts[it.key()] += it.value();
        input.uncategorized += m_shelf.m_shelfState->uncategorizedBookCount();
    }
    // Captures `mixed` by value, so the function does not depend on this call's local variable
    // when it is run later.
    input.spoken = [mixed](const QString &name, int count) {
        return mixed ? L10n::libraryCategoryA11yTitles(name, qint64(count)) : L10n::libraryCategoryA11yNovels(name, qint64(count));
    };
    CategoryRailChips rail = categoryRailChips(input);
    // Chips and ids come from the same result and must be replaced together: swipe finds its
    // target through the ids and takes the spoken text from the chips.
    m_railChips = std::move(rail.chips);
    m_railIds = std::move(rail.ids);
}

CategorySheet *LibraryShelfCategories::openBulkSheet(QObject *owner)
{
    // Only the novel selection is passed on, with the keys as they are when the sheet opens.
    CategorySheet *sheet = CategorySheet::forNovels(m_shelf.m_db, m_shelf.m_selections.novels()->keys(), owner);
    // The selection is cleared on saving only, so a sheet closed without saving leaves it in place
    // for another try.
    connect(sheet, &CategorySheet::saved, &m_shelf, &LibraryShelfController::clearSelections);
    return sheet;
}

CategorySheet *LibraryShelfCategories::openAssignSheet(const QString &novelKey, QObject *owner)
{
    // Unlike the bulk sheet, saving is not tied to clearSelections here, since the key comes from
    // the caller and not from the selection.
    return CategorySheet::forNovel(m_shelf.m_db, novelKey, owner);
}

CategoryManager *LibraryShelfCategories::openManager(QObject *owner)
{
    // The sheet counts what this shelf's rail counts.
    const bool mixed = m_shelf.m_kind.kind() == LibraryShelfKind::all;
    // Any shelf kind other than `all` gets the novel counts.
    return new CategoryManager(m_shelf.m_db, mixed ? CategoryManager::Counted::both : CategoryManager::Counted::novels, owner);
}

void LibraryShelfCategories::select(const QString &id)
{
    // An empty id and "__all__" both remove the category filter. Any other id is passed on without
    // checking that such a category exists; selectedName covers an unknown one with its fallback.
    if (id.isEmpty() || id == QLatin1String("__all__"))
        m_shelf.m_options->selectCategory(std::nullopt);
    else
        m_shelf.m_options->selectCategory(id);
}

// Returns the direction only when the move runs over the end of the rail, and then leaves the
// selection alone. A result of 0 covers both a category having been selected and nothing having
// happened, so it does not tell the caller which.
int LibraryShelfCategories::swipe(double distance, double velocity, bool rightToLeft)
{
    const int step = categorySwipeStep(distance, velocity, rightToLeft);
    const CategorySwipeMove move =
        categorySwipeMove(!m_shelf.m_shelfState->visibleCategories().isEmpty(), m_railIds, m_shelf.m_options->selectedCategory(), step);
    if (move.kind == CategorySwipeMove::Kind::overflow)
        return move.direction;
    if (move.kind == CategorySwipeMove::Kind::select) {
        // Told from the chips as they stood before the move: the counts do not change with the selection.
        const QString told = categorySwipeAnnouncement(m_railChips, move.target);
        m_shelf.m_options->selectCategory(move.target);
        if (!told.isEmpty()) {
            // Stored before the signal, so a receiver that reads the announcement gets the new
            // text. With an empty text the previous announcement stays and no signal is sent,
            // though the selection has still moved.
            m_swipeAnnouncement = told;
            emit swipeAnnounced();
        }
    }
    return 0;
}
