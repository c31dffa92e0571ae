/*
 * Checks how a bed's gain moves over time, how speech lowers it, how pause reasons combine, and
 * that the real engine plays a resource. Bed joins AmbienceBedPlayer to a fake clock and a fake
 * output that records each gain with its time. A fade is started through marking() without being
 * waited for, then advance() moves it along step by step, and the recorded steps are compared with
 * the expected ramp.
 */
#include "features/ambience/player/ambience_bed.h"
#include "features/ambience/player/engine_bed_audio.h"
#include "features/audiobooks/player/audiobook_player.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_until.h"
#include "features/ambience/fake_ambience_audio.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Lets a test see when a task ends while it drives the clock itself. The flag is held by
// reference, so it must outlive the coroutine.
QCoro::Task<> marking(QCoro::Task<> task, bool &done)
{
    co_await task;
    done = true;
}

struct Bed {
    FakeClock clock;
    // Doesn't own the output: the factory below hands that to the player as a unique_ptr. It is
    // null until the factory has run, so the tests call loaded() before they use it.
    FakeBedAudio *audio = nullptr;
    AmbienceBedPlayer player{clock, [this] {
                                 auto a = std::make_unique<FakeBedAudio>(clock);
                                 audio = a.get();
                                 return a;
                             }};
    void loaded() { runTask(player.load("rain", ":/assets/ambience/rain.m4a", true)); }
    // Events are processed after the clock moves, so that code woken by a delay runs and can ask
    // for its next delay before the following advance.
    void advance(int ms)
    {
        clock.advance(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }
};

TEST(AmbienceBedPlayer, FadeInRampsInTenStepsOnTheClock)
{
    Bed bed;
    bed.loaded();
    ASSERT_EQ(bed.audio->steps.size(), 1);  // the load starts silent
    EXPECT_EQ(bed.audio->steps[0].gain, 0);
    bed.audio->steps.clear();
    bool done = false;
    auto fading = marking(bed.player.fadeInTo(0.25), done);
    // Ten single steps rather than one jump of 800 ms, so each gain is recorded at its own time:
    // 0.025 at 80 ms, 0.1 at 320 ms, 0.25 at 800 ms.
    for (int i = 0; i < 10; ++i)
        bed.advance(80);
    ASSERT_TRUE(done);
    ASSERT_EQ(bed.audio->steps.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(bed.audio->steps[i].atMs, 80 * (i + 1));
        EXPECT_NEAR(bed.audio->steps[i].gain, 0.025 * (i + 1), 1e-12);
    }
    EXPECT_DOUBLE_EQ(bed.player.gain(), 0.25);
}

TEST(AmbienceBedPlayer, ATinyChangeIsSetAtOnce)
{
    Bed bed;
    bed.loaded();
    bool done = false;
    auto rising = marking(bed.player.ramp(std::chrono::milliseconds(10), 0.50), done);  // 1 ms steps
    for (int i = 0; i < 10; ++i)
        bed.advance(1);
    ASSERT_TRUE(done);
    bed.audio->steps.clear();
    // A move of only 0.004 is made in one call despite the duration passed, and no delay is left
    // waiting on the clock.
    runTask(bed.player.ramp(AmbienceBedPlayer::kChange, 0.504));
    ASSERT_EQ(bed.audio->steps.size(), 1);
    EXPECT_DOUBLE_EQ(bed.audio->steps[0].gain, 0.504);
    EXPECT_EQ(bed.clock.pendingDelays(), 0);
}

TEST(AmbienceBedPlayer, AFadeOutTakesOverARunningFadeInFromWhereItStood)
{
    Bed bed;
    bed.loaded();
    bool fadeInDone = false;
    auto fadingIn = marking(bed.player.fadeInTo(0.5), fadeInDone);
    bed.advance(80 * 4);  // 0.2 reached
    bool fadeOutDone = false;
    auto fadingOut = marking(bed.player.fadeOutAndPause(), fadeOutDone);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fadeInDone);  // its waiter goes on at once
    // Drops the fade-in's steps. The fade-out then goes from 0.2 to 0 in ten steps of 0.02, so its
    // first gain is 0.18, and the pause comes once.
    bed.audio->steps.clear();
    for (int i = 0; i < 10; ++i)
        bed.advance(120);
    ASSERT_TRUE(fadeOutDone);
    ASSERT_EQ(bed.audio->steps.size(), 10);
    EXPECT_NEAR(bed.audio->steps.first().gain, 0.18, 1e-12);
    EXPECT_EQ(bed.audio->steps.last().gain, 0);
    EXPECT_EQ(bed.audio->pauses, 1);
    EXPECT_FALSE(bed.player.isRunning());
}

TEST(AmbienceGain, DucksToSixtyPercentUnderSpeech)
{
    // Only both flags together duck the gain: 0.25 x 0.6 = 0.15. Either one alone leaves it as it
    // is, and a gain above 1 is held at 1.
    EXPECT_DOUBLE_EQ(ambienceGain(true, true, 0.25), 0.15);
    EXPECT_DOUBLE_EQ(ambienceGain(true, false, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(ambienceGain(false, true, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(ambienceGain(false, false, 1.7), 1.0);
    // The engine's volume is cubic: an amplitude of 1/8 is half its scale.
    EXPECT_DOUBLE_EQ(engineVolumeForGain(0.125), 50.0);
    EXPECT_DOUBLE_EQ(engineVolumeForGain(1.0), 100.0);
    // A negative gain is held at 0; its cube root would give a volume of -100.
    EXPECT_DOUBLE_EQ(engineVolumeForGain(-1), 0.0);
}

TEST(SystemPauseGate, OnlyTheFirstAndTheLastReasonCount)
{
    SystemPauseGate gate;
    // add() is true only when the gate goes from open to paused, remove() only when the last
    // reason leaves. Reasons form a set: "tts" is added twice, yet one removal takes it out.
    // Removing an unknown reason changes nothing.
    EXPECT_TRUE(gate.add("tts"));
    EXPECT_FALSE(gate.add("background"));
    EXPECT_FALSE(gate.add("tts"));
    EXPECT_FALSE(gate.remove("tts"));
    EXPECT_TRUE(gate.isPaused());
    EXPECT_TRUE(gate.remove("background"));
    EXPECT_FALSE(gate.remove("ad"));
    EXPECT_FALSE(gate.isPaused());
}

// The real bed on libmpv's null output: a built-in track loops, and a short file reports its end once.
TEST(EngineBedAudio, PlaysABuiltInTrackOnTheNullOutput)
{
    qputenv("VELMORA_AUDIO_OUTPUT", "null");
    EngineBedAudio audio;
    runTask(audio.start(":/assets/ambience/breeze.m4a", true));
    EXPECT_TRUE(audio.playing());
    audio.setGain(0.2);
    // The duration isn't known as soon as start() returns, so the test waits for it and asserts
    // that it is there before reading the optional.
    settleUntil([&] { return audio.durationMs(); });
    ASSERT_TRUE(audio.durationMs());
    EXPECT_NEAR(double(*audio.durationMs()), 60000.0, 50.0);
    audio.pause();
    EXPECT_FALSE(audio.playing());
    // The copy of a resource is made once and stays private to the user.
    const QString copy = EngineBedAudio::playableFile(":/assets/ambience/breeze.m4a");
    EXPECT_EQ(copy, EngineBedAudio::playableFile(":/assets/ambience/breeze.m4a"));
    // The permissions looked at are those of the directory holding the copy, not of the file
    // itself.
    EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

}  // namespace
