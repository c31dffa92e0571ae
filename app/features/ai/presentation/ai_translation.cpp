/*
 * Keeps one novel's translation state and changes it by replacing the whole value: a method copies
 * m_state, edits the copy and hands it to publish, which stores it and emits stateChanged. Showing
 * a chapter first checks whether the language key has changed, then reads cached titles and text,
 * then starts the automatic pass. Coroutines here that use members after a co_await take an
 * OwnerGuard first and test it on resuming, because the controller may have gone meanwhile.
 * Free-engine runs are kept beside the published state, and speech reads them directly.
 */
#include "features/ai/presentation/ai_translation.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/basic_chapter_run.h"
#include "features/ai/domain/chunk_translate.h"
#include "features/ai/domain/target_language.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QPointer>

namespace {

// Claiming, releasing and asking must build the same string, or a claim could not be found again.
// Novel "n", chapter 3 and language "de" give "n|3|de".
QString claimKey(const QString &novelKey, int idx, const QString &lang)
{
    return novelKey + QLatin1Char('|') + QString::number(idx) + QLatin1Char('|') + lang;
}

} // namespace

// ---- state -------------------------------------------------------------------------------------------------

std::optional<QString> AiTranslationState::contentFor(int idx) const
{
    if (!viewTranslated)
        return std::nullopt;
    // A finished text wins over a progressive one. Both can exist for a chapter, because
    // publishFinished adds the first without removing the second.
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
    // A progressive entry may outlive the arrival of the finished text, so its presence alone does
    // not mean the chapter is still arriving.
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
    // No suspension point lies between this test and the insert, so two coroutines on one thread
    // cannot both win the claim. A caller that gets false holds nothing and must not release.
    if (m_claims.contains(key))
        return false;
    m_claims.insert(key);
    emit changed();
    return true;
}

void TranslationInFlight::release(const QString &novelKey, int idx, const QString &lang)
{
    // remove() tells whether the key was there, so letting go of a claim nobody holds emits no
    // signal.
    if (m_claims.remove(claimKey(novelKey, idx, lang)))
        emit changed();
}

bool TranslationInFlight::isClaimed(const QString &novelKey, int idx, const QString &lang) const
{
    return m_claims.contains(claimKey(novelKey, idx, lang));
}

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
    // Set before the signal, so a slot that asks done() sees true and one that calls complete()
    // again returns at once.
    m_done = true;
    emit completed();
}

// The callbacks look their provider up on each call, so a later change of preferences or key is
// seen without rebuilding the controller. The settings callback holds a shared_ptr, which keeps
// the novel's notifier alive as long as the Deps. Without a notifier, default preferences or
// settings are returned.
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
        // Made on first request and handed to the scope, which owns it; callers get a borrowed
        // pointer.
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

// Worked out afresh on each call, so the answer can differ before and after a co_await. Coroutines
// therefore keep the key they started with and compare it with this one where a change matters.
QString AiTranslation::currentLang() const
{
    return aiBodyLang(m_deps.prefs().translateTargetLang, m_deps.settings());
}

void AiTranslation::publish(AiTranslationState next)
{
    // The new state is in place before the signal goes out, so slots reading state() never see the
    // old one.
    m_state = std::move(next);
    emit stateChanged();
}

AiTranslationState AiTranslation::resetFor(const QString &lang) const
{
    // Only the language is carried over. Texts, titles, progressive parts and the job return to
    // their defaults, and the translated view is off until something turns it on again.
    AiTranslationState s;
    s.lang = lang;
    return s;
}

void AiTranslation::publishFinished(int idx, const QString &lang, const QString &text)
{
    AiTranslationState next = m_state;
    next.lang = lang;
    next.byChapter.insert(idx, text);
    // Turns the translated view on whatever m_preferOriginal says, unlike showCachedTranslation.
    next.viewTranslated = true;
    next.job = AiTranslationJob();
    publish(std::move(next));
}

void AiTranslation::clearPartial()
{
    // The three fields describe one unfinished result and are reset together, so leftover chunks
    // are not paired with another chapter or language.
    m_partialChapter.reset();
    m_partialLang.clear();
    m_partialChunks.clear();
}

