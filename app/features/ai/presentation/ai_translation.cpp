#include "features/ai/presentation/ai_translation.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/data/title_translator.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/basic_chapter_run.h"
#include "features/ai/domain/bilingual.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/ai/domain/chunk_translate.h"
#include "features/ai/domain/target_language.h"
#include "features/ai/domain/translation_digest.h"
#include "features/library/domain/translated_titles.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QDateTime>
#include <QPointer>
#include <typeinfo>

namespace {

const QString kTag = QStringLiteral("AiTranslation");

QString claimKey(const QString &novelKey, int idx, const QString &lang)
{
    return novelKey + QLatin1Char('|') + QString::number(idx) + QLatin1Char('|') + lang;
}

QStringList paragraphsOf(const QString &chunk)
{
    return splitBodyParagraphs(chunk);
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AiException &e) {
        return e.toString();
    } catch (...) {
        return describeException(error);
    }
}

} // namespace

// ---- state -------------------------------------------------------------------------------------------------

std::optional<QString> AiTranslationState::contentFor(int idx) const
{
    if (!viewTranslated)
        return std::nullopt;
    if (const auto it = byChapter.constFind(idx); it != byChapter.cend())
        return *it;
    if (const auto it = progressive.constFind(idx); it != progressive.cend())
        return *it;
    return std::nullopt;
}

std::optional<QString> AiTranslationState::titleFor(int idx) const
{
    if (!viewTranslated)
        return std::nullopt;
    if (const auto it = titleByChapter.constFind(idx); it != titleByChapter.cend())
        return *it;
    return std::nullopt;
}

bool AiTranslationState::awaitingText(int idx) const
{
    return job.running && job.chapterIdx == idx && !progressive.contains(idx);
}

bool AiTranslationState::isProgressive(int idx) const
{
    return !byChapter.contains(idx) && progressive.contains(idx);
}

// ---- in-flight claims --------------------------------------------------------------------------------------

TranslationInFlight &TranslationInFlight::instance()
{
    return AppScope::instance().get<TranslationInFlight>();
}

std::unique_ptr<TranslationInFlight> TranslationInFlight::create(AppScope &)
{
    return std::make_unique<TranslationInFlight>();
}

bool TranslationInFlight::tryClaim(const QString &novelKey, int idx, const QString &lang)
{
    const QString key = claimKey(novelKey, idx, lang);
    if (m_claims.contains(key))
        return false;
    m_claims.insert(key);
    return true;
}

void TranslationInFlight::release(const QString &novelKey, int idx, const QString &lang)
{
    m_claims.remove(claimKey(novelKey, idx, lang));
}

bool TranslationInFlight::isClaimed(const QString &novelKey, int idx, const QString &lang) const
{
    return m_claims.contains(claimKey(novelKey, idx, lang));
}

// ---- the job of one chapter --------------------------------------------------------------------------------

struct AiTranslation::Job {
    int chapter = 0;
    QString lang;
    ReaderChunks plan;
    QList<QStringList> sourceParagraphs;
    QList<int> offsets;
    QList<std::optional<QString>> results;
    QList<int> shown; // 0 source, n first n translated, -1 the whole translated chunk
    QSet<int> running;
    QSet<int> previouslyRevealed;
    QList<QList<ChapterDigest>> digests;
    bool wantDigests = false;
    bool published = false;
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
        QStringList out = paragraphsOf(*results[i]).mid(0, shown[i]);
        out << sourceParagraphs[i].mid(shown[i]);
        return out.join(QStringLiteral("\n\n"));
    }
    QSet<int> inFlightOrdinals() const
    {
        QSet<int> out;
        for (int i = 0; i < plan.chunks.size(); ++i) {
            const int count = int(sourceParagraphs[i].size());
            if (shown[i] < 0 || shown[i] == count || !(running.contains(i) || results[i]))
                continue;
            for (int p = shown[i]; p < count; ++p)
                out.insert(offsets[i] + p);
        }
        return out;
    }
};

