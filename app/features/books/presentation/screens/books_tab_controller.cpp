/*
 * Turns the books of the shelf state into plain maps and lists that QML reads. Signals from the
 * state, the selection, the import sources, the cloud books, the shelf preferences, the current
 * read and the language lead into rebuild(), which recomputes the lists in one pass and emits
 * changed(). The search and the view mode sit in file-wide variables, so they outlive a controller
 * and are shared by all its instances. Actions go out through the router, the shelf state or the
 * library service, and their effects return by the same signals. A status change also leaves its
 * undo in m_snackAction, which must be set before snack() is emitted.
 */
#include "features/books/presentation/screens/books_tab_controller.h"
#include "shared/components/app_notices.h"

#include <QPointer>
#include "features/library/presentation/providers/library_shelf_preferences.h"

#include "core/state/close_work.h"
#include "core/router/app_router.h"
#include "core/storage/app_paths.h"
#include "features/books/domain/book_view_rules.h"
#include "features/books/domain/books_tab_rules.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/books/presentation/screens/book_category_rail.h"
#include "features/books/presentation/screens/book_detail_controller.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/book_intake/data/import_jobs.h"
#include "features/books/domain/local_import_queue.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_pick.h"
#include "features/library/domain/current_read.h"
#include "features/library/presentation/providers/current_read_watch.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "core/state/app_scope.h"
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
#include "l10n/gen/keys/reader.h"
#include "features/books/data/book_formats.h"
#include "l10n/localizations.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace {

// Kept for the run: the tab opens in the grid at every start, and the search survives leaving the tab.
QString g_viewMode = QStringLiteral("grid");
QString g_searchQuery;
bool g_searchActive = false;

// Any failure to find the folder becomes an empty path, so a card can still be built while the
// paths are unavailable.
QString dataRoot()
{
    try {
        return AppPaths::documentsPath();
    } catch (...) {
        return QString();
    }
}

} // namespace

// The connections made here need no shelf state. The state, the import sources and the current
// read are attached later, in componentComplete() or by their setters.
BooksTabController::BooksTabController(QObject *parent)
    : QObject(parent), m_shelfModel(new ShelfCardsModel(this)), m_rail(new BookCategoryRail(this)),
      m_filtersPart(new BooksTabFilters(*this)), m_selectionPart(new BooksTabSelection(*this))
{
    // The cards' and rows' words are made in rebuild(), in the language of the moment.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &BooksTabController::rebuild);
    // What just changed, with its undo, goes to the application's one bar: a bar of the page's own sat at the
    // page's bottom, under the shell's now-reading pill, where its Undo could be neither read nor pressed.
    // The undo goes with the notice: the menu or page that changed the status may be gone (a book's menu goes as
    // soon as its choice is made) when Undo is pressed.
    connect(this, &BooksTabController::snack, this, [this](const QString &message, const QString &actionLabel) {
        // The exchange moves the undo into the notice and leaves m_snackAction empty, so a later
        // snackAction() cannot run it a second time. A message without a label carries no undo.
        std::function<void()> undo = actionLabel.isEmpty() ? nullptr : std::exchange(m_snackAction, nullptr);
        AppNotices::instance().show(message, actionLabel, std::chrono::milliseconds(4000), std::move(undo));
    });
    // Another view of the Books shelf, or the app leaving it, changes the same selection.
    m_selected = LibrarySelections::instance().books();
    connect(m_selected, &LibrarySelection::changed, this, &BooksTabController::rebuild);
}

// Defined here and not in the header, because the unique_ptr members point to types the header
// only forward-declares, and deleting them needs the full types.
BooksTabController::~BooksTabController() = default;

void BooksTabController::resetSessionForTests()
{
    // Being static, this reaches no controller and emits no signal. An existing tab shows the
    // reset values when it next reads them.
    g_viewMode = QStringLiteral("grid");
    closeSessionSearch();
}

void BooksTabController::closeSessionSearch()
{
    g_searchActive = false;
    g_searchQuery.clear();
}

