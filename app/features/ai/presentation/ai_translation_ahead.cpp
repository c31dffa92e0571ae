// The translation controller's automatic pass over the chapter shown, the translation of the chapters ahead,
// and their titles.
#include "features/ai/presentation/ai_translation.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/data/title_translator.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/ai/domain/chunk_translate.h"
#include "features/ai/domain/target_language.h"
#include "features/ai/domain/translation_digest.h"
#include "features/ai/presentation/ai_translation_shared.h"
#include "features/reader/data/downloaded_chapter_source.h"

#include <QPointer>

// ---- automatic pass and translate-ahead --------------------------------------------------------------------

QCoro::Task<> AiTranslation::autoTranslateFrom(int idx, int chapterCount, QString content, LoadChapter loadChapter)
{
    const OwnerGuard self(this);
    const NovelAiSettings settings = m_deps.settings();
    // The pass is skipped when switched off, when the reader prefers the original, when one
    // already runs for this chapter, or when this chapter and language failed before. That last
    // mark stays until setViewTranslated(true) clears it.
    if (!settings.autoTranslate || m_preferOriginal || m_autoPassChapter == idx || m_autoFailed.contains({idx, currentLang()}))
        co_return;
    m_autoPassChapter = idx;
    std::exception_ptr failure;
    try {
        auto pass = autoPass(idx, chapterCount, content, loadChapter);
        co_await pass;
    } catch (...) {
        // Held back so that the marker below is cleared before the error goes on to the caller.
        failure = std::current_exception();
    }
    // A pass for another chapter may have taken the marker meanwhile: the end of chapter 3's pass
    // must not clear the mark of chapter 4.
    if (self && m_autoPassChapter == idx)
        m_autoPassChapter.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AiTranslation::autoPass(int idx, int chapterCount, QString content, LoadChapter loadChapter)
{
    const OwnerGuard self(this);
    if (basicEngine()) {
        // A free engine needs no key and translates only the chapter shown.
        const QString lang = currentLang();
        const Pair pair{idx, lang};
        // Nothing to do when the text is already held, when the reader deleted this translation,
        // or when the chapter is blank.
        if (m_state.byChapter.contains(idx) || m_deleted.contains(pair) || content.trimmed().isEmpty())
            co_return;
        auto translating = translateChapter(idx, content);
        co_await translating;
        // translateChapter reports failure through the state and not by throwing, so the error has
        // to be looked up here.
        if (self && m_state.job.error)
            m_autoFailed.insert(pair);
        co_return;
    }
    auto loadingKey = m_deps.loadKey();
    const std::optional<QString> key = co_await loadingKey;
    if (!self || !aiCanRun(m_deps.prefs(), key))
        co_return;
    // Read after the key has loaded, since the target may have changed during that wait.
    const QString lang = currentLang();
    const int ahead = m_deps.settings().autoTranslateAhead;
    QList<int> titled;
    // A chapterCount of zero or less sets no upper bound. With idx 8 and ahead 3, a count of 10
    // gives chapters 8 and 9, while a count of 0 gives 8 to 11.
    for (int c = idx; c <= idx + ahead; ++c)
        if (chapterCount <= 0 || c < chapterCount)
            titled << c;
    auto titles = ensureTitles(titled, lang);
    co_await titles;
    if (!self)
        co_return;
    const Pair pair{idx, lang};
    if (!m_state.byChapter.contains(idx) && !m_deleted.contains(pair)) {
        // The local shared_ptr keeps the flag readable after translateAhead has removed its map
        // entry.
        if (const std::shared_ptr<bool> running = m_aheadJobs.value(idx)) {
            // The reader turned to a chapter being translated ahead: wait for it rather than ask again.
            while (self && *running) {
                auto waiting = AppScope::instance().clock().delay(kRevealTick, this);
                co_await waiting;
            }
            if (!self)
                co_return;
            // The quiet job writes its result to the cache and not to the state, so it has to be
            // read back before it can be shown.
            auto shown = showCachedTranslation(idx, lang);
            co_await shown;
            if (!self)
                co_return;
            // Still no text means that the quiet job ended without storing one. This counts as a
            // failure, so the chapter is not tried again at each showing.
            if (!m_state.byChapter.contains(idx)) {
                m_autoFailed.insert(pair);
                co_return;
            }
        } else if (!content.trimmed().isEmpty()) {
            auto translating = translateChapter(idx, content);
            co_await translating;
            if (!self)
                co_return;
            if (m_state.job.error) {
                m_autoFailed.insert(pair);
                co_return;
            }
        }
    }
    // Chapters ahead are done one after another, each awaited before the next begins. With idx 8
    // and a count of 10, j = 1 handles chapter 9 and j = 2 stops the loop.
    for (int j = 1; j <= ahead; ++j) {
        if ((chapterCount > 0 && idx + j >= chapterCount) || !self)
            break;
        bool goOn = false;
        try {
            auto next = translateAhead(idx + j, loadChapter);
            goOn = co_await next;
        } catch (const std::exception &e) {
            if (self) {
                logLine(kTag, QStringLiteral("auto ") + m_novelKey + QStringLiteral(" ch") + QString::number(idx + j)
                                  + QStringLiteral(" → ") + lang + QStringLiteral(" failed: ")
                                  + describe(std::current_exception()));
                // The mark goes on the chapter shown, not on the one that failed, because
                // autoTranslateFrom checks the shown chapter before starting a pass.
                m_autoFailed.insert(pair);
            }
            co_return;
        }
        if (!goOn)
            break;
    }
}

// True lets the caller go on to the next chapter, also when this one was skipped because it is
// held, cached, deleted or in work elsewhere. False ends the loop: the controller is gone, or
// there is no text to translate.
QCoro::Task<bool> AiTranslation::translateAhead(int idx, LoadChapter loadChapter)
{
    const OwnerGuard self(this);
    if (m_aheadJobs.contains(idx) || m_state.byChapter.contains(idx) || m_foregroundChapter == idx)
        co_return true;
    const QString lang = currentLang();
    if (m_deleted.contains({idx, lang}))
        co_return true;
    auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, lang);
    const std::optional<QString> cached = co_await reading;
    if (cached)
        co_return true;
    if (!self || !loadChapter)
        co_return false;
    auto loading = loadChapter(idx);
    const std::optional<QString> text = co_await loading;
    if (!self || !text || text->trimmed().isEmpty())
        co_return false;
    const QStringList chunks = chunkParagraphs(*text);
    if (chunks.isEmpty())
        co_return false;
    // Another producer has this chapter, so it is passed over without waiting.
    if (!TranslationInFlight::instance().tryClaim(m_novelKey, idx, lang))
        co_return true;
    // Shared with autoPass, which polls it if the reader turns to this chapter before the work is
    // done.
    auto running = std::make_shared<bool>(true);
    m_aheadJobs.insert(idx, running);
    std::exception_ptr failure;
    try {
        auto quiet = runAhead(idx, chunks, lang);
        co_await quiet;
    } catch (...) {
        failure = std::current_exception();
    }
    *running = false;
    if (self)
        m_aheadJobs.remove(idx);
    TranslationInFlight::instance().release(m_novelKey, idx, lang);
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<> AiTranslation::runAhead(int idx, QStringList chunks, QString lang)
{
    const OwnerGuard self(this);
    // A copy taken once, so a change of model or target during the run does not mix settings
    // between chunks or in the stored record.
    const ReaderPrefs prefs = m_deps.prefs();
    auto loadingKey = m_deps.loadKey();
    const std::optional<QString> key = co_await loadingKey;
    if (!self)
        co_return;
    ChunkRequestContext context;
    context.config = buildAiConfig(key, prefs);
    context.service = &m_deps.service();
    context.lang = lang;
    auto opening = ChunkGlossarySource::instance().open(m_novelKey, lang, idx);
    context.glossary = co_await opening;
    auto instructions = aiInstructionsFor(m_novelKey);
    context.instructions = co_await instructions;
    auto wanting = TranslationDigests::instance().wanted(m_novelKey, lang, prefs.translateTargetLang);
    const bool wantDigests = co_await wanting;
    if (!self)
        co_return;
    // One slot per chunk, in chunk order. Each slot is a list, because a chunk's sink may be
    // called more than once.
    auto digests = std::make_shared<QList<QList<ChapterDigest>>>(chunks.size());
    QStringList results;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // Copied per chunk so that each sink carries its own index i; the shared context stays
        // without a sink.
        ChunkRequestContext c = context;
        if (wantDigests)
            c.digestSink = [digests, i](const ChapterDigest &d) { (*digests)[i] << d; };
        auto translating = translateChunkWithSplitRetry(chunks[i], c);
        results << co_await translating;
        // A changed language abandons the chapter here, and the chunks done so far are not stored.
        if (!self || currentLang() != lang)
            co_return;
    }
    // Reached only when every chunk has its result, so the cache never gets a half-translated
    // chapter from this path.
    auto storing = AiCacheService::instance().putTranslation(m_novelKey, idx, lang, prefs.aiModel, joinChunks(results));
    co_await storing;
    if (!self)
        co_return;
    endFailureOf(idx, lang);
    if (wantDigests) {
        auto saving = TranslationDigests::instance().save(m_novelKey, idx, lang, prefs.aiModel, *digests);
        co_await saving;
    }
}

