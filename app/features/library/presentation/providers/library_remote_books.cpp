#include "features/library/presentation/providers/library_remote_books.h"

#include "core/state/app_scope.h"

LibraryRemoteBooks &LibraryRemoteBooks::instance()
{
    return AppScope::instance().get<LibraryRemoteBooks>();
}

std::unique_ptr<LibraryRemoteBooks> LibraryRemoteBooks::create(AppScope &)
{
    return std::make_unique<LibraryRemoteBooks>();
}

QList<LibraryShelfPlace> LibraryRemoteBooks::place(const QList<ShelfEntry> &entries, bool, const QString &,
                                                   const QString &) const
{
    // Three entries give places 0, 1 and 2 with empty records, so none counts as remote.
    QList<LibraryShelfPlace> out;
    out.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        out.append(LibraryShelfPlace{i, {}});
    return out;
}
