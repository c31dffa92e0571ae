/*
 * Builds what the library shelf page shows and answers its taps, back presses and menu actions.
 * Signals from the novel rows, view options, selections, book feed, remote books and translated
 * titles lead to rebuild(), which merges, searches, sorts and groups the entries into card maps
 * and then emits changed(). state() decides first whether there is content to lay out, and it
 * reads the remote flag and the book feed that rebuild() has just refreshed, so that order
 * matters. Taps go either to the selection or to navigate(), and the asynchronous actions hold the
 * controller through a QPointer because it may be gone when they finish.
 */
#include "features/library/presentation/screens/library_shelf_controller.h"

#include "core/state/started_task.h"

#include "features/reader/data/chapter_service.h"
#include "core/state/app_scope.h"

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
#include "shared/utils/text_utils.h"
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
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// A novel without saved progress and one saved at the first chapter both give 0, so callers cannot
// tell them apart by this value.
int savedIndex(const NovelWithProgress &novel)
{
    return novel.progress ? int(novel.progress->chapterIdx) : 0;
}

const QStringList &statusRowKeys()
{
    return ReadingStatuses::filterKeys();
}

// Decides the shape of a status row in rebuild(): true gives a line with a count and no cards,
// false a full row of cards.
bool foldedStatus(const QString &key)
{
    return key == QLatin1String("finished") || key == QLatin1String("dropped") || key == ReadingStatuses::kNoStatusKey;
}

} // namespace

// The saved index goes in unshifted: index 4 of 20 chapters passes 4 and 20 here, while
// featuredChapterText() passes 5 and 20 for the same novel.
QString shelfCardChapterText(const NovelWithProgress &novel)
{
    return L10n::libraryCardChapterProgress(qint64(savedIndex(novel)), novel.novel.chapterCount);
}

// Empty while the saved index is 0, so a novel still at its first chapter shows no age even when
// it has a read time. A missing time, or one at or before the epoch, counts as unset too. The
// caller may pass its own present moment in now.
QString shelfCardLastReadAge(const NovelWithProgress &novel, std::optional<QDateTime> now)
{
    const QDateTime &read = novel.novel.lastReadAt;
    if (savedIndex(novel) <= 0 || !read.isValid() || read.toMSecsSinceEpoch() <= 0)
        return {};
    return formatRelativeTime(read, RelativeTimeTexts{}, now);
}

// Adds one to the zero-based index to name the chapter being read: index 4 with 20 chapters gives
// 5 and 20. With a chapter count of 0 there is nothing to measure against, so only the chapter
// number is shown.
QString featuredChapterText(const NovelWithProgress &novel)
{
    const qint64 chapter = savedIndex(novel) + 1;
    if (novel.novel.chapterCount >= 1)
        return L10n::libraryFeaturedChapterProgress(chapter, novel.novel.chapterCount);
    return L10n::libraryChapterNumber(chapter);
}

// Rounds to the nearest whole percent: a read share of 0.426 becomes 42.6 and then 43. A share of
// 0.996 already reads 100, so take completion from the card's "completed" value and not from this
// number.
int featuredPercent(const NovelWithProgress &novel)
{
    return int(std::lround(novel.readPercent() * 100));
}

namespace {
// Holds one refresh function for the whole process, shared by every controller. It is empty until
// setShelfRefresh() is called, and refresh() checks for that.
std::function<QCoro::Task<>()> &shelfRefresh()
{
    static std::function<QCoro::Task<>()> refresh;
    return refresh;
}
} // namespace

void LibraryShelfController::setShelfRefresh(std::function<QCoro::Task<>()> refresh)
{
    shelfRefresh() = std::move(refresh);
}

// Runs the shared refresh function if one is set, then invalidates the novel rows and emits
// refreshed(). The error text is empty on success and also when no function is set. Even a failed
// refresh invalidates the rows, as part of the work may have reached the library.
void LibraryShelfController::refresh()
{
    // The coroutine lambda captures nothing and takes the pointer as a parameter. Parameters are
    // copied into the coroutine frame, while captures would live in the temporary lambda, which is
    // destroyed at the first suspension.
    [](QPointer<LibraryShelfController> self) -> QCoro::Task<> {
        QString error;
        try {
            if (shelfRefresh()) {
                auto refreshing = shelfRefresh()();
                co_await refreshing;
            }
        } catch (...) {
            error = describeException(std::current_exception());
            logLine(QStringLiteral("LibraryShelf"), QStringLiteral("refresh failed: ") + error);
        }
        // The controller can be destroyed during the await, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        self->m_notifier->invalidate();
        emit self->refreshed(error);
    }(QPointer<LibraryShelfController>(this));
}

