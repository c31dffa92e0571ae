// One chapter translated by the AI: the job of its chunks, the pool that runs them, and the reveal of what
// arrives.
#include "features/ai/presentation/ai_translation.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/platform/signal_wait.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/title_translator.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/bilingual.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/ai/domain/chunk_translate.h"
#include "features/ai/domain/target_language.h"
#include "features/ai/domain/translation_digest.h"
#include "features/ai/presentation/ai_translation_shared.h"

#include <QPointer>

namespace {

QStringList paragraphsOf(const QString &chunk)
{
    return splitBodyParagraphs(chunk);
}

} // namespace

// ---- the job of one chapter --------------------------------------------------------------------------------

struct AiTranslation::Job {
    int chapter = 0;
    QString lang;
    ReaderChunks plan;
    QList<QStringList> sourceParagraphs;
    QList<int> offsets;
    // One entry per chunk, in the order of plan.chunks, as in the other lists here. An empty entry
    // means not translated yet, and that alone decides what pending() hands out again on a retry.
    QList<std::optional<QString>> results;
    QList<int> shown; // 0 source, n first n translated, -1 the whole translated chunk
    QSet<int> running;
    // Paragraph numbers counted over the whole chapter, as of the last publish. publishJob
    // subtracts them to find which paragraphs are new.
    QSet<int> previouslyRevealed;
    QList<QList<ChapterDigest>> digests;
    bool wantDigests = false;
    bool published = false;
    // True while a revealTicker serves this job. Setting it to false is also how the ticker is
    // stopped from outside.
    bool ticking = false;
    ChunkRequestContext context;
    QList<std::chrono::milliseconds> backoff;

    int finished() const
    {
        int n = 0;
        for (const auto &r : results)
            n += r ? 1 : 0;
        return n;
    }
    QList<int> pending() const
    {
        QList<int> out;
        for (int i : plan.order)
            if (!results[i])
                out << i;
        return out;
    }
    // The translated paragraphs; an empty list without a result, none when they do not match one to one.
    std::optional<QStringList> ready(int i) const
    {
        // The empty list lets step() wait for a missing result, while none makes it show the chunk
        // whole. With 5 source paragraphs and 4 translated ones the pairs cannot be told, so a
        // paragraph-wise mix would repeat or lose text.
        if (!results[i])
            return QStringList();
        const QStringList paras = paragraphsOf(*results[i]);
        if (paras.size() != sourceParagraphs[i].size())
            return std::nullopt;
        return paras;
    }
    QString chunkView(int i) const
    {
        if (shown[i] == 0)
            return plan.chunks[i];
        if (shown[i] < 0)
            return *results[i];
        // With 2 of 5 paragraphs shown, this gives translated paragraphs 1 and 2 followed by
        // source paragraphs 3 to 5. It is only reached after step() has found equal counts on both
        // sides.
        QStringList out = paragraphsOf(*results[i]).mid(0, shown[i]);
        out << sourceParagraphs[i].mid(shown[i]);
        return out.join(QStringLiteral("\n\n"));
    }
    QSet<int> inFlightOrdinals() const
    {
        QSet<int> out;
        for (int i = 0; i < plan.chunks.size(); ++i) {
            const int count = int(sourceParagraphs[i].size());
            // A chunk counts as in flight from its request until its last paragraph is revealed,
            // so a result that has arrived but is not yet shown keeps its marks. With offset 3,
            // four paragraphs and one shown, the ordinals are 4, 5 and 6.
            if (shown[i] < 0 || shown[i] == count || !(running.contains(i) || results[i]))
                continue;
            for (int p = shown[i]; p < count; ++p)
                out.insert(offsets[i] + p);
        }
        return out;
    }
};

// ---- translateChapter --------------------------------------------------------------------------------------

