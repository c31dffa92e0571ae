#pragma once

#include "features/library/domain/shelf_settings.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class LibraryShelfController;
class SortFilterSheet;
class CategorySheet;
class CategoryManager;
class ShelfArrangeModel;
class ShelfGroupSheet;
struct NovelWithProgress;
struct SortFilterResult;

// The keys of a set in name order.
QStringList sortedKeys(const QSet<QString> &set);

// The parts of the novels shelf the views reach through its controller (`shelf.selection.count`, ...). Each one
// reads and changes the controller's state; the controller owns them and tells them of every change, so a part
// never holds a second copy of the shelf.

// The selection: which kind is being selected, how many, and what the selection bar does with them.
class LibraryShelfSelection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    // The kind being selected: "novels", "books" (only while no novel is selected) or "" when nothing is.
    // One selection never mixes the two; counts, select-all and the bar's actions are that kind's.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)

public:
    explicit LibraryShelfSelection(LibraryShelfController &shelf);

    bool active() const;
    QString kind() const;
    int count() const;
    bool allSelected() const;

    // Selects every item of the kind being selected (novels when nothing is yet) that the shelf shows now,
    // after the search.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clear();
    // The selected keys of the kind being selected, in selection order.
    Q_INVOKABLE QStringList keys() const;
    // For the status picker of the selection: status id ("" for none) to how many selected novels on the loaded
    // shelf have it.
    Q_INVOKABLE QVariantMap statusCounts() const;
    Q_INVOKABLE void setStatus(const QString &status);
    // Schedules the removal of the given novels (those selected when the confirmation opened) with undo, and
    // ends the selection; nothing is removed before the undo window ends. The snack counts them.
    Q_INVOKABLE void remove(const QStringList &keys);

signals:
    void changed();

private:
    bool novelsSelecting() const;
    bool booksSelecting() const;

    LibraryShelfController &m_shelf;
};

// The search and the filters over the shelf: sources, statuses, downloaded-only and the shelf kind.
class LibraryShelfFilters : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList sources READ sources NOTIFY changed)
    Q_PROPERTY(QStringList statuses READ statuses NOTIFY changed)
    Q_PROPERTY(bool downloadedOnly READ downloadedOnly NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(bool searchActive READ searchActive NOTIFY changed)

public:
    explicit LibraryShelfFilters(LibraryShelfController &shelf);

    QStringList sources() const;
    QStringList statuses() const;
    bool downloadedOnly() const;
    QString searchQuery() const;
    bool searchActive() const;

    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void setSearchQuery(const QString &text);
    Q_INVOKABLE void focusSource(const QString &source);
    // A source pill's tap: that source leaves the filter, the others stay.
    Q_INVOKABLE void toggleSource(const QString &source);
    Q_INVOKABLE void showStatus(const QString &statusKey);
    Q_INVOKABLE void clearStatuses();
    Q_INVOKABLE void clearSources();
    Q_INVOKABLE void showAllDownloads();
    Q_INVOKABLE void clearAll();
    // The toolbar capsule's tap: the shelf shows everything again.
    Q_INVOKABLE void showAllKinds();

signals:
    void changed();

private:
    LibraryShelfController &m_shelf;
};

// The categories: the rail above the shelf, its swipes, and the sheets that assign and manage categories.
class LibraryShelfCategories : public QObject
{
    Q_OBJECT
    // The category rail: { id ("__all__", "__uncategorized__" or a uuid), label, count (-1: none), color,
    // hidden, selected }; empty when the user has no categories at all.
    Q_PROPERTY(QVariantList railChips READ railChips NOTIFY changed)
    // The name of the selected category for the empty category ("this category" when it is not known).
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    // What the last category swipe told screen readers: the category it moved to, with its count.
    Q_PROPERTY(QString swipeAnnouncement READ swipeAnnouncement NOTIFY swipeAnnounced)

public:
    explicit LibraryShelfCategories(LibraryShelfController &shelf);

