// The system voice with real parts: a PulseAudio null sink, speech-dispatcher with espeak-ng through its client
// library and Qt's flite voice (see SoundSession). A machine without a sound server skips, saying why.
#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/data/sound_output.h"
#include "features/tts/data/speechd_synthesiser.h"
#include "features/tts/data/system_synthesiser_open.h"
#include "features/tts/domain/device_tts_engine.h"
#include "features/tts/domain/tts_engine_factory.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/sound_session.h"
#include "features/tts/tts_test_support.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/exit_waits.h"
#include "core/platform/clock.h"

#include "support/await_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <iostream>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <gtest/gtest.h>

namespace {

bool pumpFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        QThread::msleep(5);
    }
    return done();
}

void pumpAbout(int ms)
{
    pumpFor([] { return false; }, ms);
}

// A speech controller over real system engines, each made by `make`.
struct RealSpeech {
    SystemClock clock;
    std::unique_ptr<TtsNotifier> notifier;
    QList<int> paragraphsSeen; // every paragraph index the state named, in order, once each

    explicit RealSpeech(std::function<QCoro::Task<std::unique_ptr<TtsService>>()> make)
    {
        notifier = std::make_unique<TtsNotifier>(plainNotifierDeps(clock, std::move(make)));
        QObject::connect(notifier.get(), &TtsNotifier::stateChanged, [this](const TtsState &, const TtsState &next) {
            if (paragraphsSeen.isEmpty() || paragraphsSeen.last() != next.paragraphIdx)
                paragraphsSeen << next.paragraphIdx;
        });
        pumpAbout(50);
    }
    void start(const QString &text)
    {
        notifier->startChapter({0, text, QString(), QString(), QStringLiteral("novel-1"), QStringLiteral("Novel"), 0});
    }
    bool atChapterEnd() const
    {
        return notifier->state().status == TtsStatus::idle && notifier->state().pendingAutoAdvanceFrom == 0;
    }
    SystemSynthesiser *synthesiser() const
    {
        auto *engine = dynamic_cast<DeviceTtsEngine *>(notifier ? notifier->service() : nullptr);
        return engine ? &engine->synthesiser() : nullptr;
    }
    // Waits until the bound system synthesiser says it speaks.
    bool waitUntilSpeaking(int ms = 15000)
    {
        return pumpFor([&] {
            if (auto *flite = dynamic_cast<QtSystemSynthesiser *>(synthesiser()))
                return flite->isSpeaking();
            auto *speechd = dynamic_cast<SpeechdSynthesiser *>(synthesiser());
            return speechd && speechd->isSpeaking() && notifier->state().status == TtsStatus::playing;
        }, ms);
    }
};

QCoro::Task<std::unique_ptr<TtsService>> fliteEngine(Clock &clock, QString *why)
{
    std::unique_ptr<QtSystemSynthesiser> synth = QtSystemSynthesiser::create(why);
    if (!synth)
        co_return std::unique_ptr<TtsService>();
    co_return std::unique_ptr<TtsService>(std::make_unique<DeviceTtsEngine>(std::move(synth), clock));
}

// An environment variable set for one test and put back after it.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

const QString kLongParagraph = QStringLiteral(
    "The lamps along the harbour were lit one by one, and the keeper walked the length of the pier twice "
    "before the first boat came home with its sails folded and its crew singing an old song about the sea.");

struct SpeechSound : ::testing::Test {
    void SetUp() override
    {
        SoundSession &session = SoundSession::instance();
        if (!session.ready())
            GTEST_SKIP() << session.skipReason().toStdString();
    }
    void TearDown() override
    {
        // Whatever a test left speaking settles before the next one starts.
        QtSystemSynthesiser::settleRetired(5000);
        EXPECT_TRUE(SpeechdSynthesiser::joinThreads(std::chrono::seconds(10))) << "a connection thread was left behind";
    }
};

