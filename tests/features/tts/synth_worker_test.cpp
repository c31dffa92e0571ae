/*
 * Covers offline synthesis from a voice folder to finished samples. A model description becomes a
 * config, the config starts a worker process behind a handle, and each request through that handle
 * ends in samples, in nothing, or in an error. Some tests need the real speech runtime and a
 * generated voice; others steer the worker with a JSON script named in the environment, which must
 * be set before the worker is started. The last two tests need no process: one checks the order
 * and cancelling of the serial queue, the other how model files are picked by name.
 */
#include "features/tts/data/offline/synth_isolate_handle.h"
#include "features/tts/data/offline/synth_worker_config.h"
#include "features/tts/domain/synth_serial_queue.h"
#include "support/await_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kWorker = QStringLiteral(VELMORA_TTS_WORKER_PATH);

// Looks for the runtime's library in the folder of the worker program, so the tests that need it
// can be passed over where it is not installed.
bool runtimePresent()
{
    return QFileInfo::exists(QFileInfo(kWorker).path() + QStringLiteral("/libsherpa-onnx-c-api.so"));
}

QString espeakData() { return QFileInfo(kWorker).path() + QStringLiteral("/assets/tts/espeak-ng-data"); }

// The generated Piper-shaped voice (tools/make_test_voice.py) in a folder of its own.
QString makeVoice(const QTemporaryDir &dir, const QStringList &extra = {})
{
    const QString out = dir.filePath(QStringLiteral("voice"));
    QProcess py;
    py.start(QStringLiteral("python3"), QStringList{QStringLiteral(VELMORA_TOOLS_DIR "/make_test_voice.py"), out} + extra);
    // Thirty seconds at most for the generator. A timeout or a non-zero exit status gives an empty
    // path, which a caller can tell from a real folder.
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return {};
    return out;
}

// Fills in just the id, the engine and the folder; the paths of the model files are left for
// synthConfigFor to work out.
SynthIsolateConfig piperConfig(const QString &voiceDir)
{
    InstalledModel m;
    m.id = QStringLiteral("test-voice");
    m.engine = TtsModelEngine::piper;
    m.localPath = voiceDir;
    return synthConfigFor(m, espeakData());
}

// Turns the task's outcome into a plain pointer, null when the start failed. The message is copied
// out only if the caller passes a string, and the failure is then expected to be a
// std::runtime_error.
std::shared_ptr<SynthIsolateHandle> spawnOrFail(const SynthIsolateConfig &config, QString *error = nullptr)
{
    TaskOutcome<std::shared_ptr<SynthIsolateHandle>> out = awaitTask(SynthIsolateHandle::spawn(config, kWorker));
    if (error && out.error)
        *error = QString::fromStdString(out.errorAs<std::runtime_error>().value().what());
    return out.ok() ? *out.value : nullptr;
}

// An exception_ptr can be read only by throwing it again. It must hold an exception, since
// rethrowing a null one is undefined, and a type not derived from std::exception passes through to
// the caller.
QString errorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    }
}

TEST(SynthWorker, TheRealRuntimeSpeaksTheGeneratedVoice)
{
    if (!runtimePresent())
        GTEST_SKIP() << "the offline speech runtime is not installed (tools/setup.sh puts it in third_party/)";
    QTemporaryDir dir;
    const QString voice = makeVoice(dir);
    ASSERT_FALSE(voice.isEmpty());
    QString error;
    std::shared_ptr<SynthIsolateHandle> worker = spawnOrFail(piperConfig(voice), &error);
    ASSERT_TRUE(worker) << error.toStdString();
    const TaskOutcome<std::optional<SynthResult>> out = awaitTask(
        worker->synth(QStringLiteral("Mr. Smith arrived. He sat down by the fire."), 0, 1.0, QString(), 8));
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(out.value->has_value());
    // The first star takes the task's value and the second the optional result inside it; both
    // were asserted just above.
    const SynthResult &r = **out.value;
    EXPECT_EQ(r.sampleRate, 22050);
    // The exact count pins the length of the audio, about 1.2 seconds at 22050 samples a second,
    // so a change in the generated voice or in how the text is turned into sound shows here.
    EXPECT_EQ(r.sampleCount(), 26624);
    // The graph answers each phoneme id with a block of its scaled wave: nothing is silent throughout.
    EXPECT_GT(std::abs(r.samples()[8]), 0.0f);

    // The same process answers again (the model stays loaded), then shuts down.
    const TaskOutcome<std::optional<SynthResult>> again =
        awaitTask(worker->synth(QStringLiteral("Hello."), 0, 1.0, QString(), 8));
    ASSERT_TRUE(again.ok() && again.value->has_value());
    worker->dispose();
    EXPECT_TRUE(worker->isDisposed());
    // A request made after dispose still completes, with no result instead of an error.
    EXPECT_FALSE(awaitTask(worker->synth(QStringLiteral("Hi."), 0, 1.0, QString(), 8)).value->has_value());
}