// ---- controller --------------------------------------------------------------------------------------------

AiTranslation::AiTranslation(QString novelKey, Deps deps) : m_novelKey(std::move(novelKey)), m_deps(std::move(deps)) {}

AiTranslation::~AiTranslation()
{
    // No speech waits on a controller that is gone.
    wakeNarrator();
}

void TranslationParagraphWait::complete()
{
    if (m_done)
        return;
    m_done = true;
    emit completed();
}

AiTranslation::Deps AiTranslation::scopeDeps(std::shared_ptr<NovelAiSettingsNotifier> settings)
{
    Deps d;
    d.prefs = [] {
        if (ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
            return prefs->state();
        return ReaderPrefs();
    };
    d.settings = [settings] { return settings ? settings->value() : NovelAiSettings(); };
    d.loadKey = [] { return AiServices::instance().keys().ensureLoaded(); };
    d.service = []() -> AiService & { return AiServices::instance().service(); };
    d.backoff = [] { return AiServices::instance().chunkBusyBackoff(); };
    // The web engine and its pause live as long as the process: its spacing is shared by every reader.
    d.basicTranslator = [](BasicEngine engine) -> BasicTranslator * {
        if (engine != BasicEngine::google)
            return nullptr; // no on-device engine on this platform
        AppScope &scope = AppScope::instance();
        if (GoogleBasicTranslator *google = scope.find<GoogleBasicTranslator>())
            return google;
        scope.set(std::make_unique<GoogleBasicTranslator>());
        return scope.find<GoogleBasicTranslator>();
    };
    d.googleBudget = []() -> GoogleTranslateBudget * {
        AppScope &scope = AppScope::instance();
        if (GoogleTranslateBudget *budget = scope.find<GoogleTranslateBudget>())
            return budget;
        scope.set(std::make_unique<GoogleTranslateBudget>(scope.prefs(), scope.clock()));
        return scope.find<GoogleTranslateBudget>();
    };
    return d;
}

QString AiTranslation::currentLang() const
{
    return aiBodyLang(m_deps.prefs().translateTargetLang, m_deps.settings());
}

void AiTranslation::publish(AiTranslationState next)
{
    m_state = std::move(next);
    emit stateChanged();
}

AiTranslationState AiTranslation::resetFor(const QString &lang) const
{
    AiTranslationState s;
    s.lang = lang;
    return s;
}

void AiTranslation::publishFinished(int idx, const QString &lang, const QString &text)
{
    AiTranslationState next = m_state;
    next.lang = lang;
    next.byChapter.insert(idx, text);
    next.viewTranslated = true;
    next.job = AiTranslationJob();
    publish(std::move(next));
}

void AiTranslation::clearPartial()
{
    m_partialChapter.reset();
    m_partialLang.clear();
    m_partialChunks.clear();
}

QCoro::Task<> AiTranslation::loadCachedTitles(QList<int> chapters, QString lang)
{
    const OwnerGuard self(this);
    QList<int> missing;
    for (int c : chapters)
        if (!m_state.titleByChapter.contains(c))
            missing << c;
    if (missing.isEmpty())
        co_return;
    auto reading = AiCacheService::instance().getChapterTitles(m_novelKey, missing, lang);
    const QHash<int, QString> found = co_await reading;
    if (found.isEmpty() || !self)
        co_return;
    AiTranslationState next = m_state;
    next.titleByChapter.insert(found);
    publish(std::move(next));
}

QCoro::Task<> AiTranslation::showCachedTranslation(int idx, QString lang)
{
    const OwnerGuard self(this);
    auto titles = loadCachedTitles({idx}, lang);
    co_await titles;
    if (!self || m_state.byChapter.contains(idx))
        co_return;
    auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, lang);
    const std::optional<QString> text = co_await reading;
    if (!text || !self)
        co_return;
    AiTranslationState next = m_state;
    next.lang = lang;
    next.byChapter.insert(idx, *text);
    if (!m_preferOriginal)
        next.viewTranslated = true;
    publish(std::move(next));
}

