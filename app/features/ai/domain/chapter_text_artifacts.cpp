#include "features/ai/domain/chapter_text_artifacts.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"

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

QCoro::Task<> AiCacheService::deleteTranslations(QString familyKey, QString language)
{
    auto rows = DatabaseService::instance().db().runInTransaction([familyKey, language](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE novel_key = ? AND kind = 'translation' "
                                    "AND lang = ?"),
                     {sqlText(familyKey), sqlText(language)});
    });
    co_await rows;
    auto files = ChapterStorage::deleteAiFiles(familyKey, language);
    co_await files;
    AiTranslation::instance().forgetTranslations(familyKey, language);
}
