#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;

// The lowering of the beds under speech: the volume at 60 % while speech plays with ducking on, clamped to 0..1.
double ambienceGain(bool duckUnderSpeech, bool speechPlaying, double volume);

// The reasons the soundscape is silenced for ("tts", "background", "ad"), in the order they came.
class SystemPauseGate
{
public:
    // True only for the first reason held.
    bool add(const QString &reason);
    // True only when the reason was held and none is left.
    bool remove(const QString &reason);
    bool isPaused() const { return !m_reasons.isEmpty(); }
    const QStringList &reasons() const { return m_reasons; }

private:
    QStringList m_reasons;
};

// The platform side of one bed: a player for one file at a time, looping it or reporting its end. `gain` is
// the linear amplitude 0..1 (the player converts it to its own volume scale).
class BedAudio : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BedAudio() override = default;

    // Loads the file (a resource path ":/..." or a local file) and starts it; completes once playback was
    // accepted, throws std::runtime_error when the file cannot be played.
    virtual QCoro::Task<> start(QString source, bool loop) = 0;
    virtual void setLooping(bool loop) = 0;
    virtual void setGain(double gain) = 0;
    virtual void pause() = 0;
    virtual bool playing() const = 0;

signals:
    // A track that does not loop reached its end.
    void completed();
};

// One bed's player holder: it makes its player on the first load, keeps it between tracks and changes its gain
// only by linear ramps of ten steps on the clock, so nothing clicks. A new ramp, load or dispose ends the
// running ramp and lets its waiter go on at once.
class AmbienceBedPlayer : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFadeIn{800};
    static constexpr std::chrono::milliseconds kFadeOut{1200};
    static constexpr std::chrono::milliseconds kChange{250};
    static constexpr int kSteps = 10;

    AmbienceBedPlayer(Clock &clock, std::function<std::unique_ptr<BedAudio>()> makeAudio, QObject *parent = nullptr);
    ~AmbienceBedPlayer() override;

    // Starts the track silent (gain 0): the caller fades it in. `onCompleted` runs at each end of a track that
    // does not loop.
    QCoro::Task<> load(QString trackId, QString source, bool loop, std::function<void()> onCompleted = {});
    QCoro::Task<> fadeInTo(double target) { return ramp(kFadeIn, target); }
    // The pause comes even when a newer ramp took over.
    QCoro::Task<> fadeOutAndPause();
    QCoro::Task<> ramp(std::chrono::milliseconds duration, double target);
    void setLooping(bool loop);
    bool isRunning() const { return m_audio && m_audio->playing(); }
    void dispose();

    const std::optional<QString> &loadedTrackId() const { return m_loadedTrackId; }
    double gain() const { return m_gain; }
    BedAudio *audio() const { return m_audio.get(); }

private:
    void supersede();

    Clock &m_clock;
    std::function<std::unique_ptr<BedAudio>()> m_makeAudio;
    std::unique_ptr<BedAudio> m_audio;
    QMetaObject::Connection m_completion;
    // The running ramp's ticker: destroying it ends the ramp's wait at once.
    std::unique_ptr<QObject> m_ticker;
    std::optional<QString> m_loadedTrackId;
    double m_gain = 0;
};