// Runs once QML has assigned the initial properties. Each source below is filled in only when a
// setter has not supplied it already, so sources given beforehand are kept.
void BooksTabController::componentComplete()
{
    // Books of the account's shelf that live on another device take their places among the own ones.
    BookCloud &cloud = BookCloud::instance();
    connect(&cloud, &BookCloud::remoteBooksChanged, this, &BooksTabController::rebuild);
    connect(&LibraryShelfPreferences::instance(), &LibraryShelfPreferences::changed, this, &BooksTabController::rebuild);
    // The watch, the job list and the current read all need the database. With it closed they are
    // skipped here, and the tab works from the shelf state alone.
    if (DatabaseService::instance().isOpen())
        cloud.watchRemoteBooks();
    if (!m_state)
        setState(&BooksShelfState::instance());
    if (!m_jobs && DatabaseService::instance().isOpen()) {
        // m_ownJobs keeps the ownership, while setImportSources() receives a plain pointer that it
        // treats as borrowed.
        m_ownJobs = std::make_unique<ActiveImportJobs>(DatabaseService::instance().db());
        LocalImportQueue *queue = nullptr;
        // instance() may throw when no importer exists. The queue then stays null, which
        // setImportSources() accepts and showEmpty() counts as having no tasks.
        try {
            queue = &LocalImportQueue::instance();
        } catch (const std::exception &) {
            // No importer in this scope: no local tasks to wait for.
        }
        setImportSources(m_ownJobs.get(), queue);
    }
    if (!m_currentRead && DatabaseService::instance().isOpen()) {
        if (PendingNovelRemovals *pending = AppScope::instance().find<PendingNovelRemovals>())
            watchCurrentRead(DatabaseService::instance().db(), *pending);
    }
}

// Calling this again replaces the watch. The old one is destroyed together with its connection, so
// two watches cannot feed the same key.
void BooksTabController::watchCurrentRead(AppDatabase &db, PendingNovelRemovals &pending)
{
    m_currentRead = std::make_unique<CurrentReadWatch>(db, pending);
    // Only the book key matters here: progress saves of the same book rebuild nothing.
    connect(m_currentRead.get(), &CurrentReadWatch::changed, this, [this] {
        const std::optional<CurrentRead> &read = m_currentRead->value();
        // Stays empty when nothing is being read or the current item is not a book, so a novel in
        // progress gives no book key to feature.
        std::optional<QString> key;
        if (read && read->isBook)
            key = read->key;
        // Two saves in book "a" give the same key and stop here. Going from "a" to "b", or from
        // "a" to a novel, changes the key and rebuilds.
        if (key == m_currentBookKey)
            return;
        m_currentBookKey = key;
        rebuild();
    });
}

// Either pointer may be null. The previous sources are disconnected but not deleted, since they
// are not owned through these pointers.
void BooksTabController::setImportSources(ActiveImportJobs *jobs, LocalImportQueue *queue)
{
    if (m_jobs)
        disconnect(m_jobs, nullptr, this, nullptr);
    if (m_queue)
        disconnect(m_queue, nullptr, this, nullptr);
    // Both members are QPointers, so a source destroyed elsewhere reads as null afterwards and
    // does not dangle.
    m_jobs = jobs;
    m_queue = queue;
    if (m_jobs)
        connect(m_jobs, &ActiveImportJobs::changed, this, &BooksTabController::rebuild);
    if (m_queue)
        connect(m_queue, &LocalImportQueue::changed, this, &BooksTabController::rebuild);
    rebuild();
}

void BooksTabController::setState(BooksShelfState *state)
{
    // Without this, a replaced state would go on triggering rebuilds, and setting the same state
    // twice would double every connection.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state) {
        connect(m_state, &BooksShelfState::itemsChanged, this, &BooksTabController::rebuild);
        connect(m_state, &BooksShelfState::facetsChanged, this, &BooksTabController::rebuild);
        // A new category, format filter or status filter ends the selection (a new sort does not).
        m_seenFilters = m_state->filters();
        connect(m_state, &BooksShelfState::filtersChanged, this, [this] {
            const BookShelfFilters now = m_state->filters();
            // Compares against the filters seen last, since the signal does not tell which part
            // changed. Moving from one category to another clears the selection, while going from
            // one sort to another passes through to the rebuild.
            if (m_seenFilters && (m_seenFilters->category != now.category || m_seenFilters->formats != now.formats
                                  || m_seenFilters->hiddenStatuses != now.hiddenStatuses))
                m_selected->clear();
            // Must come after the comparison, otherwise the old and new filters would be equal and
            // no change would be noticed.
            m_seenFilters = now;
            rebuild();
        });
    }
    // The rail has to follow the same state as the tab, also when that is null, or its chips would
    // belong to another shelf.
    m_rail->setState(m_state);
    rebuild();
}

QString BooksTabController::viewMode() const { return g_viewMode; }

void BooksTabController::setViewMode(const QString &mode)
{
    // Writing back the present value emits nothing, which keeps a two-way QML binding from
    // looping.
    if (mode == g_viewMode)
        return;
    g_viewMode = mode;
    emit viewModeChanged();
}

QString BooksTabController::searchQuery() const { return g_searchQuery; }

void BooksTabController::setSearchQuery(const QString &query)
{
    if (query == g_searchQuery)
        return;
    g_searchQuery = query;
    // No signal is emitted here directly: rebuild() ends with changed(), which is the notify
    // signal of searchQuery too.
    rebuild();
}

bool BooksTabController::searchActive() const { return g_searchActive; }