// The parts receive a reference to the controller in the initializer list, while the notifier,
// shelf state and watches are made only in the body. A part's constructor must therefore not reach
// for them.
LibraryShelfController::LibraryShelfController(AppDatabase &db, LibraryService &service, QObject *parent)
    : QObject(parent),
      m_db(db),
      m_service(service),
      m_options(&LibraryViewOptions::shared(db)),
      m_pending(PendingNovelRemovals::instance()),
      m_prefs(LibraryShelfPreferences::instance()),
      m_selections(LibrarySelections::instance()),
      m_kind(LibraryShelfKindNotifier::instance()),
      m_columns(ShelfColumnsNotifier::instance()),
      m_remote(LibraryRemoteBooks::instance()),
      m_books(LibraryShelfBooksFeed::instance()),
      m_selectionPart(new LibraryShelfSelection(*this)),
      m_filtersPart(new LibraryShelfFilters(*this)),
      m_categoriesPart(new LibraryShelfCategories(*this)),
      m_sheetsPart(new LibraryShelfSheets(*this)),
      m_pickPart(new LibraryShelfPick(*this))
{
    // The shelf's headers, row titles and card lines are made in rebuild(), in the language of the moment.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LibraryShelfController::rebuild);
    // From here the order counts: these objects must exist before the connections below use them
    // and before the closing rebuild(), which reads them all.
    m_notifier = std::make_unique<LibraryNotifier>(service, *m_options, m_pending);
    m_shelfState = std::make_unique<LibraryShelfState>(service, *m_options);
    m_current = std::make_unique<CurrentReadWatch>(db, m_pending);
    m_viewMode = std::make_unique<LibraryViewMode>();
    // Titles the AI translator gave the novels: cards show them, and the search finds them.
    m_titles = std::make_unique<TranslatedNovelTitles>(db);
    connect(m_titles.get(), &TranslatedNovelTitles::changed, this, &LibraryShelfController::rebuild);
    auto downloads = service.watchDownloadCounts();
    // The raw pointer is taken before the owner is moved into m_downloads below; the lambda uses
    // it for as long as the watch lives.
    auto *counts = downloads.get();
    connect(counts, &DistinctWatchBase::changed, this, [this, counts] {
        m_downloadCounts.clear();
        // The signal comes from the untyped base class, so the value is reached by casting back to
        // the concrete watch type. Both the key and value types must match what
        // watchDownloadCounts() returns.
        const auto &value = static_cast<DistinctWatch<QHash<QString, NovelDownloadCount>> *>(counts)->value();
        for (auto it = value.constBegin(); it != value.constEnd(); ++it)
            m_downloadCounts.insert(it.key(), it->downloaded);
        // Download counts are not part of the card maps, so a change has its own signal and spares
        // the shelf a rebuild.
        emit downloadCountsChanged();
    });
    m_downloads = std::move(downloads);

    // Any narrowing of the shelf ends a selection.
    for (auto signal : {&LibraryViewOptions::selectedCategoryChanged, &LibraryViewOptions::sourceFilterChanged,
                        &LibraryViewOptions::downloadedOnlyChanged, &LibraryViewOptions::statusFilterChanged})
        connect(m_options, signal, this, &LibraryShelfController::clearSelections);
    // The search belongs to the shelf kind it was typed in. It is cleared before the rebuild,
    // otherwise the new shelf would first appear narrowed by the old query.
    connect(&m_kind, &LibraryShelfKindNotifier::kindChanged, this, [this] {
        clearSelections();
        m_searchActive = false;
        m_searchQuery.clear();
        m_books.closeSearch();
        rebuild();
    });
    // Novels that left the rows also leave the selection, so a later bulk action cannot reach a
    // card no longer listed. Without a value the rows are unknown, and pruning against an empty
    // list would drop the whole selection.
    connect(m_notifier.get(), &LibraryNotifier::stateChanged, this, [this] {
        if (m_notifier->hasValue()) {
            QStringList keys;
            for (const NovelWithProgress &row : m_notifier->rows())
                keys << row.novel.novelKey;
            m_selections.novels()->retainOnly(keys);
        }
        rebuild();
    });
    for (auto signal : {&LibraryViewOptions::sortChanged, &LibraryViewOptions::showSourceChipChanged,
                        &LibraryViewOptions::selectedCategoryChanged, &LibraryViewOptions::hiddenRevealedChanged})
        connect(m_options, signal, this, &LibraryShelfController::rebuild);
    // A source filter keeps only sources the category still offers as a choice: when the category comes down
    // to one source, the filter goes.
    connect(m_shelfState.get(), &LibraryShelfState::changed, this, [this] {
        if (!m_shelfState->loaded() || !m_shelfState->error().isEmpty())
            return;
        QSet<QString> offered;
        for (const LibrarySourceFacet &facet : m_shelfState->sourceFacets())
            offered.insert(facet.source);
        m_options->retainSources(offered);
    });
    connect(m_shelfState.get(), &LibraryShelfState::changed, this, &LibraryShelfController::rebuild);
    connect(&m_prefs, &LibraryShelfPreferences::changed, this, &LibraryShelfController::rebuild);
    connect(m_current.get(), &CurrentReadWatch::changed, this, &LibraryShelfController::rebuild);
    connect(m_viewMode.get(), &LibraryViewMode::viewModeChanged, this, &LibraryShelfController::rebuild);
    connect(m_selections.novels(), &LibrarySelection::changed, this, &LibraryShelfController::rebuild);
    connect(m_selections.books(), &LibrarySelection::changed, this, &LibraryShelfController::rebuild);
    // Goes straight to changed(), since the column count alters the layout but none of the card
    // maps.
    connect(&m_columns, &ShelfColumnsNotifier::changed, this, &LibraryShelfController::changed);
    // Books of the account's shelf that live on another device take their places among the novels.
    connect(&m_remote, &LibraryRemoteBooks::changed, this, &LibraryShelfController::rebuild);
    m_remote.watch();
    // The imported books of the "all" shelf follow the same choices.
    // A selected book that left the mixed shelf leaves the selection.
    connect(&m_books, &LibraryShelfBooksFeed::changed, this, [this] {
        if (m_kind.kind() == LibraryShelfKind::all && m_books.loaded()) {
            QStringList keys;
            for (const BookLibraryItem &item : m_books.items())
                keys << item.book.bookKey;
            m_selections.books()->retainOnly(keys);
        }
        rebuild();
    });

    // The view mode follows the reading settings' saved library view ("grid" for anything unknown). It is read
    // and written only through the settings notifier: that notifier saves its whole row, so a value written
    // beside it would be overwritten by its next save.
    ReaderPrefsNotifier &readerPrefs = ReaderPrefsNotifier::instance();
    connect(&readerPrefs, &ReaderPrefsNotifier::stateChanged, this,
            [this](const ReaderPrefs &prefs) { m_viewMode->follow(prefs.libraryView); });
    // The signal reports only later changes, so the current value is applied once by hand, before
    // the first rebuild reads the view mode.
    m_viewMode->follow(readerPrefs.state().libraryView);
    rebuild();
}

