/*
 * Checks the system-voice engine by playing the synthesiser's part: a fake records the commands it
 * gets, the test emits the notifications, and a fake clock moves the time limits along. Small
 * table tests then cover the scale and error mappings. The last part opens speech-dispatcher for
 * real against a Unix socket that accepts and stays silent, first alone and then inside a notifier
 * that is rebuilding its engine. Those tests depend on process-wide state, namely environment
 * variables, the opener's threads and the exit step, so each restores or drains what it can before
 * it ends.
 */
#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/data/speechd_synthesiser.h"
#include "features/tts/domain/device_tts_engine.h"
#include "core/state/app_scope.h"
#include "core/state/exit_waits.h"
#include "features/tts/tts_test_support.h"
#include "core/logging/log.h"
#include "support/await_task.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QTimer>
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
    // One entry per command in the order received, as a prefix and its value, for example
    // "voice:Anna/de-DE". Tests compare or filter these strings, so a changed prefix breaks them.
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
    int voiceListings = 0;
    // While set, a listing waits for it (a daemon taking its time).
    std::optional<TtsCompleter<bool>> listingGate;
    QCoro::Task<QList<QVariantMap>> voices() override
    {
        // Counted before the gate, so a listing that is still waiting is already included.
        ++voiceListings;
        if (listingGate) {
            // The coroutine waits on its own copy, which stays valid if the test resets the member
            // meanwhile. Completing the member still wakes it, because copies share one state.
            TtsCompleter<bool> gate = *listingGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        co_return voiceList;
    }
    QStringList spoken() const { return calls.filter(QStringLiteral("speak:")); }
};

// The engine owns the synthesiser and the fixture only keeps a plain pointer to it, valid as long
// as the engine lives. The clock is declared before the engine, which holds a reference to it, and
// so outlives it.
struct EngineFixture : ::testing::Test {
    FakeClock clock;
    FakeSynthesiser *synth = nullptr;
    std::unique_ptr<DeviceTtsEngine> engine;
    QList<TtsWordEvent> words;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeSynthesiser>();
        // Taken before the move below, after which the local pointer is null.
        synth = fake.get();
        engine = std::make_unique<DeviceTtsEngine>(std::move(fake), clock);
    }
    // Called only by tests about word events; the others run with the engine's default setting.
    void wantWords()
    {
        QObject::connect(engine.get(), &TtsService::wordEvent, [this](const TtsWordEvent &e) { words << e; });
        engine->setWordEventsEnabled(true);
    }
    // Starts an utterance; its result lands in `result`.
    void speak(const QString &text, std::optional<bool> &result, std::optional<TtsVoiceOverride> voice = std::nullopt)
    {
        // The lambda captures nothing on purpose. The coroutine can stay suspended after this
        // function has returned and the lambda is gone, so everything it needs is passed as a
        // parameter and kept in its frame. The target of the out pointer must live until the
        // utterance ends; until then it stays empty, which is how tests recognise a pending one.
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
    // The first waiter is released with false by the new utterance itself; no notification about
    // it has been sent yet.
    EXPECT_EQ(first, false);
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("stop")));
    // At 100 ms the cancel still falls within the 800 ms in which it is put down to the engine's
    // own stop, so the second utterance must survive it.
    clock.advance(std::chrono::milliseconds(100));
    emit synth->cancelled(); // the echo of the flush, within 800 ms
    emit synth->started();
    emit synth->completed();
    settleEvents();
    settleUntil([&] { return second == true; });
    EXPECT_EQ(second, true);
    EXPECT_EQ(synth->spoken(), (QStringList{"speak:One.", "speak:Two."}));
}

