/*
 * Drives the offline speech engine with a scripted worker process and a fake player, and once with
 * the real runtime and media engine. The engine cuts a text into chunks, has the worker synthesise
 * each one, writes it as a clip and plays the clips in turn. A test sees this from both ends: the
 * worker logs its requests to a file, and the player records the clips it opens. Script and player
 * settings have to be in place before the engine starts its worker or makes its player. The last
 * tests cover the clip folder and the copying of the shipped phoneme data.
 */
#include "features/audiobooks/player/audiobook_player.h"
#include "features/tts/data/offline/offline_tts_engine.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "core/logging/log.h"
#include "support/await_task.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

const QString kEngineWorker = QStringLiteral(VELMORA_TTS_WORKER_PATH);

// Plays a clip in fast motion: every 5 ms it moves 50 ms of clip time on, then completes. With `hold` it stops
// at the clip's start and waits.
class FakePlayer final : public AudiobookPlayer
{
public:
    // Clips are numbered from 0 in the order they are opened, so opened.size() - 1 is the current
    // one.
    QStringList opened;
    QList<double> speeds;
    QList<int> sampleCounts;
    bool hold = false;
    std::function<void(int)> onOpen; // told the index of each opened clip
    int refuseOpenAt = -1, failPlayAt = -1; // the clip the engine refuses to open, or fails while playing

    QCoro::Task<> open(QList<AudiobookPart> parts, qint64) override
    {
        const QString path = parts.first().path;
        opened << path;
        // The path is already recorded, so a refused clip still counts as opened. The default of
        // -1 matches no clip.
        if (opened.size() - 1 == refuseOpenAt)
            throw MediaEngineError(-13, QStringLiteral("unreadable clip"));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no clip");
        const QByteArray wav = f.readAll();
        // Byte 24 of the WAV header holds the sample rate, in little-endian order.
        m_rate = qFromLittleEndian<quint32>(wav.constData() + 24);
        // The header takes 44 bytes, and each sample is 16 bits wide.
        sampleCounts << int((wav.size() - 44) / 2);
        // 12000 samples at 24000 a second give 500 ms.
        m_lengthMs = qint64(sampleCounts.last()) * 1000 / m_rate;
        m_pos = 0;
        if (onOpen)
            onOpen(int(opened.size() - 1));
        co_return;
    }
    void play() override
    {
        // A held player emits nothing by itself; the test emits completed() in its place.
        if (hold)
            return;
        if (opened.size() - 1 == failPlayAt) {
            // Put off to the event loop, so that the error arrives after play() has returned.
            QTimer::singleShot(0, this, [this] { emit playbackError(QStringLiteral("broken audio"), -2); });
            return;
        }
        m_timer.setInterval(5);
        // Without this, each play() would add one more handler and a tick would move the clip on
        // by 100 ms instead of 50.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_pos += 50;
            // The last position reported is the clip's length and not beyond: a 500 ms clip ends
            // on its tenth tick.
            emit positionChanged(std::min(m_pos, m_lengthMs));
            if (m_pos >= m_lengthMs) {
                // Stopped before completed() goes out, because a listener may start the next clip
                // from that signal and its timer must not be stopped afterwards.
                m_timer.stop();
                m_timer.disconnect();
                emit completed();
            }
        });
        m_timer.start();
    }
    // The position stays, so a later play() goes on from here.
    void pause() override
    {
        m_timer.stop();
        m_timer.disconnect();
    }
    void seek(qint64 ms) override { m_pos = ms; }
    void setSpeed(double speed) override { speeds << speed; }
    void dispose() override { pause(); }
    qint64 position() const override { return m_pos; }

private:
    QTimer m_timer;
    qint64 m_pos = 0, m_lengthMs = 0;
    quint32 m_rate = 1;
};

// Repeats a word and makes a sentence of it, with a capital and a full stop. It needs at least one
// word, since the first is changed in place.
QString sentence(const QString &word, int words)
{
    QStringList w;
    for (int i = 0; i < words; ++i)
        w << word;
    w.first()[0] = w.first()[0].toUpper();
    return w.join(QLatin1Char(' ')) + QLatin1Char('.');
}

