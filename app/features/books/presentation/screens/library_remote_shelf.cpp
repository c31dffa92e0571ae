#include "features/books/presentation/screens/library_remote_shelf.h"

#include "core/database/database_service.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/domain/remote_shelf.h"

BookCloudLibraryShelf::BookCloudLibraryShelf() = default;

void BookCloudLibraryShelf::watch()
{
    // The book cloud is made when a shelf first shows, not at start-up.
    if (!m_following) {
        m_following = true;
        connect(&BookCloud::instance(), &BookCloud::remoteBooksChanged, this, &LibraryRemoteBooks::changed);
    }
    if (DatabaseService::instance().isOpen())
        BookCloud::instance().watchRemoteBooks();
}

QList<LibraryShelfPlace> BookCloudLibraryShelf::place(const QList<ShelfEntry> &entries, bool hide, const QString &search,
                                                      const QString &sort) const
{
    const QList<RemoteBookLocal> remote = shelfRemoteBooks(BookCloud::instance().remoteBooks(), hide, search);
    QList<LibraryShelfPlace> out;
    out.reserve(entries.size() + remote.size());
    // The entries keep their order, so the n-th own slot is the n-th entry.
    qsizetype own = 0;
    for (const ShelfSlot<ShelfEntry> &slot : placeRemoteOnLibraryShelf(entries, remote, sort)) {
        if (const auto *remoteSlot = std::get_if<RemoteShelfSlot>(&slot))
            out.append(LibraryShelfPlace{-1, remoteBookMap(remoteSlot->row)});
        else
            out.append(LibraryShelfPlace{own++, {}});
    }
    return out;
}

QUrl BookCloudLibraryShelf::card() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/RemoteBookCard.qml"));
}

QUrl BookCloudLibraryShelf::sheets() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/RemoteBookSheet.qml"));
}
