/*
 * Builds the application's speech controller, hands it the database, accounts, engines and reader
 * as callbacks, and passes its state on to the screens. create() gathers those callbacks through
 * applicationDeps() and constructs the service; wire() must follow before the reader, mini
 * players, settings page or window can reach speech. From then on commands travel inward through
 * handlers on shared seams, and each state or word change travels outward through publish(). The
 * handlers refer to the controller directly, so the destructor takes them off the seams before it
 * destroys the controller. Most callbacks are coroutines, so lifetimes across a suspension matter
 * throughout.
 */
#include "features/tts/presentation/speech_service.h"

#include "features/audiobooks/player/audiobook_player.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/data/progress_push_throttle.h"
#include "features/auth/domain/account_state.h"
#include "features/books/data/book_repository.h"
#include "features/cultivation/seams/cultivation_tracker.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/reader/data/chapter_service.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "features/tts/data/offline/offline_tts_engine.h"
#include "features/tts/data/voice_perf_store.h"
#include "features/tts/domain/voice_filters.h"
#include "features/tts/presentation/media_session.h"
#include "features/tts/presentation/voice_library.h"
#include "shared/components/qml_opener.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/desktop/desktop_window.h"
#include "core/shortcuts/app_shortcuts_host.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/presentation/providers/reader_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/data/speechd_synthesiser.h"
#include "features/tts/data/system_synthesiser_open.h"
#include "features/tts/domain/device_tts_engine.h"
#include "shared/components/now_playing.h"
#include "shared/utils/novel_utils.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <utility>

// Gives nullopt when the row with id 1 does not exist yet, which callers treat as nothing stored.
// A database failure is not caught here and reaches whoever awaits the task.
QCoro::Task<std::optional<ReaderPrefsLocal>> readSpeechPrefsRow(AppDatabase &db)
{
    auto select = db.run([table = db.readerPrefs()](SqlConnection &conn) -> std::optional<ReaderPrefsLocal> {
        const QList<ReaderPrefsLocal> rows = conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
        return rows.isEmpty() ? std::nullopt : std::optional<ReaderPrefsLocal>(rows.first());
    });
    co_return co_await select;
}

// Callers set only the columns they mean to change on the companion. The statement is built up
// front and the job holds its own copy, so the job does not depend on this function's locals.
// Failures are thrown to the awaiting caller.
QCoro::Task<> writeSpeechPrefs(AppDatabase &db, ReaderPrefsCompanion change)
{
    const SqlStatement statement = db.readerPrefs().update(change, SqlFilter());
    auto job = [statement](SqlConnection &conn) { return conn.execute(statement); };
    auto write = db.run(std::move(job));
    co_await write;
}

namespace {

// There is no default case, so a compiler that checks switches over enums can point out a newly
// added TtsStatus. Until it gets a case of its own, such a value reads as idle.
SpeechStatus snapshotStatus(TtsStatus status)
{
    switch (status) {
    case TtsStatus::preparing:
        return SpeechStatus::preparing;
    case TtsStatus::playing:
        return SpeechStatus::playing;
    case TtsStatus::paused:
        return SpeechStatus::paused;
    case TtsStatus::idle:
        break;
    }
    return SpeechStatus::idle;
}

// Makes the same translation as snapshotStatus, for the reader's enum. Change the two together, or
// the reader and the mini players will show different states for the same speech.
ReaderSpeechState::Status readerStatus(TtsStatus status)
{
    switch (status) {
    case TtsStatus::preparing:
        return ReaderSpeechState::Status::preparing;
    case TtsStatus::playing:
        return ReaderSpeechState::Status::playing;
    case TtsStatus::paused:
        return ReaderSpeechState::Status::paused;
    case TtsStatus::idle:
        break;
    }
    return ReaderSpeechState::Status::idle;
}

// Takes a pointer so that callbacks can store the database and pass it on by value. The database
// has to outlive the read.
QCoro::Task<std::optional<ReaderPrefsLocal>> readPrefsRow(AppDatabase *db)
{
    auto read = readSpeechPrefsRow(*db);
    co_return co_await read;
}

// Without a QGuiApplication, as in a process with only a core application, there is no window
// state to ask, so the answer is true. With one, only ApplicationActive counts: an inactive but
// still visible window is not in the foreground.
bool applicationInForeground()
{
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return !gui || gui->applicationState() == Qt::ApplicationActive;
}

} // namespace

