#include "bench_run.h"
#include "features/audiobooks/player/audiobook_player.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "features/tts/data/offline/offline_tts_engine.h"
#include "features/tts/data/offline/synth_worker_config.h"
#include "features/tts/data/tts_model_download_manager.h"
#include "features/tts/domain/offline_text.h"
#include "core/platform/clock.h"
#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/data/system_synthesiser_open.h"
#include "features/tts/domain/device_tts_engine.h"
#include "features/tts/worker/native_speech_runtime.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <benchmark/benchmark.h>
#include <libspeechd.h>
#include <condition_variable>
#include <mutex>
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

// A player that only reports: what these rounds need of it is in the subclasses.
class BenchPlayer : public AudiobookPlayer
{
public:
    void pause() override {}
    void seek(qint64) override {}
    void setSpeed(double) override {}
    void dispose() override {}
    qint64 position() const override { return 0; }
};

// Tells the round when a clip opens; a clip played to the end completes at once.
class FirstClipPlayer final : public BenchPlayer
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

private:
    std::function<void()> *m_onOpen;
};

std::unique_ptr<OfflineTtsEngine> makeEngine(std::function<std::unique_ptr<AudiobookPlayer>()> makePlayer,
                                             QTemporaryDir &clips)
{
    OfflineEngineDeps deps;
    const QString espeak = voice().espeak;
    deps.resolveEspeakData = [espeak]() -> QCoro::Task<QString> { co_return espeak; };
    deps.makePlayer = std::move(makePlayer);
    deps.workerProgram = kWorker;
    deps.clipDir = clips.path();
    return std::make_unique<OfflineTtsEngine>(voice().model, deps);
}

std::unique_ptr<OfflineTtsEngine> makeEngine(std::function<void()> *onOpen, QTemporaryDir &clips)
{
    return makeEngine([onOpen] { return std::make_unique<FirstClipPlayer>(onOpen); }, clips);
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

// Plays each clip at four times its speed (still slower than the heavy voice synthesises) and notes how long
// the engine takes from one clip's end to the next clip's start.
class TimedPlayer final : public BenchPlayer
{
public:
    QList<double> gapsMs;
    QCoro::Task<> open(QList<AudiobookPart> parts, qint64) override
    {
        if (m_ended.isValid())
            gapsMs << m_ended.nsecsElapsed() / 1e6;
        m_lengthMs = std::max<qint64>(1, parts.first().durationMs / 4);
        co_return;
    }
    void play() override
    {
        QTimer::singleShot(int(m_lengthMs), this, [this] {
            m_ended.start();
            emit completed();
        });
    }

private:
    QElapsedTimer m_ended;
    qint64 m_lengthMs = 1;
};

void BM_ClipGap(benchmark::State &state)
{
    if (!ready(state))
        return;
    QTemporaryDir clips;
    TimedPlayer *player = nullptr;
    std::unique_ptr<OfflineTtsEngine> made = makeEngine(
        [&player]() -> std::unique_ptr<AudiobookPlayer> {
            auto p = std::make_unique<TimedPlayer>();
            player = p.get();
            return p;
        },
        clips);
    OfflineTtsEngine &engine = *made;
    int round = 0;
    for (auto _ : state) {
        const TaskOutcome<bool> spoken = awaitTask(engine.speakAndWait(kChapter + QStringLiteral(" Round %1.").arg(round++)));
        if (!spoken.ok() || !*spoken.value) {
            state.SkipWithError("the chapter was not spoken");
            break;
        }
    }
    if (player && !player->gapsMs.isEmpty()) {
        QList<double> gaps = player->gapsMs;
        std::sort(gaps.begin(), gaps.end());
        state.counters["gap_median_ms"] = gaps.at(gaps.size() / 2);
        state.counters["gap_max_ms"] = gaps.last();
    }
    awaitTask(engine.dispose());
}
BENCHMARK(BM_ClipGap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A voice archive of about 60 MB (a model of random bytes, which bzip2 cannot shrink, and its token table).
const QString &voiceArchive()
{
    static QTemporaryDir dir;
    static const QString archive = [] {
        const QString src = dir.filePath(QStringLiteral("src/voice"));
        QDir().mkpath(src);
        QFile model(src + QStringLiteral("/model.onnx"));
        model.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (int mb = 0; mb < 60; ++mb) {
            for (qsizetype i = 0; i < block.size(); i += 4) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                qToLittleEndian<quint32>(x, block.data() + i);
            }
            model.write(block);
        }
        model.close();
        QFile tokens(src + QStringLiteral("/tokens.txt"));
        tokens.open(QIODevice::WriteOnly);
        tokens.write("_ 0\n^ 1\n$ 2\n");
        tokens.close();
        const QString out = dir.filePath(QStringLiteral("voice.tar.bz2"));
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-cjf"), out, QStringLiteral("-C"), dir.filePath(QStringLiteral("src")),
                                          QStringLiteral("voice")});
        tar.waitForFinished(300000);
        return tar.exitCode() == 0 ? out : QString();
    }();
    return archive;
}

