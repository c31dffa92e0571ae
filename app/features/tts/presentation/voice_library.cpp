/*
 * Keeps the state of the offline voices in memory (installed list, active voice, download
 * progress, playing sample) and signals each change of it. Installed voices and the active choice
 * are read from the database by coroutines, while downloads report through the download manager's
 * progress signal. Because the library may be destroyed or a newer request may overtake during an
 * await, coroutines hold a QPointer to it and compare a counter before they touch state. Speech,
 * audiobooks and the sample player are reached through hooks, each tested before it is called.
 */
#include "features/tts/presentation/voice_library.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"
#include "features/audiobooks/player/audiobook_player.h"
#include "features/audiobooks/presentation/audiobook_notifier.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "features/tts/data/tts_model_catalog_service.h"
#include "features/tts/data/voice_perf_store.h"
#include "features/tts/presentation/speech_service.h"

#include <QPointer>

VoiceLibrary::VoiceLibrary(AppDatabase &db, HttpClient &catalogClient, PreferenceStore &prefs, Clock &clock,
                           const QString &cdnBase, Hooks hooks, QObject *parent)
    : QObject(parent), m_db(db), m_prefs(prefs), m_hooks(std::move(hooks)), m_registry(db),
      m_downloadClient(std::make_unique<HttpClient>()),
      m_catalog(std::make_unique<TtsModelCatalogService>(catalogClient, prefs, clock, cdnBase)),
      m_espeak(std::make_unique<EspeakDataResolver>(EspeakDataResolver::forApplication())),
      m_downloads(std::make_unique<TtsModelDownloadManager>(m_registry, *m_downloadClient))
{
    m_downloads->setEspeakResolver(m_espeak.get());
    // The event is stored before the signal goes out, so a slot that calls latestProgress() reads
    // this event and not the previous one.
    connect(m_downloads.get(), &TtsModelDownloadManager::progress, this,
            [this](const QString &id, const DownloadProgress &event) {
                m_progress.insert(id, event);
                emit progressChanged(id);
                // A finished install (or a voice registered from an archive on disk) is a new installed voice.
                if (event.phase == DownloadPhase::installed)
                    refreshInstalled();
            });
    // The table is written elsewhere too (the engine choice drops a voice whose folder is gone, a restore
    // writes rows): the lists follow every committed change of it.
    connect(&m_db, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        if (tables.contains(QStringLiteral("installed_tts_models")))
            refreshInstalled();
    });
    // Both reads run on after the constructor returns. Until they finish, the installed list and
    // the active id are not marked known.
    refreshInstalled();
    readActive();
}

VoiceLibrary::~VoiceLibrary()
{
    m_downloads->dispose();
    m_catalog->dispose();
    releasePlayer();
}

VoiceLibrary &VoiceLibrary::instance()
{
    return AppScope::instance().get<VoiceLibrary>();
}

std::unique_ptr<VoiceLibrary> VoiceLibrary::create(AppScope &scope)
{
    // The hooks look the services up on each call instead of keeping pointers, so a service that
    // is absent at that moment is skipped.
    Hooks hooks;
    hooks.reloadEngine = [] {
        if (auto *speech = AppScope::instance().find<SpeechService>()) {
            // The task is dropped on purpose: QCoro tasks start at once and run on without their
            // handle, so the caller doesn't wait for the reload.
            auto reload = speech->notifier().reloadEngine();
            Q_UNUSED(reload);
        }
    };
    hooks.makePlayer = [] { return std::make_unique<EngineAudiobookPlayer>(); };
    // Pauses whichever of speech and audiobook is playing, so a sample isn't heard over them.
    // Nothing here resumes them when the sample ends.
    hooks.pauseOtherAudio = [] {
        if (auto *speech = AppScope::instance().find<SpeechService>(); speech && speech->notifier().state().status == TtsStatus::playing) {
            auto pausing = speech->notifier().pause();
            Q_UNUSED(pausing);
        }
        if (auto *books = AppScope::instance().find<AudiobookService>()) {
            const auto *active = std::get_if<AudiobookActive>(&books->notifier().state());
            if (active && active->playing) {
                auto pausing = books->notifier().pause();
                Q_UNUSED(pausing);
            }
        }
    };
    // The catalogue goes through the shared client (nothing is set on it for speech); archives through a
    // plain one of the download manager's own.
    DioClient &dio = DioClient::instance();
    if (!dio.isInitialised())
        dio.init();
    auto library = std::make_unique<VoiceLibrary>(DatabaseService::instance().db(), dio.dio(), scope.prefs(), scope.clock(),
                                                  ServiceEndpoints::chapterCdnOrigin(), std::move(hooks));
    // The quality notifier stays owned by the speech service; the library gets a plain pointer,
    // which may be null.
    if (auto *speech = scope.find<SpeechService>())
        library->setSupertonicQuality(speech->supertonicQuality());
    return library;
}

