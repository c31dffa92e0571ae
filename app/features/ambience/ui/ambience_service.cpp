/*
 * Builds the soundscape's parts in order of dependence and joins them by signals and hooks.
 * Preference and speech changes go to the controller; the catalogue goes into the track list,
 * whose own signal then tells the controller. The director, made late, hears the same speech
 * changes and sends its scenes back through that controller. Most functions handed over here look
 * up the current state when called, so no copy of the preferences is kept.
 */
#include "features/ambience/ui/ambience_service.h"

#include "core/desktop/desktop_window.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/network/dio_client.h"
#include "core/network/service_endpoints.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/ambience/player/engine_bed_audio.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/tts/domain/voice_plan.h"
#include "features/tts/presentation/media_session.h"
#include "features/tts/presentation/speech_service.h"
#include "l10n/localizations.h"
#include "shared/components/qml_opener.h"

#include <QFileInfo>

namespace {

const QString kServiceTag = QStringLiteral("Ambience");

// The small QML object that opens either sheet over a host.
const QByteArray kOpenerSource = QByteArrayLiteral("import QtQml\nimport Velmora.Ambience\nQtObject {\n"
                                    "  function open(host, c) { AmbienceSheets.showAmbienceSheet(host, c.focusBed, c.readerPalette) }\n"
                                    "  function license(host, c) { AmbienceSheets.showAmbienceLicenseSheet(host, null) }\n}\n");

// Works on a copy of the caller's context. The two values inserted here replace entries of the
// same name, so the arguments decide them whatever the context held.
void openSheet(const QVariantMap &context, const QString &focusBed, bool readerPalette)
{
    QVariantMap args = context;
    args.remove(QStringLiteral("controller"));
    args.insert(QStringLiteral("focusBed"), focusBed);
    args.insert(QStringLiteral("readerPalette"), readerPalette);
    callQmlOpener(args, "velmoraAmbienceOpener", kOpenerSource, "open", kServiceTag);
}

// The settings page's view of the beds.
class AppAmbienceSettingsSource final : public AmbienceSettingsSource
{
public:
    explicit AppAmbienceSettingsSource(AmbienceService &service) : m_service(service)
    {
        // A track label depends on both the chosen id, held by the controller, and the list it is
        // looked up in, so a change of either has to reach the settings page.
        connect(&service.controller(), &AmbienceController::stateChanged, this, &AmbienceSettingsSource::changed);
        connect(&service.tracks(), &AmbienceTracks::changed, this, &AmbienceSettingsSource::changed);
    }
    bool bedEnabled(const QString &bed) const override
    {
        // The name may match no bed; the answer is then false, and the state is not read.
        const auto b = ambienceBedFromName(bed);
        return b && m_service.controller().state().of(*b).enabled;
    }
    QString trackLabel(const QString &bed) const override
    {
        const auto b = ambienceBedFromName(bed);
        if (!b)
            return {};
        // The stored id is looked up in the bed's present list. When that gives no track the label
        // is empty, so a caller has to cope with an empty text.
        const auto track = m_service.tracks().resolve(*b, m_service.controller().state().of(*b).trackId);
        return track ? track->labelOf(CurrentLocalizations::instance().catalogue()) : QString();
    }
    bool bedHasTracks(const QString &bed) const override
    {
        const auto b = ambienceBedFromName(bed);
        return b && !m_service.tracks().forBed(*b).isEmpty();
    }
    void setBedEnabled(const QString &bed, bool on) override
    {
        if (const auto b = ambienceBedFromName(bed))
            m_service.controller().setEnabled(*b, on);
    }
    void openMixer(const QString &bed) override { openSheet({}, bed, false); }
    void openLicense() override
    {
        callQmlOpener({}, "velmoraAmbienceOpener", kOpenerSource, "license", kServiceTag);
    }
    void fadeOutAll() override { m_service.controller().fadeOutAll(); }
    void downloadsCleared() override
    {
        // The refresh emits the service's downloadedChanged, which this object does not listen to,
        // so changed() is emitted by hand afterwards, once the new list is in place.
        m_service.refreshDownloaded();
        emit changed();
    }

private:
    AmbienceService &m_service;
};

}  // namespace

AmbienceService &AmbienceService::instance() { return AppScope::instance().get<AmbienceService>(); }

AmbienceService *AmbienceService::installed() { return AppScope::instance().find<AmbienceService>(); }

std::unique_ptr<AmbienceService> AmbienceService::create(AppScope &) { return std::make_unique<AmbienceService>(); }

QString AmbienceService::catalogUrl() { return ServiceEndpoints::chapterCdnOrigin() + AmbienceCatalogService::kPath; }

// One root serves the downloader, the local track paths, the listing of downloads and the
// director's effect library. They have to agree: if one used another folder, a finished download
// would not be found.
QString AmbienceService::supportDir() { return AppPaths::documentsPath(); }

