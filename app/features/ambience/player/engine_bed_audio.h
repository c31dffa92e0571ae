#pragma once

#include "features/ambience/player/ambience_bed.h"
#include "features/ambience/presentation/cinematic_director.h"

#include <memory>

class EngineAudiobookPlayer;

// A bed on the shared libmpv player (no scripts, configuration, ytdl or unsafe playlists). Built-in tracks
// are resources, which the engine cannot open: each is copied once per run into a private folder and played
// from there.
class EngineBedAudio final : public BedAudio
{
    Q_OBJECT
public:
    explicit EngineBedAudio(QObject *parent = nullptr);
    ~EngineBedAudio() override;

    QCoro::Task<> start(QString source, bool loop) override;
    void setLooping(bool loop) override;
    void setGain(double gain) override;
    void pause() override;
    bool playing() const override { return m_playing; }

    // The engine's own length of the loaded file (none before it knows).
    std::optional<qint64> durationMs() const;

    // A local file for a source: a resource is copied into the private folder (once per run), a file is itself.
    static QString playableFile(const QString &source);

private:
    std::unique_ptr<EngineAudiobookPlayer> m_player;
    bool m_playing = false;
};

// The cinematic effects on their own libmpv handle.
class EngineEffectPlayer final : public EffectPlayer
{
    Q_OBJECT
public:
    explicit EngineEffectPlayer(QObject *parent = nullptr);
    ~EngineEffectPlayer() override;
    QCoro::Task<> load(QString path) override;
    void setGain(double gain) override;
    std::optional<qint64> durationMs() const override;
    void play() override;

private:
    std::unique_ptr<EngineAudiobookPlayer> m_player;
};
