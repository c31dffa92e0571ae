#pragma once

#include "features/books/domain/audiobook_position.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

struct mpv_handle;
struct MediaEngineLibrary;

// The engine's volume (0..100) for a linear amplitude 0..1: its scale is cubic, so it is 100 times the cube
// root of the amplitude.
double engineVolumeForGain(double gain);

// A refusal of the media engine, with the engine's own error code beside its message.
class MediaEngineError : public std::runtime_error
{
public:
    MediaEngineError(int code, const QString &message) : std::runtime_error(message.toStdString()), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// Plays one opened audiobook's parts as one timeline. Positions are book milliseconds; the engine's own
// addressing (a source and a place in it) stays inside. Every signal arrives on the UI thread, in book time.
class AudiobookPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudiobookPlayer() override = default;

    // Prepares the parts to play from `startMs` without starting; fails with std::runtime_error when the engine
    // refuses the sources. A start inside a remote part returns without waiting for the network.
    virtual QCoro::Task<> open(QList<AudiobookPart> parts, qint64 startMs) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setSpeed(double speed) = 0;
    // Releases the engine; the player is not used afterwards.
    virtual void dispose() = 0;
    virtual qint64 position() const = 0;

signals:
    void positionChanged(qint64 positionMs);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    // The last part played to its end.
    void completed();
    // `code` is the engine's error code (0 when it gave none).
    void playbackError(const QString &message, int code);
};

// The player on libmpv: one engine handle per opened book, audio only. The engine reads no configuration,
// scripts or unsafe playlists and fetches nothing itself but the parts' own http(s) addresses; local parts
// are plain files. The audio output falls back to the null output when no device opens (VELMORA_AUDIO_OUTPUT
// chooses another list).
class EngineAudiobookPlayer : public AudiobookPlayer
{
    Q_OBJECT
public:
    explicit EngineAudiobookPlayer(QObject *parent = nullptr);
    ~EngineAudiobookPlayer() override;

    QCoro::Task<> open(QList<AudiobookPart> parts, qint64 startMs) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    void setSpeed(double speed) override;
    void dispose() override;
    qint64 position() const override;

    // The engine's speed, for checks.
    double speed() const;

    // Output level as a linear amplitude 0..1 (converted by `engineVolumeForGain`).
    void setGain(double gain);
    // Repeats the loaded source without end (no completion then); off plays it once.
    void setLoopOne(bool on);
    // The length of the loaded source as the engine reports it; none before it knows.
    std::optional<qint64> durationMs() const;

signals:
    // Internal: a source finished loading (no error) or failed to (the engine's message, never empty).
    void sourceSettled(const QString &error);

private:
    void drainEvents();
    bool command(std::initializer_list<const char *> args, quint64 reply = 0);
    void seekInSource(double seconds);
    void goTo(int index, qint64 offsetMs);
    void setBuffering(bool buffering);
    void setPlaying(bool playing);

    const MediaEngineLibrary *m_engine = nullptr;
    mpv_handle *m_mpv = nullptr;
    QList<AudiobookPart> m_parts;
    QList<QByteArray> m_sources;  // what the engine gets for each part
    QList<qint64> m_entryIds;     // the engine's playlist entry of each part
    int m_index = 0;           // the source being played
    double m_timeSeconds = 0;  // inside it
    double m_soughtSeconds = -1;  // the place last asked for inside the source, until playback passes it
    qint64 m_pendingOffsetMs = -1;
    bool m_startSet = false;  // the engine holds a start place for the next file it opens
    // Seeks sent and not yet taken by the engine: the place it reports meanwhile is from before them.
    int m_seeksInFlight = 0;
    bool m_paused = true;
    bool m_loading = false;
    int m_settledCode = 0;  // the engine's code of the last failed open
    bool m_passing = false;  // the engine started a source other than the one asked for
    bool m_cacheWait = false;
    bool m_buffering = false;
    bool m_playing = false;
    bool m_idle = true;
    // The last source played to its end: the engine lets go of it, before it reports going idle.
    bool m_ended = false;
};
