/*
 * Keeps the ambient and the music bed in line with the stored preferences, the user's choices, the
 * current scene and the system pauses. Inputs change the shared state or the pause gate and then
 * run apply, which compares what each bed should do with what its player does and loads, fades or
 * adjusts it. User choices that are to last go through persist, which updates the state, writes
 * the preferences and then applies. Steps that go on after a wait first check that the controller
 * still exists and is not disposed.
 */
#include "features/ambience/presentation/ambience_controller.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/state/owner_guard.h"
#include "features/ambience/data/ambience_downloads.h"
#include "features/tts/presentation/media_session.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const QString kAmbienceTag = QStringLiteral("Ambience");
const QString kTtsReason = QStringLiteral("tts");

struct BedPrefs {
    QString trackId;
    bool enabled;
    double volume;
};

BedPrefs bedPrefs(const ReaderPrefs &p, AmbienceBed bed)
{
    if (bed == AmbienceBed::music)
        return {p.musicTrack, p.musicEnabled, p.musicVolume};
    return {p.ambientTrack, p.ambientEnabled, p.ambientVolume};
}

// Works on a copy and replaces the three fields of one bed, so the other preferences pass through
// unchanged.
ReaderPrefs withBedPrefs(ReaderPrefs p, AmbienceBed bed, const BedState &s)
{
    if (bed == AmbienceBed::music) {
        p.musicTrack = s.trackId;
        p.musicEnabled = s.enabled;
        p.musicVolume = s.volume;
    } else {
        p.ambientTrack = s.trackId;
        p.ambientEnabled = s.enabled;
        p.ambientVolume = s.volume;
    }
    return p;
}

}  // namespace

AmbienceController::AmbienceController(AmbienceControllerDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
    m_ttsPlaying = m_deps.initialSpeech == TtsStatus::playing;
    // Speech that is already paused sends no new status now. Without this entry the beds could
    // start during that pause.
    if (m_deps.initialSpeech == TtsStatus::paused)
        m_pauseGate.add(kTtsReason);
    if (m_deps.session)
        m_removeInterruptionListener = m_deps.session->addInterruptionListener([](bool) {});
    // Made before the stored preferences were read, the controller would take the defaults for them, and the
    // stored "on" arriving later would then start a bed that the start hold must keep silent.
    if (m_deps.prefsLoaded && !m_deps.prefsLoaded())
        m_waitingForPrefs = true;
    else
        takeStoredPrefs(m_deps.readPrefs());
}

// Fills the state without starting anything or telling listeners; that is left to the caller.
void AmbienceController::takeStoredPrefs(const ReaderPrefs &prefs)
{
    m_duckUnderTts = prefs.ambienceDuckUnderTts;
    m_shuffle = prefs.musicShuffle;
    // The hold applies when a bed is stored as on but automatic start is off. The state then shows
    // both beds off although the preferences say on, and syncFromPrefs must not copy that "on".
    m_startHeld = !prefs.ambienceAutoStart && (prefs.ambientEnabled || prefs.musicEnabled);
    for (AmbienceBed bed : kAmbienceBeds) {
        const BedPrefs stored = bedPrefs(prefs, bed);
        BedState &s = m_state.of(bed);
        s.trackId = stored.trackId;
        s.volume = stored.volume;
        s.enabled = prefs.ambienceAutoStart && stored.enabled;
    }
}

void AmbienceController::onPrefsLoaded(const ReaderPrefs &prefs)
{
    // Works once: after the first preferences were taken, later ones go through syncFromPrefs.
    if (m_disposed || !m_waitingForPrefs)
        return;
    m_waitingForPrefs = false;
    const AmbienceState before = m_state;
    takeStoredPrefs(prefs);
    if (m_state != before)
        emit stateChanged();
    // Not awaited: a QCoro task runs at once up to its first wait and carries on by itself even
    // though the returned task is dropped.
    apply();
}

AmbienceController::~AmbienceController() { dispose(); }

void AmbienceController::dispose()
{
    if (m_disposed)
        return;
    // Set before the players are disposed, because ending a ramp resumes its waiter at once, and
    // that waiter must find the controller closed.
    m_disposed = true;
    // The member is emptied before the call, so the listener is removed no more than once.
    if (m_removeInterruptionListener)
        std::exchange(m_removeInterruptionListener, {})();
    for (auto &[bed, player] : m_beds)
        player->dispose();
    m_beds.clear();
    if (m_deps.session)
        m_deps.session->release(AudioClaim::ambience);
}