// Holds one engine at a time together with its script, its clips and its request log, all in one
// temporary folder.
class OfflineEngine : public ::testing::Test
{
protected:
    void SetUp() override { script({}); }
    void TearDown() override
    {
        // The engine is disposed of while it still exists and the event loop can finish the task.
        // The script variable is removed afterwards, so that later tests do not inherit it.
        if (engine)
            awaitTask(engine->dispose());
        engine.reset();
        qunsetenv("VELMORA_TTS_WORKER_SCRIPT");
    }
    void script(QJsonObject o)
    {
        o.insert(QStringLiteral("requestLog"), dir.filePath(QStringLiteral("requests.jsonl")));
        // Unless a test says otherwise, a text of 72 characters comes back as 720 samples, which
        // makes clip lengths predictable.
        if (!o.contains(QStringLiteral("samplesPerChar")))
            o.insert(QStringLiteral("samplesPerChar"), 10);
        QFile f(dir.filePath(QStringLiteral("script.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
        f.close();
        // The worker reads the variable from the environment it inherits, so a script has to be
        // written before the worker starts.
        qputenv("VELMORA_TTS_WORKER_SCRIPT", f.fileName().toLocal8Bit());
    }
    OfflineTtsEngine &make(TtsModelEngine kind = TtsModelEngine::piper, QString id = QStringLiteral("voice-a"),
                           std::optional<QString> voiceId = std::nullopt)
    {
        InstalledModel m;
        m.id = id;
        m.engine = kind;
        m.name = QStringLiteral("Amy");
        m.language = QStringLiteral("en-US");
        m.voiceId = voiceId;
        m.localPath = dir.filePath(QStringLiteral("voice"));
        OfflineEngineDeps deps;
        deps.resolveEspeakData = []() -> QCoro::Task<QString> { co_return QString(); };
        deps.touchLastUsed = [this](const QString &modelId) { touched << modelId; };
        deps.makePlayer = [this] {
            auto p = std::make_unique<FakePlayer>();
            player = p.get();
            // These three values are copied once, when the engine makes its player, so a test has
            // to set them earlier.
            p->hold = holdPlayer;
            p->refuseOpenAt = refuseOpenAt;
            p->failPlayAt = failPlayAt;
            // Looks up the fixture's onOpen at every clip, so a test may replace it between two
            // utterances.
            p->onOpen = [this](int i) {
                if (onOpen)
                    onOpen(i);
            };
            return p;
        };
        deps.appInForeground = [this] { return foreground; };
        deps.workerProgram = kEngineWorker;
        deps.clipDir = dir.filePath(QStringLiteral("clips"));
        engine = std::make_unique<OfflineTtsEngine>(m, deps);
        return *engine;
    }
    // Reads the worker's log, one JSON object on each line. Before the first request there is no
    // file and the list is empty.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile f(dir.filePath(QStringLiteral("requests.jsonl")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QStringList requestTexts() const
    {
        QStringList out;
        for (const QJsonObject &r : requests())
            out << r.value(QStringLiteral("text")).toString();
        return out;
    }
    QStringList clipsOnDisk() const { return QDir(dir.filePath(QStringLiteral("clips"))).entryList(QDir::Files); }
    // False covers both a task that failed and an engine that answered false.
    bool speak(const QString &text, std::optional<TtsVoiceOverride> voice = std::nullopt)
    {
        const TaskOutcome<bool> out = awaitTask(engine->speakAndWait(text, voice));
        return out.ok() && *out.value;
    }
    // Speaks `three` on a held player: the first clip completes, the second is stopped as it opens.
    bool stopAtTheSecondClip()
    {
        holdPlayer = true;
        make();
        // Called from inside open(), before the engine has gone on to play(). Both actions are
        // therefore put off to the event loop.
        onOpen = [this](int i) {
            if (i == 1)
                QTimer::singleShot(0, [this] { engine->stop(); });
            else
                QTimer::singleShot(0, [this] { emit player->completed(); });
        };
        return speak(three);
    }
    // Keeps the event loop running for a fixed time, for work the engine does after speakAndWait()
    // has ended, such as deleting clips.
    static void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    std::unique_ptr<OfflineTtsEngine> engine;
    // Owned by the engine; valid only while that engine lives.
    FakePlayer *player = nullptr;
    int refuseOpenAt = -1, failPlayAt = -1; // handed to the player the engine makes
    bool holdPlayer = false;
    bool foreground = true;
    QStringList touched;
    std::function<void(int)> onOpen;
    // Three chunks: the first is not short and the later caps keep the others apart.
    const QString s1 = sentence(QStringLiteral("alpha"), 12), s2 = sentence(QStringLiteral("bravo"), 12),
                  s3 = sentence(QStringLiteral("charlie"), 17);
    // The chunks have 72, 72 and 136 characters, so the text has 282 with its two spaces.
    const QString three = s1 + QLatin1Char(' ') + s2 + QLatin1Char(' ') + s3;
};

// The first chunk gives 720 samples. With its margins that is 1200 + 720 + 2880 = 4800, so the
// minimum of 12000 decides the clip's length.
TEST_F(OfflineEngine, SpeaksEachChunkInOrderAndRemovesItsClips)
{
    make();
    ASSERT_TRUE(speak(three));
    EXPECT_EQ(requestTexts(), (QStringList{s1, s2, s3}));
    ASSERT_EQ(player->opened.size(), 3);
    EXPECT_TRUE(clipsOnDisk().isEmpty());
    // Noted once for the utterance and not once for each chunk.
    EXPECT_EQ(touched, QStringList{"voice-a"});
    // 10 samples a character at 24 kHz, trimmed of nothing, 50 ms lead and 120 ms tail, at least half a second.
    EXPECT_EQ(player->sampleCounts.at(0), std::max(1200 + int(s1.size()) * 10 + 2880, 12000));
    EXPECT_EQ(player->speeds, (QList<double>{1.0, 1.0, 1.0}));

    // Text with nothing to say is spoken at once, without playback.
    ASSERT_TRUE(speak(QStringLiteral("\u2605 \u2606")));
    // Still the three clips from before: the symbols counted as spoken without opening one.
    EXPECT_EQ(player->opened.size(), 3);
}

TEST_F(OfflineEngine, SpeedRatePitchAndSpeakersReachTheWorker)
{
    make(TtsModelEngine::kokoro, QStringLiteral("kokoro-v1_0"), QStringLiteral("af_bella"));
    // The speed is kept between 0.5 and 3.0, as the two calls with values outside that range show.
    awaitTask(engine->setSpeed(5));
    EXPECT_EQ(engine->speed(), 3.0);
    awaitTask(engine->setSpeed(0.2));
    EXPECT_EQ(engine->speed(), 0.5);
    awaitTask(engine->setSpeed(2.0));
    TtsVoiceOverride voice;
    voice.pitch = 1.25;
    voice.rate = 2.0; // clamped to 1.6
    voice.speakerIndex = 60; // beyond the 53 voices: the model's own
    ASSERT_TRUE(speak(QStringLiteral("Hello there."), voice));
    voice.speakerIndex = 5;
    ASSERT_TRUE(speak(QStringLiteral("Hello again."), voice));
    const QList<QJsonObject> r = requests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].value("sid").toInt(), 2); // af_bella in the 53-voice order
    EXPECT_EQ(r[1].value("sid").toInt(), 5);
    // 2.0 * 1.6 / 1.25 = 2.56. The pitch is divided out because resampling by 1.25 shortens the
    // clip by that same factor afterwards.
    EXPECT_NEAR(r[0].value("speed").toDouble(), 2.0 * 1.6 / 1.25, 1e-9);
    // Resampled by the pitch: 120 samples become 96, then the clip's margins at speed 1 and its minimum at 2.
    EXPECT_EQ(player->sampleCounts.at(0), std::max(1200 + 96 + 2880, 6000));

    EXPECT_EQ(engine->speakerIdForVoiceId(QStringLiteral("nobody")), std::nullopt);
    // The previous engine is replaced here, so `player` is not to be used from this line on.
    OfflineTtsEngine &old = make(TtsModelEngine::kokoro, QStringLiteral("kokoro-en-v0_19"));
    // The same voice has index 1 among the 11 speakers of this model and index 2 among the 53 of
    // the other, so the model's id chooses the table.
    EXPECT_EQ(old.speakerIdForVoiceId(QStringLiteral("af_bella")), 1);
    EXPECT_EQ(old.speakerCount(), 11);
    OfflineTtsEngine &piper = make(TtsModelEngine::piper);
    // A piper voice id is the speaker's number itself, and anything that is not a number gives no
    // speaker.
    EXPECT_EQ(piper.speakerIdForVoiceId(QStringLiteral("7")), 7);
    EXPECT_EQ(piper.speakerIdForVoiceId(QStringLiteral("x7")), std::nullopt);
    EXPECT_EQ(piper.speakerCount(), std::nullopt);
}

// For this engine the worker is always asked for speed 1.0, and the wanted speed goes to the
// player instead.
TEST_F(OfflineEngine, SupertonicPlaysFasterInsteadOfSynthesisingFaster)
{
    make(TtsModelEngine::supertonic, QStringLiteral("supertonic-en"));
    awaitTask(engine->setSpeed(1.5));
    // Trimmed, put in lower case and cut at the region, this becomes "fr".
    awaitTask(engine->setLanguage(QStringLiteral(" FR_ca")));
    TtsVoiceOverride voice;
    voice.rate = 1.2;
    ASSERT_TRUE(speak(QStringLiteral("Bonjour."), voice));
    const QJsonObject r = requests().value(0);
    EXPECT_EQ(r.value("speed").toDouble(), 1.0);
    EXPECT_EQ(r.value("lang").toString(), QStringLiteral("fr"));
    EXPECT_EQ(r.value("numSteps").toInt(), supertonicSteps(SupertonicQuality::saver));
    // Voice rate times engine speed: 1.2 * 1.5 = 1.8.
    EXPECT_NEAR(player->speeds.value(0), 1.2 * 1.5, 1e-9);
}

TEST_F(OfflineEngine, AStopParksTheRestAndTheSameUtteranceResumesThere)
{
    EXPECT_FALSE(stopAtTheSecondClip());
    ASSERT_EQ(player->opened.size(), 2);
    const QString interrupted = player->opened.at(1);
    EXPECT_TRUE(QFileInfo::exists(interrupted)); // kept for the resume

    // From now on each clip completes as soon as it has opened. The player is the same one and
    // still held.
    onOpen = [this](int) { QTimer::singleShot(0, [this] { emit player->completed(); }); };
    ASSERT_TRUE(speak(three));
    // Two clips before the stop and two after it: the interrupted chunk again and the last one.
    ASSERT_EQ(player->opened.size(), 4);
    EXPECT_EQ(player->opened.at(2), interrupted);
    // The interrupted chunk's clip is reused; the next one, if the stop cut its preparation short, is prepared
    // again rather than skipped.
    EXPECT_EQ(requestTexts().count(s1), 1);
    // One request although the chunk was opened twice, so its clip was kept across the stop.
    EXPECT_EQ(requestTexts().count(s2), 1);
    EXPECT_GE(requestTexts().count(s3), 1);
    EXPECT_TRUE(clipsOnDisk().isEmpty());
}

TEST_F(OfflineEngine, AParkedUtteranceInAnotherVoiceStartsOver)
{
    EXPECT_FALSE(stopAtTheSecondClip());
    onOpen = [this](int) { QTimer::singleShot(0, [this] { emit player->completed(); }); };
    TtsVoiceOverride other;
    // The pitch is worked into the samples of a clip, so clips parked at another pitch cannot be
    // used again.
    other.pitch = 1.1;
    ASSERT_TRUE(speak(three, other));
    EXPECT_EQ(requestTexts(), (QStringList{s1, s2, s3, s1, s2, s3}));
    // The parked clips may be deleted a little after the new utterance has ended.
    settle(50);
    EXPECT_TRUE(clipsOnDisk().isEmpty()); // the parked clips went with their entry
}

TEST_F(OfflineEngine, PrefetchPreparesAheadWithinItsBounds)
{
    make();
    const QStringList texts{QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three."), QStringLiteral("Four.")};
    for (const QString &t : texts)
        awaitTask(engine->prefetch(t));
    // A text that already waits in the queue is not requested a second time.
    awaitTask(engine->prefetch(texts[0])); // queued already
    settle(100);
    settleUntil([&] { return requestTexts() == texts.mid(0, 3); });
    EXPECT_EQ(requestTexts(), texts.mid(0, 3)); // the fourth found the queue full
    EXPECT_EQ(clipsOnDisk().size(), 3);

    // Speaking the second drops the first (its clip goes); the third stays prepared.
    ASSERT_TRUE(speak(texts[1]));
    settle(50);
    // The first text's clip was dropped and the second's was played, which leaves only the
    // third's.
    settleUntil([&] { return clipsOnDisk().size() == 1; });
    EXPECT_EQ(clipsOnDisk().size(), 1);
    ASSERT_TRUE(speak(texts[2]));
    // No new requests: the second and third texts were spoken from the clips prepared for them.
    EXPECT_EQ(requestTexts(), texts.mid(0, 3));
    // Speaking something never queued empties the queue.
    awaitTask(engine->prefetch(texts[3]));
    // The fourth text was prepared just before. This one is not in the queue, so the fourth's clip
    // is thrown away.
    ASSERT_TRUE(speak(QStringLiteral("Five.")));
    settle(50);
    EXPECT_TRUE(clipsOnDisk().isEmpty());
}

TEST_F(OfflineEngine, FailedChunksAreSkippedAndADeadWorkerIsReplaced)
{
    // The worker reports an error for a chunk containing "bravo" and ends its process on one
    // containing "DIE".
    script({{"failWhen", "bravo"}, {"exitWhen", "DIE"}});
    make();
    LogCapture log;
    ASSERT_TRUE(speak(three));
    // The utterance still succeeds, with two of its three chunks played.
    EXPECT_EQ(player->opened.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("[OfflineTtsEngine] prep failed: scripted failure")));

    // Taken before the worker ends, so that the comparison below can tell the new process from the
    // old.
    const qint64 first = engine->workerProcessId();
    ASSERT_TRUE(speak(QStringLiteral("Then DIE here.")));
    EXPECT_EQ(player->opened.size(), 2);
    ASSERT_TRUE(speak(QStringLiteral("Still here.")));
    EXPECT_EQ(player->opened.size(), 3);
    EXPECT_NE(engine->workerProcessId(), first);
}

TEST_F(OfflineEngine, AClipThePlayerRefusesIsLoggedWithTheEngineCodeAndSkipped)
{
    refuseOpenAt = 0;
    failPlayAt = 1;
    make();
    LogCapture log;
    ASSERT_TRUE(speak(three));
    // All three were opened: the refused clip and the one that failed while playing are both
    // counted by the player.
    EXPECT_EQ(player->opened.size(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("[OfflineTtsEngine] chunk skipped: -13 unreadable clip")));
    EXPECT_TRUE(log.contains(QStringLiteral("[OfflineTtsEngine] chunk skipped: -2 broken audio")));
}

TEST_F(OfflineEngine, AVoiceThatCannotLoadFailsEachSpeakAndTriesAgain)
{
    script({{"initError", "broken model"}});
    make();
    LogCapture log;
    EXPECT_FALSE(speak(QStringLiteral("Hello.")));
    EXPECT_FALSE(speak(QStringLiteral("Hello.")));
    // Two lines for two calls: a failed start is not remembered, and the second call tries the
    // worker again.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[OfflineTtsEngine] speak error: Synth isolate init failed: broken model")).size(), 2);
}

TEST_F(OfflineEngine, WordsFollowTheClipOnlyWhenWanted)
{
    make();
    QList<TtsWordEvent> events;
    QObject::connect(engine.get(), &TtsService::wordEvent, [&](const TtsWordEvent &e) { events << e; });
    ASSERT_TRUE(speak(s1 + QLatin1Char(' ') + s2));
    EXPECT_TRUE(events.isEmpty()); // not enabled

    engine->setWordEventsEnabled(true);
    foreground = false;
    ASSERT_TRUE(speak(s1));
    EXPECT_TRUE(events.isEmpty()); // in the background

    foreground = true;
    const QString text = s1 + QLatin1Char(' ') + s2;
    ASSERT_TRUE(speak(text));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().text, text);
    // Both chunks of twelve words are in the list, so a word's index counts through the whole text
    // and not through its chunk.
    EXPECT_EQ(events.first().words.size(), 24);
    EXPECT_EQ(events.first().index, 0);
    int last = -1;
    for (const TtsWordEvent &e : events) {
        // Each event moves on to a later word; none is repeated when the position changes within
        // the same word.
        EXPECT_GT(e.index, last);
        last = e.index;
    }
    EXPECT_GE(last, 12); // into the second chunk
}