QCoro::Task<> AiTranslation::loadCachedTitles(QList<int> chapters, QString lang)
{
    const OwnerGuard self(this);
    QList<int> missing;
    // Only titles not yet held are read: for chapters 4, 5 and 6 with 5 known, the cache is asked
    // for 4 and 6.
    for (int c : chapters)
        if (!m_state.titleByChapter.contains(c))
            missing << c;
    if (missing.isEmpty())
        co_return;
    auto reading = AiCacheService::instance().getChapterTitles(m_novelKey, missing, lang);
    const QHash<int, QString> found = co_await reading;
    if (found.isEmpty() || !self)
        co_return;
    // The state is copied after the await, not before it, so changes published during the read are
    // kept.
    AiTranslationState next = m_state;
    next.titleByChapter.insert(found);
    publish(std::move(next));
}

QCoro::Task<> AiTranslation::showCachedTranslation(int idx, QString lang)
{
    const OwnerGuard self(this);
    auto titles = loadCachedTitles({idx}, lang);
    co_await titles;
    // Looked at again because a job may have finished this chapter while the titles were loading;
    // its text must not be replaced.
    if (!self || m_state.byChapter.contains(idx))
        co_return;
    auto reading = AiCacheService::instance().getTranslation(m_novelKey, idx, lang);
    const std::optional<QString> text = co_await reading;
    if (!text || !self)
        co_return;
    AiTranslationState next = m_state;
    next.lang = lang;
    next.byChapter.insert(idx, *text);
    // A reader who chose the original keeps it: the text is stored in the state, but the view does
    // not switch.
    if (!m_preferOriginal)
        next.viewTranslated = true;
    if (failureBelongsTo(idx))
        next.job = AiTranslationJob(); // the chapter that failed has its translation now
    publish(std::move(next));
}

void AiTranslation::endFailureOf(int idx, const QString &lang)
{
    // failureBelongsTo compares with the current language, so the second test is needed to keep a
    // translation stored for another language from clearing this error.
    if (!failureBelongsTo(idx) || currentLang() != lang)
        return;
    AiTranslationState next = m_state;
    next.job = AiTranslationJob();
    publish(std::move(next));
}

QCoro::Task<> AiTranslation::onChapterShown(int idx, int chapterCount, QString content, LoadChapter loadChapter)
{
    const OwnerGuard self(this);
    // Set before the first suspension, because refreshFromCache and narratorText may be called
    // while this coroutine waits.
    m_currentChapter = idx;
    const QString lang = currentLang();
    // An empty language means nothing has been published for one yet, so there is nothing to
    // reset.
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
    // A run left from an earlier visit may be unfinished even when the automatic pass had nothing
    // to do. A run in another language is not resumed.
    if (const auto run = m_basicRuns.value(idx); run && run->lang() == currentLang())
        kickBasicPump();
}

QCoro::Task<> AiTranslation::refreshFromCache()
{
    const OwnerGuard self(this);
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    // The destructor lowers the flag on every way out, exceptions included. The QPointer turns
    // null when the controller goes, so the flag of a destroyed object is not written.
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
    // A set, since a chapter can have both a text and a title and the shown chapter may be among
    // them.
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
        if (!self)
            co_return;
    }
    // Another producer may have stored the chapter whose job failed while the reader is elsewhere.
    if (m_failedFor && m_failedFor->second == lang && failureBelongsTo(m_failedFor->first)) {
        // Copied because m_failedFor may change during the read; endFailureOf then checks that the
        // failure still stands.
        const int failed = m_failedFor->first;
        auto reading = AiCacheService::instance().getTranslation(m_novelKey, failed, lang);
        const std::optional<QString> text = co_await reading;
        if (text && self)
            endFailureOf(failed, lang);
    }
}

void AiTranslation::setViewTranslated(bool on)
{
    // Remembered apart from the view flag: while set, cached texts do not switch the view and the
    // automatic pass does not start.
    m_preferOriginal = !on;
    // Asking for the translation again gives chapters that failed automatically another chance.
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
    // A running job keeps its state. onChapterShown makes the same language comparison the next
    // time a chapter is shown.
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
        // Recorded only when a job is running as the application leaves the foreground; coming
        // back does not clear it here.
        m_carryOnInBackground = true;
    }
}