TEST_F(EngineFixture, ALateOrForeignCancelFailsWhatIsPending)
{
    std::optional<bool> first, second;
    speak(QStringLiteral("One."), first);
    speak(QStringLiteral("Two."), second);
    // The same notification as in the echo test, but 900 ms after the flush: now it counts against
    // the utterance that is pending.
    clock.advance(std::chrono::milliseconds(900));
    emit synth->cancelled(); // past 800 ms: not our echo
    settleEvents();
    EXPECT_EQ(second, false);

    std::optional<bool> third;
    speak(QStringLiteral("Three."), third);
    // No started came before this, so a failure has to end an utterance that is still waiting to
    // begin.
    emit synth->failed(QStringLiteral("backend gone"), TtsFailureKind::other);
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
    // The fake's stop only records the call and no cancelled follows, so the false below can come
    // only from the engine ending the utterance itself.
    stopper(engine.get(), &stopped);
    settleEvents();
    settleUntil([&] { return stopped; });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(spoken, false);
}

TEST_F(EngineFixture, WordsAreEstimatedAfterTheGracePeriodThenAtOnce)
{
    wantWords();
    std::optional<bool> first;
    speak(QStringLiteral("One two three four five six."), first);
    emit synth->started();
    // 60 ms short of the grace period, in which the engine still waits for real progress reports
    // before it starts to guess.
    clock.advance(std::chrono::milliseconds(640));
    settleEvents();
    EXPECT_TRUE(words.isEmpty()) << "nothing within the first 700 ms";
    ASSERT_TRUE(pumpUntil(clock, [&] { return !words.isEmpty(); }, 200));
    EXPECT_GE(clock.monotonicMs(), 700);
    EXPECT_EQ(words.first().text, QStringLiteral("One two three four five six."));
    EXPECT_EQ(words.first().words.size(), 6);
    // Gives the utterance a plausible length before it completes; the pace is learned from its
    // words and the time they took.
    clock.advance(std::chrono::milliseconds(400));
    emit synth->completed();
    settleEvents();
    settleUntil([&] { return first == true; });
    EXPECT_EQ(first, true);
    ASSERT_TRUE(engine->learnedPace().has_value()) << "a finished estimated utterance teaches the pace";

    // The next utterance is estimated from its start.
    words.clear();
    std::optional<bool> second;
    speak(QStringLiteral("Seven eight nine."), second);
    emit synth->started();
    // Only 80 ms, far inside the 700 ms that held back the first utterance. Having seen no real
    // reports then, the engine no longer waits for them.
    clock.advance(std::chrono::milliseconds(80));
    settleEvents();
    settleUntil([&] { return !(words.isEmpty()); });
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
    // A range from 0 to 17 covers the whole text and says nothing about a single word, so it gives
    // no event.
    emit synth->progress(text, 0, int(text.size()), text);
    emit synth->progress(text, 6, 10, QStringLiteral("beta"));
    // A repeat of the report before it, and the next one belongs to a different text. Neither may
    // add an event, which leaves just "beta", the word with index 1.
    emit synth->progress(text, 6, 10, QStringLiteral("beta"));
    emit synth->progress(QStringLiteral("another"), 0, 3, QStringLiteral("ano"));
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words.first().index, 1);
    // Well past the 700 ms grace period, when an estimate would have begun had no real report
    // arrived.
    clock.advance(std::chrono::milliseconds(2000));
    settleEvents();
    EXPECT_EQ(words.size(), 1) << "no estimate once real reports came";
}

TEST_F(EngineFixture, ShortUtterancesTeachNoPace)
{
    wantWords();
    std::optional<bool> spoken;
    // It finishes normally, like the six-word text that did teach a pace, but is too short to
    // measure one from.
    speak(QStringLiteral("Two words."), spoken);
    emit synth->started();
    clock.advance(std::chrono::milliseconds(1000));
    emit synth->completed();
    settleEvents();
    settleUntil([&] { return !(engine->learnedPace().has_value()); });
    EXPECT_FALSE(engine->learnedPace().has_value());
}

