/*
 * Hands the shelf state's sort, format and status filters to the sort sheet and the pills, and
 * writes the user's choices back to that state. No filter is copied here: a getter reads the
 * controller's shelf state afresh, a change goes through that state's setters, and the
 * controller's change signal, passed on as this object's own, makes the bound views read again.
 * While the controller has no shelf state, the getters that depend on it return a default or an
 * empty list, and the changing methods do nothing.
 */
#include "features/books/presentation/screens/books_tab_parts.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"

#include "core/state/close_work.h"
#include "core/router/app_router.h"
#include "core/storage/app_paths.h"
#include "features/books/domain/book_view_rules.h"
#include "features/books/domain/books_tab_rules.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/books/presentation/screens/book_category_rail.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/book_intake/data/import_jobs.h"
#include "features/books/domain/local_import_queue.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_pick.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "l10n/app_localizations_qml.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/domain/remote_shelf.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/comic.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

BooksTabFilters::BooksTabFilters(BooksTabController &tab)
    : QObject(&tab)
    , m_tab(tab)
{
    // Signal to signal, so one change of the controller refreshes every property that notifies
    // with changed. The controller is also the QObject parent, which deletes this object, so m_tab
    // needs no null check.
    connect(&tab, &BooksTabController::changed, this, &BooksTabFilters::changed);
}

// Without a shelf state the sort reads as last read, so the views still get a usable key.
QString BooksTabFilters::sortKey() const { return m_tab.m_state ? m_tab.m_state->filters().sort : BookShelf::kSortLastRead; }

QVariantList BooksTabFilters::formatPills() const
{
    // One pill per format the filter shows, by name whatever order they were chosen in (a tap takes it out
    // of the filter), and a "Clear" pill once two or more are chosen.
    QVariantList out;
    if (!m_tab.m_state)
        return out;
    // A copy, so sorting it for the pills leaves the stored order of choice as it was.
    QStringList formats = m_tab.m_state->filters().formats;
    formats.sort();
    for (const QString &format : std::as_const(formats))
        out.append(QVariantMap{{QStringLiteral("format"), format}, {QStringLiteral("label"), format.toUpper()}});
    // With {"pdf", "epub"} the pills are EPUB, PDF and Clear. A single format gets no Clear, since
    // a tap on its own pill already empties the filter. The Clear pill's format is empty, so a
    // view has to tell it by the clear flag.
    if (formats.size() >= 2)
        out.append(QVariantMap{{QStringLiteral("format"), QString()}, {QStringLiteral("clear"), true},
                               {QStringLiteral("label"), AppLocalizations::of().text(L10n::libraryFilterClear)}});
    return out;
}

QStringList BooksTabFilters::formats() const
{
    if (!m_tab.m_state)
        return {};
    return m_tab.m_state->filters().formats;
}

QStringList BooksTabFilters::hiddenStatuses() const
{
    if (!m_tab.m_state)
        return {};
    // The set has no fixed order; sorting makes equal sets give equal lists.
    QStringList out(m_tab.m_state->filters().hiddenStatuses.cbegin(), m_tab.m_state->filters().hiddenStatuses.cend());
    out.sort();
    return out;
}

QStringList BooksTabFilters::statusPills() const
{
    QStringList out;
    if (!m_tab.m_state)
        return out;
    // Walks the known keys rather than the hidden set, which gives the pills their order. A hidden
    // key that is not among the filter keys gets no pill.
    for (const QString &key : ReadingStatuses::filterKeys())
        if (m_tab.m_state->filters().hiddenStatuses.contains(key))
            out << key;
    return out;
}

void BooksTabFilters::showStatus(const QString &status)
{
    if (!m_tab.m_state)
        return;
    QSet<QString> hidden = m_tab.m_state->filters().hiddenStatuses;
    // remove() is false when the status was not hidden, and then the state is not touched.
    if (hidden.remove(status))
        m_tab.m_state->setStatusFilter(hidden);
}

void BooksTabFilters::clearStatuses()
{
    if (m_tab.m_state)
        m_tab.m_state->setStatusFilter({});
}

