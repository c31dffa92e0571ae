#pragma once

#include "features/library/presentation/providers/library_remote_books.h"

// The library shelf's remote books from the book cloud: its watched remote rows, filtered and placed as the
// shelf's order says, drawn with the same card and sheets as on the Books tab.
class BookCloudLibraryShelf final : public LibraryRemoteBooks
{
    Q_OBJECT
public:
    BookCloudLibraryShelf();

    void watch() override;
    QList<LibraryShelfPlace> place(const QList<ShelfEntry> &entries, bool hide, const QString &search,
                                   const QString &sort) const override;
    QUrl card() const override;
    QUrl sheets() const override;

private:
    bool m_following = false;
};