TEST_F(SpeechSound, SpeechDispatcherIsTheFirstBackendAndReadsAChapterIntoTheSinkToItsEnd)
{
    SoundSession &session = SoundSession::instance();
    if (!session.hasSpeechDispatcher())
        GTEST_SKIP() << session.speechDispatcherSkipReason().toStdString();
    LogCapture log;
    int made = 0;
    RealSpeech speech([&]() -> QCoro::Task<std::unique_ptr<TtsService>> {
        ++made;
        return makeSystemTtsEngine(&speech.clock);
    });
    ASSERT_TRUE(session.startRecording());
    speech.start(QStringLiteral("The first lamp was lit.\nThe second lamp was lit.\nThe third lamp was lit."));
    const bool ended = pumpFor([&] { return speech.atChapterEnd(); }, 60000);
    pumpAbout(300); // the tail of the last word reaches the monitor
    const QByteArray pcm = session.stopRecording();

    ASSERT_TRUE(ended) << "status " << int(speech.notifier->state().status) << " at paragraph "
                       << speech.notifier->state().paragraphIdx << "; log: "
                       << log.lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(speech.paragraphsSeen, (QList<int>{0, 1, 2, 3})) << "every utterance, in order, to the chapter's end";
    EXPECT_FALSE(speech.notifier->speechFailure());
    const auto *engine = dynamic_cast<DeviceTtsEngine *>(speech.notifier->service());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->engineName(), QStringLiteral("speech-dispatcher"));
    // About a second of voice per sentence reached the sink (16 kHz): far more than stray noise.
    EXPECT_GT(SoundSession::loudSamples(pcm), 8000) << pcm.size() / 2 << " samples recorded";

    // A new engine (the next chapter's) says nothing new: the backend is named once.
    speech.notifier->reloadEngine();
    pumpAbout(50);
    speech.start(QStringLiteral("Once more."));
    EXPECT_TRUE(pumpFor([&] { return speech.atChapterEnd() && speech.paragraphsSeen.last() == 1; }, 30000));
    int named = 0;
    for (const QString &line : log.lines())
        named += line.startsWith(QStringLiteral("[tts] system speech through speechd")) ? 1 : 0;
    EXPECT_EQ(named, 1) << log.lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(made, 2);
}

// The desktop's own flite voice through Qt speaks into the session's sink (Qt's audio output plays into the
// sound server; a machine's bare audio device refuses the voice's format).
TEST_F(SpeechSound, TheDesktopsFliteVoiceSpeaksAShortSentenceIntoTheSink)
{
    QString why;
    std::unique_ptr<QtSystemSynthesiser> synth = QtSystemSynthesiser::create(&why);
    if (!synth)
        GTEST_SKIP() << "no flite voice: " << why.toStdString();
    SoundSession &session = SoundSession::instance();
    LogCapture log;
    SystemClock clock;
    DeviceTtsEngine engine(std::move(synth), clock);
    ASSERT_TRUE(session.startRecording());
    const TaskOutcome<bool> outcome = awaitTask(engine.speakAndWait(QStringLiteral("Hello there, harbour keeper.")), 20000);
    pumpAbout(300);
    const QByteArray pcm = session.stopRecording();
    ASSERT_FALSE(outcome.timedOut) << "the utterance never ended";
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(*outcome.value) << log.lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(SoundSession::loudSamples(pcm), 2000) << pcm.size() / 2 << " samples recorded";
}

// The daemon killed mid-chapter, as a crash would end it: the end of its connection is noticed at once (not by a
// watchdog), the engine rebuilt once, and the chapter goes on through the daemon the client library starts
// again; when none can be started, speech pauses with a notice naming speech-dispatcher and why, never a silent
// "playing".
struct DaemonEnd {
    const char *name;
    bool restartable;
};

class DaemonKilled : public SpeechSound, public ::testing::WithParamInterface<DaemonEnd>
{
};

