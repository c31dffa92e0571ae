/*
 * Builds the process's casting services and ties them to the speech engine, the reader preferences
 * and the AI service. create() makes the object and sets two hooks: one binds an engine and lists
 * its voices, the other asks the speech controller to refresh its voices. Every pool load goes
 * through reloadPool(), which announces its start and its result by a signal and lets only the
 * load started last store its pool. installCasting() then hands the planner a copy of the same
 * dependencies and reloads the pool as the speech state changes, so the services must be available
 * from the scope before it runs.
 */
#include "features/tts/casting/casting_wiring.h"

#include "core/database/database_service.h"
#include "core/desktop/desktop_window.h"
#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/tts/presentation/speech_service.h"

CastingServices::CastingServices(AppDatabase &db, PreferenceStore &prefs, CastingDeps deps)
    : m_db(db), m_repository(db), m_tags(prefs), m_deps(std::move(deps))
{
    // Set before the runner is made, because the runner keeps its own copy of the deps and its
    // attribution gives up when the repository is missing.
    m_deps.repository = &m_repository;
    m_runner = std::make_unique<SpeakerAttributionRunner>(m_deps);
}

CastingServices::~CastingServices() = default;

CastingServices &CastingServices::instance()
{
    return AppScope::instance().get<CastingServices>();
}

std::unique_ptr<CastingServices> CastingServices::create(AppScope &scope)
{
    AppDatabase &db = DatabaseService::instance().db();
    auto services = std::make_unique<CastingServices>(db, scope.prefs(), castingDepsForApp(db));
    // A plain pointer is enough: the callback that captures it is stored in the object it points
    // to. The unique_ptr cannot be captured, as it is handed to the caller on return.
    CastingServices *self = services.get();
    services->poolSource = [self]() -> QCoro::Task<VoicePool> {
        TtsNotifier &tts = SpeechService::instance().notifier();
        // Before speech has started no engine is bound: one is bound now, so the pool is known.
        auto binding = tts.bindEngine();
        TtsService *engine = co_await binding;
        if (!engine)
            co_return VoicePool(); // no engine can be had: no voice to cast
        // Read after the binding has finished, so language and voice are those in force by then.
        // An unset language counts as en-US and an empty voice name as no choice.
        const TtsState state = tts.state();
        const QString language = state.language.isEmpty() ? QStringLiteral("en-US") : state.language;
        std::optional<QString> current;
        if (!state.voiceName.isEmpty())
            current = state.voiceName;
        auto pooling = voicePoolFor(engine, language, self->genderTags(), current);
        co_return co_await pooling;
    };
    services->refreshVoices = []() -> QCoro::Task<> {
        auto refreshing = SpeechService::instance().notifier().refreshVoices();
        co_await refreshing;
    };
    return services;
}

// m_loading is tested because reloadPool() leaves the previous pool in place while it loads a new
// one, and that one must not answer for the engine now in use.
bool CastingServices::castHasNoVoices() const
{
    return !m_loading && m_pool && m_pool->narratorOnly();
}

// On an exception the error is logged, the stored pool is cleared and the caller gets an empty
// pool. With no poolSource set, an empty pool is stored as a success.
QCoro::Task<VoicePool> CastingServices::reloadPool()
{
    const int generation = ++m_poolGeneration;
    m_loading = true;
    emit poolChanged();
    VoicePool pool;
    bool ok = false;
    try {
        if (poolSource) {
            auto pooling = poolSource();
            pool = co_await pooling;
        }
        ok = true;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("MultiVoice"), QStringLiteral("voice pool failed: ") + QString::fromUtf8(e.what()));
    }
    // Loads may overlap. If load 2 starts before load 1 ends, load 1 finds generation 2, stores
    // nothing and leaves m_loading set for load 2, yet still returns its own pool to whoever
    // awaited it.
    if (generation == m_poolGeneration) {
        m_loading = false;
        m_pool = ok ? std::optional<VoicePool>(pool) : std::nullopt;
        emit poolChanged();
    }
    co_return pool;
}

CastingDeps castingDepsForApp(AppDatabase &db)
{
    CastingDeps deps;
    deps.prefs = [] { return ReaderPrefsNotifier::instance().state(); };
    deps.remoteFlag = [](const QString &key) { return RemoteConfigManager::instance().getBool(key); };
    deps.cache = &AiCacheService::instance();
    deps.logEvent = [](const QString &name, const AnalyticsParams &params) { AnalyticsService::instance().logEvent(name, params); };
    deps.ai = []() -> QCoro::Task<std::optional<std::pair<AiConfig, AiService *>>> {
        AiServices &ai = AiServices::instance();
        auto loading = ai.keys().ensureLoaded();
        const std::optional<QString> key = co_await loading;
        // The preferences are read after the key has loaded, so a switch made during the wait
        // still counts. A nullopt result ends the attribution before any prompt is sent.
        const ReaderPrefs prefs = ReaderPrefsNotifier::instance().state();
        if (!aiCanRun(prefs, key))
            co_return std::nullopt;
        co_return std::make_pair(buildAiConfig(key, prefs), &ai.service());
    };
    auto fetch = SpeechService::applicationDeps(db).directFetch;
    deps.chapterText = [fetch](QString novelKey, int chapterIdx) -> QCoro::Task<std::optional<QString>> {
        if (!fetch)
            co_return std::nullopt;
        // A failure reaches the runner, which ends that chapter's job quietly.
        auto reading = fetch(novelKey, chapterIdx);
        const std::optional<TtsChapterText> chapter = co_await reading;
        if (!chapter)
            co_return std::nullopt;
        co_return chapter->content;
    };
    return deps;
}

void installCasting()
{
    CastingServices &casting = CastingServices::instance();
    // The copy carries the pointer to the service's repository, so planner and runner share one
    // cast store. voicePool is added to the planner's copy only; the runner does not ask for
    // voices.
    CastingDeps deps = casting.deps();
    // Works with the engine the planner passes in and binds none itself, unlike poolSource.
    deps.voicePool = [&casting](TtsService *engine, QString language) -> QCoro::Task<VoicePool> {
        std::optional<QString> current;
        const QString voice = SpeechService::instance().notifier().state().voiceName;
        if (!voice.isEmpty())
            current = voice;
        auto pooling = voicePoolFor(engine, language, casting.genderTags(), current);
        co_return co_await pooling;
    };
    VoicePlanHub::instance().setSource(std::make_unique<MultiVoicePlanner>(deps, &casting.runner()));
    // The screens' pool follows the engine and language in use.
    QObject::connect(&SpeechService::instance().notifier(), &TtsNotifier::stateChanged, &casting,
                     [&casting](const TtsState &previous, const TtsState &next) {
                         // Speech stopped by the window's close sequence: nothing will show the pool, and the
                         // system voices' answer would come after the loop's last turn, leaving its waiters
                         // suspended for good.
                         if (DesktopWindow::instance().closing())
                             return;
                         // Entering or leaving idle reloads the pool, and so does a new language
                         // or voice name. A change between two states that are both not idle does
                         // not.
                         if (previous.language != next.language || previous.voiceName != next.voiceName
                             || (previous.status == TtsStatus::idle) != (next.status == TtsStatus::idle)) {
                             auto reloading = casting.reloadPool();
                             Q_UNUSED(reloading);
                         }
                     });
}