QCoro::Task<> AiTranslation::ensureTitles(QList<int> chapters, QString lang)
{
    const OwnerGuard self(this);
    // Titles are not translated while polishing or for a free engine's language key.
    if (chapters.isEmpty() || lang == QLatin1String("polish") || isBasicBodyLang(lang))
        co_return;
    auto loading = loadCachedTitles(chapters, lang);
    co_await loading;
    if (!self)
        co_return;
    QList<int> missing;
    // Besides titles already held, those asked for earlier in this language are left out, so a
    // title that came back empty is not requested at each showing.
    for (int c : chapters)
        if (!m_state.titleByChapter.contains(c) && !m_titleAttempted.contains({c, lang}))
            missing << c;
    if (missing.isEmpty())
        co_return;
    DownloadedChapterSource stored;
    auto reading = stored.chapterTitles(m_novelKey, missing);
    const QMap<int, QString> sources = co_await reading;
    if (sources.isEmpty() || !self)
        co_return;
    QHash<int, QString> titles;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        // Marked before the request, so a batch that fails counts as attempted too. Chapters
        // without a stored source title are not marked and can be tried later.
        m_titleAttempted.insert({it.key(), lang});
        titles.insert(it.key(), it.value());
    }
    try {
        auto loadingKey = m_deps.loadKey();
        const std::optional<QString> key = co_await loadingKey;
        if (!self)
            co_return;
        const AiConfig config = buildAiConfig(key, m_deps.prefs());
        const QPointer<AiTranslation> owner(this);
        // May be called after the controller has gone, hence the QPointer and not a bare this. A
        // change of language cancels the batch as well.
        AiCancelled cancelled = [owner, lang] { return !owner || owner->currentLang() != lang; };
        auto translating = TitleTranslator::ensureTitles(config, cancelled, lang, m_novelKey, &m_deps.service(), titles);
        const QHash<int, QString> found = co_await translating;
        // The language is compared once more, so titles that arrive after a switch do not enter
        // the new language's state.
        if (found.isEmpty() || !self || currentLang() != lang)
            co_return;
        AiTranslationState next = m_state;
        next.titleByChapter.insert(found);
        publish(std::move(next));
    } catch (const std::exception &e) {
        // A title failure is logged and goes no further, so autoPass still translates the
        // chapter's text.
        if (self)
            logLine(kTag, QStringLiteral("title batch failed: ") + describe(std::current_exception()));
    }
}
