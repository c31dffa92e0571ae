#include "features/novel/chapters/data/chapter_action_hooks.h"

#include "core/logging/log.h"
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
    // The page answers with a message either way, so a failure to drop the old body counts as a reload that
    // did not come through.
    hooks->reload = [](QString novelKey, int idx) -> QCoro::Task<bool> {
        try {
            auto task = reloadChapterNow(novelKey, idx, ChapterService::instance());
            co_return co_await task;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("chapterReload"), QStringLiteral("reload %1#%2 failed: %3")
                                                         .arg(novelKey, QString::number(idx), QString::fromUtf8(e.what())));
            co_return false;
        }
    };
    return hooks;
}