void BooksTabController::toggleSearch()
{
    g_searchActive = !g_searchActive;
    // Closing also drops the text, so a search cannot go on narrowing the shelf while its field is
    // out of sight.
    if (!g_searchActive)
        g_searchQuery.clear();
    rebuild();
}

// A search takes precedence over a filter, and a filter over the plain count. A query of blanks
// counts as no search.
QString BooksTabController::headerCounter() const
{
    // Counts the own listed books, including the featured one. Books on another device are not
    // part of this number.
    const qint64 count = m_listed.size();
    if (!g_searchQuery.trimmed().isEmpty())
        return L10n::booksHeaderMatches(count);
    // The total behind "of" is the sum of the format facets: facets of 8 and 4 with 3 listed books
    // give 3 of 12.
    int total = 0;
    if (m_state)
        for (const BookFormatFacet &facet : m_state->facets())
            total += facet.count;
    const bool filtered = m_state && (!m_state->filters().formats.isEmpty() || !m_state->filters().hiddenStatuses.isEmpty());
    // Until the facets have arrived the total is 0. The plain count is shown then, and not "3 of
    // 0".
    if (filtered && total >= 1)
        return L10n::booksHeaderImportsFiltered(count, qint64(total));
    return L10n::booksHeaderImports(count);
}

// A missing state counts as loading. A failed load without items does not, because its error text
// ends the loading state and lets the error view take over.
bool BooksTabController::loading() const { return !m_state || (!m_state->hasItems() && m_state->error().isEmpty()); }

QString BooksTabController::error() const { return m_state ? m_state->error() : QString(); }

void BooksTabController::retryLoad()
{
    if (m_state)
        m_state->reload();
}

// Gathers the facts and leaves the decision to BooksTabRules. Loading and errors come first, since
// an item list that has not arrived would look like an empty shelf.
bool BooksTabController::showEmpty() const
{
    if (!m_state || loading() || !error().isEmpty())
        return false;
    BooksTabRules::EmptyInputs in;
    in.noBooks = m_state->items().isEmpty();
    // A source that is not attached counts as having nothing under way, so its absence cannot hold
    // the empty view back.
    in.noJobs = !m_jobs || m_jobs->value().isEmpty();
    in.noTasks = !m_queue || m_queue->tasks().isEmpty();
    // Read from the last rebuild, where the count was taken without the search text.
    in.noRemoteBooks = m_remoteCount == 0;
    in.categorySelected = m_state->filters().category.has_value();
    in.formatsFiltered = !m_state->filters().formats.isEmpty();
    in.statusesFiltered = !m_state->filters().hiddenStatuses.isEmpty();
    return BooksTabRules::showsEmptyView(in);
}

// The featured card's place in the book: an audiobook's chapter, a comic's page, another book's section, each of
// the count when the count is known.
QString featuredProgressLine(const QString &format, int currentSection, int sectionCount)
{
    // The stored section starts at zero and the shown one at one: section 4 of 12 reads as 5 of
    // 12.
    const qint64 i = currentSection + 1;
    const qint64 n = sectionCount;
    if (bookFormatIsAudioName(format))
        return n > 0 ? L10n::libraryFeaturedChapterProgress(i, n) : L10n::readerChapterShort(i);
    // A comic whose page count is unknown falls through to the general section wording below.
    if (isComicFormat(format) && n > 0)
        return L10n::comicFeaturedPageProgress(i, n);
    return n > 0 ? L10n::booksFeaturedSectionProgress(i, n) : L10n::booksFeaturedSection(i);
}

QVariantMap BooksTabController::bookMap(const BookLibraryItem &item) const
{
    return cardMap(item, m_selected->contains(item.book.bookKey));
}