    QVariantList railChips() const { return m_railChips; }
    QString selectedName() const;
    QString swipeAnnouncement() const { return m_swipeAnnouncement; }
    // Works the rail out again from the shelf state (the controller's rebuild).
    void rebuildRail();

    // "" or "__all__" selects All.
    Q_INVOKABLE void select(const QString &id);
    // A finished horizontal drag over the shelf; moves to the neighbouring category. Returns the direction
    // (+1 or -1) handed to the home tabs when it ran past either end, else 0.
    Q_INVOKABLE int swipe(double distance, double velocity, bool rightToLeft);
    // The bulk category sheet over the selected novels (the selection clears after a save), the assign sheet
    // of one novel, and the category manager; owned by the caller (QML) when `owner` is null.
    Q_INVOKABLE CategorySheet *openBulkSheet(QObject *owner);
    Q_INVOKABLE CategorySheet *openAssignSheet(const QString &novelKey, QObject *owner);
    Q_INVOKABLE CategoryManager *openManager(QObject *owner);

signals:
    void changed();
    void swipeAnnounced();

private:
    LibraryShelfController &m_shelf;
    QVariantList m_railChips;
    QStringList m_railIds;
    QString m_swipeAnnouncement;
};

// The sheets over the shelf: sort and filter, the arrange popup and a series group.
class LibraryShelfSheets : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canArrange READ canArrange NOTIFY changed)

public:
    explicit LibraryShelfSheets(LibraryShelfController &shelf);

    bool canArrange() const;

    // A sort and filter sheet over the current values, owned by `owner`; its result is applied when it
    // finishes, and a sheet closed without finishing changes nothing.
    Q_INVOKABLE SortFilterSheet *openSortSheet(QObject *owner);
    void applySortFilter(const SortFilterResult &result);
    // The arrange popup's model over the novels on the shelf; an arrangement switches the sort to "custom".
    // Asked for by the sort sheet, it arranges the shelf the sheet chose: mixed when that is all.
    Q_INVOKABLE ShelfArrangeModel *openArrange(QObject *owner);
    // The same over the novels alone, also on the mixed shelf: a novel's own "Move…" places it among the novels.
    Q_INVOKABLE ShelfArrangeModel *openNovelArrange(QObject *owner);
    // The arrange popup closed: a shelf the sort sheet chose along with the arranging is shown now.
    Q_INVOKABLE void arrangeClosed();
    // The series group sheet of a grouped novel on the shelf (null for any other key); a chosen member opens.
    Q_INVOKABLE ShelfGroupSheet *openGroupSheet(const QString &novelKey, QObject *owner);

signals:
    void changed();
    // The sheet asked to arrange the shelf by hand.
    void arrangeRequested();

private:
    LibraryShelfController &m_shelf;
    // Between a sort sheet's request to arrange and the popup: whether it arranges the mixed shelf, and the
    // shelf kind the sheet chose, which is switched to once the popup has closed.
    std::optional<bool> m_requestedMixed;
    std::optional<LibraryShelfKind> m_kindAfterArrange;
};

// The shelf pick: a random item among the entries shown, and reading it.
class LibraryShelfPick : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY changed)

public:
    explicit LibraryShelfPick(LibraryShelfController &shelf);

    bool available() const;

    // The next random item among the entries shown (never the previous one, each once per cycle), with its
    // progress line and action label; an empty record with fewer than two entries.
    // On the mixed shelf the books shown beside the novels are among the entries; a book's record says `book`.
    // A new overlay (`fresh`) starts its own cycle: what earlier overlays drew does not count.
    Q_INVOKABLE QVariantMap pickRandom(bool fresh = false);
    // The pick's "read" for a book of this shelf: its reader (an audiobook starts playing); nothing for a book
    // that has left the shelf meanwhile.
    Q_INVOKABLE void readBook(const QString &key);

signals:
    void changed();

private:
    QVariantMap novelItem(const NovelWithProgress &novel) const;

    LibraryShelfController &m_shelf;
    std::optional<int> m_lastPick;
    QSet<int> m_seenPicks;
    QStringList m_pickKeys;
};
