#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/domain/device_tts_engine.h"
#include "features/tts/tts_test_support.h"
#include "core/logging/log.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A synthesiser that records what it is told; the test sends its notifications.
class FakeSynthesiser final : public SystemSynthesiser
{
public:
    QStringList calls;
    QList<QVariantMap> voiceList;
    void speak(const QString &text) override { calls << QStringLiteral("speak:") + text; }
    void stop() override { calls << QStringLiteral("stop"); }
    void setLanguage(const QString &tag) override { calls << QStringLiteral("language:") + tag; }
    void setVoice(const QString &name, const QString &locale) override
    {
        calls << QStringLiteral("voice:") + name + QLatin1Char('/') + locale;
    }
    void setPitch(double pitch) override { calls << QStringLiteral("pitch:") + QString::number(pitch); }
    void setRate(double rate) override { calls << QStringLiteral("rate:") + QString::number(rate); }
    void setProgressReporting(bool on) override { calls << QStringLiteral("progress:") + (on ? "on" : "off"); }
    QList<QVariantMap> voices() override { return voiceList; }
    QStringList spoken() const { return calls.filter(QStringLiteral("speak:")); }
};

struct EngineFixture : ::testing::Test {
    FakeClock clock;
    FakeSynthesiser *synth = nullptr;
    std::unique_ptr<DeviceTtsEngine> engine;
    QList<TtsWordEvent> words;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeSynthesiser>();
        synth = fake.get();
        engine = std::make_unique<DeviceTtsEngine>(std::move(fake), clock);
    }
    void wantWords()
    {
        QObject::connect(engine.get(), &TtsService::wordEvent, [this](const TtsWordEvent &e) { words << e; });
        engine->setWordEventsEnabled(true);
    }
    // Starts an utterance; its result lands in `result`.
    void speak(const QString &text, std::optional<bool> &result, std::optional<TtsVoiceOverride> voice = std::nullopt)
    {
        auto run = [](DeviceTtsEngine *e, QString t, std::optional<TtsVoiceOverride> v, std::optional<bool> *out) -> QCoro::Task<> {
            auto task = e->speakAndWait(t, v);
            *out = co_await task;
        };
        run(engine.get(), text, voice, &result);
        settleEvents();
    }
};

TEST_F(EngineFixture, ASecondUtteranceFlushesTheFirstAndIgnoresTheEchoOfThatFlush)
{
    std::optional<bool> first, second;
    speak(QStringLiteral("One."), first);
    emit synth->started();
    speak(QStringLiteral("Two."), second);
    EXPECT_EQ(first, false);
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("stop")));
    clock.advance(std::chrono::milliseconds(100));
    emit synth->cancelled(); // the echo of the flush, within 800 ms
    emit synth->started();
    emit synth->completed();
    settleEvents();
    EXPECT_EQ(second, true);
    EXPECT_EQ(synth->spoken(), (QStringList{"speak:One.", "speak:Two."}));
}

TEST_F(EngineFixture, ALateOrForeignCancelFailsWhatIsPending)
{
    std::optional<bool> first, second;
    speak(QStringLiteral("One."), first);
    speak(QStringLiteral("Two."), second);
    clock.advance(std::chrono::milliseconds(900));
    emit synth->cancelled(); // past 800 ms: not our echo
    settleEvents();
    EXPECT_EQ(second, false);

    std::optional<bool> third;
    speak(QStringLiteral("Three."), third);
    emit synth->failed(QStringLiteral("backend gone"));
    settleEvents();
    EXPECT_EQ(third, false);
}

TEST_F(EngineFixture, StopEndsTheRunningUtteranceBeforeItReturns)
{
    std::optional<bool> spoken;
    speak(QStringLiteral("A long sentence."), spoken);
    emit synth->started();
    bool stopped = false;
    auto stopper = [](DeviceTtsEngine *e, bool *flag) -> QCoro::Task<> {
        auto task = e->stop();
        co_await task;
        *flag = true;
    };
    stopper(engine.get(), &stopped);
    settleEvents();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(spoken, false);
}

TEST_F(EngineFixture, WordsAreEstimatedAfterTheGracePeriodThenAtOnce)
{
    wantWords();
    std::optional<bool> first;
    speak(QStringLiteral("One two three four five six."), first);
    emit synth->started();
    clock.advance(std::chrono::milliseconds(640));
    settleEvents();
    EXPECT_TRUE(words.isEmpty()) << "nothing within the first 700 ms";
    ASSERT_TRUE(pumpUntil(clock, [&] { return !words.isEmpty(); }, 200));
    EXPECT_GE(clock.monotonicMs(), 700);
    EXPECT_EQ(words.first().text, QStringLiteral("One two three four five six."));
    EXPECT_EQ(words.first().words.size(), 6);
    clock.advance(std::chrono::milliseconds(400));
    emit synth->completed();
    settleEvents();
    EXPECT_EQ(first, true);
    ASSERT_TRUE(engine->learnedPace().has_value()) << "a finished estimated utterance teaches the pace";

    // The next utterance is estimated from its start.
    words.clear();
    std::optional<bool> second;
    speak(QStringLiteral("Seven eight nine."), second);
    emit synth->started();
    clock.advance(std::chrono::milliseconds(80));
    settleEvents();
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.first().index, 0);
}