// Fetches the catalogue, then copies its languages and names onto the installed voices. That
// second step is optional: if it throws, the failure is logged and the fetched models are still
// returned.
QCoro::Task<QList<CatalogModel>> VoiceLibrary::loadCatalog(bool checkHead)
{
    const QPointer<VoiceLibrary> self(this);
    auto getting = m_catalog->getCatalog(true, checkHead);
    const TtsCatalog catalog = co_await getting;
    // With the library gone its registry is gone too, so the sync is skipped, but the caller still
    // gets the models.
    if (!self)
        co_return catalog.models;
    try {
        QList<InstalledModelRegistry::DisplayRecord> records;
        records.reserve(catalog.models.size());
        for (const CatalogModel &m : catalog.models)
            records.append({m.language, m.id, m.name});
        auto syncing = m_registry.syncDisplayMetadata(std::move(records));
        const int changed = co_await syncing;
        if (changed > 0 && self) {
            logLine(QStringLiteral("DownloadVoices"), QStringLiteral("re-synced %1 installed voice(s)").arg(changed));
            auto reading = refreshInstalled();
            co_await reading;
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("DownloadVoices"), QStringLiteral("metadata sync failed: ") + QString::fromUtf8(e.what()));
    }
    co_return catalog.models;
}

// Unlike loadCatalog(), asks with the catalogue service's default arguments and leaves the
// installed voices' metadata alone.
QCoro::Task<QList<CatalogModel>> VoiceLibrary::cachedCatalog()
{
    auto getting = m_catalog->getCatalog();
    const TtsCatalog catalog = co_await getting;
    co_return catalog.models;
}

QCoro::Task<> VoiceLibrary::refreshInstalled()
{
    const QPointer<VoiceLibrary> self(this);
    // Example: read 1 is waiting when a table change starts read 2. The counter is now 2, so read
    // 1 finds 1 != 2 and drops its list, whichever finishes first.
    const int turn = ++m_installedReads;
    try {
        auto listing = m_registry.listInstalled();
        QList<InstalledModel> list = co_await listing;
        // Only the newest read is kept: an older one may have started before a change.
        if (!self || turn != m_installedReads)
            co_return;
        m_installed = std::move(list);
        m_installedKnown = true;
        emit installedChanged();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("DownloadVoices"), QStringLiteral("installed voices not read: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> VoiceLibrary::readActive()
{
    const QPointer<VoiceLibrary> self(this);
    // Only setActiveOfflineModel() raises this counter, so a difference after the await means the
    // user's choice must not be overwritten by the row.
    const int writes = m_activeWrites;
    try {
        auto reading = readSpeechPrefsRow(m_db);
        const std::optional<ReaderPrefsLocal> row = co_await reading;
        // A voice chosen while the row was read is newer than what it says.
        if (!self || writes != m_activeWrites)
            co_return;
        // No row yet gives an empty id, the same value remove() stores when the active voice goes.
        m_activeId = row ? row->ttsOfflineActiveModelId : QString();
        m_activeKnown = true;
        emit activeChanged();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("DownloadVoices"), QStringLiteral("active voice not read: ") + QString::fromUtf8(e.what()));
    }
}

// Shows the choice at once and stores it afterwards. Returns false only when the write failed.
QCoro::Task<bool> VoiceLibrary::setActiveOfflineModel(QString id)
{
    const QPointer<VoiceLibrary> self(this);
    // Raised before the write, so that a readActive() already under way discards its result.
    ++m_activeWrites;
    m_activeId = id;
    m_activeKnown = true;
    emit activeChanged();
    try {
        ReaderPrefsCompanion change;
        change.ttsOfflineActiveModelId = id;
        auto writing = writeSpeechPrefs(m_db, change);
        co_await writing;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("DownloadVoices"), QStringLiteral("active voice not stored: ") + QString::fromUtf8(e.what()));
        // Memory already holds the id that wasn't stored; reading the row again brings back what
        // the database has. This read takes its counter after the raise above, so it is accepted
        // unless another choice follows.
        if (self)
            readActive();
        co_return false;
    }
    // Reached only after the write has succeeded, so the reload never runs ahead of the stored
    // choice.
    if (self && m_hooks.reloadEngine)
        m_hooks.reloadEngine();
    co_return true;
}

void VoiceLibrary::enqueue(const CatalogModel &model)
{
    // The request settles at once or starts the pipeline; its outcome comes as progress.
    auto run = [](QPointer<VoiceLibrary> self, CatalogModel voice) -> QCoro::Task<> {
        try {
            auto enqueueing = self->m_downloads->enqueue(std::move(voice));
            co_await enqueueing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("DownloadVoices"), QStringLiteral("install not started: ") + QString::fromUtf8(e.what()));
        }
    };
    run(QPointer<VoiceLibrary>(this), model);
}