// The mini players' pause, resume and stop.
class SpeechService::Controls final : public SpeechControls
{
public:
    // Keeps a plain reference, so this object must not be used after the notifier is gone. The
    // service's destructor takes it off the hub and destroys it before resetting the notifier.
    explicit Controls(TtsNotifier &notifier) : m_notifier(notifier) {}
    // These three overrides return nothing, so the notifier's tasks are dropped. A QCoro task
    // starts at once and runs on without its handle, but the mini player cannot tell from the call
    // when the work is finished.
    void pause() override { m_notifier.pause(); }
    void resume() override { m_notifier.resume(); }
    void stop() override { m_notifier.stop(); }
    std::unique_ptr<QObject> followNovelRow(const QString &novelKey) override
    {
        // The caller gets null rather than a watch while the database is closed, and has to allow
        // for it. Otherwise it owns the returned object, and destroying that object ends the
        // following.
        if (!DatabaseService::instance().isOpen())
            return nullptr;
        auto watch = DatabaseService::instance().db().watchNovelByKey(novelKey);
        QueryWatcher<std::optional<NovelLocal>> *w = watch.get();
        // The watcher is also the connection's context object, so its raw pointer cannot be used
        // by this lambda after the watcher is destroyed. The notifier has a separate lifetime and
        // is held through QPointer, because the caller may keep the watch longer. An update
        // without a row leaves the present title and cover alone, while a row without a cover
        // passes an empty address.
        QObject::connect(w, &QueryWatcherBase::updated, w, [notifier = QPointer<TtsNotifier>(&m_notifier), w] {
            if (const std::optional<NovelLocal> &row = w->value(); row && notifier)
                notifier->updateNowPlayingMetadata(ttsCoverUriForRow(*row, coverStorageAccess()).value_or(QString()),
                                                    NovelDisplay::displayTitle(*row));
        });
        QObject::connect(w, &QueryWatcherBase::failed, w, [](const QString &error) {
            logLine(QStringLiteral("TtsNotifier"), QStringLiteral("novel row unavailable: ") + error);
        });
        return watch;
    }

private:
    TtsNotifier &m_notifier;
};

// The speech preferences page's view of the engines: the stored engine choice, the system voice in use, the
// installed offline voices with the active one, and the Supertonic quality.
class AppSpeechSettingsSource final : public SpeechSettingsSource
{
public:
    AppSpeechSettingsSource(TtsNotifier &notifier, AppDatabase &db, VoiceLibrary &voices, SupertonicQualityNotifier *quality)
        : m_notifier(notifier), m_db(db), m_voices(voices), m_quality(quality)
    {
        // stateChanged also reports changes this page does not show, such as the paragraph being
        // spoken. Comparing the voice names keeps the page from refreshing on each of them.
        connect(&notifier, &TtsNotifier::stateChanged, this, [this](const TtsState &previous, const TtsState &next) {
            if (previous.voiceName != next.voiceName)
                emit changed();
        });
        connect(&voices, &VoiceLibrary::installedChanged, this, &SpeechSettingsSource::changed);
        connect(&voices, &VoiceLibrary::activeChanged, this, &SpeechSettingsSource::changed);
        if (quality)
            connect(quality, &SupertonicQualityNotifier::qualityChanged, this, &SpeechSettingsSource::changed);
        // The read begins during construction but may finish later. Until then preferredEngine()
        // answers with the default view and engineChoiceKnown() with false; changed() tells the
        // page when to ask again.
        load();
    }
    QString preferredEngine() const override { return ttsPreferredEngineName(m_view.preferredEngine); }
    QString activeModelId() const override { return m_voices.activeModelId(); }
    QList<Model> installedModels() const override
    {
        QList<Model> models;
        for (const InstalledModel &m : m_voices.installed())
            models.append(Model{m.id, ttsModelEngineName(m.engine), m.name, m.sizeBytes, m.language});
        return models;
    }
    QString systemVoiceName() const override { return m_notifier.state().voiceName; }
    // A service built directly from a notifier has no quality setting. That reads as not high, and
    // choosing a quality then does nothing.
    bool highQuality() const override { return m_quality && m_quality->quality() == SupertonicQuality::high; }
    void chooseHighQuality(bool on) override
    {
        if (m_quality)
            m_quality->choose(on ? SupertonicQuality::high : SupertonicQuality::saver);
    }
    void chooseActiveModel(const QString &id) override
    {
        // The task is not awaited. A new active voice comes back through activeChanged, which the
        // constructor forwards as changed().
        auto choosing = m_voices.setActiveOfflineModel(id);
        Q_UNUSED(choosing);
    }
    void setSpeed(double speed) override { m_notifier.setSpeed(speed); }
    void speakSnippet(const QString &text) override
    {
        auto speaking = m_notifier.speakSnippet(text);
        Q_UNUSED(speaking);
    }
    // Lets a page tell a default that merely stands in from a known choice. It turns true once the
    // row has been read, even if there was no row, or once a choice has been written; a failed
    // read alone leaves it false.
    bool engineChoiceKnown() const override { return m_known; }
    void choosePreferredEngine(const QString &engine) override
    {
        // The result is dropped here, so a failed write shows only in the log. A caller that must
        // know whether the choice was stored uses storePreferredEngine instead.
        auto storing = store(ttsPreferredEngineParse(engine));
        Q_UNUSED(storing);
    }
    QCoro::Task<bool> storePreferredEngine(QString engine) override
    {
        auto storing = store(ttsPreferredEngineParse(engine));
        co_return co_await storing;
    }
    // The sheet recommending a voice for the interface language, over the visible window.
    void showFirstUseOfflinePrompt() override
    {
        callQmlOpener({}, "velmoraFirstUseVoiceOpener",
                      QByteArrayLiteral("import QtQml\nimport Velmora.Tts\nQtObject {\n"
                                        "  function open(host, a) { VoicePrompts.openFirstUse(host) }\n}\n"),
                      "open", QStringLiteral("FirstUseOfflinePrompt"));
    }

private:
    QCoro::Task<> load()
    {
        // The page's source can be destroyed while the read is suspended. The guard sits in the
        // coroutine's own frame, so it can still be tested afterwards, and no member is touched
        // once it is null.
        const QPointer<AppSpeechSettingsSource> self(this);
        try {
            // Taken before the read suspends. If it is 0 here and the user picks an engine
            // meanwhile, store() raises m_choices to 1, the two no longer match, and the older row
            // is not laid over the new choice.
            const int choicesBefore = m_choices;
            auto select = readPrefsRow(&m_db);
            const std::optional<ReaderPrefsLocal> row = co_await select;
            if (!self)
                co_return;
            // A choice made while the row was read is newer than what it says; no row yet is the default choice.
            if (row && m_choices == choicesBefore)
                m_view = TtsPrefsView{ttsPreferredEngineParse(row->ttsPreferredEngine), row->ttsOfflineActiveModelId};
            m_known = true;
            emit changed();
        } catch (const std::exception &e) {
            logLine(QStringLiteral("TtsNotifier"), QStringLiteral("engine choice not read: ") + QString::fromUtf8(e.what()));
        }
    }
    // Writes the choice, then rebinds the engine so the next utterance uses it; false when it was not written.
    QCoro::Task<bool> store(TtsPreferredEngine engine)
    {
        const QPointer<AppSpeechSettingsSource> self(this);
        // The count and the view change before the first suspension, so a load() still waiting
        // sees that it has been overtaken, and the page shows the choice without waiting for the
        // disk.
        ++m_choices;
        m_view.preferredEngine = engine;
        emit changed();
        try {
            ReaderPrefsCompanion change;
            change.ttsPreferredEngine = ttsPreferredEngineName(engine);
            auto write = writeSpeechPrefs(m_db, change);
            co_await write;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("TtsNotifier"), QStringLiteral("engine choice not stored: ") + QString::fromUtf8(e.what()));
            // The failure path returns without using any member, since the source may have been
            // destroyed during the write. m_known stays as it was, because nothing new is known
            // about the row.
            co_return false;
        }
        // The write succeeded even though the source is gone, so the answer is still true. The
        // engine is not rebound in that case, as the notifier is reached through a member of this
        // object.
        if (!self)
            co_return true;
        // Written, the choice is what the row says from now on.
        m_known = true;
        emit changed();
        // Reloading has to come after the write. The engine factory is given a callback that reads
        // the preferred engine from the row, so reloading earlier could bind the old engine again.
        auto reload = m_notifier.reloadEngine();
        co_await reload;
        co_return true;
    }

    TtsNotifier &m_notifier;
    AppDatabase &m_db;
    VoiceLibrary &m_voices;
    // Not owned, and null when the service was built without a quality setting; each use checks
    // it.
    SupertonicQualityNotifier *m_quality = nullptr;
    TtsPrefsView m_view;
    bool m_known = false;
    // Number of engine choices made through store(), counted whether or not the write succeeds.
    // load() compares it before and after its read.
    int m_choices = 0;
};

