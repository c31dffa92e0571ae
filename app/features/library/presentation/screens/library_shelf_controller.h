#pragma once

#include "features/library/presentation/providers/shown_gate.h"

#include "features/library/domain/shelf_entries.h"
#include "features/library/presentation/screens/library_shelf_parts.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>
#include <QVariantList>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class AppDatabase;
class LibraryService;
class LibraryViewOptions;
class LibraryNotifier;
class LibraryShelfState;
class LibraryShelfPreferences;
class PendingNovelRemovals;
class CurrentReadWatch;
class LibraryViewMode;
class LibraryRemoteBooks;
class LibraryShelfBooksFeed;
class TranslatedNovelTitles;
class DistinctWatchBase;
class LibrarySelections;
class LibraryShelfKindNotifier;
class ShelfColumnsNotifier;
class SortFilterSheet;
class CategorySheet;
class CategoryManager;
class ShelfArrangeModel;
class ShelfGroupSheet;
struct SortFilterResult;

// The novels tab of the library screen: it watches the shelf list, the view options, the selections, the shelf
// kind and the current read, works out what the shelf shows (state, header, featured card, shelf items, status
// rows, empty state) as plain values for the views, and takes every user action back to the state it belongs
// to. Selections are cleared by any change of category, source filter, downloaded-only, status filter or shelf
// kind, and keep only novels that are still on the shelf.
class LibraryShelfController : public QObject
{
    Q_OBJECT
    // "loading", "error", "empty" (nothing at all in the library) or "content".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString shelfKind READ shelfKind NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QVariantMap featured READ featured NOTIFY changed)
    // The book that is the current read of the mixed shelf (its card map with "selected"), drawn by
    // `featuredBookCard` in the featured card's place; empty when a novel or nothing is featured.
    Q_PROPERTY(QVariantMap featuredBook READ featuredBook NOTIFY changed)
    Q_PROPERTY(QUrl featuredBookCard READ featuredBookCard CONSTANT)
    // The shelf's cards in order: novels, and the account's books that live on another device only (those carry
    // "remote" true and are drawn by `remoteCard`; they are never selected, arranged or picked).
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QUrl remoteCard READ remoteCard CONSTANT)
    Q_PROPERTY(QUrl remoteSheets READ remoteSheets CONSTANT)
    // The card of an imported book on the "all" shelf (items with "book" true); empty without the books area.
    Q_PROPERTY(QUrl bookCard READ bookCard CONSTANT)
    Q_PROPERTY(QUrl bookActions READ bookActions CONSTANT)
    // The Books shelf shown in place of the novels' shelf while the shelf kind is books.
    Q_PROPERTY(QUrl booksShelf READ booksShelf CONSTANT)
    // The status view: { status, items, count, folded, route, subtitle } per status with items; reading,
    // marinating and plan as full rows, then finished, dropped and no status folded to one line each.
    Q_PROPERTY(QVariantList statusRows READ statusRows NOTIFY changed)
    // Sorted by source (outside the status view): { title, items } per run of one source, the novels without
    // a source under "Imported / local", books last; empty for any other sort.
    Q_PROPERTY(QVariantList sourceGroups READ sourceGroups NOTIFY changed)
    // Downloaded chapters per novel key, kept apart from the items so a download in progress redraws one
    // count, not the shelf.
    Q_PROPERTY(QVariantMap downloadCounts READ downloadCounts NOTIFY downloadCountsChanged)
    // "" while the shelf shows items; else "noResults", "statusFilter", "downloaded", "source", "uncategorized"
    // or "category".
    Q_PROPERTY(QString emptyKind READ emptyKind NOTIFY changed)
    Q_PROPERTY(bool showRibbons READ showRibbons NOTIFY changed)
    Q_PROPERTY(bool showSourceChip READ showSourceChip NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    // Some novel on the (unsearched) shelf is not a local one: the guest sync banner may show.
    Q_PROPERTY(bool guestSyncRelevant READ guestSyncRelevant NOTIFY changed)
    // The desktop toolbar: its title ("Library", "Novels"), and the capsule of a one-kind shelf ("" for none).
    Q_PROPERTY(QString toolbarTitle READ toolbarTitle NOTIFY changed)
    Q_PROPERTY(QString toolbarCapsule READ toolbarCapsule NOTIFY changed)
    // Every novel of the shelf list as the library holds it (before the search, the featured one included),
    // in shelf order: the rows of the desktop library pane.
    Q_PROPERTY(QVariantList shelfRows READ shelfRows NOTIFY changed)
    // Whether the shelf is on screen. While it is not (a page such as the reader over it), changes are only
    // noted; the shelf is worked out again once, when it shows again.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The selection and its bar's actions.
    Q_PROPERTY(LibraryShelfSelection *selection READ selection CONSTANT)
    // The search and the source, status, downloaded and kind filters.
    Q_PROPERTY(LibraryShelfFilters *filters READ filters CONSTANT)
    // The category rail, its swipes and the category sheets.
    Q_PROPERTY(LibraryShelfCategories *categories READ categories CONSTANT)
    // The sort and filter sheet, the arrange popup and the series group sheet.
    Q_PROPERTY(LibraryShelfSheets *sheets READ sheets CONSTANT)
    // The random pick among the entries shown.
    Q_PROPERTY(LibraryShelfPick *pick READ pick CONSTANT)

public:
    LibraryShelfController(AppDatabase &db, LibraryService &service, QObject *parent = nullptr);
    ~LibraryShelfController() override;

    QString state() const;
    QString error() const;
    QString viewMode() const;
    QString sort() const;
    QString shelfKind() const;
    QString headerTitle() const { return m_headerTitle; }
    QVariantMap featured() const { return m_featured; }
    QVariantMap featuredBook() const { return m_featuredBook; }
    QUrl featuredBookCard() const;
    QVariantList items() const { return m_items; }
    QVariantList statusRows() const { return m_statusRows; }
    QVariantList sourceGroups() const { return m_sourceGroups; }
    QVariantMap downloadCounts() const { return m_downloadCounts; }
    QString emptyKind() const { return m_emptyKind; }
    bool showRibbons() const;
    bool showSourceChip() const;
    int columns() const;
    bool guestSyncRelevant() const { return m_guestSyncRelevant; }
    QVariantList shelfRows() const;
    QString toolbarTitle() const;
    QString toolbarCapsule() const;
    QUrl remoteCard() const;
    QUrl bookCard() const;
    QUrl bookActions() const;
    QUrl booksShelf() const;
    QUrl remoteSheets() const;
    bool shown() const { return m_shownGate.shown(); }
    void setShown(bool shown);
    LibraryShelfSelection *selection() const { return m_selectionPart; }
    LibraryShelfFilters *filters() const { return m_filtersPart; }
    LibraryShelfCategories *categories() const { return m_categoriesPart; }
    LibraryShelfSheets *sheets() const { return m_sheetsPart; }
    LibraryShelfPick *pick() const { return m_pickPart; }

    LibraryViewOptions &options() { return *m_options; }
    PendingNovelRemovals &pending() { return m_pending; }
    // The keys the shelf shows now (after the search, the featured item included), in shelf order.
    QStringList entryKeys() const { return m_entryKeys; }
    // The items of one status row ("reading", ..., or "none"), in shelf order.
    Q_INVOKABLE QVariantList itemsWithStatus(const QString &statusKey) const;

    // A tap: toggles the novel while selecting, else opens its page.
    Q_INVOKABLE void tapNovel(const QString &key);
    // An imported book's card on the mixed shelf: its page (novel cards stand back while novels are selected).
    // A book of the mixed shelf: toggled while books are selected (or with `select`, which starts selecting),
    // left alone while novels are, else its page opens.
    Q_INVOKABLE void tapBook(const QString &key, bool select = false);
    // How a book's page is opened from the shelf: the books screens give theirs (the page's record read first,
    // `push` run then, unless `context` is gone); without one the page is pushed at once.
    using BookPageOpener =
        std::function<void(AppDatabase &db, const QString &bookKey, QObject *context, std::function<void()> push)>;
    static void setBookPageOpener(BookPageOpener opener);
    // A long press or secondary click: toggles while selecting, else starts a selection with the novel.
    Q_INVOKABLE void pressNovel(const QString &key);
    // Opens the reader at the saved chapter, or the novel page when nothing was read yet.
    Q_INVOKABLE void resumeNovel(const QString &key);
    // Opens a book of the mixed shelf where it was left (its reader; an audiobook plays).
    Q_INVOKABLE void resumeBook(const QString &key);
    Q_INVOKABLE void openStatusShelf(const QString &statusKey);
    // The books' shelf of one reading status, from a folded status line of the mixed shelf.
    Q_INVOKABLE void openBookStatusShelf(const QString &statusKey);
    Q_INVOKABLE void openUpdateStatus() { emit navigate(QStringLiteral("/settings/update-status")); }
    Q_INVOKABLE void openAccount() { emit navigate(QStringLiteral("/settings/account")); }
    // Shows the novel's page in place of the current location (the pane moves from novel to novel without
    // piling up pages).
    Q_INVOKABLE void goToNovel(const QString &key);
    // Leaves a page of the shelf (the status shelf screen).
    Q_INVOKABLE void back() { emit popRequested(); }
    Q_INVOKABLE void setViewMode(const QString &mode);
    // The back gesture: false (and the selections cleared) while something is selected, true when the screen
    // may be popped.
    Q_INVOKABLE bool handleBack();
    Q_INVOKABLE void toggleSourceChip();
    Q_INVOKABLE void retry();
    // One novel's removal (after the view's confirmation), with the same undo window.
    Q_INVOKABLE void removeNovel(const QString &key);
    // Sets the reading status ("" for none) of the novels and offers undo (each back to its own previous
    // status); picking the status a single novel already has changes nothing.
    Q_INVOKABLE void setStatusWithUndo(const QStringList &keys, const QString &status);
    Q_INVOKABLE void markAllRead(const QString &key);
    // The pull on the shelf: new chapters asked for, the account's library brought in step, the shelf reloaded;
    // ends in refreshed().
    Q_INVOKABLE void refresh();
    // What the pull runs; the update checks install it. Without it the shelf only reloads.
    static void setShelfRefresh(std::function<QCoro::Task<>()> refresh);

signals:
    void changed();
    void shownChanged();
    void downloadCountsChanged();
    // The pull's work ended; `error` is empty after a success.
    void refreshed(const QString &error);
    // `zoomTag` ("novel:<key>" or "book:<key>"): the page opens out of the cover registered under it.
    void navigate(const QString &location, const QString &zoomTag = QString());
    void goRequested(const QString &location);
    void popRequested();

private:
    static BookPageOpener &bookPageOpener();
    friend class LibraryShelfSelection;
    friend class LibraryShelfFilters;
    friend class LibraryShelfCategories;
    friend class LibraryShelfSheets;
    friend class LibraryShelfPick;

    void rebuild();
    void clearSelections();
    QVariantMap itemMap(const NovelWithProgress &novel) const;
    const NovelWithProgress *novelOf(const QString &key) const;

    AppDatabase &m_db;
    LibraryService &m_service;
    // The application's view options (shared by every page of the library).
    LibraryViewOptions *m_options;
    // The application's pending removals: a batch outlives this controller.
    PendingNovelRemovals &m_pending;
    LibraryShelfPreferences &m_prefs;
    std::unique_ptr<LibraryNotifier> m_notifier;
    std::unique_ptr<LibraryShelfState> m_shelfState;
    std::unique_ptr<CurrentReadWatch> m_current;
    std::unique_ptr<LibraryViewMode> m_viewMode;
    LibrarySelections &m_selections;
    LibraryShelfKindNotifier &m_kind;
    ShelfColumnsNotifier &m_columns;
    LibraryRemoteBooks &m_remote;
    LibraryShelfBooksFeed &m_books;
    // The books of the mixed shelf, for the current category, sort and filters.
    void watchBooks();
    std::unique_ptr<TranslatedNovelTitles> m_titles;
    std::unique_ptr<DistinctWatchBase> m_downloads;

    QList<ShelfEntry> m_entries;
    QStringList m_entryKeys;
    QString m_headerTitle;
    QVariantMap m_featured;
    QVariantMap m_featuredBook;
    QVariantList m_items;
    // The shelf's own items below the featured card, novels and books alike (the arrange chip needs two).
    qsizetype m_shelfListCount = 0;
    // Some remote book would show on the unnarrowed, unsearched shelf: the library is not empty.
    bool m_hasRemote = false;
    QVariantList m_statusRows;
    QVariantList m_sourceGroups;
    QVariantMap m_downloadCounts;
    QString m_emptyKind;
    QString m_searchQuery;
    bool m_searchActive = false;
    bool m_guestSyncRelevant = false;
    ShownGate m_shownGate;
    LibraryShelfSelection *m_selectionPart;
    LibraryShelfFilters *m_filtersPart;
    LibraryShelfCategories *m_categoriesPart;
    LibraryShelfSheets *m_sheetsPart;
    LibraryShelfPick *m_pickPart;
};

// The one-line chapter position of a shelf card: the saved (zero-based) index as stored over the chapter count.
QString shelfCardChapterText(const NovelWithProgress &novel);
// How long ago a shelf novel was read, once reading went past the first chapter; empty before that or without a
// known time. `now` defaults to the clock's time.
QString shelfCardLastReadAge(const NovelWithProgress &novel, std::optional<QDateTime> now = std::nullopt);
// The featured card's position line and its whole percentage.
QString featuredChapterText(const NovelWithProgress &novel);
int featuredPercent(const NovelWithProgress &novel);

// How the shelves open a novel's page: the location "/novel/<key>" once the novel's row has been read, or after
// at most 150 ms.
void openNovelDetail(AppDatabase &db, const QString &novelKey, std::function<void(const QString &)> navigate);
