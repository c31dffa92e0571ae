#pragma once

#include "features/ambience/data/sfx_library.h"
#include "features/ambience/domain/cue_budget.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/tts/domain/tts_state.h"
#include "features/tts/domain/voice_plan.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class Clock;

// The one-shot player of the effects.
class EffectPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~EffectPlayer() override = default;
    // Loads a local file (replacing whatever still plays); throws when it cannot be played.
    virtual QCoro::Task<> load(QString path) = 0;
    virtual void setGain(double gain) = 0;
    virtual std::optional<qint64> durationMs() const = 0;
    virtual void play() = 0;
};

struct CinematicDeps {
    Clock *clock = nullptr;
    std::function<ReaderPrefs()> prefs;
    // The remote switches "tts_multi_voice_enabled" and "tts_cinematic_enabled".
    std::function<bool(const QString &key)> remoteFlag;
    std::function<TtsState()> speech;
    std::function<std::shared_ptr<const ChapterVoicePlan>()> plan;
    // Hands the scene ambience to the soundscape (not awaited).
    std::function<QCoro::Task<>(std::optional<QString>)> setScene;
    std::function<std::unique_ptr<EffectPlayer>()> makePlayer;
    // The audio session mixes with other applications' sound: no effects then.
    std::function<bool()> mixWithOthers;
    std::unique_ptr<SfxLibrary> library;
};

// Adds sound to a multi-voice chapter read aloud with cinematic sound on: a "sting" as the chapter opens, a
// few effects between paragraphs where the plan cues them (or a "whoosh" after a scene break), and the scene's
// ambience on the ambient bed. Its value is the scene ambience's track id.
class CinematicDirector : public QObject
{
    Q_OBJECT
public:
    static constexpr double kEffectGain = 0.55;
    static constexpr std::chrono::milliseconds kLongestWait{1300};

    explicit CinematicDirector(CinematicDeps deps, QObject *parent = nullptr);
    ~CinematicDirector() override;

    const std::optional<QString> &scene() const { return m_scene; }
    const CueBudget &budget() const { return m_budget; }
    bool enabled() const;

    // The speech controller's cue hook.
    QCoro::Task<> onCue(TtsCueMoment moment, int paragraphIdx);
    // The listeners (the wiring connects them).
    void onTts(const std::optional<TtsState> &previous, const TtsState &next);
    void syncScene();
    void dispose();

signals:
    void sceneChanged();
    // An effect started (for the measure and checks).
    void effectStarted(const QString &name, const QString &path);

private:
    QCoro::Task<> play(QString name);
    void setScene(std::optional<QString> trackId);

    CinematicDeps m_deps;
    std::unique_ptr<EffectPlayer> m_player;
    CueBudget m_budget;
    QString m_chapterKey;
    std::optional<QString> m_scene;
};