SpeechService &SpeechService::instance()
{
    return AppScope::instance().get<SpeechService>();
}

std::unique_ptr<SpeechService> SpeechService::create(AppScope &scope)
{
    // The setting is loaded before the notifier exists, so the first engine already gets the
    // stored quality. The raw pointer taken from it stays valid when ownership moves into the
    // service, because moving a unique_ptr does not move the object it points to.
    auto quality = std::make_unique<SupertonicQualityNotifier>(scope.prefs());
    quality->load();
    SupertonicQualityNotifier *setting = quality.get();
    TtsNotifierDeps deps = applicationDeps(DatabaseService::instance().db());
    deps.supertonicQuality = [setting] { return setting->quality(); };
    auto service = std::make_unique<SpeechService>(std::make_unique<TtsNotifier>(std::move(deps)));
    // The callback above answers when the notifier asks for the quality; this connection tells it
    // of a change made in between. Both are needed for an engine already in use to follow the
    // setting.
    connect(setting, &SupertonicQualityNotifier::qualityChanged, service->m_notifier.get(), &TtsNotifier::setSupertonicQuality);
    service->m_quality = std::move(quality);
    return service;
}

// Takes a finished notifier and attaches it to nothing. m_quality stays null unless create() fills
// it, and no seam knows of the service until wire() runs.
SpeechService::SpeechService(std::unique_ptr<TtsNotifier> notifier) : m_notifier(std::move(notifier))
{
}