TEST_F(EngineFixture, ProgressReportsGiveWordsOnceAndWholeUtteranceReportsNone)
{
    wantWords();
    std::optional<bool> spoken;
    const QString text = QStringLiteral("Alpha beta gamma.");
    speak(text, spoken);
    emit synth->started();
    emit synth->progress(text, 0, int(text.size()), text);
    emit synth->progress(text, 6, 10, QStringLiteral("beta"));
    emit synth->progress(text, 6, 10, QStringLiteral("beta"));
    emit synth->progress(QStringLiteral("another"), 0, 3, QStringLiteral("ano"));
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words.first().index, 1);
    clock.advance(std::chrono::milliseconds(2000));
    settleEvents();
    EXPECT_EQ(words.size(), 1) << "no estimate once real reports came";
}

TEST_F(EngineFixture, ShortUtterancesTeachNoPace)
{
    wantWords();
    std::optional<bool> spoken;
    speak(QStringLiteral("Two words."), spoken);
    emit synth->started();
    clock.advance(std::chrono::milliseconds(1000));
    emit synth->completed();
    settleEvents();
    EXPECT_FALSE(engine->learnedPace().has_value());
}

TEST_F(EngineFixture, SettingsAreClampedAndOverridesSendOnlyWhatDiffers)
{
    auto setAll = [](DeviceTtsEngine *e) -> QCoro::Task<> {
        auto speed = e->setSpeed(4.0);
        co_await speed;
        auto pitch = e->setPitch(3.0);
        co_await pitch;
        auto voice = e->setVoice(QStringLiteral("Anna|de-DE"));
        co_await voice;
        auto bad = e->setVoice(QStringLiteral("no-locale"));
        co_await bad;
    };
    setAll(engine.get());
    settleEvents();
    EXPECT_EQ(synth->calls, (QStringList{"rate:1.5", "pitch:2", "voice:Anna/de-DE"}));
    EXPECT_DOUBLE_EQ(DeviceTtsEngine::platformRate(1.0), 0.5);
    EXPECT_DOUBLE_EQ(DeviceTtsEngine::platformRate(0.2), 0.1);

    synth->calls.clear();
    std::optional<bool> same;
    // Equal to the engine's own settings: nothing is sent but the text.
    speak(QStringLiteral("Same."), same, TtsVoiceOverride{std::nullopt, QStringLiteral("no-locale"), 1.0, 1.0});
    EXPECT_EQ(synth->calls.filter(QRegularExpression("^(pitch|rate|voice)")), QStringList());
    emit synth->completed();
    settleEvents();

    synth->calls.clear();
    std::optional<bool> other;
    speak(QStringLiteral("Other."), other, TtsVoiceOverride{std::nullopt, QStringLiteral("Ben|en-GB"), 0.5, 1.2});
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("voice:Ben/en-GB")));
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("pitch:1")));
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("rate:1.5"))); // 4.0 × 1.2 × 0.5, clamped
}

TEST_F(EngineFixture, AnUtteranceTheSynthesiserNeverReportsOnFailsWithAReason)
{
    LogCapture log;
    std::optional<bool> silent;
    speak(QStringLiteral("Nobody hears this."), silent);
    clock.advance(std::chrono::milliseconds(9000));
    settleEvents();
    EXPECT_FALSE(silent.has_value());
    clock.advance(std::chrono::milliseconds(1000));
    settleEvents();
    EXPECT_EQ(silent, false);
    EXPECT_TRUE(log.contains(QStringLiteral("[DeviceTtsEngine] error: the system voice did not start speaking within 10 s")));

    // One that started is given its expected length and more before it fails.
    std::optional<bool> started;
    speak(QStringLiteral("Short."), started);
    emit synth->started();
    clock.advance(std::chrono::milliseconds(10000));
    settleEvents();
    EXPECT_FALSE(started.has_value());
    clock.advance(std::chrono::milliseconds(3000));
    settleEvents();
    EXPECT_EQ(started, false);
}

TEST_F(EngineFixture, VoiceListHasFourTextKeysAndDropsNamelessEntries)
{
    synth->voiceList = {QVariantMap{{"name", "Anna"}, {"locale", "de-DE"}, {"extra", 1}}, QVariantMap{{"locale", "fr-FR"}}};
    auto list = [](DeviceTtsEngine *e, QList<QVariantMap> *out) -> QCoro::Task<> {
        auto task = e->getVoices();
        *out = co_await task;
    };
    QList<QVariantMap> voices;
    list(engine.get(), &voices);
    settleEvents();
    ASSERT_EQ(voices.size(), 1);
    EXPECT_EQ(voices.first(), (QVariantMap{{"name", "Anna"}, {"locale", "de-DE"}, {"gender", ""}, {"quality", ""}}));
}