QCoro::Task<> AiTranslation::onChapterShown(int idx, int chapterCount, QString content, LoadChapter loadChapter)
{
    const OwnerGuard self(this);
    m_currentChapter = idx;
    const QString lang = currentLang();
    if (!m_state.lang.isEmpty() && m_state.lang != lang) {
        publish(resetFor(lang));
        dropBasicRuns();
    }
    auto cached = showCachedTranslation(idx, lang);
    co_await cached;
    if (!self)
        co_return;
    auto pass = autoTranslateFrom(idx, chapterCount, content, loadChapter);
    co_await pass;
    if (!self)
        co_return;
    if (const auto run = m_basicRuns.value(idx); run && run->lang() == currentLang())
        kickBasicPump();
}

QCoro::Task<> AiTranslation::refreshFromCache()
{
    const OwnerGuard self(this);
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    struct Clear {
        QPointer<AiTranslation> owner;
        ~Clear()
        {
            if (owner)
                owner->m_refreshing = false;
        }
    } clear{this};
    const QString lang = currentLang();
    if (!m_state.lang.isEmpty() && m_state.lang != lang)
        co_return;
    QSet<int> chapters;
    for (auto it = m_state.byChapter.cbegin(); it != m_state.byChapter.cend(); ++it)
        chapters.insert(it.key());
    for (auto it = m_state.titleByChapter.cbegin(); it != m_state.titleByChapter.cend(); ++it)
        chapters.insert(it.key());
    if (m_currentChapter)
        chapters.insert(*m_currentChapter);
    if (chapters.isEmpty())
        co_return;
    auto titles = loadCachedTitles(chapters.values(), lang);
    co_await titles;
    if (!self)
        co_return;
    if (m_currentChapter && !m_state.byChapter.contains(*m_currentChapter)) {
        auto shown = showCachedTranslation(*m_currentChapter, lang);
        co_await shown;
    }
}

void AiTranslation::setViewTranslated(bool on)
{
    m_preferOriginal = !on;
    if (on)
        m_autoFailed.clear();
    AiTranslationState next = m_state;
    next.viewTranslated = on;
    publish(std::move(next));
    if (on)
        kickBasicPump();
}

QCoro::Task<> AiTranslation::targetChanged()
{
    if (m_state.job.running)
        co_return;
    const QString lang = currentLang();
    if (m_state.lang.isEmpty() || m_state.lang == lang)
        co_return;
    publish(resetFor(lang));
    dropBasicRuns();
    clearPartial();
    if (m_currentChapter) {
        auto shown = showCachedTranslation(*m_currentChapter, lang);
        co_await shown;
    }
}

void AiTranslation::setAppForeground(bool foreground)
{
    m_inBackground = !foreground;
    if (foreground) {
        emit foregroundReturned();
    } else if (m_state.job.running) {
        m_carryOnInBackground = true;
    }
}

void AiTranslation::forgetChapter(int idx)
{
    for (auto it = m_jobSalts.begin(); it != m_jobSalts.end();)
        it = it.key().first == idx ? m_jobSalts.erase(it) : std::next(it);
    if (m_partialChapter == idx)
        clearPartial();
    const bool hadRun = dropBasicRun(idx);
    if (!m_state.byChapter.contains(idx) && !hadRun)
        return;
    AiTranslationState next = m_state;
    next.byChapter.remove(idx);
    if (hadRun)
        next.progressive.remove(idx);
    publish(std::move(next));
}

void AiTranslation::forgetTranslations(const QString &lang)
{
    if (m_state.lang != lang)
        return;
    clearPartial();
    dropBasicRuns();
    AiTranslationState next = m_state;
    next.byChapter.clear();
    next.progressive.clear();
    publish(std::move(next));
}