// Static, so the selection mark has to come from the caller. Other shelves can build the same card
// without a controller.
QVariantMap BooksTabController::cardMap(const BookLibraryItem &item, bool selected)
{
    const Book &book = item.book;
    const bool local = book.source == QLatin1String("local");
    // The book key is offered as a cover source for local books only. For other sources the cover
    // address and the custom cover are the inputs.
    const QList<BookViewRules::CoverSource> covers = BookViewRules::coverSources(
        book.coverUrl, local ? std::optional<QString>(book.bookKey) : std::nullopt, book.customCoverPath, dataRoot());
    QString coverPath;
    QString coverUrl;
    // Only the first candidate is used, and it fills either the address or the path. With no
    // candidates both stay empty.
    if (!covers.isEmpty()) {
        if (covers.first().kind == BookViewRules::CoverSource::Network)
            coverUrl = covers.first().location;
        else
            coverPath = covers.first().location;
    }
    // The views read these names as text, and pickRandom() picks some of them out again, so
    // renaming one breaks its readers without a compile error. The relative time is fixed when the
    // map is made and moves on with the next rebuild.
    return {{QStringLiteral("key"), book.bookKey},
            {QStringLiteral("title"), book.displayTitle()},
            {QStringLiteral("author"), book.displayAuthor()},
            {QStringLiteral("format"), book.format},
            {QStringLiteral("badge"), BookViewRules::formatBadgeText(book.format)},
            {QStringLiteral("headphones"), BookViewRules::formatBadgeHasHeadphones(book.format)},
            {QStringLiteral("progress"), item.progress},
            {QStringLiteral("percent"), BookViewRules::progressPercent(item.progress)},
            {QStringLiteral("progressLabel"), BookViewRules::progressLabel(item.progress)},
            {QStringLiteral("started"), item.started},
            {QStringLiteral("sections"), book.sectionCount},
            {QStringLiteral("currentSection"), item.currentSection},
            {QStringLiteral("sectionLine"), featuredProgressLine(book.format, item.currentSection, book.sectionCount)},
            {QStringLiteral("audio"), bookFormatIsAudioName(book.format)},
            {QStringLiteral("lastRead"),
             book.lastReadAt ? BookViewRules::relativeTime(*book.lastReadAt, QDateTime::currentDateTime()) : QString()},
            {QStringLiteral("coverPath"), coverPath},
            {QStringLiteral("coverUrl"), coverUrl},
            {QStringLiteral("status"), book.readingStatus.value_or(QString())},
            // What the book's menu shows and its edit sheet offers to go back to.
            {QStringLiteral("statusLabel"), book.readingStatus && LibraryRules::hasStatus(*book.readingStatus)
                                                ? LibraryRules::statusLabel(*book.readingStatus)
                                                : QString()},
            {QStringLiteral("importedTitle"), book.title},
            {QStringLiteral("selected"), selected}};
}

void BooksTabController::setShown(bool shown)
{
    // The gate gets two callbacks: one announces the new value, the other makes the shelf again
    // after changes that came while the tab was hidden.
    m_shownGate.set(shown, [this] { emit shownChanged(); }, [this] { rebuild(); });
}

// Recomputes the cards, the featured book, the shelf and the status rows from the state. The order
// matters: the selection is trimmed before the cards are made, because each card carries its
// selected mark, and changed() comes last so that readers see finished lists.
void BooksTabController::rebuild()
{
    // Nobody sees a hidden tab: its cards are made again when it shows, not at every progress save beneath.
    // The selection dropping keys here tells this rebuild again: it is already under way.
    if (m_rebuilding || !m_shownGate.pass())
        return;
    const QList<BookLibraryItem> all = m_state ? m_state->items() : QList<BookLibraryItem>();
    // Waits for the facets. Before they are loaded the set would be empty, which would say that no
    // format is present and put the user's format filter at risk.
    if (m_state && m_state->hasFacets()) {
        QSet<QString> present;
        for (const BookFormatFacet &facet : m_state->facets())
            present.insert(facet.format);
        m_state->retainFormatsOnly(present);
    }
    // The selection keeps only books still on the shelf.
    QStringList onShelf;
    onShelf.reserve(all.size());
    for (const BookLibraryItem &item : all)
        onShelf.append(item.book.bookKey);
    m_rebuilding = true;
    // The keys come from the list before the search, so a selected book that the search hides
    // stays selected.
    m_selected->retainOnly(onShelf);
    m_rebuilding = false;

    // An index into m_listed. It stays empty on the page of a single status, which shows no
    // featured card.
    std::optional<qsizetype> featured;
    // This branch does not read the search text, so a search kept from the main tab does not thin
    // out a status page.
    if (m_onlyStatus) {
        m_listed.clear();
        for (const BookLibraryItem &item : all)
            if (ReadingStatuses::filterKey(item.book.readingStatus) == *m_onlyStatus)
                m_listed.append(item);
    } else {
        m_listed = BooksTabRules::search(all, g_searchQuery);
        featured = BooksTabRules::featuredIndex(m_listed, g_searchQuery, m_currentBookKey);
    }
    m_featured = featured ? bookMap(m_listed[*featured]) : QVariantMap();
    m_books.clear();
    // m_books runs parallel to m_listed: the same index means the same book. The shelf and the
    // status rows below depend on it.
    for (const BookLibraryItem &item : m_listed)
        m_books.append(bookMap(item));
    m_remoteCount = 0;
    m_shelf.clear();
    // The featured book stands above the shelf; it is shown again in the grid only when the user keeps it there.
    const std::optional<qsizetype> offShelf =
        LibraryShelfPreferences::instance().keepCurrentOnShelf() ? std::nullopt : featured;
    // On a status page, or without a state, the shelf is just the own books. m_remoteCount keeps
    // the 0 set above.
    if (m_onlyStatus || !m_state) {
        m_shelf = m_books;
    } else {
        // Another filter than the search, or a selection, keeps remote books off the shelf.
        const BookShelfFilters &filters = m_state->filters();
        const bool hide = filters.category.has_value() || !filters.formats.isEmpty() || !filters.hiddenStatuses.isEmpty()
                          || m_selected->count() > 0;
        const QList<RemoteBookLocal> &cloudOnly = BookCloud::instance().remoteBooks();
        const QList<RemoteBookLocal> remote = shelfRemoteBooks(cloudOnly, hide, g_searchQuery);
        // Whether the shelf is empty is told before the search: a search that matches nothing is no empty shelf.
        m_remoteCount = int(shelfRemoteBooks(cloudOnly, hide, QString()).size());
        // Counts the own books as their slots pass, which relies on the slots keeping the order of
        // m_listed. With offShelf 0 the first own slot is skipped but still counted, so the next
        // one takes m_books.at(1). With offShelf empty the comparison is true for each slot and
        // none is skipped.
        qsizetype own = 0;
        for (const ShelfSlot<BookLibraryItem> &slot : placeRemoteOnBooksShelf(m_listed, remote, filters.sort)) {
            if (const auto *remoteSlot = std::get_if<RemoteShelfSlot>(&slot))
                m_shelf.append(remoteBookMap(remoteSlot->row));
            else if (own++ != offShelf)
                m_shelf.append(m_books.at(own - 1));
        }
    }
    // The status view groups the own books of the shelf by status (books on another device have none here); the
    // featured book stays above them, as above the grid.
    m_statusRows.clear();
    // Walking the fixed list of keys gives the rows their order. Statuses without books get no
    // row.
    for (const QString &key : ReadingStatuses::filterKeys()) {
        QVariantList items;
        for (qsizetype i = 0; i < m_listed.size(); ++i)
            if (i != offShelf && ReadingStatuses::filterKey(m_listed[i].book.readingStatus) == key)
                items.append(m_books.at(i));
        if (items.isEmpty())
            continue;
        const bool folded = key == QLatin1String("finished") || key == QLatin1String("dropped")
                            || key == ReadingStatuses::kNoStatusKey;
        // A folded row keeps its real count but sends no cards: five finished books give count 5
        // and an empty item list.
        m_statusRows.append(QVariantMap{{QStringLiteral("status"), key},
                                        {QStringLiteral("count"), items.size()},
                                        {QStringLiteral("folded"), folded},
                                        {QStringLiteral("items"), folded ? QVariantList() : items}});
    }
    // The model is updated before the signal, so a handler of changed() finds the model and the
    // lists in agreement.
    m_shelfModel->setCards(m_shelf);
    emit changed();
}