TEST_P(DaemonKilled, ADaemonKilledMidChapterIsNoticedAndTheEngineRebuiltOnce)
{
    SoundSession &session = SoundSession::instance();
    if (!session.hasSpeechDispatcher())
        GTEST_SKIP() << session.speechDispatcherSkipReason().toStdString();
    const DaemonEnd end = GetParam();
    std::optional<ScopedEnv> noSpawn;
    if (!end.restartable)
        noSpawn.emplace("SPEECHD_CMD", "/bin/false");
    LogCapture log;
    int made = 0;
    // speech-dispatcher alone: a stand-in voice is not what this is about.
    RealSpeech speech([&]() -> QCoro::Task<std::unique_ptr<TtsService>> {
        ++made;
        return makeSystemTtsEngine(&speech.clock, {QStringLiteral("speechd")});
    });
    speech.start(kLongParagraph + QLatin1Char('\n') + QStringLiteral("The boats were home.") + QLatin1Char('\n')
                 + QStringLiteral("The lamps went out."));
    ASSERT_TRUE(speech.waitUntilSpeaking()) << log.lines().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(session.killSpeechDispatcher());
    QElapsedTimer since;
    since.start();

    if (end.restartable) {
        const bool ended = pumpFor([&] { return speech.atChapterEnd(); }, 90000);
        ASSERT_TRUE(ended) << "status " << int(speech.notifier->state().status) << "; log: "
                           << log.lines().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(speech.notifier->speechFailure());
        EXPECT_EQ(made, 2) << "rebuilt once";
    } else {
        const bool paused = pumpFor([&] { return speech.notifier->speechFailure().has_value(); }, 60000);
        ASSERT_TRUE(paused) << "status " << int(speech.notifier->state().status) << "; log: "
                            << log.lines().join(QStringLiteral(" | ")).toStdString();
        std::cout << "[ timing   ] the pause named the daemon " << since.elapsed() << " ms after it was killed\n";
        EXPECT_EQ(speech.notifier->state().status, TtsStatus::paused) << "never a silent \"playing\"";
        const TtsNotifier::SpeechFailure failure = *speech.notifier->speechFailure();
        EXPECT_EQ(failure.engine, QStringLiteral("speech-dispatcher"));
        EXPECT_EQ(failure.kind, TtsFailureKind::serviceStopped);
        EXPECT_LE(made, 2) << "rebuilt once, not again";
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[TTS] engine failed at 0 (speech-dispatcher closed the connection")))
        << "noticed from the connection's end: " << log.lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("did not finish speaking")));
    speech.notifier->stop();
    pumpAbout(100);
    speech.notifier.reset();
    EXPECT_TRUE(session.restartSpeechDispatcher()) << session.speechDispatcherSkipReason().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, DaemonKilled,
                         ::testing::Values(DaemonEnd{"restartedByTheLibrary", true}, DaemonEnd{"notRestartable", false}),
                         [](const ::testing::TestParamInfo<DaemonEnd> &info) { return std::string(info.param.name); });

// A daemon that stops answering mid-utterance (stopped, not gone) is given up within seconds while the window
// goes on; the connection's thread, stuck on its question, is let go once the socket is ended, daemon or not.
TEST_F(SpeechSound, ADaemonThatStopsAnsweringIsGivenUpAndItsThreadLetGo)
{
    SoundSession &session = SoundSession::instance();
    if (!session.hasSpeechDispatcher())
        GTEST_SKIP() << session.speechDispatcherSkipReason().toStdString();
    const ScopedEnv noSpawn("SPEECHD_CMD", "/bin/false");
    LogCapture log;
    SystemClock clock;
    TaskOutcome<SpeechdSynthesiser::Opening> opened = awaitTask(SpeechdSynthesiser::open(), 20000);
    ASSERT_TRUE(opened.ok() && opened.value->synth) << (opened.ok() ? opened.value->why.toStdString() : "no answer");
    DeviceTtsEngine engine(std::move(opened.value->synth), clock);
    auto *synth = static_cast<SpeechdSynthesiser *>(&engine.synthesiser());
    auto speaking = engine.speakAndWait(kLongParagraph);
    ASSERT_TRUE(pumpFor([&] { return synth->isSpeaking(); }, 15000));
    const qint64 pid = session.speechDispatcherPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGSTOP);
    QElapsedTimer since;
    since.start();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    const TaskOutcome<bool> spoken = awaitTask(std::move(speaking), 30000);
    const qint64 noticedMs = since.elapsed();
    ASSERT_FALSE(spoken.timedOut) << log.lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(spoken.value, false);
    EXPECT_TRUE(synth->isFailed());
    const TtsFailure failure = engine.takeFailure();
    EXPECT_EQ(failure.kind, TtsFailureKind::serviceSilent) << failure.message.toStdString();
    EXPECT_GT(ticks, int(noticedMs / 50) / 2) << "the event loop went on while the daemon was silent";
    std::cout << "[ timing   ] a silent daemon was given up after " << noticedMs << " ms\n";

    // The stop of a failed synthesiser does not wait on the daemon either.
    const TaskOutcome<void> stopped = awaitTask(engine.stop(), 2000);
    EXPECT_FALSE(stopped.timedOut);
    EXPECT_TRUE(SpeechdSynthesiser::joinThreads(std::chrono::seconds(10))) << "the stuck thread was let go";
    ::kill(pid_t(pid), SIGCONT);
    EXPECT_TRUE(session.restartSpeechDispatcher()) << session.speechDispatcherSkipReason().toStdString();
}