TEST_F(EngineFixture, SettingsAreClampedAndOverridesSendOnlyWhatDiffers)
{
    auto setAll = [](DeviceTtsEngine *e) -> QCoro::Task<> {
        auto speed = e->setSpeed(4.0);
        co_await speed;
        auto pitch = e->setPitch(3.0);
        co_await pitch;
        // The voice string is split at the bar into name and locale. The next one has no bar, so
        // nothing is sent for it, and the list below ends with Anna.
        auto voice = e->setVoice(QStringLiteral("Anna|de-DE"));
        co_await voice;
        auto bad = e->setVoice(QStringLiteral("no-locale"));
        co_await bad;
    };
    setAll(engine.get());
    settleEvents();
    settleUntil([&] { return synth->calls == (QStringList{"rate:1.5", "pitch:2", "voice:Anna/de-DE"}); });
    // Speed is halved for the platform and then limited: 4.0 would give 2.0 and is sent as 1.5. A
    // pitch of 3.0 is limited to 2.
    EXPECT_EQ(synth->calls, (QStringList{"rate:1.5", "pitch:2", "voice:Anna/de-DE"}));
    EXPECT_DOUBLE_EQ(DeviceTtsEngine::platformRate(1.0), 0.5);
    EXPECT_DOUBLE_EQ(DeviceTtsEngine::platformRate(0.2), 0.1);

    synth->calls.clear();
    std::optional<bool> same;
    // Equal to the engine's own settings: nothing is sent but the text.
    speak(QStringLiteral("Same."), same, TtsVoiceOverride{std::nullopt, QStringLiteral("no-locale"), 1.0, 1.0});
    // Only these three prefixes are checked, so a stop or the text itself may still be in the
    // list.
    EXPECT_EQ(synth->calls.filter(QRegularExpression("^(pitch|rate|voice)")), QStringList());
    emit synth->completed();
    settleEvents();

    synth->calls.clear();
    std::optional<bool> other;
    // The last two values are factors on the engine's own pitch and speed. The pitch factor
    // applies to the limited value: 2 × 0.5 gives 1, where the 3.0 asked for would have given 1.5.
    // The rate is sent again even though it ends up at the same 1.5 as before.
    speak(QStringLiteral("Other."), other, TtsVoiceOverride{std::nullopt, QStringLiteral("Ben|en-GB"), 0.5, 1.2});
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("voice:Ben/en-GB")));
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("pitch:1")));
    EXPECT_TRUE(synth->calls.contains(QStringLiteral("rate:1.5"))); // 4.0 × 1.2 × 0.5, clamped
    // Ended here: an utterance still pending when the engine goes is failed, and its waiter would then write
    // into this test's finished frame from the next test's event loop.
    emit synth->completed();
    settleUntil([&] { return other.has_value(); });
    EXPECT_EQ(other, true);
}

TEST_F(EngineFixture, AnUtteranceTheSynthesiserNeverReportsOnFailsWithAReason)
{
    LogCapture log;
    std::optional<bool> silent;
    speak(QStringLiteral("Nobody hears this."), silent);
    // One second short of the start limit, so the utterance must still be pending; the further
    // 1000 ms below reach 8 s exactly and end it.
    clock.advance(std::chrono::milliseconds(7000));
    settleEvents();
    settleUntil([&] { return !(silent.has_value()); });
    EXPECT_FALSE(silent.has_value());
    clock.advance(std::chrono::milliseconds(1000));
    settleEvents();
    EXPECT_EQ(silent, false);
    EXPECT_TRUE(log.contains(QStringLiteral("[DeviceTtsEngine] error: the system voice did not start speaking within 8 s")));
    EXPECT_EQ(engine->takeFailure().kind, TtsFailureKind::noSoundDevice) << "a voice that never plays has no sound output";

    // One that started is given twice its expected length and 5 s more before it fails.
    std::optional<bool> started;
    speak(QStringLiteral("Short."), started);
    emit synth->started();
    // The fixed 5 s alone have passed here, so the utterance is still alive. The 3 s added below
    // are more than twice the time one short word needs.
    clock.advance(std::chrono::milliseconds(5000));
    settleEvents();
    settleUntil([&] { return !(started.has_value()); });
    EXPECT_FALSE(started.has_value());
    clock.advance(std::chrono::milliseconds(3000));
    settleEvents();
    EXPECT_EQ(started, false);
}

