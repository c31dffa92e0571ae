#pragma once

#include "features/library/presentation/providers/shown_gate.h"

#include "features/books/domain/book_shelf.h"
#include "features/books/presentation/screens/books_tab_parts.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "shared/components/shelf_cards_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ActiveImportJobs;
class AppDatabase;
class CurrentReadWatch;
class PendingNovelRemovals;
class CategoryManager;
class CategorySheet;
class ShelfArrangeModel;
class BooksShelfState;
class BookCategoryRail;
class LibraryService;
class LocalImportQueue;

// The Books tab for its view: the shelf list after the search, the featured book, the format pills, the empty,
// loading and error states, the selection and the view mode, as plain values the QML reads. The view mode and
// the search live for the run (the grid at every start); the filters live in the shelf state.
// The featured card's progress line for a book of that format at that section of that many.
QString featuredProgressLine(const QString &format, int currentSection, int sectionCount);

class BooksTabController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    // Whether the search field is open (the toolbar's search button); it stays open across tab switches.
    Q_PROPERTY(bool searchActive READ searchActive NOTIFY changed)
    // The header's counter line: "IMPORTS · 3 books", "IMPORTS · 3 of 12 books" under a format or status
    // filter, "IMPORTS · 1 match" while searching.
    Q_PROPERTY(QString headerCounter READ headerCounter NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(QVariantList books READ books NOTIFY changed)
    // The shelf as shown: the listed books with the account's cloud-only books placed among them ("remote").
    Q_PROPERTY(QVariantList shelf READ shelf NOTIFY changed)
    // The same cards as a list model: a card whose record changes (a progress save) is updated in place, so its
    // delegate (and its cover) stays.
    Q_PROPERTY(QAbstractListModel *shelfModel READ shelfModel CONSTANT)
    // Whether the tab is on screen. While it is not (another tab, or a page such as the reader over it), changes
    // of the books are only noted; the shelf is worked out again once, when the tab shows again.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap featured READ featured NOTIFY changed)
    Q_PROPERTY(bool hasFeatured READ hasFeatured NOTIFY changed)
    // The status view: { status, count, folded, items } per status with books, in the statuses' order;
    // reading, marinating and plan carry their books, finished, dropped and no status fold to one line.
    Q_PROPERTY(QVariantList statusRows READ statusRows NOTIFY changed)
    // Only the books of this reading status ("none": without one); the search and the featured book are off.
    Q_PROPERTY(QString onlyStatus READ onlyStatus WRITE setOnlyStatus NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    // The category chips above the shelf and the category swipes over it.
    Q_PROPERTY(BookCategoryRail *rail READ rail CONSTANT)
    // The sort sheet's inputs and what it applies, and the format and status pills above the shelf.
    Q_PROPERTY(BooksTabFilters *filters READ filters CONSTANT)
    // The selection and its bar's actions.
    Q_PROPERTY(BooksTabSelection *selection READ selection CONSTANT)
public:
    explicit BooksTabController(QObject *parent = nullptr);
    ~BooksTabController() override;

    void classBegin() override {}
    void componentComplete() override;
    // Uses the given state instead of the application's (tests); not owned.
    void setState(BooksShelfState *state);

    QString viewMode() const;
    void setViewMode(const QString &mode);
    QString searchQuery() const;
    void setSearchQuery(const QString &query);
    bool searchActive() const;
    QString headerCounter() const;
    // Opens the search field, or closes it and clears its text.
    Q_INVOKABLE void toggleSearch();
    // After a failed load: the shelf is read again.
    Q_INVOKABLE void retryLoad();
    bool loading() const;
    QString error() const;
    bool showEmpty() const;
    QVariantList books() const { return m_books; }
    QVariantList shelf() const { return m_shelf; }
    QAbstractListModel *shelfModel() const { return m_shelfModel; }
    bool shown() const { return m_shownGate.shown(); }
    void setShown(bool shown);
    QVariantMap featured() const { return m_featured; }
    bool hasFeatured() const { return !m_featured.isEmpty(); }
    QVariantList statusRows() const { return m_statusRows; }
    QString onlyStatus() const { return m_onlyStatus.value_or(QString()); }
    void setOnlyStatus(const QString &status);
    QString statusTitle() const;
    BookCategoryRail *rail() const { return m_rail; }
    BooksTabFilters *filters() const { return m_filtersPart; }
    BooksTabSelection *selection() const { return m_selectionPart; }

    // A folded status line's tap: the books of that status on a page of their own.
    Q_INVOKABLE void openStatusShelf(const QString &status);
    // Removes the given books one after the other (after the view's confirmation), also when they are selected
    // on another shelf (the library's mixed one).
    Q_INVOKABLE void removeBooks(const QStringList &bookKeys);
    // Routes: the reader ("/book/<key>") and the book page ("/books/<key>").
    Q_INVOKABLE void openBook(const QString &bookKey);
    Q_INVOKABLE void openDetail(const QString &bookKey);
    // The random pick: one listed book as the pick overlay shows it (key, title, author, synopsis, progress
    // line, action label, cover), never the one drawn just before; an empty map with fewer than two books.
    // A new overlay (`fresh`) starts its own cycle: what earlier overlays drew does not count.
    Q_INVOKABLE QVariantMap pickRandom(bool fresh = false);
    // The pick's action: the audiobook player with playback started for an audiobook, else the reader.
    Q_INVOKABLE void actOnPick(const QString &bookKey);
    // One book as its actions menu needs it (imported title, shown title, status, format); empty when the
    // book is not listed.
    Q_INVOKABLE QVariantMap bookFor(const QString &bookKey) const;
    // The book's notes and bookmarks, addressed as "book:" + key.
    Q_INVOKABLE void openNotebook(const QString &bookKey);
    Q_INVOKABLE void openBookmarks(const QString &bookKey);
    // The marks area's bookmark sheet for an owner key; without it the marks tab opens.
    static std::function<void(const QString &ownerKey)> &bookmarksOpener();
    // Removes one book (after the view's confirmation).
    Q_INVOKABLE void removeBook(const QString &bookKey);

    // Categories. The assign sheet of one book (its categories ticked), or the bulk sheet of the selection (added
    // to or moved into the ticked categories; a save clears the selection). The sheets belong to `owner`.
    Q_INVOKABLE CategorySheet *openCategorySheet(const QString &bookKey, QObject *owner);
    // The bulk sheet of the given books (another shelf's selection); that shelf ends its selection on `saved`.
    Q_INVOKABLE CategorySheet *openBooksCategorySheet(const QStringList &bookKeys, QObject *owner);
    Q_INVOKABLE CategoryManager *openCategoryManager(QObject *owner);
    // The arrange popup's model over the listed books, with `pickKey` (when given) already picked up; a move
    // switches the shelf to the custom sort.
    Q_INVOKABLE ShelfArrangeModel *openArrange(const QString &pickKey, QObject *owner);

    // Reading status. Counts of the given books per status id ("" for books without one), for the sheet.
    Q_INVOKABLE QVariantMap statusCounts(const QStringList &bookKeys) const;
    // Stores the status ("" clears it) of the books and offers undo in the snack bar, which restores every
    // book's previous status. Picking the status one book already has stores nothing.
    Q_INVOKABLE void setStatusWithUndo(const QStringList &bookKeys, const QString &status);
    // The same for one book that need not be on the shelf as filtered (the book page): its current status and
    // shown title come from the caller.
    Q_INVOKABLE void setBookStatusWithUndo(const QString &bookKey, const QString &currentStatus, const QString &title,
                                           const QString &status);
    // The label of a stored status ("" for none or an unknown one).
    Q_INVOKABLE static QString statusLabelOf(const QString &status);
    // What a book's card reads (the cover, labels, progress and status), also on the library's mixed shelf.
    static QVariantMap cardMap(const BookLibraryItem &item, bool selected);
    // The shelf pick's item for a book: its `card` with the synopsis, progress line, action label and zoom tag.
    static QVariantMap pickMap(const BookLibraryItem &item, QVariantMap card);
    // The snack bar's action (undo), and its dismissal.
    Q_INVOKABLE void snackAction();
    Q_INVOKABLE void dismissSnack();
    // Uses the given service instead of the application's (tests); not owned.
    void setLibraryService(LibraryService *service) { m_library = service; }
    // What the empty view also waits for: unfinished server jobs and the import queue's tasks (not owned).
    void setImportSources(ActiveImportJobs *jobs, LocalImportQueue *queue);
    // Follows the item read now: when it is a book on this shelf, that book is the featured one.
    void watchCurrentRead(AppDatabase &db, PendingNovelRemovals &pending);

    // Start-up of the run's choices (tests).
    static void resetSessionForTests();
    // Closes the search kept for the run and empties its text (the library's shelf kind changed).
    static void closeSessionSearch();

signals:
    void changed();
    void viewModeChanged();
    void shownChanged();
    // A message for the snack bar, with an action label ("" for none).
    void snack(const QString &message, const QString &actionLabel);

private:
    friend class BooksTabFilters;
    friend class BooksTabSelection;

    void rebuild();
    void reportUpdateFailure(const QString &message);
    void changeStatus(const QStringList &bookKeys, const QString &status, const std::optional<QString> &title);
    QVariantMap bookMap(const BookLibraryItem &item) const;

    QPointer<BooksShelfState> m_state;
    QList<BookLibraryItem> m_listed;
    QVariantList m_books;
    QVariantList m_shelf;
    ShelfCardsModel *m_shelfModel;
    BookCategoryRail *m_rail;
    std::optional<BookShelfFilters> m_seenFilters;
    ShownGate m_shownGate;
    QVariantList m_statusRows;
    // The books of another device the shelf would show without the search.
    int m_remoteCount = 0;
    QVariantMap m_featured;
    // The Books shelf's one selection: the library's books view and the app's chrome see the same keys.
    LibrarySelection *m_selected = nullptr;
    bool m_rebuilding = false;
    std::optional<QString> m_onlyStatus;
    LibraryService *m_library = nullptr;
    std::unique_ptr<ActiveImportJobs> m_ownJobs;
    std::unique_ptr<CurrentReadWatch> m_currentRead;
    std::optional<QString> m_currentBookKey;
    QPointer<ActiveImportJobs> m_jobs;
    QPointer<LocalImportQueue> m_queue;
    std::function<void()> m_snackAction;
    std::optional<int> m_lastPick;
    QSet<int> m_pickSeen;
    BooksTabFilters *m_filtersPart;
    BooksTabSelection *m_selectionPart;
};
