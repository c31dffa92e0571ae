#pragma once

#include "shared/components/now_playing.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <set>

// What stands between the players (speech, the audiobook, the soundscape) and the system's media facilities:
// the media-session handler, which shows what plays and lets speech and the audiobook take the one session
// from each other, and the audio session's claims and mixing options. The desktop has no system media
// session, so the host never makes a handler and the audio session records without configuring anything;
// callers make every call all the same.

enum class AudioClaim { tts, ambience, audiobook };

struct MediaItem {
    QString id;
    QString title;
    QString album;
    QString artist;
    std::optional<QUrl> artUri;
    bool playable = true;
    QString displayTitle;
    QString displaySubtitle;
    QString displayDescription;
    std::optional<qint64> durationMs;
    bool operator==(const MediaItem &) const = default;
};

enum class MediaControl { previous, play, pause, stop, next, rewind, fastForward };
enum class MediaAction { seek, skipToPrevious, skipToNext, rewind, fastForward };
enum class MediaProcessing { idle, loading, ready };

struct MediaPlaybackState {
    QList<MediaControl> controls;
    QList<MediaAction> systemActions;
    QList<int> compactIndices;
    MediaProcessing processing = MediaProcessing::idle;
    bool playing = false;
    qint64 positionMs = 0;
    double speed = 1.0;
    bool operator==(const MediaPlaybackState &) const = default;
};

struct AudiobookControls {
    std::function<void()> onPause;
};

struct MediaCallbacks {
    std::function<void()> onPause, onPlay, onSkipNext, onSkipPrevious, onStop;
};

class TtsAudioHandler : public QObject
{
    Q_OBJECT
public:
    // Made by the host when the platform has a media session (tests make one directly).
    TtsAudioHandler() = default;

    const MediaPlaybackState &playbackState() const { return m_state; }
    const std::optional<MediaItem> &mediaItem() const { return m_item; }
    MediaOwner owner() const { return m_owner; }

    void notifyPreparing();
    void notifyPlaying();
    void notifyPaused();
    void notifyIdle();
    void setMediaItem(const QString &artUri, const QString &album, const QString &title);
    void updateNowReading(const QString &title, const QString &album, const QString &description);
    void setCallbacks(const MediaCallbacks &callbacks) { m_onTtsPause = callbacks.onPause; }
    void setAudiobookControls(std::optional<AudiobookControls> controls) { m_audiobookControls = std::move(controls); }
    void publishAudiobook(const MediaItem &item, bool playing, qint64 positionMs, double speed);
    void releaseAudiobook();

signals:
    void changed();

private:
    void speechActive(MediaProcessing processing);
    void takeOver(MediaOwner owner);
    void showTts(const MediaItem &item);
    void setOwner(MediaOwner owner);
    static void invoke(const QString &label, const std::function<void()> &callback);

    MediaPlaybackState m_state;
    std::optional<MediaItem> m_item;
    MediaOwner m_owner = MediaOwner::tts;
    std::optional<MediaItem> m_ttsItem, m_audiobookItem;
    bool m_ttsActive = false;
    bool m_audiobookPlaying = false;
    std::optional<AudiobookControls> m_audiobookControls;
    std::function<void()> m_onTtsPause;
};

class TtsAudioHandlerHost
{
public:
    // The live handler, or none (always none on the desktop).
    static TtsAudioHandler *handler();
    // Makes the handler once when the platform has a media session; none otherwise (the answer is kept).
    static QCoro::Task<TtsAudioHandler *> ensure();
    static void setCallbacks(MediaCallbacks callbacks);
    // The callbacks last given, none before the first.
    static std::optional<MediaCallbacks> callbacks();
    static void setAudiobookControls(std::optional<AudiobookControls> controls);
    static const std::optional<AudiobookControls> &audiobookControls();
    // Whose item the session shows; written through to `NowPlayingHub::mediaOwner`, which the mini player
    // watches.
    static MediaOwner owner();
    static void setOwner(MediaOwner owner);
    // Stands in for a platform that has a media session (none: back to the desktop's). The handler receives
    // the stored callbacks and audiobook controls as a made one would.
    static void setHandlerForTests(TtsAudioHandler *handler);
};

// The parties that want the system audio session and the two mixing options; every change re-applies them
// (nothing to configure on the desktop).
class TtsAudioSession
{
public:
    static TtsAudioSession &instance();

    void claim(AudioClaim claim);
    void release(AudioClaim claim);
    void activate() { claim(AudioClaim::tts); }
    void deactivate() { release(AudioClaim::tts); }
    void setMixWithOthers(bool on);
    void setDuckOthers(bool on);
    bool mixWithOthers() const { return m_mixWithOthers; }
    bool duckOthers() const { return m_duckOthers; }
    const std::set<AudioClaim> &claims() const { return m_claims; }
    // Returns the function that removes exactly this listener.
    std::function<void()> addInterruptionListener(std::function<void(bool began)> listener);
    qsizetype listenerCount() const { return qsizetype(m_listeners.size()); }
    // Speech's interruption handling: accepted and not used here.
    void bindInterruptions(std::function<bool()> isPlaying, std::function<void()> pause, std::function<void()> resume);
    // Asks the system to pause for speech; nothing here.
    bool pauseNotice() { return false; }
    // How often the state was re-applied (for checks).
    int reapplyCount() const { return m_reapplies; }
    void resetForTests();

private:
    TtsAudioSession() = default;
    void reapply() { ++m_reapplies; }
    struct Listener {
        int id;
        std::function<void(bool)> callback;
    };
    std::set<AudioClaim> m_claims;
    std::vector<Listener> m_listeners;
    int m_nextListener = 0;
    bool m_mixWithOthers = false;
    bool m_duckOthers = false;
    int m_reapplies = 0;
};
