#pragma once

#include "features/tts/domain/system_synthesiser.h"
#include "features/tts/domain/tts_completer.h"

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct SpeechdLink;

// speech-dispatcher through its own client library (libspeechd). The library waits for every answer of the
// daemon, and a daemon that is slow to start, stuck or gone must never hold the window up: each connection
// lives on a thread of its own, which runs the commands handed to it in order. The daemon's notifications
// (the begin, end and cancel of each message) come back to the UI thread and are matched to our utterances by
// the daemon's message ids, so the end of a message we cut short never ends the one spoken after it.
//
// A daemon that goes away is noticed at once, from the end of the connection; one that stops answering, from a
// command left unanswered for 3.5 s (while an utterance is out, the daemon is asked something small every
// second), so within 5 s either way.
// Either fails the synthesiser for good, with the reason: speech goes on only on a newly opened one.
class SpeechdSynthesiser final : public SystemSynthesiser
{
    Q_OBJECT
public:
    struct Opening {
        std::unique_ptr<SpeechdSynthesiser> synth;
        QString why; // why there is none
    };
    // Connects to this session's daemon (SPEECHD_ADDRESS, else the runtime folder's socket), starting one as a
    // session's first client would when none listens; none when that has not succeeded within `limit`.
    static QCoro::Task<Opening> open(std::chrono::milliseconds limit = std::chrono::seconds(5));
    ~SpeechdSynthesiser() override;

    QString engineName() const override { return QStringLiteral("speech-dispatcher"); }
    void speak(const QString &text) override;
    void stop() override;
    void setLanguage(const QString &tag) override;
    void setVoice(const QString &name, const QString &locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    // The daemon reports no words without marked-up text: the engine estimates them.
    void setProgressReporting(bool) override {}
    QCoro::Task<QList<QVariantMap>> voices() override;

    // The synthesiser failed for good (its daemon went away or stopped answering).
    bool isFailed() const { return m_failure.has_value(); }
    // Speaking or holding a message the daemon has not ended yet.
    bool isSpeaking() const { return !m_outstanding.empty(); }

    // Connection threads not yet ended: closing, or stuck on a daemon that does not answer.
    static int threadCount();
    // Waits at most `limit` for every connection thread to end and joins those that did; one still stuck on a
    // daemon is left to the end of the process (it holds nothing the process needs). True when none is left.
    static bool joinThreads(std::chrono::milliseconds limit);
    // The end of the run: every connection still open is closed (a synthesiser that outlives this call says
    // nothing more), then the threads are joined as `joinThreads` does.
    static bool endConnections(std::chrono::milliseconds limit);

    // How long a command may stay unanswered, and how often the daemon is asked while an utterance is out.
    static constexpr std::chrono::milliseconds kAnswerLimit{3500};
    static constexpr std::chrono::milliseconds kPingEvery{1000};

private:
    explicit SpeechdSynthesiser(std::shared_ptr<SpeechdLink> link);
    friend struct SpeechdLink;
    // The thread's reports, on the UI thread.
    void onOpened(const QString &why, const QString &silent);
    void onSaid(std::uint64_t seq, int messageId);
    void onEvent(int messageId, int type);
    void onVoices(std::uint64_t ask, const QList<QVariantMap> &voices);
    void onConnectionEnded();
    void failForGood(const QString &message, TtsFailureKind kind);
    void watch();
    // The run is ending (ExitWaits): a connection still opening is given up and lists of voices still being
    // asked for are answered empty now, while the event loop still turns to resume their waiters; an answer due
    // after its last turn would leave them suspended.
    void endWaitsForExit();

    std::shared_ptr<SpeechdLink> m_link;
    TtsCompleter<QString> m_opened; // empty text once connected, else why not
    std::optional<TtsFailure> m_failure;
    QString m_noSoundOutput; // why nothing said can be heard (empty: it can), looked at as it opened
    std::uint64_t m_speakSeq = 0;           // of the latest speak
    std::optional<int> m_currentMessage;    // the daemon's id of the latest speak, once it has answered
    std::set<int> m_outstanding;            // messages said and not yet ended or cancelled
    std::uint64_t m_nextAsk = 0;
    std::map<std::uint64_t, TtsCompleter<QList<QVariantMap>>> m_voiceAsks;
    QTimer m_watch;
    std::chrono::steady_clock::time_point m_lastPing{};
};
