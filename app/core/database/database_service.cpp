#include "core/database/database_service.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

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
    m_open = false;
    auto task = m_db->close();
    co_await task;
}