QVariantList BooksTabFilters::facets() const
{
    QVariantList out;
    if (!m_tab.m_state)
        return out;
    for (const BookFormatFacet &facet : m_tab.m_state->facets())
        out.append(QVariantMap{{QStringLiteral("format"), facet.format},
                               {QStringLiteral("label"), BookViewRules::formatBadgeText(facet.format)},
                               {QStringLiteral("icon"), BookViewRules::formatIcon(facet.format)},
                               {QStringLiteral("count"), facet.count}});
    return out;
}

QVariantList BooksTabFilters::statusOptions()
{
    // Needs no shelf state, which is why it can be static and its property constant.
    return LibraryRules::statusOptions();
}

void BooksTabFilters::applySortSheet(const QString &sort, const QStringList &formats,
                                        const QStringList &hiddenStatuses, const QVariantMap &flags)
{
    // Without a shelf state nothing of the sheet is applied, the two library switches included.
    if (!m_tab.m_state)
        return;
    // Replaces the whole hidden set instead of adding to it: a status missing from the list shows
    // again, and duplicates collapse.
    m_tab.m_state->setStatusFilter(QSet<QString>(hiddenStatuses.cbegin(), hiddenStatuses.cend()));
    // The two shelf switches are the library's own, stored only when the sheet changed them.
    LibraryShelfPreferences &prefs = LibraryShelfPreferences::instance();
    // A missing flag gives an invalid QVariant, which differs from false: empty flags leave both
    // switches alone, while showRibbons = false turns ribbons off if they are on.
    const QVariant ribbons = flags.value(QStringLiteral("showRibbons"));
    if (ribbons.isValid() && ribbons.toBool() != prefs.showRibbons())
        prefs.setShowRibbons(ribbons.toBool());
    const QVariant keep = flags.value(QStringLiteral("keepCurrentOnShelf"));
    if (keep.isValid() && keep.toBool() != prefs.keepCurrentOnShelf())
        prefs.setKeepCurrentOnShelf(keep.toBool());
    m_tab.m_state->setSort(sort);
    m_tab.m_state->setFormatFilter(formats);
}

QString BooksTabFilters::sortSheetButtonLabel(const QStringList &formats, const QStringList &hiddenStatuses) const
{
    // The facets come from the shelf state, but the formats and hidden statuses are the sheet's
    // working copy, so the label follows the ticks before they are applied.
    const QList<BookFormatFacet> all = m_tab.m_state ? m_tab.m_state->facets() : QList<BookFormatFacet>();
    // With one format or none there is nothing to choose between. No shelf state means no facets,
    // so it ends up here as well.
    const bool showFormats = all.size() > 1;
    const QSet<QString> hidden(hiddenStatuses.cbegin(), hiddenStatuses.cend());
    if (!BookViewRules::sortSheetShowsCount(showFormats, hidden))
        return AppLocalizationsQml::text(QStringLiteral("commonDone"), {});
    const int count = BookViewRules::selectedFormatTotal(all, QSet<QString>(formats.cbegin(), formats.cend()));
    return AppLocalizationsQml::text(QStringLiteral("booksFilterShowCount"), {count});
}

void BooksTabFilters::toggleFormat(const QString &format)
{
    if (!m_tab.m_state)
        return;
    QStringList formats = m_tab.m_state->filters().formats;
    // removeAll() returns how many it took out, and 0 means the format was not chosen yet. From
    // {"epub", "pdf"}, toggling "epub" leaves {"pdf"}; toggling it again gives {"pdf", "epub"}, at
    // the end of the list.
    if (!formats.removeAll(format))
        formats.append(format);
    m_tab.m_state->setFormatFilter(formats);
}

void BooksTabFilters::clearFormats()
{
    if (m_tab.m_state)
        m_tab.m_state->setFormatFilter({});
}

void BooksTabFilters::setSort(const QString &sortKey)
{
    if (m_tab.m_state)
        m_tab.m_state->setSort(sortKey);
}