// Defaulted here, where the types held by the smart pointers are fully included, so the header can
// manage with forward declarations.
LibraryShelfController::~LibraryShelfController() = default;

// The checks run from the strongest to the weakest. The books kind does not depend on the novel
// rows at all; an error counts only while there is no value, so rows already loaded stay visible
// after a failed reload.
QString LibraryShelfController::state() const
{
    if (m_kind.kind() == LibraryShelfKind::books)
        return QStringLiteral("books");
    if (!m_notifier->hasValue())
        return m_notifier->error().isEmpty() ? QStringLiteral("loading") : QStringLiteral("error");
    const bool mixed = m_kind.kind() == LibraryShelfKind::all;
    // The mixed shelf waits for its books too, so it does not flash empty before them.
    if (mixed && !m_books.loaded())
        return QStringLiteral("loading");
    const bool narrowed = m_options->selectedCategory() || !m_options->sourceFilter().isEmpty()
                          || !m_options->statusFilter().isEmpty() || m_options->downloadedOnly();
    // A shelf emptied by a category or filter remains "content", and rebuild() explains it through
    // m_emptyKind. Only a library with no novels, no remote books and, on the mixed shelf, no
    // books is "empty".
    if (m_notifier->rows().isEmpty() && !narrowed && !m_hasRemote && (!mixed || m_books.total() == 0))
        return QStringLiteral("empty");
    return QStringLiteral("content");
}

QString LibraryShelfController::error() const { return m_notifier->error(); }
QUrl LibraryShelfController::remoteCard() const { return m_remote.card(); }
QUrl LibraryShelfController::remoteSheets() const { return m_remote.sheets(); }
// Hands the feed the choices that narrow and order the books. The search is left out because
// rebuild() applies it to the items afterwards. The feed's changed signal leads back to rebuild()
// and so to this call, which means that watching an unchanged query must not signal a change
// again, or the two would loop.
void LibraryShelfController::watchBooks()
{
    LibraryShelfBooksFeed::Query query;
    query.category = m_options->selectedCategory();
    query.sort = m_options->sort();
    query.hiddenStatuses = m_options->statusFilter();
    query.sourceFilterActive = !m_options->sourceFilter().isEmpty();
    m_books.watch(query);
}

QUrl LibraryShelfController::bookCard() const { return m_books.card(); }
QUrl LibraryShelfController::featuredBookCard() const { return m_books.featuredCard(); }
QUrl LibraryShelfController::bookActions() const { return m_books.actions(); }
QUrl LibraryShelfController::booksShelf() const { return m_books.shelf(); }
QString LibraryShelfController::viewMode() const { return m_viewMode->viewMode(); }
QString LibraryShelfController::sort() const { return m_options->sort(); }
QString LibraryShelfController::shelfKind() const { return m_kind.kindId(); }

bool LibraryShelfController::showRibbons() const { return m_prefs.showRibbons(); }
bool LibraryShelfController::showSourceChip() const { return m_options->showSourceChip(); }
int LibraryShelfController::columns() const { return m_columns.columns(); }

// Searches the entries of the last rebuild, so a novel hidden by the search, or a key that belongs
// to a book, gives null. The next rebuild() clears those entries: use the pointer at once and copy
// what is needed before any await.
const NovelWithProgress *LibraryShelfController::novelOf(const QString &key) const
{
    for (const ShelfEntry &entry : m_entries)
        if (!entry.isBook() && entry.key() == key)
            return &entry.novel();
    return nullptr;
}