// At the end of the run a list of voices the daemon still owes is answered empty at once, while the loop still
// turns, rather than when the daemon is given up (or never, once the loop has ended).
TEST_F(SpeechSound, AListOfVoicesStillOwedAtTheEndIsAnsweredEmptyAtOnce)
{
    SoundSession &session = SoundSession::instance();
    if (!session.hasSpeechDispatcher())
        GTEST_SKIP() << session.speechDispatcherSkipReason().toStdString();
    const ScopedEnv noSpawn("SPEECHD_CMD", "/bin/false");
    ScopedAppScope scope; // the exit step below is this scope's
    TaskOutcome<SpeechdSynthesiser::Opening> opened = awaitTask(SpeechdSynthesiser::open(), 20000);
    ASSERT_TRUE(opened.ok() && opened.value->synth) << (opened.ok() ? opened.value->why.toStdString() : "no answer");
    std::unique_ptr<SpeechdSynthesiser> synth = std::move(opened.value->synth);
    const qint64 pid = session.speechDispatcherPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGSTOP);
    auto asking = synth->voices();
    ExitWaits::endAll();
    const TaskOutcome<QList<QVariantMap>> answered = awaitTask(std::move(asking), 20000);
    EXPECT_FALSE(answered.timedOut);
    EXPECT_TRUE(answered.ok() && answered.value->isEmpty());
    EXPECT_FALSE(synth->isFailed()) << "answered only when the silent daemon was given up";
    ::kill(pid_t(pid), SIGCONT);
    synth.reset();
    EXPECT_TRUE(SpeechdSynthesiser::endConnections(std::chrono::seconds(10)));
    EXPECT_TRUE(session.restartSpeechDispatcher()) << session.speechDispatcherSkipReason().toStdString();
}

// Qt's flite plugin speaks on a thread of its own and crashes when its synthesiser is destroyed mid-utterance;
// each way speech can end while it speaks leaves it to settle first.
enum class Ending { engineSwitched, bookClosed, programQuits };

class FliteEnding : public SpeechSound, public ::testing::WithParamInterface<Ending>
{
};

TEST_P(FliteEnding, AFliteVoiceEndedMidUtteranceSettlesWithoutACrash)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite")))
        GTEST_SKIP() << "Qt's flite plugin is not installed";
    LogCapture log;
    QString why;
    SystemClock clock;
    auto speech = std::make_unique<RealSpeech>([&]() { return fliteEngine(clock, &why); });
    speech->start(kLongParagraph + QLatin1Char('\n') + kLongParagraph);
    if (!speech->waitUntilSpeaking())
        GTEST_SKIP() << "flite does not speak here: " << why.toStdString() << " "
                     << log.lines().join(QStringLiteral(" | ")).toStdString();
    switch (GetParam()) {
    case Ending::engineSwitched:
        // The speaking engine goes and a new one takes the paragraph over.
        speech->notifier->reloadEngine();
        pumpAbout(800);
        speech->notifier->stop();
        pumpAbout(100);
        break;
    case Ending::bookClosed:
        // Speech stops with the book and its controller goes at once.
        speech->notifier->stop();
        speech.reset();
        break;
    case Ending::programQuits:
        // The controller goes without a stop, as at the end of the run.
        speech.reset();
        break;
    }
    EXPECT_TRUE(QtSystemSynthesiser::settleRetired(8000)) << QtSystemSynthesiser::retiredCount() << " still speaking";
    pumpAbout(500); // a plugin thread that outlived its synthesiser would crash here
    speech.reset();
    EXPECT_TRUE(QtSystemSynthesiser::settleRetired(8000));
}

// A stop in an utterance's first moments is held back until they pass (Qt's flite plugin crashed when a stop came
// before its own handling of a sound stream failing then: see SmokeTest.AQuitAsTheFliteVoiceBeginsEndsCleanly),
// yet it still ends that utterance, reported once (as a cancel or a failure); at the end the voice and its thread
// are torn down while the application still runs.
TEST_F(SpeechSound, AStopInAFliteUtterancesFirstMomentsEndsItWithoutACrash)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite")))
        GTEST_SKIP() << "Qt's flite plugin is not installed";
    QString why;
    std::unique_ptr<QtSystemSynthesiser> synth = QtSystemSynthesiser::create(&why);
    if (!synth)
        GTEST_SKIP() << "no flite voice: " << why.toStdString();
    int ended = 0;
    QObject::connect(synth.get(), &SystemSynthesiser::cancelled, [&] { ++ended; });
    QObject::connect(synth.get(), &SystemSynthesiser::completed, [&] { ++ended; });
    QObject::connect(synth.get(), &SystemSynthesiser::failed, [&] { ++ended; });
    synth->speak(kLongParagraph + QLatin1Char(' ') + kLongParagraph);
    pumpAbout(20);
    synth->stop();
    EXPECT_TRUE(pumpFor([&] { return ended > 0 && !synth->isSpeaking(); }, 8000)) << "the utterance never ended";
    pumpAbout(500);
    EXPECT_EQ(ended, 1) << "one utterance, one end";
    synth.reset();
    EXPECT_TRUE(QtSystemSynthesiser::settleRetired(8000));
    EXPECT_TRUE(QtSystemSynthesiser::endForExit());
}