void BooksTabController::openStatusShelf(const QString &status)
{
    AppRouter::instance().push(QStringLiteral("/books/shelf/") + status);
}

void BooksTabController::setOnlyStatus(const QString &status)
{
    // An unset status differs from every text, so the first assignment goes through even when the
    // text is empty.
    if (m_onlyStatus == status)
        return;
    m_onlyStatus = status;
    rebuild();
}

namespace {

// The address's id exactly (no trimming or case folding), as the books' status keys are compared.
bool isExactStatus(const QString &id)
{
    // Turns the id into a status and back. A spelling that is accepted but not written exactly
    // like the stored id comes back different and is refused.
    const auto status = ReadingStatuses::fromId(id);
    return status && ReadingStatuses::id(*status) == id;
}

} // namespace

// "none" and any id that is not an exact status share the title for books without a status.
QString BooksTabController::statusTitle() const
{
    const QString id = onlyStatus();
    return isExactStatus(id) ? LibraryRules::statusLabel(id)
                             : AppLocalizationsQml::text(QStringLiteral("readingStatusNone"), {});
}

// The selection is not touched here. Once the removed books leave the state's items, rebuild()
// drops their keys from it.
void BooksTabController::removeBooks(const QStringList &bookKeys)
{
    if (!m_state || bookKeys.isEmpty())
        return;
    // Confirmed: the window's close waits for it.
    CloseWork::hold(QStringLiteral("book removals"), m_state->deleteMany(bookKeys));
}

void BooksTabController::openBook(const QString &bookKey)
{
    // The listed books supply the format for the route. A book hidden by the search, or not on
    // this shelf, opens further down without a format and without a cover to grow from.
    for (const BookLibraryItem &item : m_listed)
        if (item.book.bookKey == bookKey) {
            AppRouter::instance().push(BookViewRules::readerRoute(bookKey, item.book.format, std::nullopt),
                                       QVariantMap{{QStringLiteral("coverZoomTag"), QStringLiteral("book:") + bookKey}});
            return;
        }
    AppRouter::instance().push(BookViewRules::readerRoute(bookKey, QString(), std::nullopt));
}