// Makes the map a card is drawn from. rebuild() later reads some of its values back to group the
// cards, namely "status" and "sourceHost", so renaming or reshaping those changes the grouping as
// well as the card.
QVariantMap LibraryShelfController::itemMap(const NovelWithProgress &row) const
{
    const NovelLocal &novel = row.novel;
    const QString status = readingStatusFilterKey(novel);
    return {
        {QStringLiteral("key"), novel.novelKey},
        {QStringLiteral("title"), m_titles->shownTitle(novel)},
        {QStringLiteral("displayTitle"), NovelDisplay::displayTitle(novel)},
        {QStringLiteral("author"), NovelDisplay::displayAuthor(novel)},
        {QStringLiteral("coverUrl"), novel.coverUrl},
        {QStringLiteral("cdnCoverUrl"), novel.cdnCoverUrl.value_or(QString())},
        // The user's own cover: its file in the cover folder, while it is there.
        {QStringLiteral("coverPath"), customCoverAbsPathOf(novel, coverStorageAccess()).value_or(QString())},
        {QStringLiteral("chapterText"), shelfCardChapterText(row)},
        {QStringLiteral("lastReadAge"), shelfCardLastReadAge(row)},
        {QStringLiteral("featuredChapterText"), featuredChapterText(row)},
        {QStringLiteral("percent"), featuredPercent(row)},
        {QStringLiteral("progress"), row.readPercent()},
        {QStringLiteral("completed"), NovelDisplay::isFinished(novel)},
        {QStringLiteral("newCount"), novel.newChapterCount},
        {QStringLiteral("chapterCount"), novel.chapterCount},
        {QStringLiteral("status"), status == ReadingStatuses::kNoStatusKey ? QString() : status},
        {QStringLiteral("sourceTag"), m_options->showSourceChip() ? shortSourceNameFromUrl(novel.sourceUrl) : QString()},
        {QStringLiteral("sourceHost"), sourceNameFromUrl(novel.sourceUrl).toLower()},
        {QStringLiteral("grouped"), row.isGrouped()},
        {QStringLiteral("groupCount"), row.sourceCount()},
        {QStringLiteral("selected"), m_selections.novels()->contains(novel.novelKey)},
    };
}

// Gives the novels in shelf order without the search and without taking the featured one out,
// which sets it apart from m_items. It is empty in any state but "content", the books kind
// included.
QVariantList LibraryShelfController::shelfRows() const
{
    QVariantList rows;
    if (state() != QLatin1String("content"))
        return rows;
    for (const ShelfEntry &entry : mergeShelfEntries(m_notifier->rows(), {}, m_options->sort()))
        if (!entry.isBook())
            rows << itemMap(entry.novel());
    return rows;
}

QString LibraryShelfController::toolbarTitle() const
{
    if (m_kind.kind() == LibraryShelfKind::books)
        return L10n::libraryShelfKindBooks();
    if (m_kind.kind() == LibraryShelfKind::novels && LibraryShelfKindNotifier::sidebarHasBooks())
        return L10n::desktopSidebarNovels();
    return L10n::paletteGroupLibrary();
}

// Names the kind beside the title only where it is needed: a novels shelf whose title already
// reads as novels, because the sidebar lists books separately, gets no capsule, and neither does
// the mixed shelf.
QString LibraryShelfController::toolbarCapsule() const
{
    switch (m_kind.kind()) {
    case LibraryShelfKind::novels:
        return LibraryShelfKindNotifier::sidebarHasBooks() ? QString() : L10n::libraryShelfKindOnlyNovels();
    case LibraryShelfKind::books:
        return L10n::libraryShelfKindOnlyBooks();
    default:
        return {};
    }
}

// One callback announces the change and the other rebuilds. rebuild() asks this same gate through
// pass() before it makes any cards.
void LibraryShelfController::setShown(bool shown)
{
    m_shownGate.set(shown, [this] { emit shownChanged(); }, [this] { rebuild(); });
}