TEST_F(OfflineEngine, TheCostIsPublishedFromTheThirdJob)
{
    make(TtsModelEngine::supertonic);
    QList<double> published;
    QObject::connect(engine.get(), &OfflineTtsEngine::measuredCostChanged, [&](double c) { published << c; });
    ASSERT_TRUE(speak(s1 + QLatin1Char(' ') + s2));
    // Two chunks make two jobs, one short of the number needed for a published cost.
    EXPECT_FALSE(engine->measuredCost());
    ASSERT_TRUE(speak(s3));
    ASSERT_TRUE(engine->measuredCost());
    EXPECT_EQ(published.size(), 1);
    engine->setSupertonicQuality(SupertonicQuality::high);
    ASSERT_TRUE(speak(s1 + QLatin1Char(' ') + s2));
    // Two further jobs at the new quality publish nothing more.
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(requests().last().value("numSteps").toInt(), supertonicSteps(SupertonicQuality::high));
}

// The whole path with the real runtime, the generated voice and the media engine without a device.
TEST(OfflineEngineRuntime, SpeaksTheGeneratedVoiceThroughTheMediaEngine)
{
    if (!offlineRuntimeAvailable(kEngineWorker))
        GTEST_SKIP() << "the offline speech runtime is not installed (tools/setup.sh puts it in third_party/)";
    QTemporaryDir dir;
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral(VELMORA_TOOLS_DIR "/make_test_voice.py"), dir.filePath("voice")});
    ASSERT_TRUE(py.waitForFinished(30000) && py.exitCode() == 0);
    // Set before the engine makes its player, so that the media engine can run on a machine
    // without a sound device.
    qputenv("VELMORA_AUDIO_OUTPUT", "null");
    InstalledModel m;
    m.id = QStringLiteral("generated");
    m.engine = TtsModelEngine::piper;
    m.localPath = dir.filePath(QStringLiteral("voice"));
    EspeakDataResolver espeak(QFileInfo(kEngineWorker).path(), dir.filePath(QStringLiteral("support")));
    OfflineEngineDeps deps;
    // Refers to the resolver above, which is declared before the engines and so outlives them.
    deps.resolveEspeakData = [&espeak] { return espeak.resolve(); };
    deps.makePlayer = [] { return std::make_unique<EngineAudiobookPlayer>(); };
    deps.workerProgram = kEngineWorker;
    deps.clipDir = dir.filePath(QStringLiteral("clips"));
    OfflineTtsEngine engine(m, deps);
    engine.setWordEventsEnabled(true);
    QList<int> words;
    QObject::connect(&engine, &TtsService::wordEvent, [&](const TtsWordEvent &e) { words << e.index; });
    const TaskOutcome<bool> out = awaitTask(engine.speakAndWait(QStringLiteral("Mr. Smith arrived. He sat down by the fire.")));
    // Removed before the first check that can end the test early, so that it does not stay set for
    // later tests.
    qunsetenv("VELMORA_AUDIO_OUTPUT");
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(*out.value);
    EXPECT_FALSE(words.isEmpty());
    // The resolver's marker, which shows that the phoneme data was copied on the way to the first
    // utterance.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("support/espeak-ng-data/.ready"))));
    awaitTask(engine.dispose());

    // A broken voice (a token table the runtime cannot read ends its process): a log line, false, and the
    // application goes on.
    QProcess bad;
    bad.start(QStringLiteral("python3"), {QStringLiteral(VELMORA_TOOLS_DIR "/make_test_voice.py"), dir.filePath("broken"),
                                          QStringLiteral("--bad-tokens")});
    ASSERT_TRUE(bad.waitForFinished(30000) && bad.exitCode() == 0);
    m.localPath = dir.filePath(QStringLiteral("broken"));
    OfflineTtsEngine broken(m, deps);
    LogCapture log;
    const TaskOutcome<bool> failed = awaitTask(broken.speakAndWait(QStringLiteral("Hello.")));
    ASSERT_TRUE(failed.ok());
    EXPECT_FALSE(*failed.value);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[OfflineTtsEngine] speak error: Synth isolate init failed: the worker ended before it answered")));
    awaitTask(broken.dispose());
}