QCoro::Task<> AiTranslation::deleteChapterTranslation(int idx)
{
    const OwnerGuard self(this);
    if (m_state.job.running)
        co_return;
    const QString lang = currentLang();
    m_deleted.insert({idx, lang});
    m_jobSalts.remove({idx, lang});
    if (m_partialChapter == idx)
        clearPartial();
    dropBasicRun(idx);
    auto deleting = AiCacheService::instance().deleteTranslation(m_novelKey, idx, lang);
    co_await deleting;
    if (!self)
        co_return;
    AiTranslationState next = m_state;
    next.byChapter.remove(idx);
    next.progressive.remove(idx);
    publish(std::move(next));
}

QCoro::Task<bool> AiTranslation::hasCached(int idx)
{
    if (m_state.byChapter.contains(idx))
        co_return true;
    auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, currentLang());
    const std::optional<QString> text = co_await reading;
    co_return text.has_value();
}

QCoro::Task<std::optional<QString>> AiTranslation::translationForTts(int idx)
{
    if (!m_state.viewTranslated)
        co_return std::nullopt;
    if (const auto it = m_state.byChapter.constFind(idx); it != m_state.byChapter.cend())
        co_return *it;
    auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, currentLang());
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> AiTranslation::translatedTitleForTts(int idx)
{
    if (!m_state.viewTranslated)
        co_return std::nullopt;
    if (const auto it = m_state.titleByChapter.constFind(idx); it != m_state.titleByChapter.cend())
        co_return *it;
    auto reading = AiCacheService::instance().getChapterTitles(m_novelKey, {idx}, currentLang());
    const QHash<int, QString> titles = co_await reading;
    if (!titles.contains(idx))
        co_return std::nullopt;
    co_return titles.value(idx);
}

std::optional<AiTranslation::NarratorText> AiTranslation::narratorText(int idx, int paragraph)
{
    if (!m_state.viewTranslated)
        return std::nullopt;
    const QString lang = currentLang();
    const std::optional<QString> language =
        lang == QLatin1String("polish") ? std::nullopt : std::optional<QString>(baseLangOf(lang));
    if (const auto it = m_state.byChapter.constFind(idx); it != m_state.byChapter.cend()) {
        if (m_state.lang != lang)
            return std::nullopt;
        return NarratorText{*it, language, nullptr};
    }
    const std::shared_ptr<BasicChapterRun> run = m_basicRuns.value(idx);
    const std::optional<BasicEngine> engine = basicEngine();
    if (!run || !engine || run->lang() != lang || run->isEmpty())
        return std::nullopt;
    run->narrationAnchor = paragraph;
    const bool needed = !run->failed && m_currentChapter == idx
        && (*engine == BasicEngine::google ? !run->translatedAhead(paragraph, 4) : !run->complete());
    std::shared_ptr<ParagraphWait> wait;
    if (needed) {
        if (paragraph >= 0 && paragraph < run->paragraphs().size() && !run->out()[paragraph]) {
            wait = std::make_shared<ParagraphWait>();
            m_narratorWaiters.append({idx, paragraph, wait});
        }
        kickBasicPump();
    }
    if (!wait && !run->anyTranslated())
        return std::nullopt;
    return NarratorText{run->view(), language, wait};
}

const BasicChapterRun *AiTranslation::basicRun(int idx) const
{
    return m_basicRuns.value(idx).get();
}

// ---- translateChapter --------------------------------------------------------------------------------------