void LibraryShelfController::rebuild()
{
    // Nobody sees a shelf beneath another page: its cards are made again when it shows, not at every progress
    // save of the book read over it.
    if (!m_shownGate.pass()) {
        // The desktop sidebar lists the categories beside the page over this one (a reader resumed at start-up,
        // a novel's page), so the rail still follows the categories; only the cards wait.
        const QVariantList before = m_categoriesPart->railChips();
        m_categoriesPart->rebuildRail();
        if (m_categoriesPart->railChips() != before)
            emit m_categoriesPart->changed();
        return;
    }
    // Everything derived is cleared before the state is known, so leaving early for loading, error
    // or empty cannot show cards from the previous layout.
    m_entries.clear();
    m_entryKeys.clear();
    m_items.clear();
    m_shelfListCount = 0;
    m_statusRows.clear();
    m_sourceGroups.clear();
    m_featured.clear();
    m_featuredBook.clear();
    m_emptyKind.clear();
    m_headerTitle.clear();
    m_categoriesPart->rebuildRail();
    // Remote books are books: a novels-only shelf has none, and (as on the Books tab) neither has a shelf that
    // any filter other than the search narrows.
    const bool narrowed = m_options->selectedCategory() || !m_options->sourceFilter().isEmpty()
                          || !m_options->statusFilter().isEmpty() || m_options->downloadedOnly();
    const bool hideRemote = narrowed || m_kind.kind() != LibraryShelfKind::all;
    // Asks for the placement with no entries and no query, just to learn whether any remote book
    // exists. Leaving the search out keeps a query without matches from turning the whole shelf
    // "empty". It has to run before state(), which reads the flag.
    m_hasRemote = !hideRemote && !m_remote.place({}, false, QString(), m_options->sort()).isEmpty();
    // Also before state(), which asks the feed whether the books are loaded and how many there
    // are.
    if (m_kind.kind() == LibraryShelfKind::all)
        watchBooks();
    if (state() != QLatin1String("content")) {
        emit changed();
        return;
    }

    const QString q = m_searchQuery.trimmed().toLower();
    const bool searching = !q.isEmpty();
    // Judged on the unsearched rows, so typing a query does not change the answer. One novel that
    // is not local is enough.
    m_guestSyncRelevant = std::any_of(m_notifier->rows().cbegin(), m_notifier->rows().cend(),
                                      [](const NovelWithProgress &row) { return !isLocalNovel(row.novel.novelKey); });
    QList<NovelWithProgress> kept;
    for (const NovelWithProgress &row : m_notifier->rows()) {
        const NovelLocal &n = row.novel;
        // A novel matches by its display title, its stored title, its translated title or its
        // author, so a reader finds it by whichever name they know. The query is already trimmed
        // and in lower case, so each text is lowered to match.
        const auto translated = m_titles->titles().constFind(n.novelKey);
        if (!searching || NovelDisplay::displayTitle(n).toLower().contains(q) || n.title.toLower().contains(q)
            || (translated != m_titles->titles().constEnd() && translated->toLower().contains(q))
            || NovelDisplay::displayAuthor(n).toLower().contains(q))
            kept << row;
    }
    // The mixed shelf's books, narrowed by the same search (title or author).
    QList<BookLibraryItem> books;
    if (m_kind.kind() == LibraryShelfKind::all) {
        for (const BookLibraryItem &item : m_books.items())
            if (!searching || m_books.matches(item, q))
                books << item;
    }
    m_entries = mergeShelfEntries(kept, books, m_options->sort());
    for (const ShelfEntry &entry : m_entries)
        m_entryKeys << entry.key();

    // Grouped by source (the source sort outside the status view), the shelf reads in runs of one source and
    // nothing is taken out of it to stand featured.
    const bool groupedBySource = m_options->sort() == QLatin1String("source") && viewMode() != QLatin1String("status");
    std::optional<ShelfEntry> featured;
    if (!searching && !groupedBySource) {
        std::optional<CurrentSelection> current;
        if (m_current->value())
            current = CurrentSelection{m_current->value()->isBook, m_current->value()->key};
        // The pick is made from the searched and merged entries, so the featured item is one of
        // those on this shelf. During a search nothing is featured and all matches stay together
        // in the list.
        featured = featuredShelfEntry(m_entries, current);
        // A book read last takes the featured place with the Books tab's picking-up card; without the books
        // area to draw it, the novel read last does.
        if (featured && featured->isBook() && m_books.featuredCard().isEmpty()) {
            QList<ShelfEntry> novels;
            for (const ShelfEntry &entry : std::as_const(m_entries))
                if (!entry.isBook())
                    novels << entry;
            // The second pick sees novels only. A current read that is a book would name a key
            // missing from this list, so it is passed on only when it is a novel.
            featured = featuredShelfEntry(novels, current && !current->isBook ? current : std::nullopt);
        }
    }
    // At most one of the two featured maps is filled: a novel uses the ordinary card map, a book
    // the card made by the feed with its selection mark added.
    if (featured && !featured->isBook())
        m_featured = itemMap(featured->novel());
    if (featured && featured->isBook()) {
        m_featuredBook = m_books.cardOf(featured->book());
        m_featuredBook.insert(QStringLiteral("selected"), m_selections.books()->contains(featured->key()));
    }

    const bool keepCurrent = m_prefs.keepCurrentOnShelf();
    qint64 remoteShown = 0;
    // Each place is either a remote card or an index into m_entries, so m_entries must not change
    // between this call and the end of the loop.
    for (const LibraryShelfPlace &place : m_remote.place(m_entries, hideRemote, m_searchQuery, m_options->sort())) {
        if (place.isRemote()) {
            m_items << place.remote;
            ++remoteShown;
            continue;
        }
        const ShelfEntry &entry = m_entries.at(place.entry);
        if (entry.isBook()) {
            // The featured item is left out of the list so it does not appear twice, unless the
            // preference keeps it there as well. It stays in m_entries: with 10 titles and one
            // featured, the header counts 10 while m_shelfListCount is 9.
            if (featured && featured->isBook() && !keepCurrent && entry.key() == featured->key())
                continue;
            QVariantMap card = m_books.cardOf(entry.book());
            card.insert(QStringLiteral("book"), true);
            card.insert(QStringLiteral("selected"), m_selections.books()->contains(entry.key()));
            m_items << card;
            ++m_shelfListCount;
            continue;
        }
        if (featured && !featured->isBook() && !keepCurrent && entry.key() == featured->key())
            continue;
        m_items << itemMap(entry.novel());
        ++m_shelfListCount;
    }
    // The status rows group by reading status, which a book on another device does not have here. The
    // statuses a reader is busy with get full rows; the others fold to a line that opens their own shelf: the
    // novels' and the books' shelves are apart, so a done status of a shelf holding both gives a line for each,
    // named by its kind.
    bool holdsNovels = false;
    // Counted from the cards actually listed, so a book that is shown only in the featured place
    // does not make the rows mixed.
    bool holdsBooks = false;
    for (const QVariant &item : std::as_const(m_items)) {
        const QVariantMap map = item.toMap();
        if (map.value(QStringLiteral("remote")).toBool())
            continue;
        (map.value(QStringLiteral("book")).toBool() ? holdsBooks : holdsNovels) = true;
    }
    const bool mixedRows = holdsNovels && holdsBooks;
    // The keys set the order of the rows, and inside a row the cards keep the order of the shelf.
    // A status without cards gives no row.
    for (const QString &statusKey : statusRowKeys()) {
        QVariantList rowItems;
        qint64 novelCount = 0;
        for (const QVariant &item : std::as_const(m_items)) {
            const QVariantMap map = item.toMap();
            if (map.value(QStringLiteral("remote")).toBool())
                continue;
            const QString status = map.value(QStringLiteral("status")).toString();
            // itemMap() writes an empty status for a novel without one, so it is turned back into
            // the key here before comparing; otherwise those cards would match no row.
            if ((status.isEmpty() ? ReadingStatuses::kNoStatusKey : status) != statusKey)
                continue;
            rowItems << item;
            if (!map.value(QStringLiteral("book")).toBool())
                ++novelCount;
        }
        if (rowItems.isEmpty())
            continue;
        if (!foldedStatus(statusKey)) {
            m_statusRows << QVariantMap{{QStringLiteral("status"), statusKey},
                                        {QStringLiteral("items"), rowItems},
                                        {QStringLiteral("count"), rowItems.size()},
                                        {QStringLiteral("folded"), false},
                                        {QStringLiteral("books"), false},
                                        {QStringLiteral("subtitle"), QString()}};
            continue;
        }
        // With 3 finished novels and 2 finished books, rowItems holds 5 and novelCount is 3, which
        // leaves 2 books. Two lines follow, with counts 3 and 2 and a subtitle each. With the
        // novels alone there is one line and no subtitle.
        const qint64 bookCount = rowItems.size() - novelCount;
        for (const bool books : {false, true}) {
            const qint64 count = books ? bookCount : novelCount;
            if (count == 0)
                continue;
            QString subtitle;
            if (mixedRows)
                subtitle = books ? L10n::libraryShelfKindBooks() : L10n::libraryShelfKindNovels();
            m_statusRows << QVariantMap{{QStringLiteral("status"), statusKey},
                                        {QStringLiteral("items"), QVariantList()},
                                        {QStringLiteral("count"), count},
                                        {QStringLiteral("folded"), true},
                                        {QStringLiteral("books"), books},
                                        {QStringLiteral("subtitle"), subtitle}};
        }
    }
    // Sorted by source, the shelf is read in runs of one source under a header each; what has no source of
    // its own (the books) comes last.
    if (groupedBySource) {
        // Remote books are collected together with the local ones and added after the loop, so
        // they form a single closing group wherever they stood in the sorted list.
        QVariantList books;
        QString lastKey;
        for (const QVariant &item : std::as_const(m_items)) {
            const QVariantMap map = item.toMap();
            if (map.value(QStringLiteral("remote")).toBool() || map.value(QStringLiteral("book")).toBool()) {
                books << item;
                continue;
            }
            const QString key = map.value(QStringLiteral("sourceHost")).toString();
            // Only neighbours are joined, which relies on the source sort: hosts a, a, b give
            // groups of 2 and 1, but a, b, a would give three. The emptiness check matters because
            // lastKey starts empty, and a first novel without a host would otherwise try to extend
            // a group that does not exist.
            if (!m_sourceGroups.isEmpty() && key == lastKey) {
                // The group is stored inside a QVariant, so it is taken out, extended and put
                // back; changing the map alone would only change a copy.
                QVariantMap group = m_sourceGroups.takeLast().toMap();
                group.insert(QStringLiteral("items"), group.value(QStringLiteral("items")).toList() << item);
                m_sourceGroups << group;
                continue;
            }
            lastKey = key;
            m_sourceGroups << QVariantMap{{QStringLiteral("title"), key.isEmpty() ? L10n::libraryFilterImported() : key},
                                          {QStringLiteral("items"), QVariantList{item}}};
        }
        if (!books.isEmpty())
            m_sourceGroups << QVariantMap{{QStringLiteral("title"), L10n::libraryShelfKindBooks()},
                                          {QStringLiteral("items"), books}};
    }

    // The facets give the size of the shelf before the filters, so the header can set the shown
    // titles against it: 12 shown of 40, for example. A total of 0 falls back to the plain title
    // count.
    int total = 0;
    for (const LibrarySourceFacet &facet : m_shelfState->shelfFacets())
        total += facet.novelCount;
    // The facets count novels only; on the mixed shelf the category's books belong to the total too, or the
    // header reads more shown than there are.
    if (m_kind.kind() == LibraryShelfKind::all)
        total += m_books.total();
    const bool filtered = (!m_options->sourceFilter().isEmpty() || m_options->downloadedOnly()
                           || !m_options->statusFilter().isEmpty())
                          && total >= 1;
    // The header counts the library's own titles; books that exist only in the cloud stand among them on the
    // shelf but are not counted (a shelf of cloud books alone is still not empty).
    const qint64 shown = m_entries.size();
    // The search wins over the filters: with both active the header speaks of matches and leaves
    // out the total.
    if (searching)
        m_headerTitle = L10n::libraryHeaderMatches(shown);
    else if (filtered)
        m_headerTitle = L10n::libraryHeaderTitlesFiltered(shown, qint64(total));
    else
        m_headerTitle = L10n::libraryHeaderTitles(shown);

    // Remote cards count here although the header ignores them, because a shelf with a visible
    // card needs no empty message. If several filters are active, the first one in this chain
    // gives the reason.
    if (shown + remoteShown == 0) {
        if (searching)
            m_emptyKind = QStringLiteral("noResults");
        else if (!m_options->statusFilter().isEmpty())
            m_emptyKind = QStringLiteral("statusFilter");
        else if (m_options->downloadedOnly())
            m_emptyKind = QStringLiteral("downloaded");
        else if (!m_options->sourceFilter().isEmpty())
            m_emptyKind = QStringLiteral("source");
        else if (m_options->selectedCategory() == kUncategorizedCategory)
            m_emptyKind = QStringLiteral("uncategorized");
        else
            m_emptyKind = QStringLiteral("category");
    }
    emit changed();
}