AmbienceService::AmbienceService()
{
    setAmbienceCreditsPage(ServiceEndpoints::creditsPage());
    HttpClient &client = DioClient::instance().dio();
    m_catalog = std::make_unique<AmbienceCatalogService>(
        catalogUrl(), client, []() -> PreferenceStore & { return AppScope::instance().prefs(); }, AppScope::instance().clock());
    // The Wi-Fi preference and the network state are passed as functions, so a change made during
    // the run counts at the next check.
    m_downloader = std::make_unique<AmbienceDownloader>(AmbienceDownloader::Deps{
        &client, &AmbienceService::supportDir, [] { return ReaderPrefsNotifier::instance().state().downloadWifiOnly; },
        [] { return ConnectivityGuard::hasNetwork(); },
        // A wired connection counts like Wi-Fi, as for chapter downloads.
        [] { return ConnectivityGuard::isOnUnmeteredNetwork(); }});

    AmbienceControllerDeps deps;
    deps.clock = &AppScope::instance().clock();
    deps.tracks = &m_tracks;
    deps.readPrefs = [] { return ReaderPrefsNotifier::instance().state(); };
    deps.prefsLoaded = [] { return ReaderPrefsNotifier::instance().loaded(); };
    deps.updatePrefs = [](std::function<ReaderPrefs(const ReaderPrefs &)> change) -> QCoro::Task<> {
        auto updating = ReaderPrefsNotifier::instance().updatePrefs(std::move(change));
        co_await updating;
    };
    deps.makeAudio = []() -> std::unique_ptr<BedAudio> { return std::make_unique<EngineBedAudio>(); };
    deps.localPath = [](const AmbienceTrack &t) { return ambienceTrackPath(supportDir(), t); };
    deps.downloadUrl = [this](const AmbienceTrack &t) { return m_catalog->downloadUrlFor(t); };
    // The captured pointer lives in the closure, not in the coroutine's frame, so it is used
    // before the first suspension. The track, address and progress function are parameters, which
    // the frame keeps.
    deps.download = [this](AmbienceTrack t, QString url, std::function<void(double)> progress) -> QCoro::Task<> {
        auto downloading = m_downloader->download(std::move(t), std::move(url), std::move(progress));
        co_await downloading;
    };
    deps.downloadsChanged = [this] { refreshDownloaded(); };
    deps.session = &TtsAudioSession::instance();
    // The speech signal tells only of changes, so the controller is given the status that holds
    // now as its starting point.
    deps.initialSpeech = SpeechService::instance().notifier().state().status;
    m_controller = std::make_unique<AmbienceController>(std::move(deps));
    wire();
}

AmbienceService::~AmbienceService()
{
    // The hook holds a bare pointer to the director, so it is emptied before the director goes. It
    // is set only together with a director, hence the condition.
    if (m_director)
        SpeechService::instance().notifier().cueHook = {};
    // The director's setScene calls the controller, so it goes while the controller still exists.
    m_director.reset();
    // The close sequence may already have disposed the controller, so dispose() has to bear a
    // second call.
    m_controller->dispose();
}

void AmbienceService::refreshDownloaded()
{
    try {
        m_downloaded = downloadedAmbienceIds(supportDir());
    } catch (const std::exception &e) {
        logLine(kServiceTag, QStringLiteral("listing the downloads failed: ") + QString::fromUtf8(e.what()));
        // After a failure the set is emptied rather than left as it was, so old ids are not taken
        // for files present. The signal below goes out either way, even when the ids are the same
        // as before.
        m_downloaded.clear();
    }
    emit downloadedChanged();
}

void AmbienceService::wire()
{
    AmbienceController *controller = m_controller.get();
    // The controller is the context object of the connections made here, so they end when it is
    // destroyed.
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::stateChanged, controller,
            [controller](const ReaderPrefs &prefs) { controller->onPrefsChanged(prefs); });
    // A first read that finds no stored row changes no value, so only this says the preferences are in.
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, controller, [controller] {
        // Later preference changes pass here too, so onPrefsLoaded can be called many times in a
        // run.
        if (ReaderPrefsNotifier::instance().loaded())
            controller->onPrefsLoaded(ReaderPrefsNotifier::instance().state());
    });
    TtsNotifier &speech = SpeechService::instance().notifier();
    connect(&speech, &TtsNotifier::stateChanged, controller, [this, controller](const TtsState &previous, const TtsState &next) {
        // The controller learns the status before the director reacts to it. The director is
        // looked up at each change because it may not exist yet when this connection is made.
        controller->onSpeechStatus(next.status);
        if (m_director)
            m_director->onTts(previous, next);
    });
    connect(&m_tracks, &AmbienceTracks::changed, controller, [controller] { controller->onTracksChanged(); });
    speech.sleepTimerHook = [controller]() -> QCoro::Task<> {
        // The hook's task ends when the fade does, so a caller that awaits it can act after the
        // beds are silent.
        auto fading = controller->fadeOutAll();
        co_await fading;
    };
    // The catalogue once per run; the controller hears of it through the track list.
    [](AmbienceCatalogService *catalog, AmbienceTracks *tracks) -> QCoro::Task<> {
        // The closure is a temporary, gone at the end of this statement, while the coroutine may
        // resume later. The two pointers are therefore parameters, kept in the coroutine's frame;
        // as captures they would dangle after the first suspension.
        auto reading = catalog->tracks();
        QList<AmbienceTrack> list = co_await reading;
        tracks->setCatalogue(std::move(list));
    }(m_catalog.get(), &m_tracks);
    refreshDownloaded();
}