TEST(QtSynthesiserScale, RateAndPitchMapOntoQtsRange)
{
    struct Case {
        double in, rate;
    };
    for (const Case &c : QList<Case>{{0.5, 0.0}, {1.0, 0.5}, {1.5, 1.0}, {3.0, 1.0}, {0.1, -1.0}, {0.3, -0.5}})
        EXPECT_NEAR(QtSystemSynthesiser::qtRate(c.in), c.rate, 1e-9) << c.in;
    EXPECT_NEAR(QtSystemSynthesiser::qtPitch(1.0), 0.0, 1e-9);
    EXPECT_NEAR(QtSystemSynthesiser::qtPitch(2.0), 1.0, 1e-9);
    EXPECT_NEAR(QtSystemSynthesiser::qtPitch(0.5), -1.0, 1e-9);
    EXPECT_NEAR(QtSystemSynthesiser::qtPitch(5.0), 1.0, 1e-9);
}

} // namespace

namespace {

// The desktop's own flite voice through Qt, where the plugin and an audio output exist (speech-dispatcher is
// left out: it would start a daemon that outlives the test).
TEST(SystemSynthesiser, TheDesktopsFliteVoiceSpeaksAShortSentenceWhereInstalled)
{
    QString why;
    std::unique_ptr<QtSystemSynthesiser> synth = QtSystemSynthesiser::create(&why, {QStringLiteral("flite")});
    if (!synth)
        GTEST_SKIP() << "no flite voice: " << why.toStdString();
    LogCapture log;
    SystemClock clock;
    DeviceTtsEngine engine(std::move(synth), clock);
    const TaskOutcome<bool> outcome = awaitTask(engine.speakAndWait(QStringLiteral("Hello.")), 20000);
    ASSERT_FALSE(outcome.timedOut) << "the utterance never ended";
    ASSERT_TRUE(outcome.ok());
    if (!*outcome.value && log.contains(QStringLiteral("[DeviceTtsEngine] error:")))
        GTEST_SKIP() << "flite is installed but cannot play here: " << log.lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(*outcome.value);
}

} // namespace

namespace {

// A stand-in for the speech-dispatcher daemon's socket: each client gets `reply` once it has sent a line, or
// nothing at all when the reply is empty (a daemon that does not answer).
class FakeDaemonSocket
{
public:
    explicit FakeDaemonSocket(QByteArray reply) : m_reply(std::move(reply))
    {
        path = dir.filePath(QStringLiteral("speechd.sock"));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 4);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeDaemonSocket()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QTemporaryDir dir;
    QString path;

private:
    void serve()
    {
        std::vector<int> clients;
        while (!m_stop) {
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, 20) > 0) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                char line[256];
                if (::recv(client, line, sizeof line, 0) > 0 && !m_reply.isEmpty())
                    ::send(client, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
                clients.push_back(client);
            }
        }
        for (int client : clients)
            ::close(client);
    }
    QByteArray m_reply;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Speech-dispatcher is asked over its socket, within a time limit, without any Qt object.
TEST(SystemSynthesiser, SpeechDispatcherIsAskedOverItsSocketWithinItsLimit)
{
    struct Case {
        const char *name;
        QByteArray reply;
        const char *why; // empty: it answers
    };
    const Case cases[] = {
        {"answers", "208 OK CLIENT NAME SET\r\n", ""},
        {"refuses", "400 ERR INVALID COMMAND\r\n", "speech-dispatcher refused: 400 ERR INVALID COMMAND"},
        {"stays silent", "", "speech-dispatcher does not answer within 0.3 s"},
    };
    for (const Case &c : cases) {
        FakeDaemonSocket daemon(c.reply);
        EXPECT_EQ(QtSystemSynthesiser::probeSpeechDispatcher(300, daemon.path, false), QString::fromLatin1(c.why)) << c.name;
    }
    QTemporaryDir empty;
    const QString absent = empty.filePath(QStringLiteral("speechd.sock"));
    EXPECT_TRUE(QtSystemSynthesiser::probeSpeechDispatcher(300, absent, false).startsWith(QStringLiteral("no daemon on ") + absent));
}

TEST(SystemSynthesiser, TheDaemonsSocketFollowsTheSessionsAddress)
{
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("SPEECHD_ADDRESS", "unix_socket:/tmp/elsewhere.sock");
    EXPECT_EQ(QtSystemSynthesiser::speechDispatcherSocket(), QStringLiteral("/tmp/elsewhere.sock"));
    qputenv("SPEECHD_ADDRESS", "inet_socket:127.0.0.1:6560");
    EXPECT_EQ(QtSystemSynthesiser::speechDispatcherSocket(), QString()) << "a network address is Qt's plugin's to reach";
    qunsetenv("SPEECHD_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(QtSystemSynthesiser::speechDispatcherSocket(), QStringLiteral("/run/user/1000/speech-dispatcher/speechd.sock"));
    for (const auto &[name, value] : {std::pair{"SPEECHD_ADDRESS", address}, std::pair{"XDG_RUNTIME_DIR", runtime}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

} // namespace