void BooksTabController::openDetail(const QString &bookKey)
{
    // The page opens out of the book's cover on the shelf.
    const auto push = [bookKey] {
        AppRouter::instance().push(BookViewRules::bookPageRoute(bookKey),
                                   QVariantMap{{QStringLiteral("coverZoomTag"), QStringLiteral("book:") + bookKey}});
    };
    // Preloading needs the state's database. Without a state the page opens straight away.
    if (!m_state) {
        push();
        return;
    }
    BookDetailController::openAfterPreload(m_state->db(), bookKey, this, push);
}

QVariantMap BooksTabController::pickRandom(bool fresh)
{
    // One book leaves nothing to draw between, so the overlay gets an empty map.
    if (m_listed.size() < 2)
        return {};
    // A new overlay, or a new list (another search or shelf), starts a new cycle.
    if (fresh || (m_lastPick && *m_lastPick >= m_listed.size())) {
        m_lastPick.reset();
        m_pickSeen.clear();
    }
    // The last index and the set of seen ones are handed in together, which is why both are
    // cleared together above.
    const int index = pickNextIndex(int(m_listed.size()), m_lastPick, *QRandomGenerator::global(), m_pickSeen);
    m_lastPick = index;
    const BookLibraryItem &item = m_listed[index];
    QVariantMap out = pickMap(item, bookMap(item));
    out[QStringLiteral("index")] = index;
    out[QStringLiteral("shelfName")] = m_rail->pickShelfName().value_or(QString());
    // The ring the show spins: twelve covers, the pick's at a random slot, and the angle that brings it front.
    const int targetSlot = QRandomGenerator::global()->bounded(12);
    QVariantList ring;
    for (int slot : ringSlots(int(m_listed.size()), *QRandomGenerator::global(), index, targetSlot)) {
        // Goes through the full card so that the ring shows the same cover as the shelf, then
        // keeps just the four values the ring needs.
        const QVariantMap member = bookMap(m_listed[slot]);
        ring << QVariantMap{{QStringLiteral("coverUrl"), member.value(QStringLiteral("coverUrl"))},
                            {QStringLiteral("coverPath"), member.value(QStringLiteral("coverPath"))},
                            {QStringLiteral("title"), member.value(QStringLiteral("title"))},
                            {QStringLiteral("author"), member.value(QStringLiteral("author"))}};
    }
    out[QStringLiteral("ring")] = ring;
    out[QStringLiteral("targetSlot")] = targetSlot;
    // Twelve slots lie 30 degrees apart, and 1080 adds three full turns. Slot 5 ends at 150 + 1080
    // = 1230 degrees.
    out[QStringLiteral("endAngle")] = targetSlot * 30 + 1080;
    return out;
}

// Takes the card by value and extends that copy, so the caller's map stays as it was.
QVariantMap BooksTabController::pickMap(const BookLibraryItem &item, QVariantMap card)
{
    card[QStringLiteral("synopsis")] = BookViewRules::pickSynopsis(item.book.displaySynopsis());
    // Without a percentage the line says that the book is not started.
    const std::optional<int> percent = BookViewRules::pickPercent(item.progress, item.started);
    card[QStringLiteral("progressLine")] = percent
        ? AppLocalizationsQml::text(QStringLiteral("booksCardPercentRead"), {*percent})
        : AppLocalizationsQml::text(QStringLiteral("shelfPickNotStarted"), {});
    card[QStringLiteral("actionLabel")] =
        AppLocalizationsQml::text(BookViewRules::pickActionKey(item.book.format, item.started), {});
    // The same text actOnPick() passes as coverZoomTag, so the two must change together.
    card[QStringLiteral("zoomTag")] = QStringLiteral("book:") + item.book.bookKey;
    return card;
}

void BooksTabController::actOnPick(const QString &bookKey)
{
    // as_const keeps the loop from detaching the shared list, which would copy it.
    for (const BookLibraryItem &item : std::as_const(m_listed)) {
        if (item.book.bookKey != bookKey)
            continue;
        // An audiobook opens in its player with playback started; either grows out of the pick's cover.
        AppRouter::instance().push(BookViewRules::readerRoute(bookKey, item.book.format, std::nullopt),
                                   QVariantMap{{QStringLiteral("coverZoomTag"), QStringLiteral("book:") + bookKey}});
        return;
    }
    // A book that vanished since the pick: nothing.
}

// Searches all items of the state and not the listed ones, so a book that the search hides is
// still found.
QVariantMap BooksTabController::bookFor(const QString &bookKey) const
{
    const QList<BookLibraryItem> all = m_state ? m_state->items() : QList<BookLibraryItem>();
    for (const BookLibraryItem &item : all)
        if (item.book.bookKey == bookKey) {
            return bookMap(item);
        }
    return {};
}

void BooksTabController::openNotebook(const QString &bookKey)
{
    // Encoding keeps signs in a key from being read as part of the query: "book:a&b" becomes
    // "book%3Aa%26b". The result is plain ASCII, so Latin-1 loses nothing.
    AppRouter::instance().push(QStringLiteral("/notebook?key=")
                               + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("book:") + bookKey)));
}