std::optional<DownloadProgress> VoiceLibrary::latestProgress(const QString &id) const
{
    const auto it = m_progress.constFind(id);
    return it == m_progress.cend() ? std::nullopt : std::optional<DownloadProgress>(*it);
}

// Unregisters first and changes memory only when that succeeded, so a failure leaves progress,
// active voice and list as they were.
QCoro::Task<> VoiceLibrary::remove(QString id)
{
    const QPointer<VoiceLibrary> self(this);
    try {
        auto removing = m_registry.unregister(id);
        co_await removing;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("DownloadVoices"), QStringLiteral("voice not removed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    m_progress.remove(id);
    emit progressChanged(id);
    // Clearing goes through setActiveOfflineModel(), which also stores the empty id and reloads
    // the engine.
    if (m_activeId == id) {
        auto clearing = setActiveOfflineModel(QString());
        co_await clearing;
    }
    if (self) {
        auto reading = refreshInstalled();
        co_await reading;
    }
}

// A store that can't be read counts as no measurement, so callers need no error handling.
std::optional<double> VoiceLibrary::measuredCost(TtsModelEngine engine) const
{
    try {
        return VoicePerfStore(m_prefs).highestCostForEngine(engine);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The one place where the sample state changes. Callers pass at most one non-empty id, so a voice
// is either loading or playing, and repeating the same state emits nothing.
void VoiceLibrary::setSample(const QString &loading, const QString &playing)
{
    if (loading == m_sampleLoading && playing == m_samplePlaying)
        return;
    m_sampleLoading = loading;
    m_samplePlaying = playing;
    emit sampleChanged();
}

void VoiceLibrary::releasePlayer()
{
    if (!m_player)
        return;
    // Disconnected before disposal, so nothing the player emits while closing reaches this object.
    m_player->disconnect(this);
    m_player->dispose();
    m_player.reset();
}

// Ends the sample but keeps the player for the next one.
void VoiceLibrary::stopSample()
{
    // Makes a toggleSample() still waiting for its player to open give up when it wakes.
    ++m_sampleTurn;
    if (m_player) {
        // Drops the handlers tied to the previous voice; without this they would pile up on the
        // reused player with each sample.
        m_player->disconnect(this);
        try {
            m_player->pause();
        } catch (...) {
        }
    }
    setSample({}, {});
}

// Starts a voice's sample, or stops it if that voice is already loading or playing. True also
// covers a stop and a start overtaken by a newer one. An empty address returns false and leaves
// the current sample running.
QCoro::Task<bool> VoiceLibrary::toggleSample(QString voiceId, QString sampleUrl)
{
    if (m_sampleLoading == voiceId || m_samplePlaying == voiceId) {
        stopSample();
        co_return true;
    }
    if (sampleUrl.isEmpty())
        co_return false;
    stopSample();
    if (m_hooks.pauseOtherAudio)
        m_hooks.pauseOtherAudio();
    const QPointer<VoiceLibrary> self(this);
    // Read after stopSample() has raised it. Example: voice A waits with turn 1, a tap on B makes
    // it 2, and A then sees 1 != 2 and leaves without connecting or playing.
    const int turn = m_sampleTurn;
    setSample(voiceId, {});
    try {
        if (!m_player && m_hooks.makePlayer)
            m_player = m_hooks.makePlayer();
        if (!m_player)
            throw std::runtime_error("no audio player");
        AudiobookPlayer *player = m_player.get();
        // The engine plays only http(s) addresses (samples are never local files or other schemes).
        auto opening = player->open({AudiobookPart{QString(), 0, 0, sampleUrl}}, 0);
        co_await opening;
        if (!self || turn != m_sampleTurn)
            co_return true;
        // Connected only once the sample is open and still wanted, so an overtaken start leaves no
        // handlers behind.
        connect(player, &AudiobookPlayer::completed, this, [this, voiceId] {
            if (m_samplePlaying == voiceId)
                stopSample();
        });
        connect(player, &AudiobookPlayer::playbackError, this, [this, voiceId](const QString &message) {
            logLine(QStringLiteral("VoiceSamplePlayer"), voiceId + QStringLiteral(" failed: ") + message);
            stopSample();
            // Reports failures after the start; one while opening is told by the false result
            // instead.
            emit sampleFailed(voiceId);
        });
        setSample({}, voiceId);
        player->play();
        co_return true;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("VoiceSamplePlayer"), voiceId + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        // An overtaken start must not clear the state, which by now belongs to the newer sample.
        if (self && turn == m_sampleTurn)
            setSample({}, {});
        co_return false;
    }
}
