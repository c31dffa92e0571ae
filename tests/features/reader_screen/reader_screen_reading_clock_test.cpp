/*
 * Exercises ReaderScreenReadingClock through its three jobs in turn: timing reading, holding the
 * wake lock and wording the chapter length. The fixture's callbacks read its fields at the moment
 * of each call, so a test steers the clock by setting a field and then advancing the fake time.
 * The jobs share one object, and the timing is stopped before the wake lock part begins.
 */
#include "features/reader/screen/reading_clock/reader_screen_reading_clock.h"
#include "core/ads/ads_frequency_guard.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Balances acquires against releases: 1 means held, and 0 at the end shows that no acquire was
// left without its release.
struct CountingWakeLock final : ReaderWakeLock {
    void acquire(const void *) override { ++held; }
    void release(const void *) override { --held; }
    int held = 0;
};

struct ClockFixture {
    FakeClock clock;
    ReaderPrefs prefs;
    std::optional<ReaderChapterState> state;
    QString shown;
    double progress = 0;
    bool open = true;
    bool backgrounded = false;
    // Declared last because its callbacks capture the fixture: members are destroyed in reverse
    // order, so the fields they read outlive it.
    ReaderScreenReadingClock reading{{.clock = [this]() -> Clock & { return clock; },
                                      .started = [this] { return open; },
                                      .mounted = [this] { return open; },
                                      .backgrounded = [this] { return backgrounded; },
                                      .prefs = [this]() -> const ReaderPrefs & { return prefs; },
                                      .familyKey = [] { return QStringLiteral("n1"); },
                                      .state = [this]() -> const ReaderChapterState * { return state ? &*state : nullptr; },
                                      .shownText = [this] { return shown; },
                                      .progress = [this] { return progress; }}};
};

} // namespace

// Built alone, without a screen: reading time goes out in whole seconds every 30 s and stops being armed in the
// background; the screen stays awake for the chosen minutes after a touch and while busy; the length label
// counts the shown words, as words or as minutes left at the reading speed.
TEST(ReaderScreenReadingClockTest, ReadingTimeKeepAwakeAndTheLengthLabelWithoutAScreen)
{
    ClockFixture f;
    QSignalSpy flushed(&f.reading, &ReaderScreenReadingClock::readingSecondsFlushed);
    // The guard is a process-wide singleton that other tests may have fed, so only the difference
    // from this starting value is compared.
    const qint64 pacedBefore = AdsFrequencyGuard::instance().readingSecondsSinceInterstitial();
    f.reading.startTracking();
    f.clock.advance(30s);
    ASSERT_EQ(flushed.count(), 1);
    EXPECT_EQ(flushed.at(0).at(0).toInt(), 30);
    EXPECT_EQ(AdsFrequencyGuard::instance().readingSecondsSinceInterstitial() - pacedBefore, 30)
        << "the interstitial pacing counts the flushed reading time";
    f.backgrounded = true;
    f.clock.advance(30s);
    // The period already running still goes out once after the move to the background; the next 60
    // s then bring nothing.
    ASSERT_EQ(flushed.count(), 2);
    f.clock.advance(60s);
    EXPECT_EQ(flushed.count(), 2);
    f.reading.stopTracking();
    EXPECT_EQ(f.reading.stopwatchMs(), 0);

    CountingWakeLock lock;
    f.prefs.keepScreenOnMinutes = 2;
    f.reading.startKeepAwake(lock);
    EXPECT_TRUE(f.reading.keepAwakeHeld());
    f.clock.advance(2min);
    EXPECT_FALSE(f.reading.keepAwakeHeld());
    // The two minutes had run out, so being busy takes the lock again and holds it well beyond
    // them.
    f.reading.setBusy(true);
    f.clock.advance(10min);
    EXPECT_TRUE(f.reading.keepAwakeHeld());
    f.reading.setBusy(false);
    f.reading.disposeKeepAwake();
    EXPECT_FALSE(f.reading.keepAwakeHeld());
    EXPECT_EQ(lock.held, 0);

    f.prefs.chapterMetric = QStringLiteral("words");
    EXPECT_EQ(f.reading.chapterMetricLabel(), ""); // no chapter shows
    f.state = ReaderChapterState{};
    f.shown = QStringLiteral("word ").repeated(950);
    EXPECT_EQ(f.reading.chapterMetricLabel(), "950 words");
    f.prefs.chapterMetric = QStringLiteral("time");
    f.reading.setWordsPerMinute(190);
    f.progress = 0.6;
    // 950 words with 40 % left is 380 words, and 380 / 190 gives 2 minutes.
    EXPECT_EQ(f.reading.chapterMetricLabel(), "2 min left");
}