// Reads the notifier's rows directly and not m_entries, so it also answers while the page is
// hidden and its cards have not been rebuilt.
QVariantList LibraryShelfController::itemsWithStatus(const QString &statusKey) const
{
    // The shelf as the library holds it (its category, filters and grouping; not the search), in its order.
    QVariantList out;
    if (!m_notifier->hasValue())
        return out;
    const QString language = AppLocalizations::of().localeName();
    for (const NovelWithProgress &row : m_notifier->rows()) {
        if (readingStatusFilterKey(row.novel) != statusKey)
            continue;
        QVariantMap item = itemMap(row);
        // The time is converted to local before its date is taken: 23:30 UTC is already the next
        // day for a reader two hours ahead. Novels without a status get no date.
        if (statusKey != ReadingStatuses::kNoStatusKey && row.novel.readingStatusAt)
            item.insert(QStringLiteral("since"),
                        L10n::libraryStatusSince(
                            l10nDate(language, row.novel.readingStatusAt->toLocalTime().date(), "yMMMd")));
        out << item;
    }
    return out;
}

void LibraryShelfController::clearSelections()
{
    m_selections.clearAll();
}

// Works only for a book among the current entries. If the feed has no reading location for it,
// nothing happens.
void LibraryShelfController::resumeBook(const QString &key)
{
    for (const ShelfEntry &entry : std::as_const(m_entries)) {
        if (!entry.isBook() || entry.key() != key)
            continue;
        const QString location = m_books.readLocation(entry.book());
        if (!location.isEmpty())
            emit navigate(location, QStringLiteral("book:") + key);
        return;
    }
}

