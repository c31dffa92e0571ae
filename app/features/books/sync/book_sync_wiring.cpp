/*
 * Connects the book seams to their live implementations: the application scope owns three of them,
 * while the importer gets a pointer to a file-level object. Database and client are passed as
 * functions, so each is looked up when needed and not at installation.
 */
#include "features/books/sync/book_sync_wiring.h"

#include "core/database/database_service.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/sync/book_mark_anchors.h"
#include "features/books/sync/book_sync.h"
#include "features/books/sync/book_sync_scheduler.h"

namespace {

AppDatabase &serviceDatabase() { return DatabaseService::instance().db(); }

HttpClient *sharedClient()
{
    // Before initialisation the answer is nullptr, which the scheduler takes as a reason to push
    // nothing.
    DioClient &holder = DioClient::instance();
    return holder.isInitialised() ? &holder.dio() : nullptr;
}

// Has static lifetime because setInstance is given a plain pointer to it.
BookSyncImportShelf g_importShelfSync;

} // namespace

void BookSyncImportShelf::adoptRemoteShelfFacts(SqlConnection &conn, const QString &bookKey)
{
    LiveBookSync::adoptRemoteShelfFacts(conn, bookKey);
}

void BookSyncImportShelf::shelfChanged()
{
    BookSyncScheduler::instance().shelfChanged();
}

void installBookSync(AppScope &scope)
{
    scope.set<BookSync>(std::make_unique<LiveBookSync>(&serviceDatabase, &sharedClient));
    scope.set<BookSyncScheduler>(std::make_unique<LiveBookSyncScheduler>(&serviceDatabase));
    scope.set<BookMarkAnchors>(std::make_unique<LiveBookMarkAnchors>(&serviceDatabase));
    ImportShelfSync::setInstance(&g_importShelfSync);
}