TEST(OfflineClips, TheClipFolderIsTheUsersAloneAndFreshEachRun)
{
    const QFileInfo dir(runSpeechClipFolder());
    ASSERT_TRUE(dir.isDir());
    // Not one permission bit may be set for the group or for others.
    EXPECT_EQ(dir.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                   QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_NE(dir.fileName(), QStringLiteral("tts_offline_synth"));
    // Asked again within the same run, it answers the same folder instead of making another.
    EXPECT_EQ(runSpeechClipFolder(), dir.filePath());
}

TEST(EspeakData, CopiedOncePerShippedSetAndDictionariesKept)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("bundle"));
    // Writes a bundle whose files hold their own names, with a manifest that lists them. Two more
    // entries, a .DS_Store and a path outside the phoneme folder, are there to be ignored.
    auto ship = [&](const QStringList &files) {
        QDir().mkpath(bundle + "/assets/tts/espeak-ng-data/voices");
        QStringList keys;
        for (const QString &f : files) {
            QFile out(bundle + "/assets/tts/espeak-ng-data/" + f);
            out.open(QIODevice::WriteOnly);
            out.write(f.toUtf8());
            keys << "assets/tts/espeak-ng-data/" + f;
        }
        keys << "assets/tts/espeak-ng-data/.DS_Store" << "assets/other/x";
        QFile manifest(bundle + "/assets/tts/asset_manifest.txt");
        manifest.open(QIODevice::WriteOnly);
        manifest.write(keys.join('\n').toUtf8());
    };
    ship({"phontab", "en_dict", "voices/en"});
    const QString support = dir.filePath(QStringLiteral("support"));
    {
        EspeakDataResolver r(bundle, support);
        const QString path = *awaitTask(r.resolve()).value;
        EXPECT_EQ(path, support + "/espeak-ng-data");
        EXPECT_TRUE(QFileInfo::exists(path + "/voices/en"));
        EXPECT_FALSE(QFileInfo::exists(path + "/.DS_Store"));
        QFile marker(path + "/.ready");
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        // The marker records the three files that were copied, without the two ignored entries,
        // and names the one shipped dictionary among them.
        EXPECT_EQ(marker.readAll(), QByteArray(R"({"count":3,"dicts":["en_dict"]})"));
        // Empty data is refused, and so is a language code that would lead out of the folder.
        EXPECT_FALSE(*awaitTask(r.installDict(QStringLiteral("fr"), {})).value);
        EXPECT_FALSE(*awaitTask(r.installDict(QStringLiteral("../fr"), "x")).value);
        EXPECT_TRUE(*awaitTask(r.installDict(QStringLiteral("fr"), "fr data")).value);
        EXPECT_TRUE(*awaitTask(r.hasDict(QStringLiteral("fr"))).value);
        // The partly written file must be gone once the dictionary is in place.
        EXPECT_FALSE(QFileInfo::exists(path + "/.fr_dict.part"));
    }
    // Same set: nothing copied (a changed copy would be overwritten).
    QFile::remove(support + "/espeak-ng-data/phontab");
    {
        // A new resolver knows nothing from before, so it can judge only by what is on disk.
        EspeakDataResolver r(bundle, support);
        awaitTask(r.resolve());
        EXPECT_FALSE(QFileInfo::exists(support + "/espeak-ng-data/phontab"));
    }
    // A new shipped dictionary: everything copied again, the downloaded one kept.
    ship({"phontab", "en_dict", "voices/en", "de_dict"});
    {
        // The marker speaks of three files and one dictionary, while the bundle now ships four
        // files and two, so they no longer agree.
        EspeakDataResolver r(bundle, support);
        awaitTask(r.resolve());
        EXPECT_TRUE(QFileInfo::exists(support + "/espeak-ng-data/phontab"));
        EXPECT_TRUE(QFileInfo::exists(support + "/espeak-ng-data/fr_dict"));
    }
    // Nothing shipped: the empty text, and no dictionaries.
    EspeakDataResolver none(dir.filePath(QStringLiteral("nothing")), support);
    // The support folder still holds the data copied earlier, but without a manifest the resolver
    // answers with nothing, and even the fr dictionary on disk is not reported.
    EXPECT_EQ(*awaitTask(none.resolve()).value, QString());
    EXPECT_FALSE(*awaitTask(none.hasDict(QStringLiteral("fr"))).value);
    EXPECT_FALSE(*awaitTask(none.installDict(QStringLiteral("fr"), "x")).value);
}

} // namespace
