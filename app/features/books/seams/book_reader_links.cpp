/*
 * Resolves the book seams through AppScope and builds the base version of each, whose virtual
 * calls do nothing or return a default answer. Each instance call asks the scope again and keeps
 * no pointer here. The create functions ignore their scope argument, as the base objects need
 * nothing from it. LifecycleBookCloud, declared in book_cloud_kicks.h, is defined here too.
 */
#include "features/books/seams/book_reader_links.h"
#include "features/books/seams/book_cloud_kicks.h"

#include "core/state/app_scope.h"

BookMarkAnchors &BookMarkAnchors::instance()
{
    return AppScope::instance().get<BookMarkAnchors>();
}

std::unique_ptr<BookMarkAnchors> BookMarkAnchors::create(AppScope &)
{
    return std::make_unique<BookMarkAnchors>();
}

BookSync &BookSync::instance()
{
    return AppScope::instance().get<BookSync>();
}

std::unique_ptr<BookSync> BookSync::create(AppScope &)
{
    return std::make_unique<BookSync>();
}

BookSyncScheduler &BookSyncScheduler::instance()
{
    return AppScope::instance().get<BookSyncScheduler>();
}

std::unique_ptr<BookSyncScheduler> BookSyncScheduler::create(AppScope &)
{
    return std::make_unique<BookSyncScheduler>();
}

BookSectionPrefetch &BookSectionPrefetch::instance()
{
    return AppScope::instance().get<BookSectionPrefetch>();
}

std::unique_ptr<BookSectionPrefetch> BookSectionPrefetch::create(AppScope &)
{
    return std::make_unique<BookSectionPrefetch>();
}

LifecycleBookCloud &LifecycleBookCloud::instance()
{
    return AppScope::instance().get<LifecycleBookCloud>();
}

std::unique_ptr<LifecycleBookCloud> LifecycleBookCloud::create(AppScope &)
{
    return std::make_unique<LifecycleBookCloud>();
}