QCoro::Task<> AiTranslation::translateChapter(int idx, QString content, bool force, bool interactive)
{
    // Tries the cheapest way first: a text in memory, then the cache, then the free engine or the
    // AI, whichever the settings choose. Force skips both stored copies. A call made while a job
    // is running returns without queuing anything.
    const OwnerGuard self(this);
    if (m_state.job.running)
        co_return;
    m_preferOriginal = false;
    const QString lang = currentLang();
    // The state holds texts of one language only, so it is reset before anything in the new
    // language is added to it.
    if (!m_state.lang.isEmpty() && m_state.lang != lang)
        publish(resetFor(lang));
    m_deleted.remove({idx, lang});
    if (!force) {
        std::optional<QString> copy;
        if (const auto it = m_state.byChapter.constFind(idx); it != m_state.byChapter.cend()) {
            copy = *it;
        } else {
            auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, lang);
            copy = co_await reading;
            if (!self)
                co_return;
        }
        // A stored copy that still looks like its source is passed over and the code falls through
        // to a new translation, with force still false. The check is left out for the "polish" id
        // and the basic body languages, whose copies are used as they are.
        if (copy && lang != QLatin1String("polish") && !isBasicBodyLang(lang) && looksUntranslated(content, *copy)) {
            logLine(kTag, m_novelKey + QStringLiteral(" ch") + QString::number(idx) + QStringLiteral(" → ") + lang
                              + QStringLiteral(": cached copy is untranslated, translating again"));
        } else if (copy) {
            auto titles = loadCachedTitles({idx}, lang);
            co_await titles;
            if (self)
                publishFinished(idx, lang, *copy);
            co_return;
        }
    }
    if (basicEngine()) {
        auto basic = translateBasic(idx, content, force, interactive, lang);
        co_await basic;
        co_return;
    }
    auto path = runAiPath(idx, content, force, lang);
    co_await path;
}

// Waits until the other producer gives up its claim, then reads what it stored. The result is none
// if it stored nothing, if kJoinLimit runs out or if the language changes; runAiPath then goes on
// to translate the chapter itself.
QCoro::Task<std::optional<QString>> AiTranslation::joinOtherProducer(int idx, QString lang)
{
    const OwnerGuard self(this);
    AiTranslationState next = m_state;
    next.job = AiTranslationJob{true, 0, 0, nullptr, idx};
    publish(std::move(next));
    Clock &clock = AppScope::instance().clock();
    // Measured on the monotonic clock, so setting the device's time neither cuts the wait short
    // nor stretches it.
    const qint64 deadline = clock.monotonicMs() + kJoinLimit.count();
    for (;;) {
        if (!TranslationInFlight::instance().isClaimed(m_novelKey, idx, lang)) {
            auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, lang);
            co_return co_await reading;
        }
        if (clock.monotonicMs() > deadline)
            co_return std::nullopt;
        auto waiting = clock.delay(kJoinPoll, this);
        co_await waiting;
        if (!self || currentLang() != lang)
            co_return std::nullopt;
    }
}

// Runs the action again if a network or unknown error ended it after the app had been in the
// background. At most three runs happen, as attempts 0 and 1 may be repeated and 2 throws. The
// action must therefore bear being started again from the beginning.
QCoro::Task<> AiTranslation::carryOnAfterBackground(std::function<QCoro::Task<>()> action)
{
    const OwnerGuard self(this);
    for (int attempts = 0;; ++attempts) {
        std::exception_ptr failure;
        AiErrorKind kind = AiErrorKind::unknown;
        try {
            auto running = action();
            co_await running;
            co_return;
        } catch (const AiException &e) {
            const bool cutOff = e.kind() == AiErrorKind::network || e.kind() == AiErrorKind::unknown;
            if (!cutOff || !self || !m_carryOnInBackground || attempts >= 2)
                throw;
            // The exception is kept because a coroutine may not suspend inside a catch handler.
            // The wait for the foreground has to come after it, and the failure can still be
            // thrown if the controller is gone by then.
            failure = std::current_exception();
            kind = e.kind();
        }
        logLine(kTag, m_novelKey + QStringLiteral(": request cut off in the background (") + aiErrorKindName(kind)
                          + QStringLiteral(") — carrying on when the app is back"));
        while (self && m_inBackground) {
            auto back = signalWithin(this, &AiTranslation::foregroundReturned, std::chrono::hours(1));
            co_await back;
        }
        if (!self)
            std::rethrow_exception(failure);
        // One stay in the background excuses one cut-off. Unless the flag is set again, the next
        // failure is passed on as an ordinary one.
        m_carryOnInBackground = false;
    }
}