// Toggles the book when select is set or a book selection is already running, and otherwise opens
// its page. Together with tapNovel() and pressNovel() this keeps selections of novels and books
// from being started side by side.
void LibraryShelfController::tapBook(const QString &key, bool select)
{
    if (m_selections.novels()->count() > 0)
        return; // a novel selection is running: book cards stand back
    if (select || m_selections.books()->count() > 0) {
        m_selections.books()->toggle(key);
        return;
    }
    const QPointer<LibraryShelfController> self(this);
    // The opener may call this later, after the controller is gone, hence the guarded pointer. The
    // key is escaped so that a slash inside it does not split the path: "a/b" becomes
    // "/books/a%2Fb".
    auto push = [self, key] {
        if (self)
            emit self->navigate(QStringLiteral("/books/") + QString::fromUtf8(QUrl::toPercentEncoding(key)),
                                QStringLiteral("book:") + key);
    };
    if (bookPageOpener())
        bookPageOpener()(m_db, key, this, push);
    else
        push();
}

// One opener is shared by all controllers. While none is set, tapBook() navigates straight away.
LibraryShelfController::BookPageOpener &LibraryShelfController::bookPageOpener()
{
    static BookPageOpener opener;
    return opener;
}

void LibraryShelfController::setBookPageOpener(BookPageOpener opener) { bookPageOpener() = std::move(opener); }

// While novels are selected a tap changes the selection; the page opens only when neither kind is
// selected.
void LibraryShelfController::tapNovel(const QString &key)
{
    if (!m_selections.novels()->keys().isEmpty()) {
        m_selections.novels()->toggle(key);
        return;
    }
    if (m_selections.books()->count() > 0)
        return; // a book selection is running: novel cards stand back
    QPointer<LibraryShelfController> self(this);
    openNovelDetail(m_db, key, [self, key](const QString &location) {
        if (self)
            emit self->navigate(location, QStringLiteral("novel:") + key);
    });
}

void openNovelDetail(AppDatabase &db, const QString &novelKey, std::function<void(const QString &)> navigate)
{
    // Waits for the novel's row at most 150 ms, so the page mostly has it on its first frame; a slow or failed
    // read never keeps the page from opening.
    const QString location = QStringLiteral("/novel/") + locationSegment(novelKey);
    // Both the timer and the read hold a copy of go, so the flag is shared between the copies, and
    // whichever comes first navigates. A read of 40 ms opens the page at 40 ms and the timer then
    // finds the flag set; a read of 400 ms comes after the timer has opened it at 150 ms.
    auto done = std::make_shared<bool>(false);
    auto go = [done, navigate, location] {
        if (*done)
            return;
        *done = true;
        navigate(location);
    };
    QTimer::singleShot(150, QCoreApplication::instance(), go);
    auto read = db.select(QStringLiteral("SELECT novel_key FROM novels WHERE novel_key = ?"), {sqlText(novelKey)});
    // The result is dropped on purpose, as only the end of the read matters here. An exception is
    // swallowed so that go() still runs.
    [](QCoro::Task<QList<SqlRow>> read, std::function<void()> go) -> QCoro::Task<> {
        try {
            co_await read;
        } catch (...) {
        }
        go();
    }(std::move(read), go);
}

// Starts a novel selection or changes the running one, but does nothing while books are selected.
void LibraryShelfController::pressNovel(const QString &key)
{
    if (m_selections.books()->count() > 0)
        return;
    m_selections.novels()->toggle(key);
}