void BM_ExtractVoiceArchive(benchmark::State &state)
{
    if (voiceArchive().isEmpty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    QTemporaryDir dir;
    const qint64 cap = QFileInfo(voiceArchive()).size() * 10;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("out"));
        if (!extractVoiceArchive(voiceArchive(), target, dir.filePath(QStringLiteral(".staging")), cap)) {
            state.SkipWithError("extraction failed");
            break;
        }
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExtractVoiceArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the system's tar with bzip2 on the same archive.
void BM_TarXjf(benchmark::State &state)
{
    if (voiceArchive().isEmpty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xjf"), voiceArchive(), QStringLiteral("-C"), dir.path()});
        if (!tar.waitForFinished(300000) || tar.exitCode() != 0) {
            state.SkipWithError("tar failed");
            break;
        }
        state.PauseTiming();
        QDir(dir.filePath(QStringLiteral("voice"))).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TarXjf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The system voice: from asking to speak until the synthesiser says it speaks, through the speech engine and
// through a bare QTextToSpeech of the same backend. Skipped where no system voice can play (no audio device).
constexpr const char *kSystemSentence = "The rain had stopped by the time she reached the station.";
// Why the engine's measure found the system voice unable to play; the bare measure then does not try (Qt's
// flite plugin crashes when a second synthesiser speaks while a failed one still unwinds).
QString g_systemVoiceFailure;

// Waits up to five seconds for the synthesiser to start speaking; false, with the reason, when it fails.
bool waitForStart(SystemSynthesiser &native, QString *why)
{
    QEventLoop loop;
    bool ok = false;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    const auto started = QObject::connect(&native, &SystemSynthesiser::started, &loop, [&] {
        ok = true;
        loop.quit();
    });
    const auto failed = QObject::connect(&native, &SystemSynthesiser::failed, &loop, [&](const QString &message, TtsFailureKind) {
        *why = message;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(started);
    QObject::disconnect(failed);
    return ok;
}

// The backend the system voice came up on, for the bare baseline beside it.
QString g_systemBackend;

void BM_SystemVoiceStart(benchmark::State &state)
{
    QString why;
    TaskOutcome<SystemSynthesiserOpening> opened = awaitTask(openSystemSynthesiser(), 20000);
    if (!opened.ok() || !opened.value->synth) {
        state.SkipWithError(("no system voice: " + (opened.ok() ? opened.value->why : QStringLiteral("no answer"))).toStdString().c_str());
        return;
    }
    g_systemBackend = opened.value->backend;
    SystemClock clock;
    DeviceTtsEngine engine(std::move(opened.value->synth), clock);
    SystemSynthesiser &native = engine.synthesiser();
    for (auto _ : state) {
        auto speaking = engine.speakAndWait(QString::fromLatin1(kSystemSentence));
        const bool started = waitForStart(native, &why);
        state.PauseTiming();
        // The utterance ends before its task goes out of scope.
        awaitTask(engine.stop());
        awaitTask(std::move(speaking));
        if (!started) {
            g_systemVoiceFailure = why;
            state.SkipWithError(("the system voice does not play here: " + why).toStdString().c_str());
            break;
        }
        state.ResumeTiming();
    }
    awaitTask(engine.dispose());
}
BENCHMARK(BM_SystemVoiceStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The bare baseline: speech-dispatcher's client library alone (a say and its begin notification), or Qt's
// flite voice alone, whichever the system voice came up on.
std::mutex g_bareMutex;
std::condition_variable g_bareBegun;
bool g_bareBegin = false;

void onBareBegin(size_t, size_t, SPDNotificationType)
{
    const std::lock_guard lock(g_bareMutex);
    g_bareBegin = true;
    g_bareBegun.notify_all();
}

void bareSpeechDispatcher(benchmark::State &state)
{
    char *error = nullptr;
    SPDConnection *connection = spd_open2("velmora-bench", "bare", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
    if (!connection) {
        state.SkipWithError((std::string("no speech-dispatcher: ") + (error ? error : "")).c_str());
        std::free(error);
        return;
    }
    connection->callback_begin = onBareBegin;
    spd_set_notification_on(connection, SPD_BEGIN);
    for (auto _ : state) {
        {
            const std::lock_guard lock(g_bareMutex);
            g_bareBegin = false;
        }
        spd_say(connection, SPD_TEXT, kSystemSentence);
        std::unique_lock lock(g_bareMutex);
        const bool begun = g_bareBegun.wait_for(lock, std::chrono::seconds(5), [] { return g_bareBegin; });
        lock.unlock();
        state.PauseTiming();
        spd_cancel(connection);
        if (!begun) {
            state.SkipWithError("speech-dispatcher does not play here");
            break;
        }
        state.ResumeTiming();
    }
    spd_close(connection);
}

void BM_BareSayStart(benchmark::State &state)
{
    if (!g_systemVoiceFailure.isEmpty()) {
        state.SkipWithError(("the system voice does not play here: " + g_systemVoiceFailure).toStdString().c_str());
        return;
    }
    if (g_systemBackend == QLatin1String("speechd")) {
        bareSpeechDispatcher(state);
        return;
    }
    QTextToSpeech tts(QStringLiteral("flite"));
    for (auto _ : state) {
        QEventLoop loop;
        bool speaking = false;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        const auto link = QObject::connect(&tts, &QTextToSpeech::stateChanged, &loop, [&](QTextToSpeech::State s) {
            if (s == QTextToSpeech::Speaking)
                speaking = true;
            if (s == QTextToSpeech::Speaking || s == QTextToSpeech::Error)
                loop.quit();
        });
        tts.say(QString::fromLatin1(kSystemSentence));
        if (tts.state() != QTextToSpeech::Speaking && tts.state() != QTextToSpeech::Error)
            loop.exec();
        else
            speaking = tts.state() == QTextToSpeech::Speaking;
        QObject::disconnect(link);
        if (!speaking) {
            state.SkipWithError(("the system voice does not play here: " + tts.errorString()).toStdString().c_str());
            break;
        }
        state.PauseTiming();
        tts.stop();
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareSayStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv, {
        {"BM_WorkerSynth", "BM_DirectSynth", 1.1},
        {"BM_FirstAudioWarm", "BM_DirectSynth", 1.2},
        {"BM_FirstAudioCold", "", 0},
        {"BM_ClipGap", "", 0, "gap_median_ms"},
        {"BM_ExtractVoiceArchive", "BM_TarXjf", 1.3},
        {"BM_SystemVoiceStart", "BM_BareSayStart", 1.2},
    });
}