TEST_F(EngineFixture, ASynthesiserFailureFailsWhatIsPendingAndKeepsItsKind)
{
    std::optional<bool> result;
    speak(QStringLiteral("One."), result);
    emit synth->started();
    // The message names a sample format that a listener can do nothing with; the kind passed
    // beside it is what lets a caller tell a missing sound output from other failures.
    emit synth->failed(QStringLiteral("Audio device does not support format: QAudioFormat(48000Hz, Int16, 2 Channels)"),
                       TtsFailureKind::noSoundDevice);
    settleEvents();
    EXPECT_EQ(result, false);
    const TtsFailure failure = engine->takeFailure();
    EXPECT_EQ(failure.kind, TtsFailureKind::noSoundDevice);
    EXPECT_TRUE(failure.message.startsWith(QStringLiteral("Audio device")));
    // Taking the failure clears it, so a caller must keep the first result and cannot ask twice.
    EXPECT_TRUE(engine->takeFailure().isEmpty()) << "taken once";
}

TEST_F(EngineFixture, VoiceListHasFourTextKeysAndDropsNamelessEntries)
{
    // The first entry has a key too many and lacks gender and quality; the second has no name. The
    // engine drops the extra key, fills the missing ones with empty text and leaves out the second
    // entry.
    synth->voiceList = {QVariantMap{{"name", "Anna"}, {"locale", "de-DE"}, {"extra", 1}}, QVariantMap{{"locale", "fr-FR"}}};
    auto list = [](DeviceTtsEngine *e, QList<QVariantMap> *out) -> QCoro::Task<> {
        auto task = e->getVoices();
        *out = co_await task;
    };
    QList<QVariantMap> voices;
    list(engine.get(), &voices);
    settleEvents();
    settleUntil([&] { return voices.size() == 1; });
    ASSERT_EQ(voices.size(), 1);
    EXPECT_EQ(voices.first(), (QVariantMap{{"name", "Anna"}, {"locale", "de-DE"}, {"gender", ""}, {"quality", ""}}));
}

TEST_F(EngineFixture, TheVoicesAreListedOnceAndAsksDuringTheListingShareIt)
{
    auto list = [](DeviceTtsEngine *e, QList<QVariantMap> *out) -> QCoro::Task<> {
        auto task = e->getVoices();
        *out = co_await task;
    };
    // Nothing yet (a daemon still starting): asked again next time.
    QList<QVariantMap> none;
    // An empty answer is not kept. If it were, a daemon that was still starting at the first ask
    // would leave the list empty for good.
    list(engine.get(), &none);
    settleEvents();
    EXPECT_TRUE(none.isEmpty());
    synth->voiceList = {QVariantMap{{"name", "Anna"}, {"locale", "de-DE"}}};
    // Holds the next listing open, so that the second ask below arrives while the first is still
    // in progress and has to join it.
    synth->listingGate = TtsCompleter<bool>();
    QList<QVariantMap> first, second, third;
    list(engine.get(), &first);
    list(engine.get(), &second);
    settleEvents();
    synth->listingGate->complete(true);
    settleUntil([&] { return first.size() == 1 && second.size() == 1; });
    EXPECT_EQ(first, second);
    // Without the gate a new listing would succeed at once and look the same, so only the count at
    // the end shows that the kept list was used.
    synth->listingGate.reset();
    list(engine.get(), &third);
    settleEvents();
    EXPECT_EQ(third, first);
    // The kept list stays for every later ask.
    QList<QVariantMap> fourth;
    list(engine.get(), &fourth);
    settleEvents();
    EXPECT_EQ(fourth, first);
    EXPECT_EQ(synth->voiceListings, 2) << "one listing for the empty answer, one shared by the three asks after it";
}

