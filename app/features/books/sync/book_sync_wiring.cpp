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
    DioClient &holder = DioClient::instance();
    return holder.isInitialised() ? &holder.dio() : nullptr;
}

// The importer's shelf side: a new book takes over the cloud shelf's facts, and the shelf push follows.
class SchedulerImportShelfSync final : public ImportShelfSync
{
public:
    void adoptRemoteShelfFacts(SqlConnection &conn, const QString &bookKey) override
    {
        LiveBookSync::adoptRemoteShelfFacts(conn, bookKey);
    }
    void shelfChanged() override { BookSyncScheduler::instance().shelfChanged(); }
};

SchedulerImportShelfSync g_importShelfSync;

} // namespace

void installBookSync(AppScope &scope)
{
    scope.set<BookSync>(std::make_unique<LiveBookSync>(&serviceDatabase, &sharedClient));
    scope.set<BookSyncScheduler>(std::make_unique<LiveBookSyncScheduler>(&serviceDatabase));
    scope.set<BookMarkAnchors>(std::make_unique<LiveBookMarkAnchors>(&serviceDatabase));
    ImportShelfSync::setInstance(&g_importShelfSync);
}
