#pragma once

#include "features/books/domain/book_library_item.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

class AppScope;

// The imported books the library's "all" shelf shows after its novels. The books area sits above the library
// and installs the real feed in the application scope at start-up; this default has no books.
class LibraryShelfBooksFeed : public QObject
{
    Q_OBJECT
public:
    // The library's choices the books follow.
    struct Query
    {
        std::optional<QString> category;
        QString sort;
        QSet<QString> hiddenStatuses;
        // Any source selection is a novel filter: it hides every book, while `total` still counts them.
        bool sourceFilterActive = false;
        bool operator==(const Query &) const = default;
    };

    static LibraryShelfBooksFeed &instance();
    static std::unique_ptr<LibraryShelfBooksFeed> create(AppScope &);
    LibraryShelfBooksFeed() = default;

    // The books for these choices, read now and kept up to date until the choices change.
    virtual void watch(const Query &) {}
    // False until the first answer for the current choices.
    virtual bool loaded() const { return true; }
    // The books in shelf order (most recently read first, or the custom order), and the number of the
    // category's visible books before the status and source filters.
    virtual QList<BookLibraryItem> items() const { return {}; }
    virtual int total() const { return 0; }
    // What the book card reads of one book, and the card itself (property `book`, signals `tapped` and
    // `longPressed`); empty without the books area.
    virtual QVariantMap cardOf(const BookLibraryItem &) const { return {}; }
    // The shelf pick's item for one book, as the Books tab's pick builds it (its card with the synopsis,
    // progress line and action label), and where reading it opens (its reader; an audiobook plays).
    virtual QVariantMap pickOf(const BookLibraryItem &item) const { return cardOf(item); }
    virtual QString readLocation(const BookLibraryItem &) const { return {}; }
    // Whether the shelf's search (trimmed and lower-cased) finds a book: by its shown title or author.
    virtual bool matches(const BookLibraryItem &, const QString &) const { return false; }
    virtual QUrl card() const { return {}; }
    // The Books tab's picking-up card, for a book that is the current read of the mixed shelf (properties `book`,
    // `selecting`, `selected`, `showRibbon`; signals `tapped`, `resumed`, `longPressed`); empty without the books
    // area.
    virtual QUrl featuredCard() const { return {}; }
    // A book's actions and the sheets they open (`openFor(card map)`, signals `selectRequested(key)` and
    // `moveRequested(key)`); empty without the books area.
    virtual QUrl actions() const { return {}; }
    // The Books shelf itself (property `inLibrary`), which the library shows while its shelf kind is books;
    // empty without the books area.
    virtual QUrl shelf() const { return {}; }
    // The library's shelf kind changed: the Books shelf's search closes and its text empties.
    virtual void closeSearch() {}

signals:
    void changed();
};
