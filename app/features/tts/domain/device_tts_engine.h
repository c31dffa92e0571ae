#pragma once

#include "features/tts/domain/system_synthesiser.h"
#include "features/tts/domain/tts_completer.h"
#include "features/tts/domain/tts_service.h"
#include "features/tts/domain/word_timing.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class Clock;

// Speech through the desktop's own synthesiser. The engine keeps what the synthesiser does not: the queue of
// utterances it was handed, each resolved exactly once; which cancel notifications it caused itself;
// per-utterance voice, pitch and rate sent only when they change; and the spoken word, from the synthesiser's
// progress reports when it gives them, else estimated from a learned speaking pace.
class DeviceTtsEngine final : public TtsService
{
    Q_OBJECT
public:
    // `foreground` answers whether the application is in front (word events are wanted only then).
    DeviceTtsEngine(std::unique_ptr<SystemSynthesiser> synth, Clock &clock, std::function<bool()> foreground = {});
    ~DeviceTtsEngine() override;

    Kind kind() const override { return Kind::device; }
    QString engineName() const override;
    QCoro::Task<bool> speakAndWait(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> setLanguage(QString tag) override;
    QCoro::Task<> setVoice(QString name) override;
    QCoro::Task<> setSpeed(double speed) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<QList<QVariantMap>> getVoices() override;
    QCoro::Task<> dispose() override;
    void setWordEventsEnabled(bool on) override;

    // Speed factor onto the synthesiser's scale: x × 0.5 within 0.1 .. 1.5.
    static double platformRate(double speed);
    // The application moved to or from the foreground.
    void lifecycleChanged() { syncNativeProgress(); }
    std::optional<double> learnedPace() const { return m_learnedPace; }
    SystemSynthesiser &synthesiser() const { return *m_synth; }

private:
    struct Pending {
        QString text;
        std::optional<TtsVoiceOverride> voice;
        TtsCompleter<bool> done;
        bool started = false;
        bool progressSeen = false;
        bool estimating = false;
        int ticks = 0;
        std::optional<QList<WordToken>> words;
        QStringList wordNorms;
        std::optional<QList<double>> starts;
        const QList<WordToken> &tokens();
    };
    using PendingPtr = std::shared_ptr<Pending>;

    void ensureInit();
    QCoro::Task<> runSpeak(PendingPtr utterance, bool flushFirst, TtsCompleter<bool> result);
    QCoro::Task<> watchUtterance(PendingPtr utterance);
    void noteFlush(int count);
    void failAllPending();
    void flushNative();
    void resolveHead();
    void dropIfPending(const PendingPtr &utterance);
    void onStart();
    void onCompleted();
    void onCancel();
    void onProgress(const QString &text, int start, int end, const QString &word);
    void onError(const QString &message, TtsFailureKind kind);
    // The run is ending (ExitWaits): what is pending is not spoken, and nothing more is started.
    void endWaitsForExit();
    bool wordsWanted() const;
    void syncNativeProgress();
    void emitWord(const PendingPtr &utterance, int index);
    QCoro::Task<> runEstimate(PendingPtr utterance);
    void onEstimateTick(const PendingPtr &utterance);
    void stopEstimate();
    void noteSpoken(const PendingPtr &utterance);
    static double defaultPaceFor(const QList<WordToken> &words);
    void applyVoice(const std::optional<TtsVoiceOverride> &voice);
    void setNativeVoice(const QString &name);

    std::unique_ptr<SystemSynthesiser> m_synth;
    Clock &m_clock;
    std::function<bool()> m_foreground;
    bool m_inited = false;
    bool m_disposed = false;
    std::deque<PendingPtr> m_pending;
    bool m_stopping = false;
    std::optional<TtsCompleter<bool>> m_current;
    int m_expectedCancels = 0;
    std::optional<qint64> m_flushAtMs;
    std::optional<bool> m_nativeProgressOn;
    int m_lastWordIndex = -1;
    std::weak_ptr<Pending> m_lastWordUtterance;
    std::optional<double> m_learnedPace;
    double m_speed = 1.0;
    bool m_estimateAtOnce = false;
    PendingPtr m_estimating; // the utterance whose estimate runs
    QString m_voiceName;
    double m_pitch = 1.0;
    QString m_language;
    std::optional<std::tuple<double, double, QString>> m_applied;
    // The system's voices, listed once per engine (a listing can take seconds on the connection that speaks),
    // and the listing under way that later asks share.
    std::optional<QList<QVariantMap>> m_voices;
    std::optional<TtsCompleter<QList<QVariantMap>>> m_voicesListing;
};