AmbienceBedPlayer *AmbienceController::bedPlayer(AmbienceBed bed) const
{
    const auto it = m_beds.find(bed);
    return it == m_beds.end() ? nullptr : it->second.get();
}

// Players are made on demand, so a bed that was never started has none and bedPlayer returns null
// for it.
AmbienceBedPlayer &AmbienceController::ensureBed(AmbienceBed bed)
{
    std::unique_ptr<AmbienceBedPlayer> &slot = m_beds[bed];
    if (!slot)
        slot = std::make_unique<AmbienceBedPlayer>(*m_deps.clock, m_deps.makeAudio);
    return *slot;
}

// The change is made on a copy and compared, so stateChanged is emitted only for a real difference
// and listeners see the finished state.
void AmbienceController::updateBed(AmbienceBed bed, const std::function<void(BedState &)> &change)
{
    AmbienceState next = m_state;
    change(next.of(bed));
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit stateChanged();
}

// A scene's track stands in for the chosen ambient track without overwriting it; the chosen one
// counts again once the scene is cleared. The result is empty when the id no longer resolves.
std::optional<AmbienceTrack> AmbienceController::effectiveTrack(AmbienceBed bed) const
{
    if (bed == AmbienceBed::ambient && m_sceneAmbient)
        return m_deps.tracks->resolve(bed, *m_sceneAmbient);
    return m_deps.tracks->resolve(bed, m_state.of(bed).trackId);
}

bool AmbienceController::wants(AmbienceBed bed) const
{
    // A system pause outranks everything else, the scene included.
    if (m_pauseGate.isPaused())
        return false;
    // A scene's track plays even while the ambient bed is switched off.
    if (bed == AmbienceBed::ambient && m_sceneAmbient)
        return effectiveTrack(bed).has_value();
    return m_state.of(bed).enabled && effectiveTrack(bed).has_value();
}

double AmbienceController::targetGain(AmbienceBed bed) const
{
    // With ducking on, a volume of 0.5 becomes 0.3 while speech plays.
    return m_disposed ? 0.0 : ambienceGain(m_duckUnderTts, m_ttsPlaying, m_state.of(bed).volume);
}

void AmbienceController::onPrefsChanged(const ReaderPrefs &prefs)
{
    if (m_disposed)
        return;
    // A change that arrives before the loaded notice brings the stored values as well, so it is
    // treated as that notice.
    if (m_waitingForPrefs) {
        onPrefsLoaded(prefs);
        return;
    }
    m_duckUnderTts = prefs.ambienceDuckUnderTts;
    if (prefs.musicShuffle != m_shuffle) {
        m_shuffle = prefs.musicShuffle;
        // A looping track does not report its end, and shuffle needs that report to choose the
        // next one. The running track is switched over without a restart.
        if (AmbienceBedPlayer *music = bedPlayer(AmbienceBed::music))
            music->setLooping(!m_shuffle);
    }
    syncFromPrefs(prefs);
}

void AmbienceController::syncFromPrefs(const ReaderPrefs &prefs)
{
    AmbienceState next = m_state;
    for (AmbienceBed bed : kAmbienceBeds) {
        const BedPrefs stored = bedPrefs(prefs, bed);
        BedState &s = next.of(bed);
        s.trackId = stored.trackId;
        s.volume = stored.volume;
        // Track and volume are taken over even during the start hold; only the switch is left
        // alone.
        if (!m_startHeld)
            s.enabled = stored.enabled;
    }
    // The controller's own writes end here: persist changes the state before it saves, so the
    // returning preferences bring nothing new.
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit stateChanged();
    apply();
}

void AmbienceController::onSpeechStatus(TtsStatus status)
{
    if (m_disposed)
        return;
    // Only paused speech silences the beds. Playing or any other status lifts the reason, and
    // playing then lowers the level instead.
    if (status == TtsStatus::paused)
        pauseForSystem(kTtsReason);
    else
        resumeFromSystem(kTtsReason);
    const bool playing = status == TtsStatus::playing;
    // A level ramp is needed only when speech starts or stops playing, not for changes between
    // other statuses.
    if (playing != m_ttsPlaying) {
        m_ttsPlaying = playing;
        applyVolumes();
    }
}

