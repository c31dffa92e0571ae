#pragma once

#include "core/storage/speech_clips.h"
#include "features/tts/data/models/installed_model.h"
#include "features/tts/data/offline/synth_isolate_handle.h"
#include "features/tts/domain/prefetch_queue.h"
#include "features/tts/domain/synth_serial_queue.h"
#include "features/tts/domain/tts_completer.h"
#include "features/tts/domain/tts_service.h"
#include "features/tts/domain/word_timing.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class AudiobookPlayer;

// The Kokoro voice names in speaker order for a model id.
const QStringList &kokoroVoiceOrder(const QString &modelId);

// What an offline engine needs from outside; the application's come from `OfflineTtsEngine::applicationDeps`.
struct OfflineEngineDeps {
    std::function<QCoro::Task<QString>()> resolveEspeakData; // empty text when missing
    std::function<void(const QString &modelId)> touchLastUsed;
    std::function<std::unique_ptr<AudiobookPlayer>()> makePlayer;
    std::function<bool()> appInForeground;
    QString workerProgram = defaultTtsWorkerProgram();
    QString clipDir = runSpeechClipFolder();
};

// Whether this build can run offline voices: the worker and the runtime's library beside it.
bool offlineRuntimeAvailable(const QString &workerProgram = defaultTtsWorkerProgram());

// Speaks with one installed neural voice: the utterance is cut into chunks, each synthesised in the voice's
// worker process one at a time, written as a clip and played while the next ones are prepared; the spoken word
// is estimated from each clip's timing. A stopped utterance keeps its rest for a resume, and coming utterances
// are prepared ahead (three of each, three utterances).
class OfflineTtsEngine final : public TtsService
{
    Q_OBJECT
public:
    OfflineTtsEngine(InstalledModel model, OfflineEngineDeps deps, QObject *parent = nullptr);
    ~OfflineTtsEngine() override;

    Kind kind() const override { return Kind::offline; }
    QString engineName() const override;
    QCoro::Task<bool> speakAndWait(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt) override;
    QCoro::Task<> prefetch(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> setLanguage(QString tag) override;
    QCoro::Task<> setVoice(QString) override { co_return; }
    QCoro::Task<> setSpeed(double speed) override;
    QCoro::Task<> setPitch(double) override { co_return; }
    QCoro::Task<QList<QVariantMap>> getVoices() override;
    QCoro::Task<> dispose() override;

    const InstalledModel &model() const { return m_model; }
    const InstalledModel *offlineModel() const override { return &m_model; }
    void setSupertonicQuality(SupertonicQuality quality) override;
    SupertonicQuality supertonicQuality() const override { return m_quality; }
    std::optional<double> measuredCost() const { return m_measuredCost; }
    double speed() const { return m_speed; }
    std::optional<int> speakerCount() const;
    std::optional<QStringList> kokoroSpeakerOrder() const;
    std::optional<int> speakerIdForVoiceId(const std::optional<QString> &voiceId) const;
    // For checks: the worker's process, 0 without one.
    qint64 workerProcessId() const { return m_worker ? m_worker->processId() : 0; }

private:
    struct PreparedChunk {
        QString path;
        double speechStartSec = 0;
        double speechSec = 0;
    };
    // A chunk's preparation: its clip, or none when it failed or a stop cut it short (`aborted`).
    struct ChunkOutcome {
        std::optional<PreparedChunk> chunk;
        bool aborted = false;
    };
    using ChunkFuture = TtsCompleter<ChunkOutcome>;
    struct Prefetched {
        std::shared_ptr<const char> owner; // its jobs in the synthesis queue
        QStringList chunks;
        QList<ChunkFuture> futures;
        int scheduled = 0;
    };
    struct SynthJob {
        std::shared_ptr<SynthIsolateHandle> handle;
        QString text;
        int sid = 0;
        double speed = 1.0;
        QString lang;
    };
    struct WordPlan {
        QList<QList<WordToken>> tokens;
        QList<int> firstWord;
        QStringList words;
    };
    struct Spawn {
        std::shared_ptr<SynthIsolateHandle> handle;
        std::exception_ptr error;
    };
    enum class ClipEnd { completed, failed, stopped };

    QCoro::Task<bool> runSpeak(QString text, std::optional<TtsVoiceOverride> voice);
    QCoro::Task<> runSpeakInto(QString text, std::optional<TtsVoiceOverride> voice, TtsCompleter<bool> done);
    QCoro::Task<> ensureLoaded();
    QCoro::Task<> spawnInto(TtsCompleter<Spawn> done);
    QCoro::Task<> prefetchOne(QString text, std::optional<TtsVoiceOverride> voice);
    QCoro::Task<> chainPrefetch(TtsCompleter<bool> previous, QString text, std::optional<TtsVoiceOverride> voice,
                                TtsCompleter<bool> done);
    ChunkFuture prepareChunk(const void *owner, int sid, std::shared_ptr<SynthIsolateHandle> handle, QString text,
                             double pitch, double ratePerPitch, bool abortOnStop);
    QCoro::Task<> prepareInto(const void *owner, int sid, std::shared_ptr<SynthIsolateHandle> handle, QString text,
                              double pitch, double ratePerPitch, bool abortOnStop, ChunkFuture done);
    QCoro::Task<std::optional<SynthResult>> runSynthJob(const SynthJob &job);
    QCoro::Task<ClipEnd> playClip(PreparedChunk chunk, const QString &chunkText, int chunkIndex, const QString &utterance,
                                  double ratePerPitch);
    void parkForResume(const QString &key, std::shared_ptr<const char> owner, QStringList remaining,
                       std::optional<PreparedChunk> current, QList<ChunkFuture> futures);
    void discard(Prefetched entry);
    static QCoro::Task<> drainQueue(QList<ChunkFuture> futures);
    PreparedChunk writeClip(int sampleRate, std::span<const float> samples) const;
    int sidFor(const std::optional<TtsVoiceOverride> &voice) const;
    // The override's pitch factor and its rate over that pitch, each within its bounds.
    static std::pair<double, double> pitchAndRate(const std::optional<TtsVoiceOverride> &voice);
    bool wordsWanted() const;
    bool isSupertonic() const { return m_model.engine == TtsModelEngine::supertonic; }
    void scheduleIdleRelease();
    void releaseWorker();

    InstalledModel m_model;
    OfflineEngineDeps m_deps;
    std::shared_ptr<SynthIsolateHandle> m_worker;
    std::optional<TtsCompleter<Spawn>> m_spawning;
    std::unique_ptr<AudiobookPlayer> m_player;
    std::optional<TtsCompleter<ClipEnd>> m_clipEnd;
    std::optional<TtsCompleter<bool>> m_speakCompleter;
    std::optional<TtsCompleter<bool>> m_currentRun;
    std::optional<TtsCompleter<bool>> m_prefetchChain;
    bool m_stopping = false;
    bool m_disposed = false;
    PrefetchQueue<Prefetched> m_prefetched{[] { return 3; }};
    SynthSerialQueue<SynthJob, SynthResult> m_synthQueue;
    std::optional<double> m_measuredCost;
    int m_jobCount = 0;
    double m_smoothedCost = 0.5;
    SupertonicQuality m_quality = SupertonicQuality::saver;
    double m_speed = 1.0;
    double m_clipRatePerPitch = 1.0; // of the clip playing
    QString m_lang;
    QTimer m_idleTimer;
    // The run's word plan (built on the first clip that wants words) and the chunks it covers.
    std::optional<WordPlan> m_plan;
    QStringList m_planChunks;
};
