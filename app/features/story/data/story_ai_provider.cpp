/*
 * Builds the story engine for a family key and horizon, either through a factory set from outside
 * or from the reader's settings. The settings path resolves the story language first, then gives
 * the engine a set of callbacks for generating, reading chapters and titles, and batching. Each
 * callback starts one of the coroutines here, which reach the application's services when they
 * run.
 */
#include "features/story/data/story_ai_provider.h"

#include "core/database/database_service.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/hosted_ai_service.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/target_language.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/story/data/story_lang.h"

namespace {

// A local static is built on first use, so it is ready even for a caller that runs during static
// initialisation. Until a factory is set it tests as false.
StoryAiFactory &replacedFactory()
{
    static StoryAiFactory factory;
    return factory;
}

// The request goes with the key stored when it is sent and the settings the engine was built with.
QCoro::Task<QString> storyGenerate(ReaderPrefs prefs, AiTask task, QString prompt)
{
    auto loading = AiServices::instance().keys().ensureLoaded();
    const std::optional<QString> key = co_await loading;
    // The configuration is made anew for each request, so a key changed in the meantime takes
    // effect without rebuilding the engine.
    const AiConfig config = buildAiConfig(key, prefs).withTask(task);
    auto asking = AiServices::instance().service().generate(config, prompt);
    co_return co_await asking;
}

// A stored translation in the story language first, else the downloaded text.
QCoro::Task<std::optional<QString>> storyChapterText(QString familyKey, QString lang, int idx)
{
    auto translated = AiCacheService::instance().getTranslation(familyKey, idx, lang);
    // Tests whether a translation exists, not whether it has text; only an absent one leads to the
    // downloaded chapter.
    if (std::optional<QString> text = co_await translated)
        co_return text;
    DownloadedChapterSource source;
    auto reading = source.readChapter(familyKey, idx);
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> storyChapterTitle(QString familyKey, int idx)
{
    DownloadedChapterSource source;
    auto reading = source.chapterTitles(familyKey, {idx});
    const QMap<int, QString> titles = co_await reading;
    // A chapter absent from the map gives an empty string, so a missing title and a blank one both
    // end as no title. Any other title is returned untrimmed.
    const QString title = titles.value(idx);
    if (title.trimmed().isEmpty())
        co_return std::nullopt;
    co_return title;
}

QCoro::Task<std::optional<StoryBatchTicket>> storySubmitBatch(QList<QPair<QString, QString>> items)
{
    // The batcher lives in this coroutine until the reply has arrived.
    HostedStoryBatcher batcher(AiServices::instance().hosted());
    auto submitting = batcher.submit(items);
    co_return co_await submitting;
}

QCoro::Task<StoryBatchPoll> storyPollBatch(QString batchId)
{
    HostedStoryBatcher batcher(AiServices::instance().hosted());
    auto polling = batcher.poll(batchId);
    co_return co_await polling;
}

QCoro::Task<std::shared_ptr<StoryAi>> settingsStoryAi(QString familyKey, StoryHorizon horizon)
{
    // A copy of the settings as they are now; later changes reach only engines built afterwards.
    const ReaderPrefs prefs = ReaderPrefsNotifier::instance().state();
    AppDatabase &db = DatabaseService::instance().db();
    auto resolving = resolveStoryLang(db, familyKey, prefs.translateTargetLang, storyUiLangCode());
    const QString lang = co_await resolving;
    StoryAiParts parts;
    // The callbacks own copies because the engine outlives this coroutine. They are plain
    // functions that pass those copies on as arguments, so a running request does not depend on
    // the callback object itself.
    parts.generate = [prefs](AiTask task, QString prompt) { return storyGenerate(prefs, task, prompt); };
    parts.chapterText = [familyKey, lang](int idx) { return storyChapterText(familyKey, lang, idx); };
    parts.chapterTitle = [familyKey](int idx) { return storyChapterTitle(familyKey, idx); };
    parts.submitBatch = [](QList<QPair<QString, QString>> items) { return storySubmitBatch(items); };
    parts.pollBatch = [](QString id) { return storyPollBatch(id); };
    parts.hosted = AiServices::instance().preset().kind == AiProviderKind::hosted;
    parts.novelKey = familyKey;
    parts.lang = lang;
    parts.langLabel = translationLabelForCode(lang);
    parts.model = prefs.aiModel;
    co_return std::make_shared<StoryAi>(db, std::move(parts), horizon);
}

} // namespace

QCoro::Task<std::shared_ptr<StoryAi>> storyAiFor(QString familyKey, StoryHorizon horizon)
{
    // A factory that has been set takes over completely, and neither settings nor story language
    // are read here.
    if (const StoryAiFactory &factory = replacedFactory()) {
        auto making = factory(familyKey, horizon);
        co_return co_await making;
    }
    auto making = settingsStoryAi(familyKey, horizon);
    co_return co_await making;
}

void setStoryAiFactory(StoryAiFactory factory)
{
    // Affects only later calls of storyAiFor; engines already handed out stay as they are. An
    // empty factory brings back the engine built from settings.
    replacedFactory() = std::move(factory);
}
