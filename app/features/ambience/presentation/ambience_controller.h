#pragma once

#include "features/ambience/data/ambience_catalog_service.h"
#include "features/ambience/domain/ambience_track.h"
#include "features/ambience/player/ambience_bed.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/tts/domain/tts_state.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Clock;
class TtsAudioSession;

struct BedState {
    QString trackId;  // empty: none chosen
    bool enabled = false;
    double volume = 0.25;
    bool isPlaying = false;
    bool isLoading = false;
    std::optional<double> progress;
    // "offline", "wifiOnly", "network", "checksum" or "load".
    std::optional<QString> error;
    bool operator==(const BedState &) const = default;
};

struct AmbienceState {
    BedState ambient;
    BedState music = [] {
        BedState s;
        s.volume = 0.15;
        return s;
    }();
    const BedState &of(AmbienceBed bed) const { return bed == AmbienceBed::music ? music : ambient; }
    BedState &of(AmbienceBed bed) { return bed == AmbienceBed::music ? music : ambient; }
    bool operator==(const AmbienceState &) const = default;
};

// What the controller needs from the rest of the application; tests give fakes.
struct AmbienceControllerDeps {
    Clock *clock = nullptr;
    AmbienceTracks *tracks = nullptr;
    std::function<ReaderPrefs()> readPrefs;
    // Whether the stored preferences have been read yet (absent: they are there from the start). Until they
    // are, the controller waits for them before it takes the beds' stored state and the start hold.
    std::function<bool()> prefsLoaded;
    std::function<QCoro::Task<>(std::function<ReaderPrefs(const ReaderPrefs &)>)> updatePrefs;
    std::function<std::unique_ptr<BedAudio>()> makeAudio;
    // Where a catalogue track's download lies, and its address.
    std::function<QString(const AmbienceTrack &)> localPath;
    std::function<QString(const AmbienceTrack &)> downloadUrl;
    std::function<QCoro::Task<>(AmbienceTrack, QString, std::function<void(double)>)> download;
    // A download completed: whatever lists the downloaded tracks reads again.
    std::function<void()> downloadsChanged;
    TtsAudioSession *session = nullptr;
    TtsStatus initialSpeech = TtsStatus::idle;
};

// The one owner of the soundscape's playback for the whole run: it keeps both beds in step with the reader
// preferences and the speech state, starts (downloading first when needed), fades, ducks and silences them, and
// lets the cinematic director put a scene ambience on the ambient bed. Screens call its operations and watch
// its state.
class AmbienceController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kDefaultAmbientVolume = 0.25;
    static constexpr double kDefaultMusicVolume = 0.15;
    static double defaultVolume(AmbienceBed bed)
    {
        return bed == AmbienceBed::music ? kDefaultMusicVolume : kDefaultAmbientVolume;
    }

    explicit AmbienceController(AmbienceControllerDeps deps, QObject *parent = nullptr);
    ~AmbienceController() override;

    const AmbienceState &state() const { return m_state; }
    const std::optional<QString> &sceneAmbient() const { return m_sceneAmbient; }
    AmbienceTracks &tracks() const { return *m_deps.tracks; }
    // The bed's player holder, none before it first sounded.
    AmbienceBedPlayer *bedPlayer(AmbienceBed bed) const;
    bool startHeld() const { return m_startHeld; }
    const SystemPauseGate &pauseGate() const { return m_pauseGate; }

    // What the controller listens to (the wiring connects them).
    void onPrefsChanged(const ReaderPrefs &prefs);
    // The stored preferences have been read (also when there were none to read).
    void onPrefsLoaded(const ReaderPrefs &prefs);
    void onSpeechStatus(TtsStatus status);
    void onTracksChanged();

    QCoro::Task<> setEnabled(AmbienceBed bed, bool on);
    QCoro::Task<> selectTrack(AmbienceBed bed, QString trackId);
    // Live while dragging; not saved.
    QCoro::Task<> setVolume(AmbienceBed bed, double value);
    QCoro::Task<> commitVolume(AmbienceBed bed);
    QCoro::Task<> resetVolume(AmbienceBed bed);
    // Only a built-in ambient track counts; anything else clears the scene.
    QCoro::Task<> setSceneAmbient(std::optional<QString> trackId);
    QCoro::Task<> pauseForSystem(QString reason);
    QCoro::Task<> resumeFromSystem(QString reason);
    // Both beds off, saved (a scene ambience stays).
    QCoro::Task<> fadeOutAll();
    QCoro::Task<> resumeIfAutoStart();
    void dispose();

signals:
    void stateChanged();

private:
    // The build's reading of the preferences: ducking, shuffle, the start hold and each bed's stored state.
    void takeStoredPrefs(const ReaderPrefs &prefs);
    bool wants(AmbienceBed bed) const;
    std::optional<AmbienceTrack> effectiveTrack(AmbienceBed bed) const;
    double targetGain(AmbienceBed bed) const;
    AmbienceBedPlayer &ensureBed(AmbienceBed bed);
    void updateBed(AmbienceBed bed, const std::function<void(BedState &)> &change);
    void syncFromPrefs(const ReaderPrefs &prefs);
    QCoro::Task<> apply();
    QCoro::Task<> applyBed(AmbienceBed bed);
    QCoro::Task<> applyVolumes();
    QCoro::Task<QString> ensureLocalFile(AmbienceBed bed, AmbienceTrack track);
    QCoro::Task<> persist(AmbienceBed bed, std::optional<bool> enabled, std::optional<QString> trackId,
                          std::optional<double> volume);
    void onMusicCompleted();

    AmbienceControllerDeps m_deps;
    AmbienceState m_state;
    std::map<AmbienceBed, std::unique_ptr<AmbienceBedPlayer>> m_beds;
    SystemPauseGate m_pauseGate;
    bool m_ttsPlaying = false;
    bool m_duckUnderTts = true;
    bool m_shuffle = false;
    bool m_disposed = false;
    bool m_startHeld = false;
    bool m_waitingForPrefs = false;
    std::optional<QString> m_sceneAmbient;
    std::function<void()> m_removeInterruptionListener;
};