void LibraryShelfController::resumeNovel(const QString &key)
{
    const NovelWithProgress *novel = novelOf(key);
    if (!novel)
        return;
    // The index is copied out now, because the novel pointer may not survive a rebuild during the
    // await below.
    const qint64 index = novel->progress ? novel->progress->chapterIdx : 0;
    // The chapter store decides: a local novel, or a chapter whose text of the current variant is on the device
    // (a listed chapter without it opens the novel page, which loads what it needs).
    auto check = AppScope::instance().get<ChapterService>().hasLocalContent(key, int(index));
    [](QPointer<LibraryShelfController> self, QCoro::Task<bool> task, QString key, qint64 index) -> QCoro::Task<> {
        bool stored = false;
        try {
            // A failed check leaves stored false and so opens the novel page instead of the
            // reader.
            stored = co_await task;
        } catch (...) {
        }
        if (!self)
            co_return;
        const QString page = QStringLiteral("/novel/") + locationSegment(key);
        emit self->navigate(stored ? page + QStringLiteral("/reader/") + QString::number(index) : page,
                            QStringLiteral("novel:") + key);
    }(this, std::move(check), key, index);
}

void LibraryShelfController::openStatusShelf(const QString &statusKey)
{
    emit navigate(QStringLiteral("/shelf/") + locationSegment(statusKey));
}

void LibraryShelfController::openBookStatusShelf(const QString &statusKey)
{
    emit navigate(QStringLiteral("/books/shelf/") + locationSegment(statusKey));
}

// The mode is applied at once so the view does not wait for the settings. The notifier's state
// signal then passes through follow() again with the saved value.
void LibraryShelfController::setViewMode(const QString &mode)
{
    m_viewMode->follow(mode);
    // Saved with the rest of the reading settings; a failed save is logged there.
    ReaderPrefsNotifier::instance().update({{QStringLiteral("libraryView"), mode}});
}

// Returns true when the page may go back. False means the press was used up by ending a selection.
bool LibraryShelfController::handleBack()
{
    if (!m_selectionPart->active())
        return true;
    clearSelections();
    return false;
}

void LibraryShelfController::toggleSourceChip()
{
    m_options->setShowSourceChip(!m_options->showSourceChip());
}

void LibraryShelfController::retry()
{
    m_notifier->invalidate();
}

void LibraryShelfController::removeNovel(const QString &key)
{
    const NovelWithProgress *novel = novelOf(key);
    if (!novel)
        return;
    removeNovelsWithUndo(m_pending, &AppNotices::instance(), {key}, NovelDisplay::displayTitle(novel->novel));
}

// Sets one status on all the given novels and offers an undo. An empty status clears it. A single
// novel that already has the picked status is left alone, so no notice appears for a change that
// changes nothing.
void LibraryShelfController::setStatusWithUndo(const QStringList &keys, const QString &status)
{
    if (keys.isEmpty())
        return;
    const std::optional<ReadingStatus> picked = ReadingStatuses::fromId(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
    std::optional<QString> title;
    if (keys.size() == 1) {
        if (const NovelWithProgress *novel = novelOf(keys.first())) {
            if (readingStatusValue(novel->novel) == picked)
                return;
            // The title is known only for a single novel among the current entries. In any other
            // case it stays unset and the notice uses the counted wording.
            title = NovelDisplay::displayTitle(novel->novel);
        }
    }
    auto task = m_service.setReadingStatus(keys, picked);
    [](QPointer<LibraryShelfController> self, QCoro::Task<QHash<QString, std::optional<QString>>> task, qint64 n,
       std::optional<QString> title, std::optional<ReadingStatus> picked) -> QCoro::Task<> {
        QHash<QString, std::optional<QString>> undo;
        try {
            undo = co_await task;
        } catch (...) {
            logLine(QStringLiteral("LibraryShelf"),
                    QStringLiteral("could not set the status — ") + describeException(std::current_exception()));
            co_return;
        }
        // An empty undo map means there is nothing to restore, so no notice is shown. The same
        // check covers a controller destroyed while the status was being saved.
        if (!self || undo.isEmpty())
            co_return;
        QString message;
        if (!picked)
            message = title ? L10n::readingStatusCleared(QVariant(*title)) : L10n::readingStatusClearedMany(n);
        else {
            const QString label = LibraryRules::statusLabel(ReadingStatuses::id(*picked));
            message = title ? L10n::readingStatusMarked(QVariant(*title), label)
                            : L10n::readingStatusMarkedMany(n, label);
        }
        // The undo action captures the service and not the controller, so it still works after the
        // shelf page has closed during the 4 seconds of the notice. The service has to outlive
        // that notice.
        LibraryService *service = &self->m_service;
        // The notice on display is dismissed first, so its undo does not stay on offer beside the
        // new one.
        AppNotices::instance().hideCurrent();
        AppNotices::instance().show(message, L10n::libraryRemoveUndo(), std::chrono::milliseconds(4000), [service, undo] {
            auto restore = service->restoreReadingStatuses(undo, ReadingStatusShelf::novels);
            Q_UNUSED(restore);
        });
    }(this, std::move(task), qint64(keys.size()), title, picked);
}

void LibraryShelfController::markAllRead(const QString &key)
{
    // Not caught by the menu: a failing catch-up reaches the report of uncaught errors.
    startUncaughtTask(m_notifier->markAllRead(key));
}

void LibraryShelfController::goToNovel(const QString &key)
{
    // The key goes into the location as one escaped segment, like every other novel location.
    emit goRequested(QStringLiteral("/novel/") + locationSegment(key));
}