// The normal rate 0.5 is the zero point, and each side has its own scale. Above it the result is
// the plain difference, so 1.0 gives 0.5. Below it the 0.4 down to 0.1 is stretched to a full
// unit, so 0.3 gives -0.2 / 0.4 = -0.5. Input beyond the ends is held at 1 or -1.
TEST(SystemSynthesiserScale, RateAndPitchMapOntoTheSignedRange)
{
    struct Case {
        double in, rate;
    };
    for (const Case &c : QList<Case>{{0.5, 0.0}, {1.0, 0.5}, {1.5, 1.0}, {3.0, 1.0}, {0.1, -1.0}, {0.3, -0.5}})
        EXPECT_NEAR(SystemSynthesiser::signedRate(c.in), c.rate, 1e-9) << c.in;
    EXPECT_NEAR(SystemSynthesiser::signedPitch(1.0), 0.0, 1e-9);
    EXPECT_NEAR(SystemSynthesiser::signedPitch(2.0), 1.0, 1e-9);
    // Half and double the normal pitch land equally far from zero, although they are not equally
    // far from 1.0.
    EXPECT_NEAR(SystemSynthesiser::signedPitch(0.5), -1.0, 1e-9);
    EXPECT_NEAR(SystemSynthesiser::signedPitch(5.0), 1.0, 1e-9);
}

TEST(SystemSynthesiser, FlitesPlaybackErrorsAreASoundDevicesNotTheUsersToRead)
{
    struct Case {
        QTextToSpeech::ErrorReason reason;
        const char *message;
        TtsFailureKind kind;
    };
    // The reason alone does not settle the kind: the third case is an initialisation error, yet it
    // is a sound device failure like the two playback ones. A missing voice is not.
    const Case cases[] = {
        {QTextToSpeech::ErrorReason::Playback, "Audio device does not support format: QAudioFormat(16000Hz, Int16, 1 Channels)",
         TtsFailureKind::noSoundDevice},
        {QTextToSpeech::ErrorReason::Playback, "Audio streaming error.", TtsFailureKind::noSoundDevice},
        {QTextToSpeech::ErrorReason::Initialization, "No audio device available", TtsFailureKind::noSoundDevice},
        {QTextToSpeech::ErrorReason::Configuration, "No voices available", TtsFailureKind::other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QtSystemSynthesiser::failureKind(int(c.reason), QString::fromLatin1(c.message)), c.kind) << c.message;
}

} // namespace

