#include "features/onboarding/domain/welcome_novel.h"

#include "core/state/app_scope.h"

WelcomeNovelSeeder &WelcomeNovelSeeder::instance()
{
    return AppScope::instance().get<WelcomeNovelSeeder>();
}

std::unique_ptr<WelcomeNovelSeeder> WelcomeNovelSeeder::create(AppScope &)
{
    return std::make_unique<WelcomeNovelSeeder>();
}

QCoro::Task<std::optional<WelcomeNovelSeeder::Chapter>> WelcomeNovelSeeder::restoreChapter(QString, int)
{
    co_return std::nullopt;
}
