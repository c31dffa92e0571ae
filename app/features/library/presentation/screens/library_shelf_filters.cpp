/*
 * Passes the views' search and filter actions on to the state that holds them and reads that state
 * back, keeping no copy of its own. The search text and its open flag are fields of the
 * controller, so the methods that write them call its rebuild() themselves. Sources, statuses and
 * downloaded-only go to the view options and the shelf kind to its notifier, with no rebuild
 * requested here. The controller's changed signal is passed on as this part's own, so one emission
 * makes bindings on all the properties read again.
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

// A QSet iterates in no dependable order, so the same keys could come out differently from one run
// to the next; sorting makes the result repeatable. The comparison is case-sensitive, so "Zeta"
// comes before "alpha".
QStringList sortedKeys(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// The controller is also the QObject parent and deletes this part, so the part must not be given
// another owner.
LibraryShelfFilters::LibraryShelfFilters(LibraryShelfController &shelf)
    : QObject(&shelf)
    , m_shelf(shelf)
{
    connect(&shelf, &LibraryShelfController::changed, this, &LibraryShelfFilters::changed);
}

QString LibraryShelfFilters::searchQuery() const { return m_shelf.m_searchQuery; }

bool LibraryShelfFilters::searchActive() const { return m_shelf.m_searchActive; }

QStringList LibraryShelfFilters::sources() const
{
    QStringList list = sortedKeys(m_shelf.m_options->sourceFilter());
    // Sources that compare as equal here keep the name order from sortedKeys, because the sort is
    // stable; a plain std::sort could swap them.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return compareSourceGroupKeys(a, b) < 0; });
    return list;
}

QStringList LibraryShelfFilters::statuses() const
{
    // In the statuses' own order, "none" last.
    QStringList list;
    // Walks the known keys rather than the filter set, which gives the fixed order and leaves out
    // a stored key that filterKeys() does not list.
    for (const QString &key : ReadingStatuses::filterKeys())
        if (m_shelf.m_options->statusFilter().contains(key))
            list << key;
    return list;
}

bool LibraryShelfFilters::downloadedOnly() const { return m_shelf.m_options->downloadedOnly(); }

void LibraryShelfFilters::showAllKinds()
{
    m_shelf.m_kind.select(LibraryShelfKind::all);
}

void LibraryShelfFilters::toggleSearch()
{
    // Closing drops the text along with the flag, before the single rebuild below, so the shelf is
    // not left narrowed by a query whose field is gone. With "abc" typed, two toggles end with the
    // search open and empty.
    if (m_shelf.m_searchActive) {
        m_shelf.m_searchActive = false;
        m_shelf.m_searchQuery.clear();
    } else {
        m_shelf.m_searchActive = true;
    }
    m_shelf.rebuild();
}

void LibraryShelfFilters::setSearchQuery(const QString &text)
{
    // Text set back unchanged costs no rebuild. The open flag is not looked at, so a query can be
    // set while the search is closed.
    if (text == m_shelf.m_searchQuery)
        return;
    m_shelf.m_searchQuery = text;
    m_shelf.rebuild();
}

void LibraryShelfFilters::focusSource(const QString &source) { m_shelf.m_options->focusSource(source); }

void LibraryShelfFilters::toggleSource(const QString &source) { m_shelf.m_options->toggleSource(source); }

void LibraryShelfFilters::showStatus(const QString &statusKey) { m_shelf.m_options->showStatus(statusKey); }

void LibraryShelfFilters::clearStatuses() { m_shelf.m_options->clearStatusFilter(); }

void LibraryShelfFilters::clearSources() { m_shelf.m_options->clearSources(); }

void LibraryShelfFilters::showAllDownloads() { m_shelf.m_options->setDownloadedOnly(false); }

// The search and the shelf kind are not reset here.
void LibraryShelfFilters::clearAll()
{
    m_shelf.m_options->clearSources();
    m_shelf.m_options->setDownloadedOnly(false);
    m_shelf.m_options->clearStatusFilter();
}
