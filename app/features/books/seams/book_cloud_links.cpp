/*
 * Looks up BookCloudSyncCalls in the AppScope and builds its base version, whose calls have no
 * effect.
 */
#include "features/books/seams/book_cloud_links.h"

#include "core/state/app_scope.h"

BookCloudSyncCalls &BookCloudSyncCalls::instance()
{
    return AppScope::instance().get<BookCloudSyncCalls>();
}

std::unique_ptr<BookCloudSyncCalls> BookCloudSyncCalls::create(AppScope &)
{
    return std::make_unique<BookCloudSyncCalls>();
}
