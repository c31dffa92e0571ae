/*
 * Gives access to the scope's books feed and creates the default one, whose answers are all empty.
 */
#include "features/library/presentation/providers/library_shelf_books_feed.h"

#include "core/state/app_scope.h"

LibraryShelfBooksFeed &LibraryShelfBooksFeed::instance()
{
    return AppScope::instance().get<LibraryShelfBooksFeed>();
}

std::unique_ptr<LibraryShelfBooksFeed> LibraryShelfBooksFeed::create(AppScope &)
{
    return std::make_unique<LibraryShelfBooksFeed>();
}
