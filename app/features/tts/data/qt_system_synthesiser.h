#pragma once

#include "features/tts/domain/system_synthesiser.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTextToSpeech;

// The desktop's synthesiser through Qt's speech module: speech-dispatcher, else flite. Qt gives no word
// reports, so progress reporting is accepted and nothing comes of it; start, completion, cancel and error are
// read from its state changes (a return to ready after our own stop is a cancel).
//
// Qt's plugins speak on threads of their own, and a flite synthesiser destroyed mid-utterance crashes inside
// the plugin. So a synthesiser that is still speaking when this object goes is stopped and kept until it has
// settled (`settleRetired` waits for those at the end of the run).
class QtSystemSynthesiser final : public SystemSynthesiser
{
    Q_OBJECT
public:
    // The first of `backends` that comes up ready; none when none does. `why` gets the reason each backend
    // before the chosen one (or every one, when none came up) was passed over, as "speechd: …; flite: …".
    static std::unique_ptr<QtSystemSynthesiser> create(QString *why = nullptr,
                                                       const QStringList &backends = {QStringLiteral("speechd"), QStringLiteral("flite")});
    ~QtSystemSynthesiser() override;

    QString backend() const { return m_backend; }
    // The plugin says it is speaking (or paused mid-utterance).
    bool isSpeaking() const;
    QString engineName() const override;

    // Whether speech-dispatcher answers on its socket within `limitMs`, asked over the socket itself (no Qt
    // object is built for it); when no daemon listens and `spawn` is set, one is started as a session's first
    // client would. An empty text when it answers, else why not. `socketPath` empty: this session's address.
    static QString probeSpeechDispatcher(int limitMs, QString socketPath = QString(), bool spawn = true);
    // The socket speech-dispatcher listens on for this session: SPEECHD_ADDRESS's unix socket, else
    // "<runtime dir>/speech-dispatcher/speechd.sock" (the cache folder standing in for a missing runtime dir);
    // empty when the address is not a unix socket.
    static QString speechDispatcherSocket();

    // Synthesisers stopped while speaking and not yet settled.
    static int retiredCount();
    // Runs the event loop until every retired synthesiser has settled and gone, at most `limitMs`; true when
    // none is left.
    static bool settleRetired(int limitMs);

    // Our rate scale (0.5 normal, 0.1 .. 1.5) onto Qt's −1 .. 1 (0 normal): linear on each side of normal.
    static double qtRate(double rate);
    // A pitch factor (0.5 .. 2.0) onto Qt's −1 .. 1: one octave down or up at the ends.
    static double qtPitch(double pitch);

    void speak(const QString &text) override;
    void stop() override;
    void setLanguage(const QString &tag) override;
    void setVoice(const QString &name, const QString &locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    void setProgressReporting(bool) override {}
    QList<QVariantMap> voices() override;

private:
    QtSystemSynthesiser(QTextToSpeech *tts, QString backend);
    void onState(int state);
    QString errorText() const;
    bool shared() const; // the run's one flite synthesiser

    QTextToSpeech *m_tts;
    QString m_backend;
    int m_lastState = 0;
    bool m_stopAsked = false;
    QString m_lastError; // the plugin's own words for its last error
    bool m_settling = false;           // the shared synthesiser still ends the previous engine's utterance
    std::optional<QString> m_deferred; // the text to speak once it has
};
