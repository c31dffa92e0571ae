#pragma once

#include "features/library/domain/shelf_entries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class AppScope;

// One place on the library shelf: an entry of the shelf (its index in the entries given) or a book of the
// account's shelf that lives on another device only (the record its card reads, with "remote" true).
struct LibraryShelfPlace
{
    qsizetype entry = -1;
    QVariantMap remote;

    bool isRemote() const { return entry < 0; }
};

// The account's books that are on another device only, as the library shelf shows them: placed among the
// shelf's entries by the shelf's order, drawn by the book cloud's card and sheets. The book cloud installs the
// real one in the application scope at start-up; this default places none and offers no card.
class LibraryRemoteBooks : public QObject
{
    Q_OBJECT
public:
    static LibraryRemoteBooks &instance();
    static std::unique_ptr<LibraryRemoteBooks> create(AppScope &);
    LibraryRemoteBooks() = default;

    // A shelf is shown: the remote books are read and kept up to date from now on.
    virtual void watch() {}
    // The entries (already in the shelf's order for `sort`) with the remote books whose titles hold the search
    // text placed among them; none while `hide` (another filter than the search narrows the shelf).
    virtual QList<LibraryShelfPlace> place(const QList<ShelfEntry> &entries, bool hide, const QString &search,
                                           const QString &sort) const;
    // A remote book's card (properties `row` and `layout`, signal `menuRequested(bookKey)`) and its sheets (an
    // item with `showMenu(row)`, `shelfRows` and `listening`); empty without the book cloud.
    virtual QUrl card() const { return {}; }
    virtual QUrl sheets() const { return {}; }

signals:
    // The remote books, or what their cards show, changed.
    void changed();
};
