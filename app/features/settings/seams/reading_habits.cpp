/*
 * Looks up three reading services in the application scope on each instance() call, while create()
 * builds the plain base objects, whose hooks do nothing, so a caller can report a chapter or ask
 * for a new reminder plan without checking what is installed.
 */
#include "features/settings/seams/reading_habits.h"

#include "core/state/app_scope.h"

RateAppService &RateAppService::instance()
{
    return AppScope::instance().get<RateAppService>();
}

std::unique_ptr<RateAppService> RateAppService::create(AppScope &)
{
    return std::make_unique<RateAppService>();
}

ReadingReminderService &ReadingReminderService::instance()
{
    return AppScope::instance().get<ReadingReminderService>();
}

std::unique_ptr<ReadingReminderService> ReadingReminderService::create(AppScope &)
{
    return std::make_unique<ReadingReminderService>();
}

DailyChapterStats &DailyChapterStats::instance()
{
    return AppScope::instance().get<DailyChapterStats>();
}

std::unique_ptr<DailyChapterStats> DailyChapterStats::create(AppScope &)
{
    return std::make_unique<DailyChapterStats>();
}
