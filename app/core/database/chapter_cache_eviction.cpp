#include "core/database/chapter_cache_eviction.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/storage/chapter_storage.h"

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <coroutine>
#include <thread>

namespace {

// One eviction pass on a thread of its own. The database holds its cancel and join (AppDatabase::
// addBackgroundWork), so the thread never calls a closed or destroyed database.
struct EvictionPass {
    std::atomic<bool> cancel{false};
    std::thread thread;
    ChapterStorage::EvictionResult result;
    std::exception_ptr error;

    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Starts the pass when the caller suspends and resumes the caller on the application's thread once the pass
// has ended.
class EvictionRun
{
public:
    EvictionRun(std::shared_ptr<EvictionPass> pass, QString root, ChapterStorage::BeforeEvict beforeEvict)
        : m_pass(std::move(pass)), m_root(std::move(root)), m_beforeEvict(std::move(beforeEvict))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject *context = QCoreApplication::instance();
        m_pass->thread = std::thread([pass = m_pass, root = m_root, beforeEvict = m_beforeEvict, awaiting, context] {
            try {
                pass->result = ChapterStorage::evict(root, beforeEvict, &pass->cancel);
            } catch (...) {
                pass->error = std::current_exception();
            }
            QMetaObject::invokeMethod(context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() {}

private:
    std::shared_ptr<EvictionPass> m_pass;
    QString m_root;
    ChapterStorage::BeforeEvict m_beforeEvict;
};

} // namespace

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
    auto pass = std::make_shared<EvictionPass>();
    // Runs in the pass's thread, which waits for the database worker: the rows change before the files go.
    // Once the database closes, the job is refused and the directory is kept.
    ChapterStorage::BeforeEvict forget = [&db](const QString &dirName) {
        db.runBlocking([dirName](SqlConnection &conn) { AppDatabase::forgetStoredChapters(conn, dirName); });
    };
    QPointer<AppDatabase> guard(&db);
    const int work = db.addBackgroundWork({[pass] { pass->cancel.store(true); }, [pass] { pass->join(); }});
    EvictionRun run(pass, ChapterStorage::root(), std::move(forget));
    co_await run;
    pass->join();
    if (guard)
        guard->removeBackgroundWork(work);
    if (pass->error)
        std::rethrow_exception(pass->error);
    logRaw(pass->result.report);
}