QCoro::Task<> AiTranslation::translateChapter(int idx, QString content, bool force, bool interactive)
{
    const OwnerGuard self(this);
    if (m_state.job.running)
        co_return;
    m_preferOriginal = false;
    const QString lang = currentLang();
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

QCoro::Task<std::optional<QString>> AiTranslation::joinOtherProducer(int idx, QString lang)
{
    const OwnerGuard self(this);
    AiTranslationState next = m_state;
    next.job = AiTranslationJob{true, 0, 0, nullptr, idx};
    publish(std::move(next));
    Clock &clock = AppScope::instance().clock();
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
    if (force || !m_jobSalts.contains(pair))
        m_jobSalts.insert(pair, m_novelKey + QLatin1Char('|') + QString::number(idx) + QLatin1Char('|') + lang
                                    + QLatin1Char('|') + model + QLatin1Char('|')
                                    + QString::number(AppScope::instance().clock().nowUtc().toMSecsSinceEpoch() * 1000));
    const QString salt = m_jobSalts.value(pair);
    const qsizetype count = job->plan.chunks.size();
    int offset = 0;
    for (const QString &chunk : job->plan.chunks) {
        job->sourceParagraphs << paragraphsOf(chunk);
        job->offsets << offset;
        offset += int(job->sourceParagraphs.last().size());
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
        std::function<QCoro::Task<>()> pool = [this, job, hosted]() -> QCoro::Task<> {
            return runChunkPool(
                job->pending(), hosted ? 3 : 2,
                [job, owner = QPointer<AiTranslation>(this)] { return !owner || owner->currentLang() != job->lang; },
                [this, job](int chunk) { return runOne(job, chunk); });
        };
        if (job->context.glossary && job->pending().size() > 1 && job->pending().first() == job->plan.order.first()) {
            bool knowsNone = false;
            try {
                auto terms = job->context.glossary->termsFor(content);
                knowsNone = (co_await terms).isEmpty();
            } catch (const std::exception &) {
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
                          + QStringLiteral(" failed: ") + describe(failure));
        job->ticking = false;
        clearInFlight(idx);
        AiTranslationState next = m_state;
        next.job = AiTranslationJob{false, 0, 0, failure, std::nullopt};
        next.progressive.remove(idx);
        publish(std::move(next));
    }
    if (self)
        m_foregroundChapter.reset();
}

QCoro::Task<> AiTranslation::runOne(std::shared_ptr<Job> job, int chunk)
{
    const OwnerGuard self(this);
    job->digests[chunk].clear();
    job->running.insert(chunk);
    setMotion(job->chapter, job->inFlightOrdinals(), {});
    ChunkRequestContext context = job->context;
    if (job->wantDigests)
        context.digestSink = [job, chunk](const ChapterDigest &d) { job->digests[chunk] << d; };
    QString result;
    try {
        auto translating = translateChunkPatiently(job->backoff, job->plan.chunks[chunk], context);
        result = co_await translating;
    } catch (...) {
        job->running.remove(chunk);
        throw;
    }
    job->results[chunk] = result;
    job->running.remove(chunk);
    if (self)
        reveal(job);
}

bool AiTranslation::step(Job &job)
{
    const int first = job.plan.order.first();
    for (int i = first; i < job.plan.chunks.size(); ++i) {
        const int count = int(job.sourceParagraphs[i].size());
        if (job.shown[i] == -1 || job.shown[i] == count)
            continue;
        const std::optional<QStringList> ready = job.ready(i);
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
    const QSet<int> arrived = QSet<int>(revealedNow).subtract(job.previouslyRevealed);
    job.previouslyRevealed = revealedNow;
    // The marks go first, the text after them, so a paragraph waits for its new text before writing it in.
    setMotion(job.chapter, job.inFlightOrdinals(), arrived);
    publish(std::move(next));
}

void AiTranslation::reveal(const std::shared_ptr<Job> &job)
{
    if (job->ticking)
        return;
    if (!step(*job))
        return;
    publishJob(*job);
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
        if (currentLang() != job->lang || !step(*job)) {
            job->ticking = false;
            co_return;
        }
        publishJob(*job);
    }
}

QCoro::Task<> AiTranslation::revealed(std::shared_ptr<Job> job)
{
    const OwnerGuard self(this);
    while (self && job->ticking) {
        auto tick = AppScope::instance().clock().delay(kRevealTick, this);
        co_await tick;
    }
}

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
    if (inFlight.isEmpty() && revealedAt.isEmpty() && !m_motion)
        return;
    m_motion = TranslationMotionMark{chapter, std::move(inFlight), std::move(revealedAt)};
    emit motionChanged();
}

void AiTranslation::clearInFlight(int chapter)
{
    if (m_motion && m_motion->chapterIdx == chapter && !m_motion->inFlight.isEmpty())
        setMotion(chapter, {}, {});
}

// ---- automatic pass and translate-ahead --------------------------------------------------------------------

QCoro::Task<> AiTranslation::autoTranslateFrom(int idx, int chapterCount, QString content, LoadChapter loadChapter)
{
    const OwnerGuard self(this);
    const NovelAiSettings settings = m_deps.settings();
    if (!settings.autoTranslate || m_preferOriginal || m_autoPassChapter == idx || m_autoFailed.contains({idx, currentLang()}))
        co_return;
    m_autoPassChapter = idx;
    std::exception_ptr failure;
    try {
        auto pass = autoPass(idx, chapterCount, content, loadChapter);
        co_await pass;
    } catch (...) {
        failure = std::current_exception();
    }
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
        if (m_state.byChapter.contains(idx) || m_deleted.contains(pair) || content.trimmed().isEmpty())
            co_return;
        auto translating = translateChapter(idx, content);
        co_await translating;
        if (self && m_state.job.error)
            m_autoFailed.insert(pair);
        co_return;
    }
    auto loadingKey = m_deps.loadKey();
    const std::optional<QString> key = co_await loadingKey;
    if (!self || !aiCanRun(m_deps.prefs(), key))
        co_return;
    const QString lang = currentLang();
    const int ahead = m_deps.settings().autoTranslateAhead;
    QList<int> titled;
    for (int c = idx; c <= idx + ahead; ++c)
        if (chapterCount <= 0 || c < chapterCount)
            titled << c;
    auto titles = ensureTitles(titled, lang);
    co_await titles;
    if (!self)
        co_return;
    const Pair pair{idx, lang};
    if (!m_state.byChapter.contains(idx) && !m_deleted.contains(pair)) {
        if (const std::shared_ptr<bool> running = m_aheadJobs.value(idx)) {
            // The reader turned to a chapter being translated ahead: wait for it rather than ask again.
            while (self && *running) {
                auto waiting = AppScope::instance().clock().delay(kRevealTick, this);
                co_await waiting;
            }
            if (!self)
                co_return;
            auto shown = showCachedTranslation(idx, lang);
            co_await shown;
            if (!self)
                co_return;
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
                m_autoFailed.insert(pair);
            }
            co_return;
        }
        if (!goOn)
            break;
    }
}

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
    if (!TranslationInFlight::instance().tryClaim(m_novelKey, idx, lang))
        co_return true;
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
    auto digests = std::make_shared<QList<QList<ChapterDigest>>>(chunks.size());
    QStringList results;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        ChunkRequestContext c = context;
        if (wantDigests)
            c.digestSink = [digests, i](const ChapterDigest &d) { (*digests)[i] << d; };
        auto translating = translateChunkWithSplitRetry(chunks[i], c);
        results << co_await translating;
        if (!self || currentLang() != lang)
            co_return;
    }
    auto storing = AiCacheService::instance().putTranslation(m_novelKey, idx, lang, prefs.aiModel, joinChunks(results));
    co_await storing;
    if (wantDigests) {
        auto saving = TranslationDigests::instance().save(m_novelKey, idx, lang, prefs.aiModel, *digests);
        co_await saving;
    }
}

