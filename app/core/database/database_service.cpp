#include "core/database/database_service.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/close_work.h"

DatabaseService &DatabaseService::instance()
{
    return AppScope::instance().get<DatabaseService>();
}

std::unique_ptr<DatabaseService> DatabaseService::create(AppScope &)
{
    return std::unique_ptr<DatabaseService>(new DatabaseService());
}

DatabaseService::~DatabaseService() = default;

QCoro::Task<> DatabaseService::init()
{
    m_db = std::make_unique<AppDatabase>();
    const QString check = QStringLiteral("SELECT 1");
    auto task = m_db->select(check);
    co_await task;
    m_open = true;
}

AppDatabase &DatabaseService::db()
{
    if (!m_db)
        throw DatabaseError(DatabaseErrorKind::NotInitialized, QStringLiteral("the database is not initialised"));
    return *m_db;
}

QCoro::Task<> DatabaseService::closeForExit()
{
    if (!m_db) {
        logLine(QStringLiteral("DatabaseService"), QStringLiteral("closeForExit: the database is not initialised"));
        co_return;
    }
    // What the user already confirmed (a removal in its undo window, a clear, the reminder's new plan) is
    // written first: closed under it, its later statements were refused and the work was lost.
    if (CloseWork *work = AppScope::instance().find<CloseWork>()) {
        auto finishing = work->finish();
        co_await finishing;
    }
    m_open = false;
    auto task = m_db->close();
    co_await task;
}
