/*
 * Creates the shelf's sheets (sort and filter, arrange, group) and carries their results back into
 * the shelf's options, preferences and kind. Most results apply at once, but a sort sheet that
 * ends in arranging starts a handshake: the wanted shelf is noted, the screen is asked by signal
 * to open the popup, and the kind changes when the popup closes. Two optionals hold that
 * handshake, and taking a value out of them is what marks a step as done.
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
#include "features/library/presentation/providers/library_shelf_state.h"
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
#include <utility>

LibraryShelfSheets::LibraryShelfSheets(LibraryShelfController &shelf)
    : QObject(&shelf)
    , m_shelf(shelf)
{
    connect(&shelf, &LibraryShelfController::changed, this, &LibraryShelfSheets::changed);
}

// Arranging means giving one item the place of another, so it takes at least two.
bool LibraryShelfSheets::canArrange() const { return m_shelf.m_shelfListCount >= 2; }

SortFilterSheet *LibraryShelfSheets::openSortSheet(QObject *owner)
{
    // The sheet edits this snapshot; the shelf's settings change when applySortFilter() receives
    // the finished result.
    SortFilterResult current;
    current.sort = m_shelf.m_options->sort();
    current.sources = sortedKeys(m_shelf.m_options->sourceFilter());
    current.kind = m_shelf.m_kind.kindId();
    current.groupSeries = m_shelf.m_options->groupSeries();
    current.downloadedOnly = m_shelf.m_options->downloadedOnly();
    current.hiddenStatuses = sortedKeys(m_shelf.m_options->statusFilter());
    current.showRibbons = m_shelf.m_prefs.showRibbons();
    current.keepCurrentOnShelf = m_shelf.m_prefs.keepCurrentOnShelf();
    auto *sheet = new SortFilterSheet(current, m_shelf.m_shelfState->sourceFacets(), m_shelf.m_shelfState->shelfFacets(),
                                      owner ? owner : this);
    connect(sheet, &SortFilterSheet::finished, this, &LibraryShelfSheets::applySortFilter);
    // The source rows and counts are watched while the sheet is open, not read once at its opening.
    LibraryShelfState *state = m_shelf.m_shelfState.get();
    // The sheet is the connection's context, so the updates stop once it is destroyed and the
    // captured sheet pointer is not used after that.
    connect(state, &LibraryShelfState::changed, sheet,
            [sheet, state] { sheet->setFacets(state->sourceFacets(), state->shelfFacets()); });
    return sheet;
}

void LibraryShelfSheets::applySortFilter(const SortFilterResult &result)
{
    m_shelf.m_options->setStatusFilter(QSet<QString>(result.hiddenStatuses.begin(), result.hiddenStatuses.end()));
    // Both preferences are written just when they differ, so closing the sheet unchanged sets
    // neither of them.
    if (result.showRibbons != m_shelf.m_prefs.showRibbons())
        m_shelf.m_prefs.setShowRibbons(result.showRibbons);
    if (result.keepCurrentOnShelf != m_shelf.m_prefs.keepCurrentOnShelf())
        m_shelf.m_prefs.setKeepCurrentOnShelf(result.keepCurrentOnShelf);
    m_shelf.m_options->selectSort(result.sort);
    m_shelf.m_options->setGroupSeries(result.groupSeries);
    m_shelf.m_options->setDownloadedOnly(result.downloadedOnly);
    if (result.sources.isEmpty())
        m_shelf.m_options->clearSources();
    else
        m_shelf.m_options->replaceSources(QSet<QString>(result.sources.begin(), result.sources.end()));
    const std::optional<LibraryShelfKind> kind = shelfKindById(result.kind);
    // Worked through: from the novels shelf the user picks the mixed shelf and arranging.
    // m_requestedMixed becomes true and the kind to follow is all; openArrange() builds a mixed
    // model while the novels shelf is still showing, and arrangeClosed() then selects the mixed
    // shelf. If the kind id is not recognised, the current shelf decides and no kind follows.
    if (result.arrange) {
        // The popup arranges the shelf the sheet chose; that shelf is shown once the popup is done with.
        m_requestedMixed = kind.value_or(m_shelf.m_kind.kind()) == LibraryShelfKind::all;
        m_kindAfterArrange = kind;
        // This relies on the screen's handler running inside the emit and calling openArrange(),
        // which empties m_requestedMixed. A queued handler would come too late for the test below.
        emit arrangeRequested();
        // This asks whether the request is still there, not whether it is true: a request for the
        // novels shelf holds false and counts as unanswered until openArrange() takes it.
        if (!m_requestedMixed)
            return; // the popup opened: the kind follows when it closes
        // No screen opened the popup (it is gone): the chosen shelf is shown at once.
        m_requestedMixed.reset();
        m_kindAfterArrange.reset();
    }
    if (kind)
        m_shelf.m_kind.select(*kind);
}

// Taking the kind out makes a second call do nothing, and so does closing a popup that was opened
// without the sort sheet.
void LibraryShelfSheets::arrangeClosed()
{
    if (const std::optional<LibraryShelfKind> kind = std::exchange(m_kindAfterArrange, std::nullopt))
        m_shelf.m_kind.select(*kind);
}

ShelfArrangeModel *LibraryShelfSheets::openArrange(QObject *owner)
{
    // The mixed shelf arranges its novels and the books shown beside them together.
    const bool mixed = std::exchange(m_requestedMixed, std::nullopt).value_or(m_shelf.m_kind.kind() == LibraryShelfKind::all);
    // Arranging the mixed shelf from the novels shelf (the sort sheet switches to it after the popup) needs its books.
    if (mixed && m_shelf.m_kind.kind() != LibraryShelfKind::all)
        m_shelf.watchBooks();
    auto *arrange = mixed ? ShelfArrangeModel::mixed(m_shelf.m_db, owner) : new ShelfArrangeModel(m_shelf.m_db, owner);
    QPointer<ShelfArrangeModel> target(arrange);
    // Hands over rows when every part is ready. Novels sent ahead of the books would show a mixed
    // shelf with its books missing, and places would be planned without them.
    const auto fill = [this, target, mixed] {
        if (!target || !m_shelf.m_notifier->hasValue() || (mixed && !m_shelf.m_books.loaded()))
            return;
        QList<ShelfArrangeRow> rows = ShelfArrangeModel::novelRows(m_shelf.m_notifier->rows());
        if (mixed) {
            for (const BookLibraryItem &item : m_shelf.m_books.items())
                rows << ShelfArrangeModel::bookRow(item.book.bookKey, m_shelf.m_books.cardOf(item), true);
        }
        target->setArrangeRows(rows);
    };
    // The first call covers data that is already loaded; the connections below cover data that
    // arrives or changes while the popup is open.
    fill();
    connect(m_shelf.m_notifier.get(), &LibraryNotifier::stateChanged, arrange, fill);
    if (mixed)
        connect(&m_shelf.m_books, &LibraryShelfBooksFeed::changed, arrange, fill);
    // Positions set by hand show on the shelf under the custom sort, so the first arrangement
    // switches to it. Opening the popup and closing it again leaves the sort as it was.
    connect(arrange, &ShelfArrangeModel::arranged, this, [this] {
        if (m_shelf.m_options->sort() != QLatin1String("custom"))
            m_shelf.m_options->selectSort(QStringLiteral("custom"));
    });
    return arrange;
}

ShelfArrangeModel *LibraryShelfSheets::openNovelArrange(QObject *owner)
{
    // Set to false and not left empty: an empty request would fall back to the current kind and
    // arrange the books too when the mixed shelf is showing.
    m_requestedMixed = false;
    return openArrange(owner);
}

// Returns null when the key is not on the shelf or its novel has no group, so the caller must
// check before showing a sheet.
ShelfGroupSheet *LibraryShelfSheets::openGroupSheet(const QString &novelKey, QObject *owner)
{
    const NovelWithProgress *novel = m_shelf.novelOf(novelKey);
    if (!novel || !novel->isGrouped())
        return nullptr;
    auto *sheet = new ShelfGroupSheet(*novel, m_shelf.m_titles->shownTitle(novel->novel), owner);
    // The member's page zooms out of the group's cover, the one that was tapped.
    connect(sheet, &ShelfGroupSheet::chosen, this, [this, novelKey](const QString &key) {
        emit m_shelf.navigate(QStringLiteral("/novel/") + locationSegment(key), QStringLiteral("novel:") + novelKey);
    });
    // Pins are changed inside the sheet, so the shelf's novels are marked stale to pick the change
    // up.
    connect(sheet, &ShelfGroupSheet::pinsChanged, this, [this] { m_shelf.m_notifier->invalidate(); });
    return sheet;
}