QCoro::Task<> AiTranslation::ensureTitles(QList<int> chapters, QString lang)
{
    const OwnerGuard self(this);
    if (chapters.isEmpty() || lang == QLatin1String("polish") || isBasicBodyLang(lang))
        co_return;
    auto loading = loadCachedTitles(chapters, lang);
    co_await loading;
    if (!self)
        co_return;
    QList<int> missing;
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
        AiCancelled cancelled = [owner, lang] { return !owner || owner->currentLang() != lang; };
        auto translating = TitleTranslator::ensureTitles(config, cancelled, lang, m_novelKey, &m_deps.service(), titles);
        const QHash<int, QString> found = co_await translating;
        if (found.isEmpty() || !self || currentLang() != lang)
            co_return;
        AiTranslationState next = m_state;
        next.titleByChapter.insert(found);
        publish(std::move(next));
    } catch (const std::exception &e) {
        if (self)
            logLine(kTag, QStringLiteral("title batch failed: ") + describe(std::current_exception()));
    }
}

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

void AiTranslation::dropBasicRuns()
{
    m_basicRuns.clear();
    m_basicRunOrder.clear();
}

bool AiTranslation::dropBasicRun(int idx)
{
    m_basicRunOrder.removeAll(idx);
    return m_basicRuns.remove(idx) > 0;
}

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
    if (force || !run || run->lang() != lang || run->source() != content) {
        run = std::make_shared<BasicChapterRun>(content, lang);
        dropBasicRun(idx);
        m_basicRuns.insert(idx, run);
        m_basicRunOrder.append(idx);
        while (m_basicRunOrder.size() > kMaxBasicRuns)
            m_basicRuns.remove(m_basicRunOrder.takeFirst());
    }
    if (run->isEmpty())
        co_return;
    run->failed = false;
    run->interactive = interactive;
    run->readerAnchor = m_readerPlace.first == idx ? m_readerPlace.second : 0;
    if (!m_currentChapter)
        m_currentChapter = idx;
    {
        AiTranslationState next = m_state;
        next.lang = lang;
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

QCoro::Task<> AiTranslation::basicPump()
{
    const OwnerGuard self(this);
    if (m_pumpRunning) {
        // One pump at a time: later callers wait for the running one.
        while (self && m_pumpRunning) {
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
    m_pumpRunning = false;
    wakeNarrator();
    emit basicPumpEnded();
}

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
        if (batch.isEmpty()) {
            if (run->complete()) {
                auto finishing = finishBasic(chapter, run, *engine);
                co_await finishing;
            }
            co_return;
        }
        const bool interactive = run->interactive;
        run->interactive = false;
        const qint64 started = clock.monotonicMs();
        BasicBatch reply;
        try {
            BasicTranslator *translator = m_deps.basicTranslator ? m_deps.basicTranslator(*engine) : nullptr;
            if (!translator)
                throw BasicTranslateException(BasicTranslateError::unavailable, QStringLiteral("engine not available"));
            if (*engine == BasicEngine::google) {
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
        if (!run->detectedSource)
            run->detectedSource = reply.source;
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
                      + QStringLiteral(" failed: ") + describe(failure));
    if (m_basicRuns.value(chapter) != run)
        return;
    QString kind = QStringLiteral("unknown");
    try {
        std::rethrow_exception(failure);
    } catch (const BasicTranslateException &e) {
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
    publish(std::move(next));
}

void AiTranslation::showBasic(int chapter, const std::shared_ptr<BasicChapterRun> &run)
{
    if (run->lang() != currentLang())
        return;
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
    if (engine == BasicEngine::google && budget && budget->cooldownUntil())
        co_return;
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
    for (const auto &wait : woken)
        wait->complete();
}

// ---- family ------------------------------------------------------------------------------------------------

AiTranslationFamily::AiTranslationFamily(Factory factory) : m_live(std::move(factory)) {}

void AiTranslationFamily::install()
{
    AppScope::instance().set<AiTranslations>(std::make_unique<AiTranslationFamily>([](const QString &novelKey) {
        auto settings = NovelAiSettingsFamily::instance().acquire(novelKey);
        auto made = std::make_unique<AiTranslation>(novelKey, AiTranslation::scopeDeps(settings));
        return made;
    }));
}

void AiTranslationFamily::forgetChapter(const QString &familyKey, int idx)
{
    if (auto live = m_live.peek(familyKey))
        live->forgetChapter(idx);
}

void AiTranslationFamily::forgetTranslations(const QString &familyKey, const QString &language)
{
    if (auto live = m_live.peek(familyKey))
        live->forgetTranslations(language);
}