// Returns a reference to one function shared by the whole program, so another part can assign it.
// It is empty until then.
std::function<void(const QString &ownerKey)> &BooksTabController::bookmarksOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

void BooksTabController::openBookmarks(const QString &bookKey)
{
    // Calling an empty std::function throws, hence the test before the call.
    if (bookmarksOpener()) {
        bookmarksOpener()(QStringLiteral("book:") + bookKey);
        return;
    }
    AppRouter::instance().push(QStringLiteral("/tab/marks"));
}

void BooksTabController::removeBook(const QString &bookKey)
{
    if (!m_state)
        return;
    // Confirmed: the window's close waits for it; a failure is logged by the close work.
    CloseWork::hold(QStringLiteral("book removal ") + bookKey, m_state->deleteBook(bookKey));
}

// The result is null without a shelf state, so the caller has to check it. A failure in the sheet
// comes back as a notice through reportUpdateFailure().
CategorySheet *BooksTabController::openCategorySheet(const QString &bookKey, QObject *owner)
{
    if (!m_state)
        return nullptr;
    CategorySheet *sheet = CategorySheet::forBook(m_state->db(), bookKey, owner);
    connect(sheet, &CategorySheet::failed, this, &BooksTabController::reportUpdateFailure);
    return sheet;
}

void BooksTabController::reportUpdateFailure(const QString &message)
{
    // The message carries no label, so the snack handler would leave an older undo in place.
    // Clearing it keeps snackAction() from undoing something unrelated.
    m_snackAction = nullptr;
    emit snack(AppLocalizationsQml::text(QStringLiteral("libraryUpdateFailed"), {message}), QString());
}

CategorySheet *BooksTabController::openBooksCategorySheet(const QStringList &bookKeys, QObject *owner)
{
    if (!m_state || bookKeys.isEmpty())
        return nullptr;
    CategorySheet *sheet = CategorySheet::forBooks(m_state->db(), bookKeys, owner);
    connect(sheet, &CategorySheet::failed, this, &BooksTabController::reportUpdateFailure);
    return sheet;
}

CategoryManager *BooksTabController::openCategoryManager(QObject *owner)
{
    if (!m_state)
        return nullptr;
    auto *manager = new CategoryManager(m_state->db(), CategoryManager::Counted::books, owner);
    connect(manager, &CategoryManager::failed, this, &BooksTabController::reportUpdateFailure);
    return manager;
}

ShelfArrangeModel *BooksTabController::openArrange(const QString &pickKey, QObject *owner)
{
    if (!m_state)
        return nullptr;
    auto *arrange = new ShelfArrangeModel(m_state->db(), ReadingStatusShelf::books, owner);
    // The shelf state is shared and outlives this tab, and the popup's model may outlive it too (the view owns
    // it): the refill asks whether the tab is still there.
    const QPointer<BooksTabController> self(this);
    // The tab is held through a guarded pointer, but the model by a plain one: the connection
    // below has the model as its context and ends when the model is destroyed.
    const auto fill = [self, arrange] {
        if (!self || !self->m_state)
            return;
        QList<ShelfArrangeRow> rows;
        // Takes every item of the state, not the searched list, so the order being arranged also
        // covers books that the search hides.
        for (const BookLibraryItem &item : self->m_state->items())
            rows << ShelfArrangeModel::bookRow(item.book.bookKey, self->bookMap(item), false);
        arrange->setArrangeRows(rows);
    };
    // If the items are not loaded yet, the first itemsChanged fills the model.
    if (m_state->hasItems())
        fill();
    connect(m_state, &BooksShelfState::itemsChanged, arrange, fill);
    connect(arrange, &ShelfArrangeModel::failed, this, &BooksTabController::reportUpdateFailure);
    connect(arrange, &ShelfArrangeModel::arranged, this, [this] {
        // The custom sort is set only when another one is active, so further moves do not set it
        // again.
        if (m_state && m_state->filters().sort != BookShelf::kSortCustom)
            m_state->setSort(BookShelf::kSortCustom);
    });
    // Comes after the first fill, so that the rows are there to pick from when the items are
    // already loaded.
    if (!pickKey.isEmpty())
        arrange->pick(pickKey);
    return arrange;
}

QVariantMap BooksTabController::statusCounts(const QStringList &bookKeys) const
{
    // The set counts a key given twice once. Keys of books that are not among the state's items
    // add nothing.
    const QSet<QString> wanted(bookKeys.cbegin(), bookKeys.cend());
    QVariantMap counts;
    const QList<BookLibraryItem> all = m_state ? m_state->items() : QList<BookLibraryItem>();
    for (const BookLibraryItem &item : all) {
        if (!wanted.contains(item.book.bookKey))
            continue;
        const std::optional<ReadingStatus> status = ReadingStatuses::fromId(item.book.readingStatus);
        // With two books being read and one without a status, the result is 2 under the id for
        // reading and 1 under the empty id. A stored text that is no known status also lands under
        // the empty id.
        const QString id = status ? ReadingStatuses::id(*status) : QString();
        counts[id] = counts.value(id).toInt() + 1;
    }
    return counts;
}