QCoro::Task<> AiTranslation::runAiPath(int idx, QString content, bool force, QString lang)
{
    const OwnerGuard self(this);
    if (!force && TranslationInFlight::instance().isClaimed(m_novelKey, idx, lang)) {
        auto joining = joinOtherProducer(idx, lang);
        const std::optional<QString> text = co_await joining;
        if (!self)
            co_return;
        if (text) {
            publishFinished(idx, lang, *text);
            co_return;
        }
        AiTranslationState next = m_state;
        next.job = AiTranslationJob();
        publish(std::move(next));
    }
    auto job = std::make_shared<Job>();
    job->chapter = idx;
    job->lang = lang;
    job->plan = chunkForReader(content);
    if (job->plan.chunks.isEmpty())
        co_return;
    const ReaderPrefs prefs = m_deps.prefs();
    const QString model = prefs.aiModel;
    const Pair pair{idx, lang};
    // The salt outlives a failed job, so a retry of the same chapter and language sends the same
    // one. A forced run makes a new one, and storing the finished text removes it.
    if (force || !m_jobSalts.contains(pair))
        m_jobSalts.insert(pair, m_novelKey + QLatin1Char('|') + QString::number(idx) + QLatin1Char('|') + lang
                                    + QLatin1Char('|') + model + QLatin1Char('|')
                                    + QString::number(AppScope::instance().clock().nowUtc().toMSecsSinceEpoch() * 1000));
    const QString salt = m_jobSalts.value(pair);
    const qsizetype count = job->plan.chunks.size();
    int offset = 0;
    for (const QString &chunk : job->plan.chunks) {
        job->sourceParagraphs << paragraphsOf(chunk);
        // The number of paragraphs before this chunk. Chunks of 3, 2 and 4 paragraphs get the
        // offsets 0, 3 and 5.
        job->offsets << offset;
        offset += int(job->sourceParagraphs.last().size());
        // Chunks saved by a failed job are matched by their source text, so after an edit only the
        // unchanged ones are reused. They have to be read before clearPartial() below empties the
        // store.
        const bool kept = !force && m_partialChapter == idx && m_partialLang == lang && m_partialChunks.contains(chunk);
        job->results << (kept ? std::optional<QString>(m_partialChunks.value(chunk)) : std::nullopt);
    }
    job->shown = QList<int>(count, 0);
    job->digests = QList<QList<ChapterDigest>>(count);
    clearPartial();
    {
        AiTranslationState next = m_state;
        next.lang = lang;
        next.job = AiTranslationJob{true, job->finished(), int(count), nullptr, idx};
        next.progressive.remove(idx);
        publish(std::move(next));
    }
    m_foregroundChapter = idx;
    // A forced job, or one whose wait gave up, runs even while another producer holds the claim, and then
    // releases nothing. The claim goes on every way out, a controller gone meanwhile included.
    struct ClaimHold {
        // Own copies, since the controller and its m_novelKey may be gone when the destructor
        // runs.
        QString novelKey;
        int idx;
        QString lang;
        bool held;
        ~ClaimHold()
        {
            if (TranslationInFlight *claims = held ? AppScope::instance().find<TranslationInFlight>() : nullptr)
                claims->release(novelKey, idx, lang);
        }
    };
    // It needs a name to last until the coroutine ends; a temporary would give the claim back at
    // once. It is taken before the first wait of the job, so other producers see the chapter as
    // claimed throughout.
    const ClaimHold hold{m_novelKey, idx, lang, TranslationInFlight::instance().tryClaim(m_novelKey, idx, lang)};
    std::exception_ptr failure;
    bool stored = false;
    try {
        auto loadingKey = m_deps.loadKey();
        const std::optional<QString> key = co_await loadingKey;
        if (!self)
            co_return;
        job->context.config = buildAiConfig(key, prefs);
        job->context.service = &m_deps.service();
        job->context.lang = lang;
        job->context.jobSalt = salt;
        auto opening = ChunkGlossarySource::instance().open(m_novelKey, lang, idx);
        job->context.glossary = co_await opening;
        auto instructions = aiInstructionsFor(m_novelKey);
        job->context.instructions = co_await instructions;
        auto wanting = TranslationDigests::instance().wanted(m_novelKey, lang, prefs.translateTargetLang);
        job->wantDigests = co_await wanting;
        if (!self)
            co_return;
        job->backoff = m_deps.backoff();
        m_carryOnInBackground = m_inBackground;

        const bool hosted = job->context.config.preset.kind == AiProviderKind::hosted;
        // The pending list is built on each call, not once. When carryOnAfterBackground starts the
        // pool again, only chunks without a result are requested.
        std::function<QCoro::Task<>()> pool = [this, job, hosted]() -> QCoro::Task<> {
            return runChunkPool(
                job->pending(), hosted ? 3 : 2,
                [job, owner = QPointer<AiTranslation>(this)] { return !owner || owner->currentLang() != job->lang; },
                [this, job](int chunk) { return runOne(job, chunk); });
        };
        // When the glossary has no terms for this chapter, the first chunk is translated alone and
        // the rest wait for it. This applies only if that chunk is still missing and others are
        // too.
        if (job->context.glossary && job->pending().size() > 1 && job->pending().first() == job->plan.order.first()) {
            bool knowsNone = false;
            try {
                auto terms = job->context.glossary->termsFor(content);
                knowsNone = (co_await terms).isEmpty();
            } catch (const std::exception &) {
                // A failed lookup counts as terms being known, so it costs the solo run and not
                // the translation.
                knowsNone = false;
            }
            if (knowsNone && self) {
                const int first = job->plan.order.first();
                auto alone = carryOnAfterBackground([this, job, first]() { return runOne(job, first); });
                co_await alone;
            }
        }
        if (!self)
            co_return;
        try {
            auto running = carryOnAfterBackground(pool);
            co_await running;
        } catch (...) {
            if (self) {
                // The finished chunks are saved for the next unforced call with the same chapter
                // and language, which then asks only for the others. The error is thrown on, so
                // that the handling below still publishes it.
                m_partialChapter = idx;
                m_partialLang = lang;
                for (qsizetype i = 0; i < count; ++i)
                    if (job->results[i])
                        m_partialChunks.insert(job->plan.chunks[i], *job->results[i]);
            }
            throw;
        }
        if (!self || currentLang() != lang) {
            // Abandoned: nothing of this job is cached or shown.
        } else {
            // The last results may still be waiting to be revealed. The finished text is published
            // only after the ticker has run out, or the remaining paragraphs would appear all at
            // once.
            reveal(job);
            auto waiting = revealed(job);
            co_await waiting;
            if (self && currentLang() == lang) {
                QStringList texts;
                for (const auto &r : job->results)
                    texts << r.value_or(QString());
                const QString text = joinChunks(texts);
                auto storing = AiCacheService::instance().putTranslation(m_novelKey, idx, lang, model, text);
                co_await storing;
                if (self) {
                    if (job->wantDigests)
                        TranslationDigests::instance().save(m_novelKey, idx, lang, model, job->digests);
                    clearPartial();
                    m_jobSalts.remove(pair);
                    clearInFlight(idx);
                    m_autoFailed.remove(pair);
                    AiTranslationState next = m_state;
                    next.byChapter.insert(idx, text);
                    // If parts were already shown, the view is left as the reader has it. Only a
                    // job that never showed anything switches to the translation here.
                    if (!job->published)
                        next.viewTranslated = true;
                    next.job = AiTranslationJob();
                    next.progressive.remove(idx);
                    if (force)
                        next.titleByChapter.remove(idx);
                    publish(std::move(next));
                    stored = true;
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (stored && force && self) {
        try {
            // A forced run renews the title too. The stored title and the mark of the earlier
            // attempt are removed before ensureTitles is called, so neither stands in its way.
            auto dropping = AiCacheService::instance().deleteChapterTitle(m_novelKey, idx, lang);
            co_await dropping;
            m_titleAttempted.remove(pair);
            auto titles = ensureTitles({idx}, lang);
            co_await titles;
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (stored && self) {
        try {
            auto titles = ensureTitles({idx}, lang);
            co_await titles;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && self) {
        logLine(kTag, m_novelKey + QStringLiteral(" ch") + QString::number(idx) + QStringLiteral(" → ") + lang
                          + QStringLiteral(" failed: ") + describeWithStack(failure));
        // Stops the ticker before the failure is published. Its next tick would otherwise call
        // publishJob, which marks the job as running again and puts the partial text back.
        job->ticking = false;
        clearInFlight(idx);
        AiTranslationState next = m_state;
        next.job = AiTranslationJob{false, 0, 0, failure, std::nullopt};
        next.progressive.remove(idx);
        m_failedFor = Pair{idx, lang};
        publish(std::move(next));
    }
    if (self)
        m_foregroundChapter.reset();
}

QCoro::Task<> AiTranslation::runOne(std::shared_ptr<Job> job, int chunk)
{
    const OwnerGuard self(this);
    // A chunk can run twice when a cut-off request is repeated, and the sink below appends.
    // Clearing first keeps digests of the broken run from being saved along with the new ones.
    job->digests[chunk].clear();
    job->running.insert(chunk);
    setMotion(job->chapter, job->inFlightOrdinals(), {});
    // A copy for each chunk, because several run at once and each needs a sink that writes to its
    // own digest list.
    ChunkRequestContext context = job->context;
    if (job->wantDigests)
        context.digestSink = [job, chunk](const ChapterDigest &d) { job->digests[chunk] << d; };
    QString result;
    try {
        auto translating = translateChunkPatiently(job->backoff, job->plan.chunks[chunk], context);
        result = co_await translating;
    } catch (...) {
        // The chunk leaves the running set on failure as well, or inFlightOrdinals() would go on
        // reporting its paragraphs as being translated.
        job->running.remove(chunk);
        throw;
    }
    job->results[chunk] = result;
    job->running.remove(chunk);
    if (self)
        reveal(job);
}

// Makes the next single reveal and tells whether there was one. It goes in order and stops at the
// first chunk without a result, so a later chunk that arrives early waits. The first two chunks
// appear paragraph by paragraph, the others whole: sizes 3, 2 and 4 take 3 + 2 + 1 = 6 steps.
bool AiTranslation::step(Job &job)
{
    const int first = job.plan.order.first();
    for (int i = first; i < job.plan.chunks.size(); ++i) {
        const int count = int(job.sourceParagraphs[i].size());
        if (job.shown[i] == -1 || job.shown[i] == count)
            continue;
        const std::optional<QStringList> ready = job.ready(i);
        // Paragraph counts that differ cannot be revealed step by step, so the chunk goes straight
        // to its whole translation.
        if (!ready) {
            job.shown[i] = -1;
            return true;
        }
        if (i - first < 2) {
            if (ready->size() > job.shown[i]) {
                job.shown[i] += 1;
                return true;
            }
            return false;
        }
        if (!job.results[i])
            return false;
        job.shown[i] = count;
        return true;
    }
    return false;
}

void AiTranslation::publishJob(Job &job)
{
    if (currentLang() != job.lang)
        return;
    AiTranslationState next = m_state;
    next.job = AiTranslationJob{true, job.finished(), int(job.plan.chunks.size()), nullptr, job.chapter};
    const bool anyShown = std::any_of(job.shown.cbegin(), job.shown.cend(), [](int s) { return s != 0; });
    if (anyShown) {
        QStringList views;
        for (int i = 0; i < job.plan.chunks.size(); ++i)
            views << job.chunkView(i);
        next.progressive.insert(job.chapter, joinChunks(views));
        if (!job.published)
            next.viewTranslated = true;
        job.published = true;
    } else {
        job.published = false;
        next.progressive.remove(job.chapter);
    }
    QSet<int> revealedNow;
    for (int i = 0; i < job.plan.chunks.size(); ++i) {
        const int upTo = job.shown[i] < 0 ? int(job.sourceParagraphs[i].size()) : job.shown[i];
        for (int p = 0; p < upTo; ++p)
            revealedNow.insert(job.offsets[i] + p);
    }
    // Only what was added since the last publish gets a fresh time mark: with 0 and 1 revealed
    // before and 0, 1 and 2 now, just 2 has arrived.
    const QSet<int> arrived = QSet<int>(revealedNow).subtract(job.previouslyRevealed);
    job.previouslyRevealed = revealedNow;
    // The marks go first, the text after them, so a paragraph waits for its new text before writing it in.
    setMotion(job.chapter, job.inFlightOrdinals(), arrived);
    publish(std::move(next));
}

// Called for each result. The first step is shown at once and the ticker takes the rest; while it
// runs, new results need no call of their own because it looks at the job again on each tick.
void AiTranslation::reveal(const std::shared_ptr<Job> &job)
{
    if (job->ticking)
        return;
    if (!step(*job))
        return;
    publishJob(*job);
    // Set before the ticker starts, since its loop runs only while the flag is true.
    job->ticking = true;
    revealTicker(job);
}

QCoro::Task<> AiTranslation::revealTicker(std::shared_ptr<Job> job)
{
    const OwnerGuard self(this);
    while (job->ticking) {
        auto tick = AppScope::instance().clock().delay(kRevealTick, this);
        co_await tick;
        if (!self || !job->ticking)
            co_return;
        // Running out of steps ends the ticker even if chunks are still being translated. The next
        // result starts a new one through reveal().
        if (currentLang() != job->lang || !step(*job)) {
            job->ticking = false;
            co_return;
        }
        publishJob(*job);
    }
}

// Polls at the ticker's own pace until the flag falls, whether the steps ran out, the language
// changed or a failure stopped them.
QCoro::Task<> AiTranslation::revealed(std::shared_ptr<Job> job)
{
    const OwnerGuard self(this);
    while (self && job->ticking) {
        auto tick = AppScope::instance().clock().delay(kRevealTick, this);
        co_await tick;
    }
}

// Replaces the in-flight set but carries over the reveal marks of the same chapter that are
// younger than kRevealedMarkMs. Marks of another chapter are dropped, because ordinals mean
// something only within their chapter.
void AiTranslation::setMotion(int chapter, QSet<int> inFlight, QSet<int> arrived)
{
    const qint64 now = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
    QHash<int, qint64> revealedAt;
    if (m_motion && m_motion->chapterIdx == chapter)
        for (auto it = m_motion->revealed.cbegin(); it != m_motion->revealed.cend(); ++it)
            if (it.value() >= now - kRevealedMarkMs)
                revealedAt.insert(it.key(), it.value());
    for (int ordinal : arrived)
        revealedAt.insert(ordinal, now);
    // With no earlier mark there is nothing to take back, so no signal is sent. If there was one,
    // the empty mark still has to go out to clear it.
    if (inFlight.isEmpty() && revealedAt.isEmpty() && !m_motion)
        return;
    m_motion = TranslationMotionMark{chapter, std::move(inFlight), std::move(revealedAt)};
    emit motionChanged();
}

void AiTranslation::clearInFlight(int chapter)
{
    // Recent reveal marks survive this, as setMotion keeps them. The chapter test stops a late
    // call for one chapter from wiping the marks of another.
    if (m_motion && m_motion->chapterIdx == chapter && !m_motion->inFlight.isEmpty())
        setMotion(chapter, {}, {});
}
