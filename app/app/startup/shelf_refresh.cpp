/*
 * Awaits two tasks in turn, each held in a local that lives across its suspension.
 */
#include "app/startup/shelf_refresh.h"

#include "features/auth/domain/auth_actions.h"
#include "features/library_updates/library_sweep.h"

QCoro::Task<> refreshShelfLibrary()
{
    auto sweep = LibrarySweepCoordinator::instance().run(true);
    co_await sweep;
    auto refreshing = AuthActions::instance().refreshLibrary();
    co_await refreshing;
}