SpeechService::~SpeechService()
{
    // A service that was never wired put nothing on the seams and must not clear what belongs to
    // another. The scope's objects are looked up with find(), which can come back empty, because
    // during shut-down some of them may already have been destroyed.
    if (m_wired) {
        TtsProgressOwner::clearCallback();
        if (auto *window = AppScope::instance().find<DesktopWindow>())
            window->setReleasePlayers(QStringLiteral("speech"), {});
        if (auto *speech = AppScope::instance().find<ReaderSpeech>()) {
            // Each of these handlers holds a reference to the notifier that is about to be
            // destroyed. A handler added in wire() needs a matching line here, or the reader could
            // call into a destroyed object.
            speech->startHandler = {};
            speech->stopHandler = {};
            speech->pauseHandler = {};
            speech->resumeHandler = {};
            speech->dismissHeavyVoiceHandler = {};
            speech->metadataHandler = {};
            speech->pageFollowerHandler = {};
            speech->languageDisplayName = {};
        }
        if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
            hooks->setActionHandler(QStringLiteral("selectionSpeak"), {});
        // Shut-down resets the scope newest first: the hub may be gone already.
        if (auto *hub = AppScope::instance().find<NowPlayingHub>(); hub && hub->speechControls() == m_controls.get())
            hub->setSpeechControls(nullptr);
    }
    // A system voice still speaking at the end of the run is stopped and given a moment to settle before the
    // process goes on to tear its plugin down; the daemon's connections close on their own threads, and one
    // stuck on a daemon that does not answer is left to the end of the process.
    m_controls.reset();
    // The notifier goes before m_quality, because its quality callback holds a raw pointer to that
    // setting. It also goes before the retired voices are counted, so that a system voice let go
    // with it can be among those waited for.
    m_notifier.reset();
    if (QtSystemSynthesiser::retiredCount() > 0 && QCoreApplication::instance())
        QtSystemSynthesiser::settleRetired(2500);
    QtSystemSynthesiser::endForExit();
    SpeechdSynthesiser::endConnections(std::chrono::milliseconds(1000));
}

// Gives a null service when no backend could be opened, so the caller has to check. Both
// parameters are taken by value, which keeps the backend list alive in the coroutine's frame; the
// clock is only pointed to and must outlive the engine.
QCoro::Task<std::unique_ptr<TtsService>> makeSystemTtsEngine(Clock *clock, QStringList backends)
{
    auto opening = openSystemSynthesiser(backends);
    SystemSynthesiserOpening opened = co_await opening;
    // Which backend speaks and why the ones before it were passed over, said once (again only when it
    // changes): every engine rebuild asks again.
    static QString said;
    // Composed before opened.synth is moved into the engine below, since the pointer would be null
    // afterwards. A backend that opened with nothing to explain gives only its name; one reached
    // after others were passed over gives its name, a colon and the reason.
    const QString line = !opened.synth     ? QStringLiteral("system speech unavailable: ") + opened.why
                         : opened.why.isEmpty() ? QStringLiteral("system speech through ") + opened.backend
                                                : QStringLiteral("system speech through ") + opened.backend + QStringLiteral(": ") + opened.why;
    // exchange stores the new line and returns the old one, so comparing and remembering are one
    // step. The first call compares against an empty string and logs; a rebuild with the same
    // outcome stays silent; a switch to another backend logs again.
    if (std::exchange(said, line) != line)
        logLine(QStringLiteral("tts"), line);
    if (!opened.synth)
        co_return std::unique_ptr<TtsService>();
    auto engine = std::make_unique<DeviceTtsEngine>(std::move(opened.synth), *clock, applicationInForeground);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The engine is also the connection's context object, so Qt drops the connection when the
        // engine is destroyed. That is what allows the lambda to hold a raw pointer while
        // ownership passes to the caller.
        DeviceTtsEngine *raw = engine.get();
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, raw, [raw] { raw->lifecycleChanged(); });
    }
    co_return std::unique_ptr<TtsService>(std::move(engine));
}

