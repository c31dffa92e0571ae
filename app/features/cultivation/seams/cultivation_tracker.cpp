/*
 * Registers the default tracker, which credits nothing, as what the app scope creates on demand.
 */
#include "features/cultivation/seams/cultivation_tracker.h"

#include "core/state/app_scope.h"

CultivationTracker &CultivationTracker::instance()
{
    return AppScope::instance().get<CultivationTracker>();
}

std::unique_ptr<CultivationTracker> CultivationTracker::create(AppScope &)
{
    return std::make_unique<CultivationTracker>();
}
