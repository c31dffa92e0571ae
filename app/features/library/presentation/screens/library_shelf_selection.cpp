/*
 * Presents the shelf's two separate selections, one of novels and one of books, as a single
 * selection of one kind at a time. The shelf's kind and the two counts decide which of them is
 * current, and the counting and listing methods follow that choice. Actions on the selected novels
 * clear the selection and then hand the keys to the shelf's undoable operations. Nothing is cached
 * here, so each answer reflects the shelf at the moment of the call.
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

LibraryShelfSelection::LibraryShelfSelection(LibraryShelfController &shelf)
    : QObject(&shelf)
    , m_shelf(shelf)
{
    connect(&shelf, &LibraryShelfController::changed, this, &LibraryShelfSelection::changed);
}

// A novel selection left over while the books shelf is shown does not count, since the shelf's
// kind is tested along with the number of keys.
bool LibraryShelfSelection::novelsSelecting() const
{
    return m_shelf.m_kind.kind() != LibraryShelfKind::books && m_shelf.m_selections.novels()->count() > 0;
}

// On the mixed shelf novels win: with 2 novels and 3 books selected this is false, and count()
// gives 2. The last test keeps the two kinds from being current together, which the other methods
// rely on when they ask about novels first.
bool LibraryShelfSelection::booksSelecting() const
{
    return m_shelf.m_kind.kind() != LibraryShelfKind::novels && m_shelf.m_selections.books()->count() > 0 && !novelsSelecting();
}

bool LibraryShelfSelection::active() const { return novelsSelecting() || booksSelecting(); }

// An empty string means that nothing is being selected.
QString LibraryShelfSelection::kind() const
{
    if (novelsSelecting())
        return QStringLiteral("novels");
    return booksSelecting() ? QStringLiteral("books") : QString();
}

int LibraryShelfSelection::count() const
{
    if (novelsSelecting())
        return m_shelf.m_selections.novels()->count();
    return booksSelecting() ? m_shelf.m_selections.books()->count() : 0;
}

QStringList LibraryShelfSelection::keys() const
{
    if (novelsSelecting())
        return m_shelf.m_selections.novels()->keys();
    return booksSelecting() ? m_shelf.m_selections.books()->keys() : QStringList();
}

bool LibraryShelfSelection::allSelected() const
{
    // Against the shown items of the kind being selected: the other kind's cards stand back meanwhile.
    const bool books = booksSelecting();
    const auto selectable = std::count_if(m_shelf.m_entries.cbegin(), m_shelf.m_entries.cend(),
                                          [books](const ShelfEntry &entry) { return entry.isBook() == books; });
    // The first test keeps an empty shelf from reading as fully selected, since 0 >= 0 holds. The
    // second uses >= because count() comes from the selection and not from the shown entries, so
    // the two numbers need not move together.
    return count() > 0 && count() >= selectable;
}

// Takes the shown entries of one kind and leaves the other kind's selection untouched. On the
// mixed shelf with nothing selected yet, booksSelecting() is false and so the novels are taken.
void LibraryShelfSelection::selectAll()
{
    const bool books = booksSelecting();
    QStringList keys;
    for (const ShelfEntry &entry : m_shelf.m_entries)
        if (entry.isBook() == books)
            keys << entry.key();
    (books ? m_shelf.m_selections.books() : m_shelf.m_selections.novels())->selectAll(keys);
}

void LibraryShelfSelection::clear()
{
    m_shelf.clearSelections();
}

// Works on novels, by the keys it is given and not by the selection. The novel selection is
// cleared even when the list is empty, so selecting ends in either case.
void LibraryShelfSelection::remove(const QStringList &keys)
{
    m_shelf.m_selections.novels()->clear();
    if (keys.isEmpty())
        return;
    removeNovelsWithUndo(m_shelf.m_pending, &AppNotices::instance(), keys, std::nullopt);
}

// Maps a status id to the number of selected novels that have it. The rows come from the library's
// notifier and not from the shown entries, so a selected novel hidden by a filter can still be
// counted. Before the library has loaded the map is empty.
QVariantMap LibraryShelfSelection::statusCounts() const
{
    QVariantMap counts;
    if (!m_shelf.m_notifier->hasValue())
        return counts;
    for (const NovelWithProgress &row : m_shelf.m_notifier->rows()) {
        if (!m_shelf.m_selections.novels()->contains(row.novel.novelKey))
            continue;
        const std::optional<ReadingStatus> status = readingStatusValue(row.novel);
        // Novels without a status are counted under the empty string: two selected novels sharing
        // a status and one without give 2 under that status's id and 1 under the empty key.
        const QString id = status ? ReadingStatuses::id(*status) : QString();
        // A missing key reads as 0, so the first novel of a status makes it 1.
        counts[id] = counts.value(id).toInt() + 1;
    }
    return counts;
}

void LibraryShelfSelection::setStatus(const QString &status)
{
    // The keys are copied before the selection is cleared; read afterwards, the list would be
    // empty.
    const QStringList keys = m_shelf.m_selections.novels()->keys();
    m_shelf.m_selections.novels()->clear();
    m_shelf.setStatusWithUndo(keys, status);
}