void AmbienceController::onTracksChanged()
{
    if (!m_disposed)
        apply();
}

QCoro::Task<> AmbienceController::apply()
{
    const OwnerGuard self(this);
    // One bed after the other: the second waits until the first has finished its download and
    // fade.
    for (AmbienceBed bed : kAmbienceBeds) {
        auto applying = applyBed(bed);
        co_await applying;
        if (!self)
            co_return;
    }
    // Audio focus is given back only when neither bed plays, since both share one claim.
    if (!m_disposed && !m_state.ambient.isPlaying && !m_state.music.isPlaying && m_deps.session)
        m_deps.session->release(AudioClaim::ambience);
}

QCoro::Task<> AmbienceController::applyBed(AmbienceBed bed)
{
    if (m_disposed)
        co_return;
    const OwnerGuard self(this);
    if (wants(bed)) {
        const AmbienceTrack track = *effectiveTrack(bed);
        AmbienceBedPlayer &player = ensureBed(bed);
        // The right track is already running, so only its level is adjusted; loading it again
        // would restart it from silence.
        if (player.loadedTrackId() == track.id && player.isRunning()) {
            auto volumes = applyVolumes();
            co_await volumes;
            co_return;
        }
        updateBed(bed, [](BedState &s) {
            s.isLoading = true;
            s.error.reset();
        });
        try {
            auto locating = ensureLocalFile(bed, track);
            const QString source = co_await locating;
            // The download may have taken long, and the controller may have been closed in the
            // meantime.
            if (!self || m_disposed)
                co_return;
            // The bed was switched off or moved to another track while its file came: the later request rules.
            const std::optional<AmbienceTrack> now = wants(bed) ? effectiveTrack(bed) : std::nullopt;
            if (!now || now->id != track.id) {
                updateBed(bed, [](BedState &s) {
                    s.isLoading = false;
                    s.progress.reset();
                });
                co_return;
            }
            if (m_deps.session)
                m_deps.session->claim(AudioClaim::ambience);
            std::function<void()> onCompleted;
            // Only music acts on its end; the ambient bed loops in every case. The weak pointer
            // covers an end reported after the controller is gone.
            if (bed == AmbienceBed::music)
                onCompleted = [guard = QPointer<AmbienceController>(this)] {
                    if (guard)
                        guard->onMusicCompleted();
                };
            // Music loops as well unless shuffle is on.
            const bool loop = bed == AmbienceBed::ambient || !m_shuffle;
            auto loading = ensureBed(bed).load(track.id, source, loop, onCompleted);
            co_await loading;
            if (!self || m_disposed)
                co_return;
            // The state says playing before the fade begins, so listeners do not wait out the 800
            // ms.
            updateBed(bed, [](BedState &s) {
                s.isLoading = false;
                s.isPlaying = true;
                s.progress.reset();
                s.error.reset();
            });
            // A listener of that state change may have disposed the controller, which empties the
            // bed map, so the player is looked up again.
            AmbienceBedPlayer *started = bedPlayer(bed);
            if (!started)
                co_return;
            // The target is worked out here, not before the download, so speech that began
            // meanwhile is taken into account.
            auto fading = started->fadeInTo(targetGain(bed));
            co_await fading;
        } catch (const std::exception &e) {
            if (!self || m_disposed)
                co_return;
            logLine(kAmbienceTag, track.id + QStringLiteral(" failed to start: ") + QString::fromUtf8(e.what())
                                      + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
            const auto *download = dynamic_cast<const AmbienceDownloadException *>(&e);
            // Download errors keep their own name; any other failure is reported as "load".
            const QString code = download ? ambienceDownloadErrorName(download->error) : QStringLiteral("load");
            updateBed(bed, [code](BedState &s) {
                s.isLoading = false;
                s.isPlaying = false;
                s.progress.reset();
                s.error = code;
            });
        }
        co_return;
    }
    AmbienceBedPlayer *player = bedPlayer(bed);
    // A bed without a player, or with one that is already silent, needs no fade.
    if (player && player->isRunning()) {
        auto fading = player->fadeOutAndPause();
        co_await fading;
        if (!self || m_disposed)
            co_return;
        // The state keeps saying playing until the fade is over, which also keeps apply from
        // giving up the audio claim too early.
        updateBed(bed, [](BedState &s) {
            s.isPlaying = false;
            s.isLoading = false;
        });
    }
}

QCoro::Task<> AmbienceController::applyVolumes()
{
    const OwnerGuard self(this);
    for (AmbienceBed bed : kAmbienceBeds) {
        // Checked on each pass, which also covers the wait for the previous bed's ramp.
        if (!self || m_disposed)
            co_return;
        AmbienceBedPlayer *player = bedPlayer(bed);
        // A bed that is no longer wanted is fading out: a level change must not cut that fade short.
        if (!player || !player->isRunning() || !wants(bed))
            continue;
        auto ramping = player->ramp(AmbienceBedPlayer::kChange, targetGain(bed));
        co_await ramping;
    }
}

QCoro::Task<QString> AmbienceController::ensureLocalFile(AmbienceBed bed, AmbienceTrack track)
{
    // The ":/" prefix marks a Qt resource. Such a track needs no download and shows no progress.
    if (track.builtIn)
        co_return QStringLiteral(":/") + track.file;
    const QString path = m_deps.localPath(track);
    // A file already on disk is used directly, without touching the progress.
    if (QFileInfo::exists(path))
        co_return path;
    const OwnerGuard self(this);
    updateBed(bed, [](BedState &s) {
        s.isLoading = true;
        s.progress = 0.0;
    });
    auto progress = [guard = QPointer<AmbienceController>(this), bed, id = track.id](double fraction) {
        // Reports can arrive after the controller is gone or the user has chosen another track;
        // these are dropped. Comparing with the chosen track is enough, because scene tracks are
        // built in and are not downloaded.
        if (!guard || guard->m_disposed || guard->m_state.of(bed).trackId != id)
            return;
        guard->updateBed(bed, [fraction](BedState &s) { s.progress = fraction; });
    };
    auto downloading = m_deps.download(track, m_deps.downloadUrl(track), progress);
    co_await downloading;
    if (self && m_deps.downloadsChanged)
        m_deps.downloadsChanged();
    co_return path;
}

// An empty optional leaves its field as it is. The state changes first, so listeners see the
// choice before the write is done; the players follow only after it.
QCoro::Task<> AmbienceController::persist(AmbienceBed bed, std::optional<bool> enabled, std::optional<QString> trackId,
                                          std::optional<double> volume)
{
    const OwnerGuard self(this);
    updateBed(bed, [&](BedState &s) {
        if (enabled)
            s.enabled = *enabled;
        if (trackId)
            s.trackId = *trackId;
        if (volume)
            s.volume = *volume;
        s.error.reset();
    });
    // A copy, so the write carries the values of this call even if the state moves on during the
    // wait.
    const BedState saved = m_state.of(bed);
    auto writing = m_deps.updatePrefs([bed, saved](const ReaderPrefs &p) { return withBedPrefs(p, bed, saved); });
    co_await writing;
    if (!self || m_disposed)
        co_return;
    auto applying = apply();
    co_await applying;
}

QCoro::Task<> AmbienceController::setEnabled(AmbienceBed bed, bool on)
{
    QString trackId = m_state.of(bed).trackId;
    // When the stored track no longer exists, switching on falls back to the first one of the bed,
    // and does nothing if there is none. Switching off needs no track.
    if (on && !m_deps.tracks->resolve(bed, trackId)) {
        const QList<AmbienceTrack> tracks = m_deps.tracks->forBed(bed);
        if (tracks.isEmpty())
            co_return;
        trackId = tracks.first().id;
    }
    if (on)
        m_pauseGate.remove(kTtsReason);  // the user's wish beats the speech pause
    auto persisting = persist(bed, on, trackId, std::nullopt);
    co_await persisting;
}

QCoro::Task<> AmbienceController::selectTrack(AmbienceBed bed, QString trackId)
{
    // An unknown id changes nothing.
    if (!m_deps.tracks->resolve(bed, trackId))
        co_return;
    m_pauseGate.remove(kTtsReason);
    // Choosing a track also switches the bed on, even if it was off.
    auto persisting = persist(bed, true, trackId, std::nullopt);
    co_await persisting;
}

// Meant for a moving slider: it changes the state and the sound but saves nothing. commitVolume
// stores the final value.
QCoro::Task<> AmbienceController::setVolume(AmbienceBed bed, double value)
{
    const double clamped = std::clamp(value, 0.0, 1.0);
    updateBed(bed, [clamped](BedState &s) { s.volume = clamped; });
    auto volumes = applyVolumes();
    co_await volumes;
}

QCoro::Task<> AmbienceController::commitVolume(AmbienceBed bed)
{
    auto persisting = persist(bed, std::nullopt, std::nullopt, m_state.of(bed).volume);
    co_await persisting;
}

QCoro::Task<> AmbienceController::resetVolume(AmbienceBed bed)
{
    const double value = defaultVolume(bed);
    updateBed(bed, [value](BedState &s) { s.volume = value; });
    // No call of applyVolumes is needed: the apply at the end of persist brings a running bed to
    // the new level.
    auto persisting = persist(bed, std::nullopt, std::nullopt, value);
    co_await persisting;
}

QCoro::Task<> AmbienceController::setSceneAmbient(std::optional<QString> trackId)
{
    std::optional<QString> scene;
    if (trackId) {
        const std::optional<AmbienceTrack> track = m_deps.tracks->resolve(AmbienceBed::ambient, *trackId);
        // Only built-in tracks are accepted, so a scene change does not start a download. Any
        // other id counts as no scene.
        if (track && track->builtIn)
            scene = trackId;
    }
    // Consecutive paragraphs of one scene ask for the same track, and this keeps them from
    // applying again.
    if (scene == m_sceneAmbient)
        co_return;
    m_sceneAmbient = scene;
    auto applying = apply();
    co_await applying;
}

QCoro::Task<> AmbienceController::pauseForSystem(QString reason)
{
    // Only the first reason stops the beds and only the last removal brings them back: with "tts"
    // and "ad" both held, the end of the ad alone leaves them silent.
    if (!m_pauseGate.add(reason))
        co_return;
    auto applying = apply();
    co_await applying;
}

QCoro::Task<> AmbienceController::resumeFromSystem(QString reason)
{
    if (!m_pauseGate.remove(reason))
        co_return;
    auto applying = apply();
    co_await applying;
}

QCoro::Task<> AmbienceController::fadeOutAll()
{
    if (!m_state.ambient.enabled && !m_state.music.enabled)
        co_return;
    const OwnerGuard self(this);
    // Both beds are switched off and saved in one write: saving one bed alone would bring the other's stored
    // "on" back through the preference change, and its re-apply would wait on (or start) that bed's download.
    for (AmbienceBed bed : kAmbienceBeds)
        updateBed(bed, [](BedState &s) {
            s.enabled = false;
            s.error.reset();
        });
    // Taken after both beds were changed, so the single write holds both switches as off.
    const AmbienceState saved = m_state;
    auto writing = m_deps.updatePrefs([saved](const ReaderPrefs &p) {
        return withBedPrefs(withBedPrefs(p, AmbienceBed::ambient, saved.ambient), AmbienceBed::music, saved.music);
    });
    co_await writing;
    if (!self || m_disposed)
        co_return;
    auto applying = apply();
    co_await applying;
}

QCoro::Task<> AmbienceController::resumeIfAutoStart()
{
    if (m_disposed || !m_deps.readPrefs().ambienceAutoStart)
        co_return;
    m_startHeld = false;
    auto applying = apply();
    co_await applying;
}

void AmbienceController::onMusicCompleted()
{
    if (m_disposed || !m_shuffle)
        return;
    QList<AmbienceTrack> others = m_deps.tracks->forBed(AmbienceBed::music);
    // The track that just ended is left out, so it is not played twice in a row. If it was the
    // only one, the music stops here.
    others.removeIf([&](const AmbienceTrack &t) { return t.id == m_state.music.trackId; });
    if (others.isEmpty())
        return;
    const AmbienceTrack &next = others.at(int(QRandomGenerator::system()->bounded(quint32(others.size()))));
    // The pick is saved like a choice of the user. The switch is not passed, so music turned off
    // in the meantime stays off.
    persist(AmbienceBed::music, std::nullopt, next.id, std::nullopt);
}
