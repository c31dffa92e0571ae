/*
 * Base library exchange, reached through AppScope: its coroutines complete without doing anything,
 * so callers can await a pull, push or reset the same way with or without an account.
 */
#include "features/auth/domain/library_sync.h"

#include "core/state/app_scope.h"

LibrarySyncService &LibrarySyncService::instance()
{
    return AppScope::instance().get<LibrarySyncService>();
}

std::unique_ptr<LibrarySyncService> LibrarySyncService::create(AppScope &)
{
    return std::make_unique<LibrarySyncService>();
}

QCoro::Task<> LibrarySyncService::pullFull()
{
    co_return;
}

QCoro::Task<> LibrarySyncService::pushBatch()
{
    co_return;
}

QCoro::Task<> LibrarySyncService::resetSyncState()
{
    co_return;
}

QCoro::Task<> LibrarySyncService::pushCustomizations()
{
    co_return;
}