TtsNotifierDeps SpeechService::applicationDeps(AppDatabase &db)
{
    // The callbacks outlive this function, so they capture by value: the database as a plain
    // pointer, which must stay valid as long as they are used, and helpers they have in common as
    // shared pointers. Many look up their singleton when called rather than now, so those services
    // need not exist yet when the notifier is built.
    TtsNotifierDeps deps;
    deps.clock = &AppScope::instance().clock();
    deps.voicePlans = &VoicePlanHub::instance();
    // A measurement made in saver quality is recorded twice, once as the model's cost and once as
    // the Supertonic saver cost. Other measurements touch only the first.
    deps.recordVoiceCost = [](TtsModelEngine engine, const QString &modelId, double cost, bool saverQuality) {
        VoicePerfStore store(AppScope::instance().prefs());
        store.recordCost(engine, modelId, cost);
        if (saverQuality)
            store.recordSupertonicSaverCost(cost);
    };
    AppDatabase *database = &db;
    auto readRow = [database] { return readPrefsRow(database); };
    deps.readSettings = [readRow]() -> QCoro::Task<std::optional<TtsSettingsRow>> {
        auto read = readRow();
        const std::optional<ReaderPrefsLocal> row = co_await read;
        if (!row)
            co_return std::nullopt;
        co_return TtsSettingsRow{row->ttsSpeed, row->ttsPitch, row->ttsVoice, row->ttsLanguage, row->ttsAutoLanguage};
    };
    // An absent field leaves its column out of the change, so storing a new speed does not
    // overwrite a voice chosen elsewhere. Errors are not caught here and reach the notifier.
    deps.writeSettings = [database](TtsSettingsWrite write) -> QCoro::Task<> {
        ReaderPrefsCompanion change;
        if (write.speed)
            change.ttsSpeed = *write.speed;
        if (write.pitch)
            change.ttsPitch = *write.pitch;
        if (write.voice)
            change.ttsVoice = *write.voice;
        if (write.language)
            change.ttsLanguage = *write.language;
        if (write.autoLanguage)
            change.ttsAutoLanguage = *write.autoLanguage;
        auto run = writeSpeechPrefs(*database, change);
        co_await run;
    };
    // Reads the row anew on each call instead of keeping a copy. An engine reload therefore sees
    // the choice that AppSpeechSettingsSource has just written.
    auto readPrefsView = [readRow]() -> QCoro::Task<std::optional<TtsPrefsView>> {
        auto read = readRow();
        const std::optional<ReaderPrefsLocal> row = co_await read;
        if (!row)
            co_return std::nullopt;
        co_return TtsPrefsView{ttsPreferredEngineParse(row->ttsPreferredEngine), row->ttsOfflineActiveModelId};
    };
    Clock *clock = deps.clock;
    auto makeDevice = [clock]() { return makeSystemTtsEngine(clock); };
    // One registry serves the voice lookups and the last-use stamps of the offline engines. Shared
    // ownership keeps it alive for an engine or a pending stamp that outlasts the factory.
    auto registry = std::make_shared<InstalledModelRegistry>(db);
    TtsInstalledVoices voices;
    voices.get = [registry](QString id) { return registry->get(id); };
    voices.list = [registry] { return registry->listInstalled(); };
    voices.unregister = [registry](QString id) { return registry->unregister(id); };
    voices.dirExists = [](const QString &dir) { return QDir(dir).exists(); };
    // Offline voices run in the synthesis worker when this build has the runtime; otherwise the engine says
    // it is not available.
    auto espeak = std::make_shared<EspeakDataResolver>(EspeakDataResolver::forApplication());
    auto makeOffline = [registry, espeak](const InstalledModel &model) -> std::unique_ptr<TtsService> {
        if (!offlineRuntimeAvailable())
            return std::make_unique<UnavailableOfflineEngine>(model);
        OfflineEngineDeps engineDeps;
        engineDeps.resolveEspeakData = [espeak] { return espeak->resolve(); };
        engineDeps.touchLastUsed = [registry](const QString &id) {
            // The closure is a temporary that is gone at the end of this statement, while the
            // coroutine may still be suspended. The registry and id are therefore passed as
            // parameters, which are copied into the coroutine's frame, and not captured. Nobody
            // awaits the result, so exceptions have to be caught inside.
            [](std::shared_ptr<InstalledModelRegistry> r, QString modelId) -> QCoro::Task<> {
                try {
                    auto touching = r->touchLastUsed(modelId);
                    co_await touching;
                } catch (const std::exception &e) {
                    logLine(QStringLiteral("OfflineTtsEngine"), QStringLiteral("last use not stamped: ") + QString::fromUtf8(e.what()));
                }
            }(registry, id);
        };
        engineDeps.makePlayer = [] { return std::make_unique<EngineAudiobookPlayer>(); };
        engineDeps.appInForeground = applicationInForeground;
        return std::make_unique<OfflineTtsEngine>(model, std::move(engineDeps));
    };
    deps.factory = std::make_shared<TtsEngineFactory>(readPrefsView, makeDevice, voices, makeOffline);
    // A signed-in account's web novels send the place to the server too, at most once a minute per chapter.
    auto pushes = std::make_shared<ProgressPushThrottle>([](ProgressPush push) -> QCoro::Task<bool> {
        // Sends the time recorded when the place was saved, not the time of posting. A push the
        // throttle has held back still carries the moment the listener was there.
        auto posting = ProgressSyncService::instance().postProgress(push.chapterIdx, push.clientUpdatedAt, push.novelKey,
                                                                   push.fraction);
        co_return co_await posting;
    });
    // Works on the same throttle that saveProgress offers to, so it can release a place still
    // being held back. A second throttle here would have nothing to flush.
    deps.flushProgressPush = [pushes] { pushes->flush(); };
    // While speech owns a novel's place the reader holds back its own writes, so speech writes it.
    deps.saveProgress = [database, pushes](QString key, int chapterIdx, int paragraphIdx, int paragraphCount, bool touch) {
        // The place is stored as the share of paragraphs before the current one: paragraph 5 of 20
        // gives 0.25, and the last one, index 19, gives 0.95. An empty chapter gives 0.0 instead
        // of dividing by zero, and an index beyond the count is held at 1.0.
        const double fraction = paragraphCount > 0 ? std::clamp(double(paragraphIdx) / paragraphCount, 0.0, 1.0) : 0.0;
        // A captureless lambda with everything passed as parameters, so the coroutine's frame owns
        // its copies and does not depend on this callback still existing when the write completes.
        return [](AppDatabase *db, std::shared_ptr<ProgressPushThrottle> throttle, QString familyKey, int chapter,
                  double place, bool touchLastRead) -> QCoro::Task<bool> {
            try {
                const QDateTime now = QDateTime::currentDateTimeUtc();
                auto write = writeReadingPlace(*db, familyKey, chapter, place, touchLastRead);
                co_await write;
                // Reached only after the local write has succeeded, so the server is not offered a
                // place this device failed to keep. The sign-in state is checked at each save, so
                // signing in or out takes effect from the next one.
                if (isSyncableNovelKey(familyKey) && AccountStateSource::instance().current().signedIn())
                    throttle->offer(ProgressPush{familyKey, chapter, place, now});
                co_return true;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("TTS"), QStringLiteral("persist reading progress failed: ") + QString::fromUtf8(e.what()));
            }
            co_return false;
        }(database, pushes, key, chapterIdx, fraction, touch);
    };
    deps.readerPrefs = [] { return ReaderPrefsNotifier::instance().state(); };
    // Chapters without the reader: a novel's from the chapter store (fetched and stored when missing), a
    // book's sections from the book store. A failure reaches the caller: the move to the next chapter tries
    // again (and logs each attempt), the other callers treat it as no text.
    deps.directFetch = [](QString key, int idx) -> QCoro::Task<std::optional<TtsChapterText>> {
        // Book keys carry the prefix book:, five characters that the book store does not expect,
        // hence mid(5): book:abc is looked up as abc. The chapterCount query below cuts the key in
        // the same way.
        if (key.startsWith(QLatin1String("book:"))) {
            auto reading = BookRepository::instance().sectionText(key.mid(5), idx);
            const SectionResult section = co_await reading;
            co_return TtsChapterText{section.text, section.title};
        }
        auto reading = ChapterService::instance().getContent(key, idx);
        const ChapterResult chapter = co_await reading;
        co_return TtsChapterText{chapter.content, chapter.title};
    };
    deps.chapterCount = [database](QString key) -> QCoro::Task<std::optional<int>> {
        const bool book = key.startsWith(QLatin1String("book:"));
        auto select = database->select(book ? QStringLiteral("SELECT section_count FROM user_books WHERE book_key = ?")
                                            : QStringLiteral("SELECT chapter_count FROM novels WHERE novel_key = ?"),
                                       {book ? key.mid(5) : key});
        const QList<SqlRow> rows = co_await select;
        // A missing row and a value that is not an integer, such as NULL, both give nullopt. The
        // caller can thus tell an unknown count from a count of zero.
        if (rows.isEmpty() || rows.first().values().isEmpty())
            co_return std::nullopt;
        const SqlValue &value = rows.first().values().first();
        co_return std::holds_alternative<qint64>(value) ? std::optional<int>(int(std::get<qint64>(value))) : std::nullopt;
    };
    deps.fetchAhead = [](QString key, int idx) -> QCoro::Task<> {
        // The returned text is discarded. The call is made because getContent stores a missing
        // chapter, so that it is already there when speech moves on to it.
        auto fetching = ChapterService::instance().getContent(key, idx);
        co_await fetching;
    };
    deps.handOffAutoDownload = [](QString key, int idx) -> QCoro::Task<> {
        auto handing = AutoDownloadManager::instance().onReaderChapter(key, idx);
        co_await handing;
    };
    deps.creditListened = [](const QString &novelKey, int chapterIdx, int wordCount) {
        CultivationTracker::instance().commitChapter(chapterIdx, novelKey, wordCount, true);
    };
    // While the reader shows a chapter translated, speech reads the translation (and waits for a free
    // engine's paragraph).
    deps.narratorText = [](const QString &novelKey, int chapterIdx, int paragraphIdx) -> std::optional<TtsNarratorText> {
        // Asked for one paragraph at a time, so turning translation on or off in the reader takes
        // effect in the middle of a chapter. nullopt, meaning no translated text, comes back when
        // no reader is active, the novel is unknown, or the view has nothing for this paragraph.
        ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
        if (!hooks.translationViewFor || !hooks.readerActive() || novelKey.isEmpty())
            return std::nullopt;
        const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor(novelKey);
        std::optional<ReaderNarratorText> answer = view ? view->narratorText(chapterIdx, paragraphIdx) : std::nullopt;
        if (!answer)
            return std::nullopt;
        return TtsNarratorText{answer->text, answer->language, std::move(answer->wait)};
    };
    deps.textRulesFor = [](const QString &novelKey) -> std::function<QString(const QString &)> {
        // An empty function means there are no rules to apply, so the caller has to test it before
        // calling. The hook is looked up each time because the reader may install it later than
        // this callback is made.
        const auto &rulesFor = ReaderScreenHooks::instance().textRulesFor;
        if (!rulesFor || novelKey.isEmpty())
            return {};
        return rulesFor(novelKey).apply;
    };
    deps.textRulesLoaded = [](QString novelKey) -> QCoro::Task<> {
        const auto &loaded = ReaderScreenHooks::instance().textRulesLoaded;
        if (!loaded || novelKey.isEmpty())
            co_return;
        auto loading = loaded(novelKey);
        co_await loading;
    };
    return deps;
}