TEST(SynthWorker, LoadFailuresEndInTheInitMessage)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        SynthIsolateConfig config;
        QString program;
        QString expectedStart;
        bool needsRuntime;
    };
    SynthIsolateConfig matcha;
    matcha.engine = QStringLiteral("matcha");
    matcha.vocoder = QString();
    // The broken voice is generated only when the runtime can load it; otherwise the path stays
    // empty and the case that uses it is skipped below.
    const QString badTokens = runtimePresent() ? makeVoice(dir, {QStringLiteral("--bad-tokens")}) : QString();
    // The first case needs no runtime because its program path names a file that does not exist,
    // so the start fails before any model is looked at.
    const QList<Case> cases = {
        {"missing program", piperConfig(dir.path()), dir.filePath(QStringLiteral("nothing-here")),
         QStringLiteral("Synth isolate init failed: the worker"), false},
        {"matcha without vocoder", matcha, kWorker,
         QStringLiteral("Synth isolate init failed: Bad state: Matcha config requires a vocoder path"), true},
        {"missing model files", piperConfig(dir.filePath(QStringLiteral("absent"))), kWorker,
         QStringLiteral("Synth isolate init failed: the offline speech runtime could not load"), true},
        // The runtime ends the process on a malformed token table (status 255; a sanitizer build may report
        // another); the application only sees the worker go.
        {"malformed tokens", piperConfig(badTokens), kWorker,
         QStringLiteral("Synth isolate init failed: the worker ended before it answered (status"), true},
    };
    for (const Case &c : cases) {
        if (c.needsRuntime && !runtimePresent())
            continue;
        const TaskOutcome<std::shared_ptr<SynthIsolateHandle>> out = awaitTask(SynthIsolateHandle::spawn(c.config, c.program));
        ASSERT_FALSE(out.ok()) << c.name;
        // Only the start is compared because the rest of the message varies, for example with the
        // exit status.
        EXPECT_TRUE(errorText(out.error).startsWith(c.expectedStart)) << c.name << ": " << errorText(out.error).toStdString();
    }
}

