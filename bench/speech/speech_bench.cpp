#include "bench_run.h"
#include "features/audiobooks/player/audiobook_player.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "features/tts/data/offline/offline_tts_engine.h"
#include "features/tts/data/offline/synth_worker_config.h"
#include "features/tts/domain/offline_text.h"
#include "features/tts/worker/native_speech_runtime.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kWorker = QStringLiteral(VELMORA_TTS_WORKER_PATH);

// The opening of a stored chapter; its first chunk is what the first audio waits for.
const QString kChapter = QStringLiteral(
    "The rain had not stopped for three days. Lin Feng stood at the gate of the outer court and watched the "
    "mountain path vanish into grey. Behind him, the disciples whispered about the examination, about the elder "
    "who had come down from the peak, and about the boy who had failed twice already.");

// The voice: VELMORA_BENCH_VOICE names a Piper voice folder; otherwise the generated one, made heavy enough
// for about a tenth of a second a chunk.
struct Voice {
    QTemporaryDir dir;
    InstalledModel model;
    QString espeak;
    bool ok = false;
};

Voice &voice()
{
    static Voice v = [] {
        Voice out;
        out.model.id = QStringLiteral("bench-voice");
        out.model.engine = TtsModelEngine::piper;
        const QByteArray chosen = qgetenv("VELMORA_BENCH_VOICE");
        if (!chosen.isEmpty()) {
            out.model.localPath = QString::fromLocal8Bit(chosen);
        } else {
            out.model.localPath = out.dir.filePath(QStringLiteral("voice"));
            QProcess py;
            py.start(QStringLiteral("python3"), {QStringLiteral(VELMORA_TOOLS_DIR "/make_test_voice.py"),
                                                 out.model.localPath, QStringLiteral("--heavy"), QStringLiteral("150")});
            if (!py.waitForFinished(60000) || py.exitCode() != 0)
                return out;
        }
        EspeakDataResolver resolver(QFileInfo(kWorker).path(), out.dir.filePath(QStringLiteral("support")));
        const TaskOutcome<QString> resolved = awaitTask(resolver.resolve());
        out.espeak = resolved.ok() ? *resolved.value : QString();
        out.ok = true;
        return out;
    }();
    return v;
}

QString firstChunk() { return splitForSynth(kChapter).value(0); }

bool ready(benchmark::State &state)
{
    if (!offlineRuntimeAvailable(kWorker)) {
        state.SkipWithError("the offline speech runtime is not installed");
        return false;
    }
    if (!voice().ok) {
        state.SkipWithError("the bench voice could not be made");
        return false;
    }
    return true;
}

void reportAudio(benchmark::State &state, double audioSeconds, double synthSeconds)
{
    state.counters["rtf"] = benchmark::Counter(synthSeconds / audioSeconds);
}

// The floor: the runtime called in this process.
void BM_DirectSynth(benchmark::State &state)
{
    if (!ready(state))
        return;
    NativeRuntime runtime(QFileInfo(kWorker).path() + QStringLiteral("/libsherpa-onnx-c-api.so"));
    if (const QString error = runtime.build(synthConfigFor(voice().model, voice().espeak)); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const QString text = firstChunk();
    double audio = 0, spent = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const Generated g = runtime.generate(text, 0, 1.0, QString(), 5);
        spent += t.nsecsElapsed() / 1e9;
        audio += double(g.samples.size() / 4) / std::max(1, g.sampleRate);
    }
    reportAudio(state, audio, spent);
}
BENCHMARK(BM_DirectSynth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chunk through a warm worker process: the message framing and the pipes are the difference.
void BM_WorkerSynth(benchmark::State &state)
{
    if (!ready(state))
        return;
    TaskOutcome<std::shared_ptr<SynthIsolateHandle>> spawned =
        awaitTask(SynthIsolateHandle::spawn(synthConfigFor(voice().model, voice().espeak), kWorker));
    if (!spawned.ok()) {
        state.SkipWithError("the worker did not start");
        return;
    }
    std::shared_ptr<SynthIsolateHandle> worker = *spawned.value;
    const QString text = firstChunk();
    double audio = 0, spent = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const TaskOutcome<std::optional<SynthResult>> r = awaitTask(worker->synth(text, 0, 1.0, QString(), 5));
        spent += t.nsecsElapsed() / 1e9;
        if (!r.ok() || !r.value->has_value()) {
            state.SkipWithError("no samples");
            break;
        }
        audio += double((*r.value)->sampleCount()) / (*r.value)->sampleRate;
    }
    reportAudio(state, audio, spent);
    worker->dispose();
}
BENCHMARK(BM_WorkerSynth)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tells the round when a clip opens; a clip played to the end completes at once.
class FirstClipPlayer final : public AudiobookPlayer
{
public:
    explicit FirstClipPlayer(std::function<void()> *onOpen) : m_onOpen(onOpen) {}
    QCoro::Task<> open(QList<AudiobookPart>, qint64) override
    {
        if (*m_onOpen)
            std::exchange(*m_onOpen, nullptr)();
        co_return;
    }
    void play() override { QTimer::singleShot(0, this, [this] { emit completed(); }); }
    void pause() override {}
    void seek(qint64) override {}
    void setSpeed(double) override {}
    void dispose() override {}
    qint64 position() const override { return 0; }

private:
    std::function<void()> *m_onOpen;
};