// A chapter speech loads from the reader (its stored text, else the chapter opened on screen), read in its
// translation while the reader shows translations.
static QCoro::Task<std::optional<TtsChapterText>> speechChapterFromReader(QString novelKey, int chapterIdx)
{
    // With no loader installed, or when the loader finds no text, the answer is nullopt. The novel
    // key is a by-value parameter, so it stays the same while the loads below are suspended, even
    // if speech moves to another novel.
    const auto &loader = ReaderSpeech::instance().chapterText;
    if (!loader)
        co_return std::nullopt;
    auto load = loader(chapterIdx);
    const std::optional<ReaderSpeech::ChapterText> text = co_await load;
    if (!text)
        co_return std::nullopt;
    TtsChapterText chapter{text->content, text->title};
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const std::shared_ptr<ReaderTranslationView> view =
        hooks.translationViewFor && hooks.readerActive() && !novelKey.isEmpty() ? hooks.translationViewFor(novelKey) : nullptr;
    if (view) {
        // Translation is an extra: if it fails, the chapter is read in its stored text. Both
        // results are awaited before either is used, so an exception while fetching the title
        // leaves the text untranslated too. A blank result is not a failure; a translated text
        // with a blank title keeps the stored title.
        try {
            auto translating = view->translationForTts(chapterIdx);
            const std::optional<QString> translated = co_await translating;
            auto titling = view->translatedTitleForTts(chapterIdx);
            const std::optional<QString> title = co_await titling;
            if (translated && !translated->trimmed().isEmpty())
                chapter.content = *translated;
            if (title && !title->trimmed().isEmpty())
                chapter.title = *title;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("TTS"), QStringLiteral("translated chapter unavailable: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return chapter;
}

void SpeechService::wire(const std::function<void(std::function<void()>)> &onResume)
{
    // A second call would connect the signals again, and each change would then be published
    // twice. The flag also tells the destructor that there are handlers to remove.
    if (m_wired)
        return;
    m_wired = true;
    // Capturing this reference by reference binds the lambdas to the notifier object itself, not
    // to the local name, so they remain usable after wire() returns for as long as the notifier
    // lives.
    TtsNotifier &notifier = *m_notifier;
    // Back in front, an automatic move to the next chapter that could not be made in the background (the reader
    // opens a chapter that is not stored only in the foreground) is tried again.
    onResume([&notifier] {
        auto retrying = notifier.resumePendingAutoAdvance();
        Q_UNUSED(retrying);
    });
    ReaderSpeech &speech = ReaderSpeech::instance();

    speech.startHandler = [&notifier](const ReaderSpeech::StartRequest &request) {
        TtsNotifier::StartArgs args{request.chapterIdx, request.content, request.title, request.coverUri,
                                    request.familyKey, request.workTitle, request.paragraphIdx};
        // A paragraph the user picked goes through startAtParagraph; any other start goes through
        // startChapter, with the same arguments in both cases. The index alone cannot decide this,
        // since paragraph 0 can be picked too.
        if (request.chosenParagraph)
            notifier.startAtParagraph(std::move(args));
        else
            notifier.startChapter(std::move(args));
    };
    speech.stopHandler = [&notifier] { notifier.stop(); };
    speech.pauseHandler = [&notifier] {
        auto pausing = notifier.pause();
        Q_UNUSED(pausing);
    };
    speech.resumeHandler = [&notifier] {
        auto resuming = notifier.resume();
        Q_UNUSED(resuming);
    };
    speech.dismissHeavyVoiceHandler = [&notifier] { notifier.dismissHeavyVoiceNotice(); };
    speech.metadataHandler = [&notifier](const QString &coverUri, const QString &workTitle) {
        notifier.updateNowPlayingMetadata(coverUri, workTitle);
    };
    speech.pageFollowerHandler = [&notifier](bool on) { notifier.setPageFollower(on); };
    // The language notice names a language as the voice lists do: in that language's own words.
    speech.languageDisplayName = [](const QString &code) { return ttsLanguageDisplayName(code); };
    // The selection's Speak (and a pronunciation rule's preview): the passage once, in place of the chapter.
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("selectionSpeak"), [&notifier](const QVariantMap &context) {
        auto speaking = notifier.speakSnippet(context.value(QStringLiteral("text")).toString());
        Q_UNUSED(speaking);
    });
    // Whether speech mixes with or ducks other sound follows the preferences from now on. Turning character
    // voices on or off recasts the chapter being spoken; other preference changes leave the cast alone.
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    // Set once by hand because stateChanged reports only later changes. Without this, the stored
    // choices would not apply until some preference was altered.
    TtsAudioSession::instance().setMixWithOthers(prefs.state().ttsMixWithOtherAudio);
    TtsAudioSession::instance().setDuckOthers(prefs.state().ttsDuckOtherAudio);
    // The lambda is mutable because it remembers the last character-voice setting. Going from off
    // to on, exchange returns off, the values differ and the voices are recast; a following change
    // to some other preference finds on twice and returns early.
    connect(&prefs, &ReaderPrefsNotifier::stateChanged, &notifier,
            [&notifier, multiVoice = prefs.state().ttsMultiVoice](const ReaderPrefs &next) mutable {
                TtsAudioSession::instance().setMixWithOthers(next.ttsMixWithOtherAudio);
                TtsAudioSession::instance().setDuckOthers(next.ttsDuckOtherAudio);
                if (std::exchange(multiVoice, next.ttsMultiVoice) == next.ttsMultiVoice)
                    return;
                auto recasting = notifier.refreshVoices();
                Q_UNUSED(recasting);
            });
    // The reader's navigators and loader are read when used: the open reader replaces them as it moves.
    notifier.chapterLoader = [&notifier](int chapterIdx) { return speechChapterFromReader(notifier.state().novelKey, chapterIdx); };

    // m_quality may be null here, which the source allows for. Its constructor begins reading the
    // stored engine choice straight away.
    AppScope::instance().set<SpeechSettingsSource>(std::make_unique<AppSpeechSettingsSource>(
        notifier, DatabaseService::instance().db(), VoiceLibrary::instance(), m_quality.get()));

    // The key is returned only while speech is preparing or playing. Paused or idle speech gives
    // an empty string and so claims no novel, which lets the reader write its own place again.
    TtsProgressOwner::setCallback([&notifier]() -> QString {
        return notifier.state().playingOrPreparing() ? notifier.state().novelKey : QString();
    });
    m_controls = std::make_unique<Controls>(notifier);
    NowPlayingHub::instance().setSpeechControls(m_controls.get());
    // Closing the window keeps the listening place (a pause writes it), then ends speech.
    DesktopWindow::instance().setReleasePlayers(QStringLiteral("speech"), [&notifier]() -> QCoro::Task<> {
        // The pause is awaited before stop() is called, so that its write of the listening place
        // is done before speech ends.
        auto pausing = notifier.pause();
        co_await pausing;
        auto stopping = notifier.stop();
        co_await stopping;
    });

    // Speaking failed for want of any voice: the application's prompt (the speech player's) offers help.
    connect(&notifier, &TtsNotifier::noVoicePrompt, this, [] {
        if (const auto &show = AppShortcutsHooks::instance().showTtsNoVoicePrompt)
            show();
    });
    connect(&notifier, &TtsNotifier::stateChanged, this, [this] { publish(); });
    connect(&notifier, &TtsNotifier::wordPositionChanged, this, [this] { publish(); });
    // The connections above report changes only, so the starting state is sent once by hand to the
    // reader and the hub.
    publish();
}

// Copies the notifier's state into two forms, one for the reader and one for the hub behind the
// mini players. It runs on every state and word change, so work added here is repeated often
// during speech.
void SpeechService::publish()
{
    const TtsState &s = m_notifier->state();
    ReaderSpeech &speech = ReaderSpeech::instance();
    // The reader installs its navigators on the seam; the controller's flags follow them. A move runs the one
    // installed when it is made: the reader replaces them as it and speech move on.
    auto navigator = [&speech](std::function<void()> ReaderSpeech::*go) -> TtsNotifier::Navigator {
        if (!(speech.*go))
            return {};
        return [&speech, go]() -> QCoro::Task<> {
            // Runs a copy, because the move may make the reader replace this very member, and that
            // would destroy the function while it is still executing.
            if (const std::function<void()> move = speech.*go)
                move();
            co_return;
        };
    };
    // The navigators are handed over only when their presence disagrees with the notifier's flags.
    // publish() itself runs on stateChanged, so setting them each time could set it off again
    // without end.
    if (bool(speech.nextChapter) != s.hasNextChapter || bool(speech.previousChapter) != s.hasPrevChapter)
        m_notifier->setChapterNavigators(navigator(&ReaderSpeech::nextChapter), navigator(&ReaderSpeech::previousChapter));

    ReaderSpeechState next;
    next.status = readerStatus(s.status);
    next.novelKey = s.novelKey;
    next.chapterIdx = s.chapterIdx;
    next.paragraphIdx = s.paragraphIdx;
    next.languageNotice = s.languageNotice.value_or(QString());
    next.heavyVoiceNotice = s.heavyVoiceNotice.value_or(QString());
    // A word position can still belong to the chapter just left. Unless its chapter matches the
    // current one, the word fields keep their defaults and nothing is highlighted in the wrong
    // text.
    if (const auto &word = m_notifier->wordPosition(); word && word->chapterIdx == s.chapterIdx) {
        next.spokenWords = word->words;
        next.spokenWordIndex = word->wordIndex;
    }
    speech.setState(next);

    SpeechSnapshot snapshot;
    snapshot.status = snapshotStatus(s.status);
    snapshot.novelKey = s.novelKey;
    // The hub is not given a negative index: -1 becomes 0 here, while the reader's state above
    // receives the -1 unchanged.
    snapshot.chapterIdx = std::max(s.chapterIdx, 0);
    snapshot.chapterTitle = s.chapterTitle;
    snapshot.novelTitle = s.novelTitle;
    snapshot.coverUrl = s.coverUrl;
    NowPlayingHub::instance().setSpeech(snapshot);
}
