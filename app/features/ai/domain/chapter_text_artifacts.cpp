#include "features/ai/domain/chapter_text_artifacts.h"

#include "core/state/app_scope.h"

AiCacheService &AiCacheService::instance()
{
    return AppScope::instance().get<AiCacheService>();
}

std::unique_ptr<AiCacheService> AiCacheService::create(AppScope &)
{
    return std::make_unique<AiCacheService>();
}

AiTranslation &AiTranslation::instance()
{
    return AppScope::instance().get<AiTranslation>();
}

std::unique_ptr<AiTranslation> AiTranslation::create(AppScope &)
{
    return std::make_unique<AiTranslation>();
}