// The scripted runtime: the worker answers as a JSON file says, without the runtime.
class ScriptedWorker : public ::testing::Test
{
protected:
    // Writes the script and names it in the environment, where the worker looks for it. Call it
    // before starting the worker, as a child process gets its environment at start. A failed
    // ASSERT here leaves this helper but not the test that called it.
    void script(const QJsonObject &o)
    {
        QFile f(dir.filePath(QStringLiteral("script.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
        f.close();
        qputenv("VELMORA_TTS_WORKER_SCRIPT", f.fileName().toLocal8Bit());
    }
    // The variable belongs to the whole process; left set, it would turn the workers of later
    // tests into scripted ones.
    void TearDown() override { qunsetenv("VELMORA_TTS_WORKER_SCRIPT"); }
    QTemporaryDir dir;
};

TEST_F(ScriptedWorker, RequestsCarryTheirSettingsAndFailuresStayPerRequest)
{
    const QString log = dir.filePath(QStringLiteral("requests.jsonl"));
    script({{"sampleRate", 16000}, {"samplesPerChar", 10}, {"failWhen", "BOOM"}, {"emptyWhen", "HUSH"},
            {"requestLog", log}});
    QString error;
    std::shared_ptr<SynthIsolateHandle> worker = spawnOrFail(SynthIsolateConfig{}, &error);
    ASSERT_TRUE(worker) << error.toStdString();

    const auto ok = awaitTask(worker->synth(QStringLiteral("Hello"), 3, 1.25, QStringLiteral("fr"), 8));
    ASSERT_TRUE(ok.ok() && ok.value->has_value());
    EXPECT_EQ((*ok.value)->sampleRate, 16000);
    // Ten samples per character, as scripted, and five characters in "Hello" give 50.
    EXPECT_EQ((*ok.value)->sampleCount(), 50);
    EXPECT_FLOAT_EQ((*ok.value)->samples()[0], 0.5f);

    const auto failed = awaitTask(worker->synth(QStringLiteral("BOOM"), 0, 1.0, QString(), 8));
    // A failed request leaves the worker usable: the next one goes to the same process and
    // completes.
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(errorText(failed.error), QStringLiteral("scripted failure"));
    const auto empty = awaitTask(worker->synth(QStringLiteral("HUSH"), 0, 1.0, QString(), 8));
    ASSERT_TRUE(empty.ok());
    // Nothing to speak counts as success without a result, which callers must keep apart from a
    // failure.
    EXPECT_FALSE(empty.value->has_value());

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log holds one JSON object per line, and the first line belongs to the first request.
    // Comparing the whole object also catches a setting that is added or lost on the way.
    const QJsonObject first = QJsonDocument::fromJson(f.readLine()).object();
    EXPECT_EQ(first, (QJsonObject{{"text", "Hello"}, {"sid", 3}, {"speed", 1.25}, {"lang", "fr"}, {"numSteps", 8}}));
    worker->dispose();
}

TEST_F(ScriptedWorker, AnInitErrorIsReported)
{
    script({{"initError", "no such voice"}});
    QString error;
    // A default config is enough, since the scripted worker answers from its script and loads no
    // model.
    EXPECT_FALSE(spawnOrFail(SynthIsolateConfig{}, &error));
    EXPECT_EQ(error, QStringLiteral("Synth isolate init failed: no such voice"));
}

TEST_F(ScriptedWorker, AWorkerThatDiesFailsWhatIsPendingAndAnswersNothingAfter)
{
    script({{"exitWhen", "DIE"}, {"delayMs", 50}});
    std::shared_ptr<SynthIsolateHandle> worker = spawnOrFail(SynthIsolateConfig{});
    ASSERT_TRUE(worker);
    bool exited = false;
    QObject::connect(worker.get(), &SynthIsolateHandle::exitedUnexpectedly, [&] { exited = true; });
    // Two requests in flight: the first kills the worker, so both fail.
    QCoro::Task<std::optional<SynthResult>> a = worker->synth(QStringLiteral("DIE"), 0, 1.0, QString(), 8);
    // A QCoro task starts running when it is called, so both requests are under way before the
    // first wait below.
    QCoro::Task<std::optional<SynthResult>> b = worker->synth(QStringLiteral("later"), 0, 1.0, QString(), 8);
    const auto ra = awaitTask(std::move(a));
    const auto rb = awaitTask(std::move(b));
    EXPECT_EQ(errorText(ra.error), QStringLiteral("Synth isolate exited unexpectedly"));
    EXPECT_EQ(errorText(rb.error), QStringLiteral("Synth isolate exited unexpectedly"));
    // The signal has to be out by the time both requests have failed.
    EXPECT_TRUE(exited);
    // With the worker gone, a new request ends at once in no result, as after dispose; only
    // requests that were pending at the exit get the error.
    const auto after = awaitTask(worker->synth(QStringLiteral("x"), 0, 1.0, QString(), 8));
    ASSERT_TRUE(after.ok());
    EXPECT_FALSE(after.value->has_value());
}

TEST_F(ScriptedWorker, DisposeYieldsNothingForPendingRequestsAndEndsTheProcess)
{
    script({{"delayMs", 5000}});
    std::shared_ptr<SynthIsolateHandle> worker = spawnOrFail(SynthIsolateConfig{});
    ASSERT_TRUE(worker);
    // Taken while the worker is running, because the loop below has to look for the process after
    // the handle has let it go.
    const qint64 pid = worker->processId();
    QCoro::Task<std::optional<SynthResult>> pending = worker->synth(QStringLiteral("slow"), 0, 1.0, QString(), 8);
    worker->dispose();
    const auto r = awaitTask(std::move(pending));
    // Ending the worker on purpose must not look like a crash: the pending request completes
    // without a result and without an error.
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.value->has_value());
    // Killed 50 ms after the shutdown message, long before its 5 s synthesis could end.
    QElapsedTimer t;
    t.start();
    // Waits until the process has left /proc. The 6 s limit only keeps the loop finite; the check
    // after it asks for less than 4 s, which a synthesis running its full 5 s could not meet.
    while (QFileInfo::exists(QStringLiteral("/proc/%1/status").arg(pid)) && t.elapsed() < 6000) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        // State Z is a process that has ended but has not yet been collected by its parent, so it
        // counts as gone.
        if (status.open(QIODevice::ReadOnly) && status.readAll().contains("State:\tZ"))
            break;
        // Keeps this process's event loop turning, so that timers and process notices can be
        // handled while waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_LT(t.elapsed(), 4000);
}

TEST(SynthSerialQueue, RunsInOrderAndCancelsByOwner)
{
    QStringList ran;
    TtsCompleter<bool> gate; // holds every job until the test has queued and cancelled
    // The job arrives by reference and is read again after the wait, so the queue has to keep it
    // until this coroutine ends. The second callable does nothing here.
    SynthSerialQueue<QString, QString> queue(
        [&](const QString &job) -> QCoro::Task<std::optional<QString>> {
            ran << job;
            co_await gate.wait();
            if (job == QLatin1String("bad"))
                throw std::runtime_error("bad job");
            co_return job.toUpper();
        },
        [](const QString &) -> QCoro::Task<> { co_return; });
    // Owners are told apart by address; the values of these integers are not used.
    int ownerA = 0, ownerB = 0;
    QCoro::Task<std::optional<QString>> a1 = queue.add(&ownerA, QStringLiteral("a1"));
    QCoro::Task<std::optional<QString>> b1 = queue.add(&ownerB, QStringLiteral("b1"));
    QCoro::Task<std::optional<QString>> a2 = queue.add(&ownerA, QStringLiteral("a2"));
    QCoro::Task<std::optional<QString>> bad = queue.add(&ownerB, QStringLiteral("bad"));
    queue.cancel(&ownerA); // a1 is already running; a2 is dropped
    // Four were added; a1 is running and a2 was dropped, which leaves b1 and bad.
    EXPECT_EQ(queue.waiting(), 2u);
    gate.complete(true);
    EXPECT_EQ(*awaitTask(std::move(a1)).value, std::optional<QString>(QStringLiteral("A1")));
    EXPECT_EQ(*awaitTask(std::move(b1)).value, std::optional<QString>(QStringLiteral("B1")));
    // A cancelled job completes normally with an empty result, so whoever awaits it is not left
    // hanging.
    EXPECT_EQ(*awaitTask(std::move(a2)).value, std::nullopt);
    EXPECT_EQ(errorText(awaitTask(std::move(bad)).error), QStringLiteral("bad job"));
    // The list shows that a2 was never started, and that the jobs ran in the order they were added
    // across both owners.
    EXPECT_EQ(ran, (QStringList{"a1", "b1", "bad"}));
}

TEST(SynthWorkerConfig, VoiceFilesAreFoundByTheirNames)
{
    QTemporaryDir dir;
    // The files are created empty, since the lookups under test go by name and not by content.
    auto folder = [&](const QString &name, const QStringList &files) {
        const QString d = dir.filePath(name);
        QDir().mkpath(d);
        for (const QString &f : files) {
            QFile file(d + QLatin1Char('/') + f);
            file.open(QIODevice::WriteOnly);
        }
        return d;
    };
    const QString m1 = folder(QStringLiteral("m1"), {"model-steps-3.onnx", "hifigan_v2.onnx"});
    // The vocoder is recognised by its name and comes second, although it sorts before the model.
    EXPECT_EQ(findMatchaPair(m1), std::make_pair(m1 + "/model-steps-3.onnx", m1 + "/hifigan_v2.onnx"));
    const QString m2 = folder(QStringLiteral("m2"), {"a.onnx", "b.onnx"});
    // Neither name tells which file is the vocoder, so alphabetical order decides: a.onnx is the
    // model, b.onnx the vocoder.
    EXPECT_EQ(findMatchaPair(m2), std::make_pair(m2 + "/a.onnx", m2 + "/b.onnx"));
    const QString m3 = folder(QStringLiteral("m3"), {"only.onnx"});
    EXPECT_EQ(findMatchaPair(m3), std::make_pair(m3 + "/only.onnx", QString()));

    const QString p = folder(QStringLiteral("p"), {"en_US-amy.onnx", "tokens.txt"});
    EXPECT_EQ(findOnnx(p), p + "/en_US-amy.onnx");
    // A missing folder still gives a path, with the default file name; the failure then comes when
    // the model is loaded.
    EXPECT_EQ(findOnnx(dir.filePath(QStringLiteral("none"))), dir.filePath(QStringLiteral("none")) + "/model.onnx");

    InstalledModel st;
    st.engine = TtsModelEngine::supertonic;
    st.localPath = folder(QStringLiteral("st"), {"vocoder.int8.onnx", "vocoder.onnx", "text_encoder.onnx"});
    const SynthIsolateConfig sc = synthConfigFor(st, QStringLiteral("/espeak"));
    // Both variants are in the folder, and the int8 one is preferred.
    EXPECT_EQ(sc.vocoder, st.localPath + "/vocoder.int8.onnx");
    EXPECT_EQ(sc.textEncoder, st.localPath + "/text_encoder.onnx");
    // This file was not created: a part that is not found gets its default name, so the field is
    // never left blank here.
    EXPECT_EQ(sc.durationPredictor, st.localPath + "/duration_predictor.onnx");
    // The espeak folder was passed in, but this engine's config does not take it.
    EXPECT_TRUE(sc.dataDir.isEmpty());
    InstalledModel bare = st;
    bare.localPath = folder(QStringLiteral("st2"), {});
    // With no int8 file to prefer, the plain name is the fallback.
    EXPECT_EQ(synthConfigFor(bare, {}).vocoder, bare.localPath + "/vocoder.onnx");

    InstalledModel kokoro;
    kokoro.engine = TtsModelEngine::kokoro;
    kokoro.language = QStringLiteral("zh_CN");
    kokoro.localPath = folder(QStringLiteral("k"), {"model.onnx", "lexicon-zh.txt"});
    const SynthIsolateConfig kc = synthConfigFor(kokoro, QStringLiteral("/espeak"));
    EXPECT_EQ(kc.lexicon, kokoro.localPath + "/lexicon-zh.txt");
    // The model's "zh_CN" is handed to the engine as "cmn".
    EXPECT_EQ(kc.lang, QStringLiteral("cmn"));
    EXPECT_EQ(kc.voices, kokoro.localPath + "/voices.bin");
    EXPECT_EQ(kc.dataDir, QStringLiteral("/espeak"));

    InstalledModel vits = kokoro;
    vits.engine = TtsModelEngine::vits;
    // Same folder and language as the kokoro model, which did keep the espeak folder; only the
    // engine differs.
    EXPECT_TRUE(synthConfigFor(vits, QStringLiteral("/espeak")).dataDir.isEmpty());
}

} // namespace
