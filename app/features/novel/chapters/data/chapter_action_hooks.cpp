#include "features/novel/chapters/data/chapter_action_hooks.h"

#include "core/state/app_scope.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/data/downloaded_chapter_source.h"

ChapterActionHooks &ChapterActionHooks::instance()
{
    return AppScope::instance().get<ChapterActionHooks>();
}

std::unique_ptr<ChapterActionHooks> ChapterActionHooks::create(AppScope &)
{
    auto hooks = std::make_unique<ChapterActionHooks>();
    // The page answers with a message either way; the reload reports its own failures as false.
    hooks->reload = [](QString novelKey, int idx) -> QCoro::Task<bool> {
        auto task = reloadChapterNow(novelKey, idx, ChapterService::instance());
        co_return co_await task;
    };
    return hooks;
}
