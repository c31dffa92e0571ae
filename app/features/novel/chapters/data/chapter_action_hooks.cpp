#include "features/novel/chapters/data/chapter_action_hooks.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/byo/domain/client_fetch.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/ai/domain/chapter_text_artifacts.h"

ChapterActionHooks &ChapterActionHooks::instance()
{
    return AppScope::instance().get<ChapterActionHooks>();
}

std::unique_ptr<ChapterActionHooks> ChapterActionHooks::create(AppScope &)
{
    auto hooks = std::make_unique<ChapterActionHooks>();
    hooks->reload = [](QString novelKey, int idx) -> QCoro::Task<bool> {
        auto task = reloadChapterNow(novelKey, idx, ChapterService::instance());
        co_return co_await task;
    };
    return hooks;
}

QCoro::Task<bool> reloadChapterNow(QString novelKey, int idx, ChapterService &service)
{
    try {
        auto drop = service.dropLocalBody(novelKey, idx);
        const std::optional<QString> source = co_await drop;
        auto artefacts = AiCacheService::instance().deleteChapterTextArtifacts(novelKey, idx);
        co_await artefacts;
        ChapterParseFailureCache::instance().clearNovel(novelKey);
        RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
        const QStringList parts = source.value_or(QString()).split(QLatin1Char(':'));
        bool versioned = false;
        const int version = parts.size() >= 3 ? parts.at(2).toInt(&versioned) : 0;
        if (source && source->startsWith(QLatin1String("recipe:")) && parts.size() >= 3)
            resolver.forceFailure(novelKey, idx, versioned ? version : 1);
        else
            resolver.markFallback(novelKey, idx);
        auto fetch = service.getContent(novelKey, idx);
        const ChapterResult result = co_await fetch;
        co_return !result.content.isEmpty();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("chapterReload"),
                QStringLiteral("refetch %1#%2 failed: %3").arg(novelKey, QString::number(idx), QString::fromUtf8(e.what())));
        co_return false;
    }
}