INSTANTIATE_TEST_SUITE_P(Endings, FliteEnding,
                         ::testing::Values(Ending::engineSwitched, Ending::bookClosed, Ending::programQuits),
                         [](const ::testing::TestParamInfo<Ending> &info) {
                             switch (info.param) {
                             case Ending::engineSwitched: return std::string("engineSwitched");
                             case Ending::bookClosed: return std::string("bookClosed");
                             case Ending::programQuits: return std::string("programQuits");
                             }
                             return std::string("unknown");
                         });

} // namespace

// The check for sound follows the server it finds, not the variable that names it: the session's server
// answers; a PULSE_SERVER naming a socket whose server has ended, or one that is not there, or no server
// named and none in the runtime folder, is no sound server. Without a sound card that is no sound output.
TEST(SoundOutput, FollowsTheServerItFindsNotTheVariable)
{
    SoundSession &session = SoundSession::instance();
    if (session.ready()) {
        EXPECT_TRUE(soundServerAnswers(std::chrono::seconds(5))) << "the session's own server";
        EXPECT_EQ(missingSoundOutput(std::chrono::seconds(5)), QString());
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A socket file left by a server that ended: nothing listens on it.
    const QString dead = dir.filePath(QStringLiteral("native"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(dead);
    ASSERT_LT(std::size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd); // bound, never listened on, closed: the file stays and refuses every connection
    ASSERT_TRUE(QFileInfo::exists(dead));
    // What the check falls back on without a server: this machine's own PipeWire, an OSS device, a card.
    const bool fallback = QFileInfo::exists(QStringLiteral("/run/user/%1/pipewire-0").arg(::getuid()))
        || QFileInfo::exists(QStringLiteral("/dev/dsp"))
        || !QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System).isEmpty();
    QDir(dir.path()).mkpath(QStringLiteral("run"));
    ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
    ScopedEnv pulseRuntime("PULSE_RUNTIME_PATH", QFile::encodeName(dir.filePath(QStringLiteral("run/pulse"))));
    ScopedEnv speechd("SPEECHD_ADDRESS", QByteArray());
    for (const QByteArray &server : {"unix:" + name, name, "unix:" + QFile::encodeName(dir.filePath("gone")), QByteArray()}) {
        SCOPED_TRACE(server.isEmpty() ? "no PULSE_SERVER" : server.constData());
        ScopedEnv named("PULSE_SERVER", server);
        if (server.isEmpty())
            qunsetenv("PULSE_SERVER");
        EXPECT_FALSE(soundServerAnswers(std::chrono::seconds(5)));
        if (!fallback)
            EXPECT_EQ(missingSoundOutput(std::chrono::seconds(5)),
                      QStringLiteral("no sound output: no sound server is running and there is no sound card"));
    }
    if (fallback)
        return;
    // The desktop's flite voice, which plays through the same server, says so at its first utterance too
    // instead of speaking into nothing.
    ScopedEnv gone("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath("gone")));
    const TaskOutcome<SystemSynthesiserOpening> opened = awaitTask(openSystemSynthesiser({QStringLiteral("flite")}), 20000);
    ASSERT_TRUE(opened.ok());
    if (!opened.value->synth)
        GTEST_SKIP() << "no flite voice: " << opened.value->why.toStdString();
    std::optional<std::pair<QString, TtsFailureKind>> failure;
    QObject::connect(opened.value->synth.get(), &SystemSynthesiser::failed,
                     [&](const QString &message, TtsFailureKind kind) { failure.emplace(message, kind); });
    opened.value->synth->speak(QStringLiteral("Nobody hears this."));
    QDeadlineTimer until(5000);
    while (!failure && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->first, QStringLiteral("no sound output: no sound server is running and there is no sound card"));
    EXPECT_EQ(failure->second, TtsFailureKind::noSoundDevice);
}