void AmbienceService::appPaused()
{
    // Speech that plays on keeps its beds; otherwise the soundscape rests while the window is away.
    if (SpeechService::instance().notifier().state().status != TtsStatus::playing)
        m_controller->pauseForSystem(QStringLiteral("background"));
}

// The name has to equal the one in appPaused(). This also runs when speech was playing and no hold
// was taken.
void AmbienceService::appResumed() { m_controller->resumeFromSystem(QStringLiteral("background")); }

void AmbienceService::ensureDirector()
{
    // Each activation of a reader comes through here; returning early keeps the hook and the
    // connections from being set up twice.
    if (m_director)
        return;
    CinematicDeps deps;
    deps.clock = &AppScope::instance().clock();
    deps.prefs = [] { return ReaderPrefsNotifier::instance().state(); };
    deps.remoteFlag = [](const QString &key) { return RemoteConfigManager::instance().getBool(key); };
    deps.speech = [] { return SpeechService::instance().notifier().state(); };
    deps.plan = [] { return VoicePlanHub::instance().currentPlan(); };
    deps.setScene = [this](std::optional<QString> id) -> QCoro::Task<> {
        auto setting = m_controller->setSceneAmbient(std::move(id));
        co_await setting;
    };
    deps.makePlayer = []() -> std::unique_ptr<EffectPlayer> { return std::make_unique<EngineEffectPlayer>(); };
    deps.mixWithOthers = [] { return TtsAudioSession::instance().mixWithOthers(); };
    deps.library = std::make_unique<SfxLibrary>(&AmbienceService::supportDir, &SfxLibrary::defaultCacheDir);
    m_director = std::make_unique<CinematicDirector>(std::move(deps));
    CinematicDirector *director = m_director.get();
    SpeechService::instance().notifier().cueHook = [director](TtsCueMoment moment, int paragraph) -> QCoro::Task<> {
        auto cue = director->onCue(moment, paragraph);
        co_await cue;
    };
    connect(&VoicePlanHub::instance(), &VoicePlanHub::planChanged, director, [director] { director->syncScene(); });
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::stateChanged, director,
            [director, last = std::make_shared<std::pair<bool, bool>>(false, false)](const ReaderPrefs &p) {
                // Syncs the scene only when one of these two switches changes, not at every
                // preference change. The remembered pair starts as false, false: if the first
                // change seen is to another preference while ttsCinematic is already on, true,
                // false differs and syncs once, and the next unrelated change compares equal and
                // does nothing. The pair is held by a shared pointer because the lambda's captures
                // are const.
                const std::pair<bool, bool> now{p.ttsCinematic, p.ttsMultiVoice};
                if (now != *last) {
                    *last = now;
                    director->syncScene();
                }
            });
    // Speech may already be running when the director is made, and no signal will repeat that, so
    // its current state is handed over once, with no previous state. It comes last, when the hook
    // and connections are ready.
    director->onTts(std::nullopt, SpeechService::instance().notifier().state());
}

void installAmbience()
{
    AmbienceService &service = AmbienceService::instance();
    // The source keeps a bare reference to the service, so the service has to outlive it.
    AppScope::instance().set<AmbienceSettingsSource>(std::make_unique<AppAmbienceSettingsSource>(service));
    ReaderScreenHooks &reader = ReaderScreenHooks::instance();
    reader.setActionHandler(QStringLiteral("ambience"), [](const QVariantMap &context) { openSheet(context, QString(), true); });
    QObject::connect(&reader, &ReaderScreenHooks::readerActiveChanged, &service, [&service, &reader] {
        // The signal also tells of a reader being left, which changes nothing here.
        if (!reader.readerActive())
            return;
        // The director comes first, so it is already listening when the beds start again.
        service.ensureDirector();
        service.controller().resumeIfAutoStart();
    });
    DesktopWindow::instance().setReleasePlayers(QStringLiteral("ambience"), [&service]() -> QCoro::Task<> {
        // Disposes the players but keeps both objects, which the service still owns. The director
        // is missing when no reader was opened in this run.
        service.controller().dispose();
        if (CinematicDirector *director = service.director())
            director->dispose();
        // Nothing is awaited; this statement is what makes the lambda a coroutine, so that it
        // yields the task the close sequence expects.
        co_return;
    });
}