std::unique_ptr<OfflineTtsEngine> makeEngine(std::function<void()> *onOpen, QTemporaryDir &clips)
{
    OfflineEngineDeps deps;
    const QString espeak = voice().espeak;
    deps.resolveEspeakData = [espeak]() -> QCoro::Task<QString> { co_return espeak; };
    deps.makePlayer = [onOpen] { return std::make_unique<FirstClipPlayer>(onOpen); };
    deps.workerProgram = kWorker;
    deps.clipDir = clips.path();
    return std::make_unique<OfflineTtsEngine>(voice().model, deps);
}

// From asking to speak a chapter's opening to its first clip reaching the player, which stops speech there.
// A new text each round, so nothing parked by the last stop is resumed.
double firstAudioSeconds(OfflineTtsEngine &engine, std::function<void()> *onOpen, int round)
{
    QElapsedTimer t;
    double at = -1;
    *onOpen = [&] {
        at = t.nsecsElapsed() / 1e9;
        engine.stop();
    };
    t.start();
    awaitTask(engine.speakAndWait(kChapter + QStringLiteral(" Round %1.").arg(round)));
    // Outside the measure: the chunk the worker was synthesising when speech stopped finishes, so the next
    // round starts on an idle worker as a chapter opened after a pause would.
    QEventLoop idle;
    QTimer::singleShot(500, &idle, &QEventLoop::quit);
    idle.exec();
    return at;
}

void BM_FirstAudioWarm(benchmark::State &state)
{
    if (!ready(state))
        return;
    QTemporaryDir clips;
    std::function<void()> onOpen;
    std::unique_ptr<OfflineTtsEngine> engine = makeEngine(&onOpen, clips);
    firstAudioSeconds(*engine, &onOpen, -1); // the worker starts here, outside the measure
    int round = 0;
    for (auto _ : state) {
        const double s = firstAudioSeconds(*engine, &onOpen, round++);
        if (s < 0) {
            state.SkipWithError("no clip reached the player");
            break;
        }
        state.SetIterationTime(s);
    }
    awaitTask(engine->dispose());
}
BENCHMARK(BM_FirstAudioWarm)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FirstAudioCold(benchmark::State &state)
{
    if (!ready(state))
        return;
    QTemporaryDir clips;
    int round = 0;
    std::function<void()> onOpen;
    for (auto _ : state) {
        std::unique_ptr<OfflineTtsEngine> engine = makeEngine(&onOpen, clips);
        const double s = firstAudioSeconds(*engine, &onOpen, round++);
        awaitTask(engine->dispose());
        if (s < 0) {
            state.SkipWithError("no clip reached the player");
            break;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_FirstAudioCold)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv, {
        {"BM_WorkerSynth", "BM_DirectSynth", 1.1},
        {"BM_FirstAudioWarm", "BM_DirectSynth", 1.2},
        {"BM_FirstAudioCold", "", 0},
    });
}
