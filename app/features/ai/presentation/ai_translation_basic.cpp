// The translation controller's free-engine pass: the runs of chapters by a free engine, the pump that feeds
// them, their failures, titles and the narrator's wake-ups.
#include "features/ai/presentation/ai_translation.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/platform/signal_wait.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/basic_chapter_run.h"
#include "features/ai/domain/target_language.h"
#include "features/ai/presentation/ai_translation_shared.h"
#include "features/library/domain/translated_titles.h"
#include "features/reader/data/downloaded_chapter_source.h"

// ---- free-engine pass ---------------------------------------------------------------------------------------

std::optional<BasicEngine> AiTranslation::basicEngine() const
{
    switch (m_deps.settings().textMode) {
    case AiTextMode::google: return BasicEngine::google;
    case AiTextMode::device: return BasicEngine::device;
    case AiTextMode::translate:
    case AiTextMode::polish: break;
    }
    return std::nullopt;
}

// A pump still waiting for an engine's reply needs no cancelling: when the reply comes,
// runBasicPump finds that the chapter no longer maps to its run and throws the reply away.
void AiTranslation::dropBasicRuns()
{
    // The map and the order list hold the same chapters, so both are cleared together. A chapter
    // left in the order alone would count against kMaxBasicRuns.
    m_basicRuns.clear();
    m_basicRunOrder.clear();
}

bool AiTranslation::dropBasicRun(int idx)
{
    m_basicRunOrder.removeAll(idx);
    return m_basicRuns.remove(idx) > 0;
}

// The place is stored even when the chapter has no run yet, since translateBasic takes its first
// anchor from it. The pump is kicked just for the current chapter because it works on no other.
void AiTranslation::readerAt(int chapter, int paragraph)
{
    m_readerPlace = {chapter, paragraph};
    const std::shared_ptr<BasicChapterRun> run = m_basicRuns.value(chapter);
    if (!run || run->readerAnchor == paragraph)
        return;
    run->readerAnchor = paragraph;
    if (m_currentChapter == chapter)
        kickBasicPump();
}

QCoro::Task<> AiTranslation::translateBasic(int idx, QString content, bool force, bool interactive, QString lang)
{
    const OwnerGuard self(this);
    std::shared_ptr<BasicChapterRun> run = m_basicRuns.value(idx);
    // A run is reused while language and source text are unchanged, so paragraphs already
    // translated are not asked for again. Otherwise a new object replaces it, and that new pointer
    // is how replies for the old run are recognised as stale.
    if (force || !run || run->lang() != lang || run->source() != content) {
        run = std::make_shared<BasicChapterRun>(content, lang);
        // Dropping first keeps the chapter from standing twice in the order list. The oldest runs
        // then go first: were the limit 3, with runs for 4, 7 and 9, adding 12 would drop 4. The
        // new run stands last, so it outlives the older ones.
        dropBasicRun(idx);
        m_basicRuns.insert(idx, run);
        m_basicRunOrder.append(idx);
        while (m_basicRunOrder.size() > kMaxBasicRuns)
            m_basicRuns.remove(m_basicRunOrder.takeFirst());
    }
    if (run->isEmpty())
        co_return;
    // Without this reset a run that failed once would make the pump return at once on a retry.
    run->failed = false;
    run->interactive = interactive;
    run->readerAnchor = m_readerPlace.first == idx ? m_readerPlace.second : 0;
    if (!m_currentChapter)
        m_currentChapter = idx;
    {
        AiTranslationState next = m_state;
        next.lang = lang;
        // An untouched run shows as a running job until its first batch arrives. One that already
        // has paragraphs is shown straight away with no running job, and the pump fills in the
        // rest behind it.
        if (!run->anyTranslated()) {
            next.job = AiTranslationJob{true, 0, 1, nullptr, idx};
            next.progressive.remove(idx);
        } else {
            next.job = AiTranslationJob();
            next.progressive.insert(idx, run->view());
            next.viewTranslated = true;
        }
        if (force)
            next.byChapter.remove(idx);
        publish(std::move(next));
    }
    auto pumping = basicPump();
    co_await pumping;
    // showBasic and finishBasic clear the job when text arrives. If the pump ended without either,
    // for example because the mode no longer names a free engine, the job is closed here so that
    // the chapter does not stay marked as running.
    if (self && m_state.job.running && m_state.job.chapterIdx == idx) {
        AiTranslationState next = m_state;
        next.job = AiTranslationJob();
        publish(std::move(next));
    }
}