void AiTranslation::forgetChapter(int idx)
{
    // Salts are keyed by chapter and language, so those of every language go: for chapter 3, both
    // {3, "de"} and {3, "fr"}. erase() returns the next iterator, so the loop must not advance it
    // again.
    for (auto it = m_jobSalts.begin(); it != m_jobSalts.end();)
        it = it.key().first == idx ? m_jobSalts.erase(it) : std::next(it);
    if (m_partialChapter == idx)
        clearPartial();
    const bool hadRun = dropBasicRun(idx);
    if (!m_state.byChapter.contains(idx) && !hadRun)
        return;
    AiTranslationState next = m_state;
    next.byChapter.remove(idx);
    // Progressive text is dropped only together with a free-engine run; without one it is left as
    // it is.
    if (hadRun)
        next.progressive.remove(idx);
    publish(std::move(next));
}

void AiTranslation::forgetTranslations(const QString &lang)
{
    // The state holds texts of one language only, so deleting another language changes nothing
    // here. Titles are kept in either case.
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
    // Noted before the cache is touched, so the automatic pass and translate-ahead already skip
    // this chapter while the deletion is under way and do not bring it back.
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

bool AiTranslation::failureBelongsTo(int idx) const
{
    // The language is part of the match: after a switch from "de" to "fr", a failure of {3, "de"}
    // no longer belongs to chapter 3.
    return m_state.job.error && !m_state.job.running && m_failedFor == Pair{idx, currentLang()};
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
    // value() would give an empty string for a missing title, which would pass for a real one.
    if (!titles.contains(idx))
        co_return std::nullopt;
    co_return titles.value(idx);
}

// Gives a finished text without a wait, or a free-engine run's present view, with a wait if the
// paragraph asked for is still due. Nothing is returned when the view is off, the language does
// not match, or there is neither translated text nor anything to wait for.
std::optional<AiTranslation::NarratorText> AiTranslation::narratorText(int idx, int paragraph)
{
    if (!m_state.viewTranslated)
        return std::nullopt;
    const QString lang = currentLang();
    const std::optional<QString> language =
        lang == QLatin1String("polish") ? std::nullopt : std::optional<QString>(baseLangOf(lang));
    if (const auto it = m_state.byChapter.constFind(idx); it != m_state.byChapter.cend()) {
        // Until the state is reset after a language change, its texts still belong to the old key
        // and must not be read out under the new one.
        if (m_state.lang != lang)
            return std::nullopt;
        return NarratorText{*it, language, nullptr};
    }
    const std::shared_ptr<BasicChapterRun> run = m_basicRuns.value(idx);
    const std::optional<BasicEngine> engine = basicEngine();
    if (!run || !engine || run->lang() != lang || run->isEmpty())
        return std::nullopt;
    run->narrationAnchor = paragraph;
    // Only an unfailed run of the shown chapter is pushed on. With the google engine it counts as
    // needed until translatedAhead(paragraph, 4) holds, so at paragraph 10 the call is
    // translatedAhead(10, 4); other engines go on until the run is complete.
    const bool needed = !run->failed && m_currentChapter == idx
        && (*engine == BasicEngine::google ? !run->translatedAhead(paragraph, 4) : !run->complete());
    std::shared_ptr<ParagraphWait> wait;
    if (needed) {
        // The bounds are tested before out() is indexed. In a run of 12 paragraphs, index 12
        // creates no wait, though the pump is still kicked.
        if (paragraph >= 0 && paragraph < run->paragraphs().size() && !run->out()[paragraph]) {
            wait = std::make_shared<ParagraphWait>();
            // Queued before the pump is kicked, so the waiter is already registered when the pass
            // starts. The list and the caller share ownership of it.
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
    // Gives null for a chapter without a run. The pointer is borrowed and may dangle once the run
    // is dropped, so it should not be kept across a suspension.
    return m_basicRuns.value(idx).get();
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
    // Only a controller that is already live is told; none is created just to forget something.
    if (auto live = m_live.peek(familyKey))
        live->forgetChapter(idx);
}

void AiTranslationFamily::forgetTranslations(const QString &familyKey, const QString &language)
{
    if (auto live = m_live.peek(familyKey))
        live->forgetTranslations(language);
}
