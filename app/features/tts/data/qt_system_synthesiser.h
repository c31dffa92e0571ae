#pragma once

#include "features/tts/domain/system_synthesiser.h"

#include <QString>
#include <memory>
#include <optional>

class QTextToSpeech;

// flite through Qt's speech module: the voice that needs no daemon, for a desktop without speech-dispatcher.
// Qt gives no word reports, so progress reporting is accepted and nothing comes of it; start, completion,
// cancel and error are read from its state changes (a return to ready after our own stop is a cancel). Qt's
// plugin hands every call to a thread of its own and returns at once.
//
// flite is not safe to run twice at once, and its thread keeps synthesising a stopped utterance for a while:
// the run keeps one flite synthesiser, shared by every engine that speaks through flite, so no two flite
// threads ever run and none is destroyed mid-utterance (`settleRetired` lets the last utterance end at the end
// of the run).
class QtSystemSynthesiser final : public SystemSynthesiser
{
    Q_OBJECT
public:
    // The run's flite voice; none when Qt has no flite plugin or it cannot start. `why` gets the reason.
    static std::unique_ptr<QtSystemSynthesiser> create(QString *why = nullptr);
    ~QtSystemSynthesiser() override;

    // The plugin says it is speaking (or paused mid-utterance) for this synthesiser.
    bool isSpeaking() const;
    QString engineName() const override { return QStringLiteral("flite"); }

    // The shared flite voice is still ending an utterance that no synthesiser holds any more.
    static int retiredCount();
    // Runs the event loop until the shared voice has settled, at most `limitMs`; true when it has.
    static bool settleRetired(int limitMs);
    // Runs the event loop while the shared voice's last utterance is in its first moments (see stopShared), at
    // most `limitMs`: the exit's teardown of the rest of the program waits for them. True when they are past.
    static bool settleFirstMoments(int limitMs);
    // At the end of the run: the shared voice, settled and held by no synthesiser, is torn down. True when
    // none is left.
    static bool endForExit();
    // What a user can be told of one of Qt's errors: its playback errors are a sound device's.
    static TtsFailureKind failureKind(int qtErrorReason, const QString &message);

    // Why nothing this voice says could be heard (no sound server answers and there is no sound card), or empty:
    // every utterance then fails at once as a missing sound device, as the daemon's voice does.
    void setNoSoundOutput(const QString &why) { m_noSoundOutput = why; }

    void speak(const QString &text) override;
    void stop() override;
    void setLanguage(const QString &tag) override;
    void setVoice(const QString &name, const QString &locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    void setProgressReporting(bool) override {}
    QCoro::Task<QList<QVariantMap>> voices() override;

private:
    explicit QtSystemSynthesiser(QTextToSpeech *tts);
    // Stops what the shared voice says; a stop asked in an utterance's first moments waits for them to pass.
    static void stopShared(QTextToSpeech *tts);
    void onState(int state);
    TtsFailure failure() const;

    QTextToSpeech *m_tts;
    int m_lastState = 0;
    bool m_stopAsked = false;
    QString m_lastError; // the plugin's own words for its last error
    QString m_noSoundOutput;
    int m_lastReason = 0;
    bool m_settling = false;           // the shared synthesiser still ends the previous engine's utterance
    std::optional<QString> m_deferred; // the text to speak once it has
};
