/*
 * Decides whether a chapter translation should also produce digests, and stores those that come
 * back. wanted is asked with the translation's language, and save later merges the chunk digests
 * and files them through StoryCache. Both log standard exceptions and do not pass them on, so a
 * digest problem does not fail the translation that called them.
 */
#include "features/story/data/translation_digests.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/library/domain/translated_titles.h"
#include "features/story/data/story_cache.h"
#include "features/story/domain/story_ai.h"
#include "features/story/domain/story_digest.h"

QCoro::Task<bool> StoryTranslationDigests::wanted(QString novelKey, QString lang, QString targetCode)
{
    // These comparisons come first because they need neither the remote switch nor the database.
    if (lang != targetCode || lang == QStringLiteral("polish"))
        co_return false;
    try {
        if (!storySoFarRemoteEnabled())
            co_return false;
        StoryCache cache(DatabaseService::instance().db());
        auto reading = cache.digestIdxs(novelKey, lang);
        const QSet<int> idxs = co_await reading;
        co_return !idxs.isEmpty();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("TranslationDigests"), QStringLiteral("check failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<> StoryTranslationDigests::save(QString novelKey, int chapterIdx, QString lang, QString model,
                                            QList<QList<ChapterDigest>> perChunk)
{
    try {
        const std::optional<ChapterDigest> digest = digestFromParts(perChunk);
        if (!digest)
            co_return;
        // The translation must already be stored when save is called: its text is read back to
        // compute the digest's source hash. With no stored text, nothing is saved.
        auto reading = AiCacheService::instance().getTranslation(novelKey, chapterIdx, lang);
        const std::optional<QString> translation = co_await reading;
        if (!translation || translation->trimmed().isEmpty())
            co_return;
        StoryCache cache(DatabaseService::instance().db());
        auto storing = cache.putDigest(*digest, novelKey, chapterIdx, lang, model, aiSourceHash(*translation));
        co_await storing;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("TranslationDigests"), QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}
