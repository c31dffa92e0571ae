#include "features/reader/domain/reader_prefs.h"
#include "features/reader/screen/reader_auto_scroll.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct AutoScrollFixture {
    FakeClock clock;
    ReaderPrefs prefs;
    bool open = true;
    std::optional<QString> text;
    ReaderAutoScroll autoScroll{{.clock = [this]() -> Clock & { return clock; },
                                 .mounted = [this] { return open; },
                                 .prefs = [this]() -> const ReaderPrefs & { return prefs; },
                                 .shownText = [this] { return text; }}};
};

} // namespace

// Built alone, without a screen: the countdown stops auto-scroll and says so (the screen's keep-awake follows
// `runningChanged`), and a countdown falling due after the screen closed does nothing.
TEST(ReaderAutoScrollTest, CountdownStopsItOnlyWhileTheScreenIsOpen)
{
    AutoScrollFixture f;
    QSignalSpy running(&f.autoScroll, &ReaderAutoScroll::runningChanged);
    f.autoScroll.toggle();
    f.autoScroll.startSleepTimer(1);
    f.clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(f.autoScroll.running());
    EXPECT_EQ(running.count(), 2);

    f.autoScroll.toggle();
    f.autoScroll.startSleepTimer(1);
    f.clock.advance(std::chrono::seconds(30));
    f.open = false;
    f.clock.advance(std::chrono::seconds(60));
    EXPECT_TRUE(f.autoScroll.running());
    EXPECT_EQ(f.autoScroll.sleepSecondsLeft(), 30);
    EXPECT_EQ(f.autoScroll.measureWordsPerPixel(800), -1); // no chapter shown
}