void AiTranslation::kickBasicPump()
{
    // A running pump reads the anchors and the view again before every batch.
    if (!m_pumpRunning)
        basicPump();
}

// Sees to it that one runBasicPump works at a time. The flag is set before the first suspension,
// and exceptions are caught here so that the flag is still reset and the waiting callers are
// released.
QCoro::Task<> AiTranslation::basicPump()
{
    const OwnerGuard self(this);
    if (m_pumpRunning) {
        // One pump at a time: later callers wait for the running one.
        while (self && m_pumpRunning) {
            // The hour only bounds a single wait. The loop tests the flag again after it, so a
            // timeout leads to another wait and not to a second pump.
            auto ended = signalWithin(this, &AiTranslation::basicPumpEnded, std::chrono::hours(1));
            co_await ended;
        }
        co_return;
    }
    m_pumpRunning = true;
    try {
        auto running = runBasicPump();
        co_await running;
    } catch (const std::exception &e) {
        if (self)
            logLine(kTag, QStringLiteral("free-engine pass ended: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // The flag falls before the signal goes out, because callers woken by the signal test it again
    // and would otherwise go back to waiting. The narrator is woken without a chapter, which
    // releases all its waits: no more paragraphs will come from this pump.
    m_pumpRunning = false;
    wakeNarrator();
    emit basicPumpEnded();
}

// Each round reads the chapter, run, engine and language afresh, so a change made during a request
// takes effect with the next batch. It ends when there is nothing to do, on a failure, or when the
// source text is on view.
QCoro::Task<> AiTranslation::runBasicPump()
{
    const OwnerGuard self(this);
    Clock &clock = AppScope::instance().clock();
    for (;;) {
        if (!m_currentChapter)
            co_return;
        const int chapter = *m_currentChapter;
        const std::shared_ptr<BasicChapterRun> run = m_basicRuns.value(chapter);
        const std::optional<BasicEngine> engine = basicEngine();
        if (!run || !engine || run->failed || run->lang() != currentLang())
            co_return;
        // The reader looks at the source text: the pass resumes when the translation is shown again.
        if (run->shown && !m_state.viewTranslated)
            co_return;
        const QList<int> batch = run->nextBatch(*engine == BasicEngine::google);
        // No batch does not by itself mean that the chapter is done, so only a complete run is
        // stored. An incomplete one stays in the map for a later kick.
        if (batch.isEmpty()) {
            if (run->complete()) {
                auto finishing = finishBasic(chapter, run, *engine);
                co_await finishing;
            }
            co_return;
        }
        // The flag goes with one batch only; later batches of the same run are sent as
        // non-interactive until translateBasic sets it again.
        const bool interactive = run->interactive;
        run->interactive = false;
        const qint64 started = clock.monotonicMs();
        BasicBatch reply;
        try {
            BasicTranslator *translator = m_deps.basicTranslator ? m_deps.basicTranslator(*engine) : nullptr;
            if (!translator)
                throw BasicTranslateException(BasicTranslateError::unavailable, QStringLiteral("engine not available"));
            if (*engine == BasicEngine::google) {
                // The cooldown is checked before the chapter is counted, so a refused attempt is
                // not logged as a translated chapter. The counted flag then limits the event to
                // one per run, however many batches follow.
                GoogleTranslateBudget *budget = m_deps.googleBudget ? m_deps.googleBudget() : nullptr;
                if (budget && budget->cooldownUntil())
                    throw BasicTranslateException(BasicTranslateError::rateLimited, QStringLiteral("cooling down"));
                if (!run->counted) {
                    run->counted = true;
                    AnalyticsService::instance().logEvent(QStringLiteral("basic_translate_chapter"),
                                                          {{QStringLiteral("engine"), basicEngineId(*engine)}});
                }
            }
            setMotion(chapter, QSet<int>(batch.cbegin(), batch.cend()), {});
            QStringList texts;
            for (int i : batch)
                texts << run->paragraphs()[i];
            auto translating = translator->translate(texts, run->detectedSource, baseLangOf(run->lang()), interactive);
            reply = co_await translating;
        } catch (...) {
            // basicFailed is a plain function because a coroutine may not suspend inside a catch
            // handler. It also leaves the run marked as failed, so the pass ends here.
            if (self)
                basicFailed(chapter, run, *engine, std::current_exception());
            co_return;
        }
        if (!self)
            co_return;
        if (m_basicRuns.value(chapter) != run) {
            // Replaced meanwhile (forced, another text or language): this reply belongs to no run.
            clearInFlight(chapter);
            continue;
        }
        // The source language found with the first reply is passed along with the later batches
        // and the title.
        if (!run->detectedSource)
            run->detectedSource = reply.source;
        // The run is filled before anything is told about it: wakeNarrator tests the filled
        // paragraphs, and showBasic publishes the view built from them.
        run->fill(batch, reply.texts);
        setMotion(chapter, {}, QSet<int>(batch.cbegin(), batch.cend()));
        wakeNarrator(chapter, run.get());
        logLine(kTag, basicEngineId(*engine) + QStringLiteral(" ch") + QString::number(chapter) + QStringLiteral(": ")
                          + QString::number(batch.size()) + QStringLiteral(" paragraphs in ")
                          + QString::number(clock.monotonicMs() - started) + QStringLiteral(" ms"));
        showBasic(chapter, run);
        if (run->shown)
            basicTitle(chapter, run, *engine);
    }
}

void AiTranslation::basicFailed(int chapter, const std::shared_ptr<BasicChapterRun> &run, BasicEngine engine,
                                std::exception_ptr failure)
{
    logLine(kTag, m_novelKey + QStringLiteral(" ch") + QString::number(chapter) + QStringLiteral(" → ") + run->lang()
                      + QStringLiteral(" failed: ") + describeWithStack(failure));
    // The failure of a replaced run is logged but changes nothing else, so it cannot mark the
    // newer run as failed or start a cooldown.
    if (m_basicRuns.value(chapter) != run)
        return;
    QString kind = QStringLiteral("unknown");
    try {
        std::rethrow_exception(failure);
    } catch (const BasicTranslateException &e) {
        // The refusal is told apart by its detail text alone, so "cooling down" must stay the same
        // here and where runBasicPump throws it.
        kind = basicTranslateErrorName(e.error());
        // The gate's own refusal does not lengthen the pause.
        if (engine == BasicEngine::google && e.error() == BasicTranslateError::rateLimited
            && e.detail() != QLatin1String("cooling down"))
            if (GoogleTranslateBudget *budget = m_deps.googleBudget ? m_deps.googleBudget() : nullptr)
                budget->startCooldown();
    } catch (...) {
    }
    AnalyticsService::instance().logEvent(QStringLiteral("basic_translate_error"),
                                          {{QStringLiteral("engine"), basicEngineId(engine)}, {QStringLiteral("kind"), kind}});
    clearInFlight(chapter);
    run->failed = true;
    AiTranslationState next = m_state;
    next.job = AiTranslationJob{false, 0, 0, failure, std::nullopt};
    m_failedFor = Pair{chapter, run->lang()};
    publish(std::move(next));
}

void AiTranslation::showBasic(int chapter, const std::shared_ptr<BasicChapterRun> &run)
{
    if (run->lang() != currentLang())
        return;
    // Only the first batch switches the reader to the translation. Later ones leave the view
    // alone, so a switch back to the source text is respected.
    const bool first = !run->shown;
    run->shown = true;
    AiTranslationState next = m_state;
    next.lang = run->lang();
    next.progressive.insert(chapter, run->view());
    if (first)
        next.viewTranslated = true;
    if (next.job.running && next.job.chapterIdx == chapter)
        next.job = AiTranslationJob();
    publish(std::move(next));
    m_autoFailed.remove({chapter, run->lang()});
}

QCoro::Task<> AiTranslation::finishBasic(int chapter, std::shared_ptr<BasicChapterRun> run, BasicEngine engine)
{
    const OwnerGuard self(this);
    const QString text = run->view();
    auto storing = AiCacheService::instance().putTranslation(m_novelKey, chapter, run->lang(), basicEngineId(engine), text);
    co_await storing;
    // The run may have been replaced while the text was being stored. The cache then has the
    // finished text, but the state on screen belongs to the new run.
    if (!self || m_basicRuns.value(chapter) != run)
        co_return;
    dropBasicRun(chapter);
    if (run->lang() != currentLang())
        co_return;
    AiTranslationState next = m_state;
    next.lang = run->lang();
    next.byChapter.insert(chapter, text);
    next.progressive.remove(chapter);
    if (!run->shown)
        next.viewTranslated = true;
    if (next.job.running && next.job.chapterIdx == chapter)
        next.job = AiTranslationJob();
    publish(std::move(next));
}

QCoro::Task<> AiTranslation::basicTitle(int chapter, std::shared_ptr<BasicChapterRun> run, BasicEngine engine)
{
    const OwnerGuard self(this);
    const QString lang = run->lang();
    const Pair pair{chapter, lang};
    if (m_state.titleByChapter.contains(chapter) || m_titleAttempted.contains(pair))
        co_return;
    GoogleTranslateBudget *budget = m_deps.googleBudget ? m_deps.googleBudget() : nullptr;
    // This return comes before the attempt is recorded, so a title skipped during the cooldown can
    // still be tried after a later batch.
    if (engine == BasicEngine::google && budget && budget->cooldownUntil())
        co_return;
    // Recorded before the first suspension: the pump calls this after each shown batch without
    // waiting for it, and a second call would otherwise ask for the same title while the first is
    // under way.
    m_titleAttempted.insert(pair);
    try {
        auto cached = loadCachedTitles({chapter}, lang);
        co_await cached;
        if (!self || m_state.titleByChapter.contains(chapter))
            co_return;
        DownloadedChapterSource stored;
        auto reading = stored.chapterTitles(m_novelKey, {chapter});
        const QMap<int, QString> sources = co_await reading;
        const QString source = sources.value(chapter);
        if (!self || source.isEmpty() || !basicTranslatable(source))
            co_return;
        BasicTranslator *translator = m_deps.basicTranslator ? m_deps.basicTranslator(engine) : nullptr;
        if (!translator)
            co_return;
        auto translating = translator->translate({source}, run->detectedSource, baseLangOf(lang));
        const BasicBatch reply = co_await translating;
        const QString title = reply.texts.value(0).trimmed();
        if (!self || title.isEmpty())
            co_return;
        auto storing = AiCacheService::instance().putChapterTitle(m_novelKey, chapter, lang, basicEngineId(engine),
                                                                  aiSourceHash(source), title);
        co_await storing;
        // The title is cached even if the language has changed meanwhile, but shown only if it is
        // still the current one. The state is copied after the last wait, so changes made in
        // between are kept.
        if (!self || currentLang() != lang)
            co_return;
        AiTranslationState next = m_state;
        next.titleByChapter.insert(chapter, title);
        publish(std::move(next));
    } catch (...) {
        if (self)
            logLine(kTag, QStringLiteral("basic title ch") + QString::number(chapter) + QStringLiteral(" failed: ")
                              + describe(std::current_exception()));
    }
}

// Without a chapter all waits are released. With one, a wait ends only if its paragraph lies
// within the run and has a translation: after a batch with paragraphs 4 and 5, a wait for 5 ends
// and one for 6 stays.
void AiTranslation::wakeNarrator(std::optional<int> chapter, const BasicChapterRun *run)
{
    QList<std::shared_ptr<ParagraphWait>> woken;
    for (auto it = m_narratorWaiters.begin(); it != m_narratorWaiters.end();) {
        const bool wake = !chapter
            || (it->chapter == *chapter && run && it->paragraph < run->out().size() && run->out()[it->paragraph]);
        if (wake) {
            woken << it->wait;
            it = m_narratorWaiters.erase(it);
        } else {
            ++it;
        }
    }
    // The waits are completed after the loop, so code resumed by one of them cannot change the
    // list while it is being walked.
    for (const auto &wait : woken)
        wait->complete();
}