void BooksTabController::setStatusWithUndo(const QStringList &bookKeys, const QString &status)
{
    if (bookKeys.isEmpty())
        return;
    // An empty text means no status, so clearing and setting share one path.
    const std::optional<ReadingStatus> picked =
        ReadingStatuses::fromId(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
    std::optional<QString> title;
    // Only a single book is compared with its present status and gets its title into the message.
    // Several books are stored without that check and are announced by their count.
    if (bookKeys.size() == 1) {
        const QList<BookLibraryItem> all = m_state ? m_state->items() : QList<BookLibraryItem>();
        for (const BookLibraryItem &item : all)
            if (item.book.bookKey == bookKeys.first()) {
                if (ReadingStatuses::fromId(item.book.readingStatus) == picked)
                    return;  // the same status: nothing stored, no undo
                title = item.book.displayTitle();
            }
    }
    changeStatus(bookKeys, status, title);
}

void BooksTabController::setBookStatusWithUndo(const QString &bookKey, const QString &currentStatus,
                                               const QString &title, const QString &status)
{
    // Both sides are parsed before they are compared, so an empty text on each side counts as
    // equal and nothing is stored.
    const auto current = ReadingStatuses::fromId(currentStatus.isEmpty() ? std::nullopt : std::optional<QString>(currentStatus));
    const auto picked = ReadingStatuses::fromId(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
    if (bookKey.isEmpty() || current == picked)
        return;
    changeStatus({bookKey}, status, title);
}

QString BooksTabController::statusLabelOf(const QString &status)
{
    return LibraryRules::hasStatus(status) ? LibraryRules::statusLabel(status) : QString();
}

// Stores the status, waits for the result in a coroutine, then prepares the undo and the message.
// Callers have already sorted out the case where nothing changes for one book.
void BooksTabController::changeStatus(const QStringList &bookKeys, const QString &status,
                                      const std::optional<QString> &title)
{
    const std::optional<ReadingStatus> picked =
        ReadingStatuses::fromId(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
    LibraryService *service = m_library ? m_library : &LibraryService::instance();
    auto storing = service->setReadingStatus(bookKeys, picked, ReadingStatusShelf::books);
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, while captures would be gone with the temporary lambda at the first wait.
    // The guarded pointer tells whether the tab survived that wait.
    [](QPointer<BooksTabController> self, LibraryService *service,
       QCoro::Task<QHash<QString, std::optional<QString>>> storing, qint64 count, std::optional<QString> title,
       std::optional<ReadingStatus> picked) -> QCoro::Task<> {
        QHash<QString, std::optional<QString>> previous;
        try {
            previous = co_await storing;
        } catch (...) {
            // A failed store is logged and ends here, with no notice and no undo.
            logLine(QStringLiteral("BooksTab"),
                    QStringLiteral("could not set the status — ") + describeException(std::current_exception()));
            co_return;
        }
        // No previous statuses means there is nothing to restore, so no undo is offered. The tab
        // may also have been closed during the wait.
        if (!self || previous.isEmpty())
            co_return;
        QString message;
        if (!picked) {
            message = title ? AppLocalizationsQml::text(QStringLiteral("readingStatusCleared"), {*title})
                            : AppLocalizationsQml::text(QStringLiteral("readingStatusClearedMany"), {count});
        } else {
            const QString label = LibraryRules::statusLabel(ReadingStatuses::id(*picked));
            message = title ? AppLocalizationsQml::text(QStringLiteral("readingStatusMarked"), {*title, label})
                            : AppLocalizationsQml::text(QStringLiteral("readingStatusMarkedMany"), {count, label});
        }
        // Captures the service and the old statuses but not the tab, so the undo works after the
        // tab is gone. It is assigned before the signal, whose handler takes it out at once.
        self->m_snackAction = [service, previous] {
            auto restoring = service->restoreReadingStatuses(previous, ReadingStatusShelf::books);
            Q_UNUSED(restoring);
        };
        emit self->snack(message, AppLocalizationsQml::text(QStringLiteral("libraryRemoveUndo"), {}));
    }(this, service, std::move(storing), qint64(bookKeys.size()), title, picked);
}

void BooksTabController::snackAction()
{
    // The action leaves the member before it runs, so it runs once even if it leads to a new
    // snack. The explicit null is needed because a moved-from std::function is in no specified
    // state.
    auto action = std::move(m_snackAction);
    m_snackAction = nullptr;
    if (action)
        action();
}

void BooksTabController::dismissSnack() { m_snackAction = nullptr; }
