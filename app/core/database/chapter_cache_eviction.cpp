#include "core/database/chapter_cache_eviction.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/storage/chapter_storage.h"

#include <QPointer>

QCoro::Task<> evictChapterCache()
{
    DatabaseService &service = DatabaseService::instance();
    if (!service.isOpen())
        co_return;
    auto task = evictChapterCache(service.db());
    co_await task;
}

QCoro::Task<> evictChapterCache(AppDatabase &db)
{
    if (!ChapterStorage::hasRoot() || db.isClosed())
        co_return;
    // Runs in the eviction worker, which waits for the database worker: the rows change before the files go.
    QPointer<AppDatabase> guard(&db);
    ChapterStorage::BeforeEvict forget = [&db](const QString &dirName) {
        db.runBlocking([dirName](SqlConnection &conn) { AppDatabase::forgetStoredChapters(conn, dirName); });
    };
    auto task = ChapterStorage::evictIfNeeded(std::move(forget));
    co_await task;
}