namespace {

// A stand-in for a speech-dispatcher daemon that takes connections and never answers (stuck, or stopped).
class SilentDaemonSocket
{
public:
    SilentDaemonSocket()
    {
        path = dir.filePath(QStringLiteral("speechd.sock"));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed first, so the path copied in below is followed by a terminating zero.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 4);
        // Started last, when the socket is already listening and every member is initialised; the
        // thread uses both the descriptor and the stop flag from its first turn.
        m_thread = std::thread([this] { serve(); });
    }
    ~SilentDaemonSocket()
    {
        // The order matters: the flag ends the loop, the join waits for it, and only then is the
        // listening descriptor closed, so the thread never polls a closed one.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QTemporaryDir dir;
    QString path;

private:
    void serve()
    {
        // Accepted connections are held open with nothing read or written, so a client sees a
        // daemon that took its call and says nothing. They are closed when the loop ends, which is
        // what releases a client blocked on a reply.
        std::vector<int> clients;
        while (!m_stop) {
            pollfd wait{m_fd, POLLIN, 0};
            // The 20 ms limit is there for the stop flag: with no client arriving, an endless poll
            // would keep the destructor's join waiting.
            if (::poll(&wait, 1, 20) > 0)
                clients.push_back(::accept(m_fd, nullptr, nullptr));
        }
        for (int client : clients)
            ::close(client);
    }
    int m_fd = -1;
    // Atomic because the test's thread sets it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// An environment variable set for one test and put back after it.
class ScopedEnv
{
public:
    // Whether the variable was set is kept apart from its value, since an unset and an empty one
    // both read as empty bytes. Both are read before the body overwrites the variable.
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
    // Only the pointer is kept and it is used again in the destructor, so the name must outlive
    // the object; string literals do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// speech-dispatcher is opened on a thread of its own: a daemon that never answers, or none at all, gives a
// reason within the limit while the event loop goes on, and the thread that waited ends once the socket does.
TEST(SpeechDispatcher, ADaemonThatNeverAnswersOrIsAbsentGivesAReasonWithoutHoldingTheEventLoop)
{
    // /bin/false exits at once, so a client library that tries to start the daemon with this
    // command gets none, and a real daemon on the machine cannot answer in its place.
    const ScopedEnv noSpawn("SPEECHD_CMD", "/bin/false");
    auto daemon = std::make_unique<SilentDaemonSocket>();
    struct Case {
        const char *name;
        QString socket;
        QString why;
        bool waits; // the answer takes the whole limit
    };
    QTemporaryDir empty;
    const QList<Case> cases = {
        {"never answers", daemon->path, QStringLiteral("speech-dispatcher did not answer within 0.3 s"), true},
        {"absent", empty.filePath(QStringLiteral("speechd.sock")), QStringLiteral("Can't connect to unix socket"), false},
    };
    for (const Case &c : cases) {
        // Scoped to one turn of the loop, so each case starts from the environment as it was
        // before.
        const ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(c.socket));
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        // Two limits: the 300 ms belong to the open and are under test, the 10 s only keep a
        // hanging open from blocking the run.
        const TaskOutcome<SpeechdSynthesiser::Opening> opened = awaitTask(SpeechdSynthesiser::open(std::chrono::milliseconds(300)), 10000);
        ASSERT_FALSE(opened.timedOut) << c.name;
        // Failing to connect is an ordinary result, not an exception: the task succeeds with a
        // null synthesiser and the reason in text.
        ASSERT_TRUE(opened.ok()) << c.name;
        EXPECT_EQ(opened.value->synth, nullptr) << c.name;
        EXPECT_TRUE(opened.value->why.contains(c.why)) << c.name << ": " << opened.value->why.toStdString();
        if (c.waits) {
            // Ticks every 10 ms would give about 30 in 300 ms. Asking for more than 5 leaves room
            // for a slow machine, yet still fails if the open blocks the loop.
            EXPECT_GT(ticks, 5) << c.name << ": the event loop ran while the daemon was asked";
        }
    }
    // Giving up after 0.3 s ended the wait but not the thread, which is still blocked on the
    // socket. This has to be checked before the daemon goes away on the next line.
    EXPECT_FALSE(SpeechdSynthesiser::joinThreads(std::chrono::milliseconds(0))) << "the silent daemon still holds its thread";
    daemon.reset(); // its socket ends: the waiting thread is let go
    EXPECT_TRUE(SpeechdSynthesiser::joinThreads(std::chrono::seconds(10)));
    // No thread may be left over, since the count is shared by the whole process and would carry
    // into later tests.
    EXPECT_EQ(SpeechdSynthesiser::threadCount(), 0);
}

// The first Listen of a run meets a voice that fails, and the controller rebuilds its engine while the daemon it
// connects to never answers: the exit step ends that open, the utterance the synthesiser never reports on and
// the rebuild between them while the event loop still turns (each left waiting past its last turn was a leak at
// every quit during a Listen), and nothing that would wait again is started afterwards.
TEST(SpeechAtExit, TheExitEndsTheOpenTheSpeakAndTheRebuildAndStartsNothingMore)
{
    ScopedAppScope scope;
    const ScopedEnv noSpawn("SPEECHD_CMD", "/bin/false");
    SilentDaemonSocket daemon;
    const ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(daemon.path));
    FakeClock clock;
    FakeSynthesiser *first = nullptr;
    int opens = 0;
    std::optional<QString> openedWhy; // the rebuild's open, once it has answered
    // Plays the device factory: the first call returns an engine on a fake, the next one opens the
    // silent daemon. It captures by reference, so the clock and the three variables above must
    // outlive the notifier that calls it; they are declared before it for that reason.
    auto makeDevice = [&]() -> QCoro::Task<std::unique_ptr<TtsService>> {
        if (++opens == 1) {
            auto fake = std::make_unique<FakeSynthesiser>();
            first = fake.get();
            co_return std::unique_ptr<TtsService>(std::make_unique<DeviceTtsEngine>(std::move(fake), clock));
        }
        // The 60 s limit lies far beyond the 5 s allowed at the exit step, so an early answer
        // cannot be mistaken for the limit running out.
        auto opening = SpeechdSynthesiser::open(std::chrono::seconds(60));
        SpeechdSynthesiser::Opening opened = co_await opening;
        // Stored before the null check, so the reason is also known when the open gave no
        // synthesiser.
        openedWhy = opened.why;
        if (!opened.synth)
            co_return std::unique_ptr<TtsService>();
        co_return std::unique_ptr<TtsService>(std::make_unique<DeviceTtsEngine>(std::move(opened.synth), clock));
    };
    auto notifier = std::make_unique<TtsNotifier>(plainNotifierDeps(clock, makeDevice));
    notifier->startChapter({0, QStringLiteral("One.\nTwo."), QString(), QString(), QStringLiteral("novel-1"), QStringLiteral("Novel"), 0});
    settleUntil([&] { return first && !first->spoken().isEmpty(); });
    ASSERT_TRUE(first && first->spoken() == QStringList{"speak:One."});
    // The fake belongs to the engine that the notifier now replaces, so the pointer to it is not
    // used after this line.
    emit first->failed(QStringLiteral("speech-dispatcher closed the connection (the daemon stopped)"), TtsFailureKind::serviceStopped);
    settleUntil([&] { return opens == 2; });
    ASSERT_EQ(opens, 2) << "the failed engine is being rebuilt";
    // Real time, not the fake clock: the open runs on its own thread and gets a chance to answer
    // wrongly before the check below.
    QTest::qWait(200);
    ASSERT_FALSE(openedWhy) << "the silent daemon holds the rebuild";
    // A rebuild in progress still counts as playing, which is what makes the later change of
    // status meaningful.
    ASSERT_EQ(notifier->state().status, TtsStatus::playing);

    // A second system voice, speaking an utterance its synthesiser never reports on.
    auto silent = std::make_unique<FakeSynthesiser>();
    FakeSynthesiser *silentSynth = silent.get();
    DeviceTtsEngine other(std::move(silent), clock);
    std::optional<bool> unheard;
    // As in the fixture, the coroutine captures nothing. The engine and the result are passed by
    // reference and live to the end of the test.
    auto speaking = [](DeviceTtsEngine &engine, std::optional<bool> &out) -> QCoro::Task<> {
        auto task = engine.speakAndWait(QStringLiteral("Nobody hears this."));
        out = co_await task;
    }(other, unheard);
    settleEvents();
    // The fake clock is not advanced in this test, so the 8 s start limit cannot end this
    // utterance. Only the exit step can.
    ASSERT_FALSE(unheard);

    QElapsedTimer ended;
    ended.start();
    ExitWaits::endAll();
    // Three separate waits must end: the open, the speak and the notifier's Listen. They finish
    // over several turns of the event loop, so it is kept turning until all are done.
    settleUntil([&] { return openedWhy && unheard && notifier->state().status != TtsStatus::playing; }, 5000);
    EXPECT_LT(ended.elapsed(), 5000) << "ended at the exit step, not by the open's limit";
    EXPECT_EQ(openedWhy, QStringLiteral("the program is ending"));
    EXPECT_EQ(unheard, false);
    EXPECT_NE(notifier->state().status, TtsStatus::playing) << "the Listen ended with its waits";

    // From now on nothing that would wait is started.
    const TaskOutcome<SpeechdSynthesiser::Opening> late = awaitTask(SpeechdSynthesiser::open(std::chrono::seconds(60)), 1000);
    // The open again asks for 60 s but is given only 1 s to finish, so it passes only when refused
    // straight away, with a null synthesiser.
    ASSERT_TRUE(late.ok());
    EXPECT_EQ(late.value->synth, nullptr);
    // Counted beforehand, because the refused utterance must not only return false but also never
    // reach the synthesiser.
    const int spokenBefore = int(silentSynth->spoken().size());
    const TaskOutcome<bool> again = awaitTask(other.speakAndWait(QStringLiteral("Again.")), 1000);
    EXPECT_TRUE(again.ok() && *again.value == false);
    EXPECT_EQ(int(silentSynth->spoken().size()), spokenBefore);
    // Destroyed while the clock, the fake daemon and the captured variables still exist; the
    // events it leaves behind are then run before those go out of scope.
    notifier.reset();
    settleEvents();
}

} // namespace
