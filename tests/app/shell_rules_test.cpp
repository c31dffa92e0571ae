/*
 * Checks the navigation shell in two layers. The first tests call plain functions and small
 * detectors with fixed numbers and need no router or clock. The later ones run on a fixture that
 * puts a fake clock in its scope, drive the shell, router and splash gate, and read the outcome
 * back from the router's stacks, the shell's state, the analytics events or the log. Time-based
 * rules are stepped with advance(), so a limit is tested one millisecond before it and on it.
 * Results that may arrive on a later turn of the event loop are awaited before they are checked.
 */
#include "app/root_shell.h"
#include "app/shell_rules.h"
#include "app/splash_gate.h"
#include "core/ads/app_open_ads.h"
#include "core/analytics/att_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "support/analytics_events.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Each limit is tried on both sides: 600 is the first desktop width and 960 the first with an
// expanded sidebar. The flag can only add collapsing, so false does not expand the sidebar at 959,
// while true collapses it at 960.
TEST(ShellRules, WidthThresholds)
{
    EXPECT_EQ(shellLayoutFor(600, NavStyle::floating), ShellLayout::desktop);
    EXPECT_EQ(shellLayoutFor(599, NavStyle::floating), ShellLayout::docked);
    EXPECT_EQ(shellLayoutFor(599, NavStyle::classic), ShellLayout::classic);
    EXPECT_TRUE(sidebarCollapsedFor(959, false));
    EXPECT_FALSE(sidebarCollapsedFor(960, false));
    EXPECT_TRUE(sidebarCollapsedFor(960, true));
}

TEST(ShellRules, PageClassesAndActiveSlot)
{
    EXPECT_TRUE(isChromePagePath("/novel/abc"));
    EXPECT_TRUE(isChromePagePath("/books/b1/"));
    // These have the same shape as a book or novel page, so a match on the prefix alone would
    // wrongly take them in.
    for (const char *p : {"/books/wifi", "/books/servers", "/books/folders", "/novel/abc/reader/1"})
        EXPECT_FALSE(isChromePagePath(p)) << p;
    EXPECT_TRUE(isFloatingPagePath("/settings/reader-prefs"));
    EXPECT_TRUE(isFloatingPagePath("/catalog"));
    EXPECT_FALSE(isFloatingPagePath("/settings"));
    EXPECT_FALSE(isFloatingPagePath("/catalog/audiobooks"));
    EXPECT_TRUE(isImmersivePagePath("/discover/browser"));
    const QList<AppTab> bar = NavTabsConfig{}.tabs();
    // Stats sits in slot 2 of the default bar, counted from 0. Books has a branch but no slot
    // there, which gives -1.
    EXPECT_EQ(activeSlotFor(bar, AppTabs::branch(AppTab::stats)), 2);
    EXPECT_EQ(activeSlotFor(bar, AppTabs::branch(AppTab::books)), -1);
}

// The detector keeps state between calls, so the order matters. 1000 to 1400 is a pair and uses up
// both taps; 1450 therefore starts a new one, 1851 comes 401 ms after it, and 1900 is only 49 ms
// later but on another tab.
TEST(ShellRules, DoubleTapWindow)
{
    TabDoubleTapDetector taps;
    EXPECT_FALSE(taps.registerTap(1, 1000));
    EXPECT_TRUE(taps.registerTap(1, 1400)) << "400 ms itself counts";
    EXPECT_FALSE(taps.registerTap(1, 1450)) << "a third quick tap starts afresh";
    EXPECT_FALSE(taps.registerTap(1, 1851)) << "401 ms is too late";
    EXPECT_FALSE(taps.registerTap(2, 1900)) << "another tab is no double tap";
}

// The arguments are the movement, the offset and whether a detail page is in front. No value means
// leave the chrome alone; a value names the wanted state, even one already held, as the call at
// offset 30 shows by answering false straight after another false.
TEST(ShellRules, ScrollCollapse)
{
    ChromeScrollCollapse c;
    EXPECT_EQ(c.onScroll(30, 100, false), std::nullopt) << "not past 120 yet";
    EXPECT_EQ(c.onScroll(10, 130, false), true);
    EXPECT_EQ(c.onScroll(-10, 120, false), std::nullopt);
    // Upward movement adds up: 10 was not enough, 10 and 5 make 15, which is past 12.
    EXPECT_EQ(c.onScroll(-5, 115, false), false) << "an upward run past 12 expands";
    EXPECT_EQ(c.onScroll(20, 30, false), false) << "near the top it always expands";
    EXPECT_EQ(c.onScroll(0, 300, false), std::nullopt);
    // A fresh object, so that no run from the calls above counts here. On a detail page 20 upward
    // gives no answer yet, 25 in total collapses.
    ChromeScrollCollapse chrome;
    EXPECT_EQ(chrome.onScroll(-20, 500, true), std::nullopt);
    EXPECT_EQ(chrome.onScroll(-5, 495, true), true) << "either direction collapses on a detail page";
}

TEST(ShellRules, DockedGeometry)
{
    // From the dock's bottom at 16 the expected values lie 68, 56 and 12 apart, ending at the
    // reserved inset of 152.
    const DockedGeometry g = dockedGeometry({420, 0, true, true, false, false, 0});
    EXPECT_EQ(g.dockBottom, 16);
    EXPECT_EQ(g.stackBase, 84);
    EXPECT_EQ(g.stackTop, 140);
    EXPECT_EQ(g.reservedInset, 152);
    EXPECT_EQ(g.labelWidth, 112);
    const DockedGeometry sheet = dockedGeometry({420, 10, false, true, true, false, 0});
    // A second field of 10 gives 18, not 16 plus 10. With the sheet open the reserved inset falls
    // back to that 10 alone.
    EXPECT_EQ(sheet.dockBottom, 18);
    EXPECT_EQ(sheet.reservedInset, 10) << "a sheet hides the chrome";
    EXPECT_EQ(dockedGeometry({200, 0, true, false, false, false, 0}).labelWidth, 0);
}

namespace {
// Members are destroyed in reverse order, so the scope goes before the data folder it was made
// after.
struct ShellFixture : ::testing::Test {
    TempDataDir dir;
    ScopedAppScope scope;
    // Borrowed: the scope owns the clock, and the pointer is good only as long as the scope is.
    FakeClock *clock = nullptr;
    ShellFixture()
    {
        auto c = std::make_unique<FakeClock>();
        // Taken before the move below, which leaves the unique pointer empty.
        clock = c.get();
        scope.scope().set<Clock>(std::move(c));
        OnboardingStatus::instance().setRow(true);
        AppRouter::instance().go("/");
    }
};
} // namespace

TEST_F(ShellFixture, TapsSwipesAndTheHint)
{
    RootShell &shell = RootShell::instance();
    AppRouter &router = AppRouter::instance();
    QSignalSpy hint(&shell, &RootShell::hintRequested);
    shell.tap(1);
    EXPECT_EQ(router.currentBranch(), 1);
    // The clock has not moved since the first tap, so this one falls within the double tap window.
    shell.tap(1);
    EXPECT_EQ(router.path(), "/discover/search") << "a double tap on discover opens the search";
    shell.openSearch();
    EXPECT_EQ(router.stack(1).size(), 2) << "the search is not pushed twice";
    // Takes the next tap out of reach of the earlier ones. The two after it are only 100 ms apart,
    // so it is the accessibility flag that keeps the search closed, not the timing.
    clock->advance(std::chrono::seconds(1));
    shell.tap(1, true);
    clock->advance(std::chrono::milliseconds(100));
    shell.tap(1, true);
    EXPECT_EQ(router.stack(1).size(), 1) << "accessible navigation never opens the search; the tap resets the tab";
    QTest::qWait(0);
    EXPECT_EQ(hint.size(), 1) << "the hint once per installation";
    EXPECT_TRUE(shell.swipe(1));
    EXPECT_EQ(router.currentBranch(), AppTabs::branch(AppTab::stats));
    EXPECT_TRUE(shell.swipe(1));
    EXPECT_FALSE(shell.swipe(1)) << "settings is the last position";
    // Books has no slot in the bar, so a swipe has no position to step from.
    shell.selectFromSidebar(AppTabs::branch(AppTab::books));
    EXPECT_EQ(shell.activeSlot(), -1);
    EXPECT_FALSE(shell.swipe(-1)) << "no swipes outside the bar";
    QTest::qWait(0);
    settleUntil([&] { return hint.size() == 1; });
    EXPECT_EQ(hint.size(), 1);
}

TEST_F(ShellFixture, ChangingTabsIsReportedWithItsSlotAndWay)
{
    AnalyticsEvents analytics;
    RootShell &shell = RootShell::instance();
    shell.tap(1);
    // Without this second the next tap would be a double tap, which opens the search on discover.
    clock->advance(std::chrono::seconds(1));
    shell.tap(1); // already current: nothing to report
    EXPECT_TRUE(shell.swipe(1));
    shell.selectFromSidebar(AppTabs::branch(AppTab::books));
    shell.selectFromSidebar(AppTabs::branch(AppTab::books));
    const auto event = [](const QString &tab, int slot, const QString &via) {
        return AnalyticsParams{{"tab", tab}, {"slot", slot}, {"via", via}};
    };
    // Five calls leave three events: the repeated tap and the repeated sidebar choice change no
    // tab. A tab outside the bar is reported with slot -1.
    EXPECT_EQ(analytics.named("tab_select"),
              (QList<AnalyticsParams>{event(AppTabs::id(AppTab::discover), 1, "tap"),
                                      event(AppTabs::id(AppTab::stats), 2, "swipe"),
                                      event(AppTabs::id(AppTab::books), -1, "sidebar")}));
}

TEST_F(ShellFixture, SlotChangeThatDropsTheCurrentTabGoesToTheLibrary)
{
    AppRouter &router = AppRouter::instance();
    // The result is unused; the call makes sure the shell exists before the slots change.
    RootShell::instance();
    router.selectBranch(AppTabs::branch(AppTab::stats));
    runTask(NavTabsNotifier::instance().setSlot(1, AppTab::marks));
    EXPECT_EQ(router.currentBranch(), AppTabs::branch(AppTab::stats)) << "stats stays in the bar";
    // Slot 2 held stats, the current tab, so replacing it leaves that tab without a place and the
    // router moves to branch 0.
    runTask(NavTabsNotifier::instance().setSlot(2, AppTab::books));
    EXPECT_EQ(router.currentBranch(), 0);
}

TEST_F(ShellFixture, RouteChangesCollapseOnDetailPages)
{
    RootShell &shell = RootShell::instance();
    AppRouter::instance().push("/novel/abc");
    QTest::qWait(0);
    settleUntil([&] { return !(shell.atTabRoot()); });
    EXPECT_FALSE(shell.atTabRoot());
    EXPECT_TRUE(shell.onChromePage());
    EXPECT_TRUE(shell.collapsed());
    AppRouter::instance().pop();
    QTest::qWait(0);
    settleUntil([&] { return shell.atTabRoot(); });
    EXPECT_TRUE(shell.atTabRoot());
    EXPECT_FALSE(shell.collapsed());
    runTask(NavStyleNotifier::instance().setStyle(NavStyle::classic));
    shell.setCollapsed(true);
    EXPECT_FALSE(shell.collapsed()) << "never collapsed with the classic bar";
}

TEST_F(ShellFixture, SplashGateSettlesTheTrackingFlowAfterOneAndAHalfSeconds)
{
    // Settled from the gate's start whether the splash is still up or not, also when onboarding is not done.
    for (const bool onboarded : {true, false}) {
        SCOPED_TRACE(onboarded);
        // A scope for each round, so the tracking status resolved in the first does not carry over
        // into the second.
        ScopedAppScope inner;
        auto c = std::make_unique<FakeClock>();
        FakeClock *innerClock = c.get();
        inner.scope().set<Clock>(std::move(c));
        OnboardingStatus::instance().setRow(onboarded);
        SplashGate gate;
        gate.start();
        gate.animationComplete();
        innerClock->advance(std::chrono::milliseconds(1499));
        EXPECT_FALSE(AttService::instance().isResolved());
        innerClock->advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(AttService::instance().isResolved());
        EXPECT_EQ(AttService::instance().status(), TrackingAuthorization::NotDetermined);
        // Lets anything the gate still has timed run out while the gate and its clock exist.
        innerClock->advance(std::chrono::seconds(31));
    }
}

TEST_F(ShellFixture, SplashGateStaysWhileAResumeLaunchAdHoldsIt)
{
    AppOpenAdManager &ads = AppOpenAdManager::instance();
    AdsConfig config;
    // No launches are skipped, so the very first one may already take the ad path and set the
    // hold.
    config.openAppSkipFirstNLaunches = 0;
    ads.setConfig(config);
    OnboardingStatus::instance().setRow(true);
    SplashGate gate;
    gate.start();
    // The resume-launch ad waits for the tracking flow, which the gate settles after 1.5 s; until the ad's
    // steps end (here: no consent, so no ad) the splash stays although the animation has played.
    auto resume = ads.showOnResumeLaunch();
    ASSERT_TRUE(ads.resumeAdHold());
    gate.animationComplete();
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(gate.visible());
    // Brings the total to 1500 ms, when the tracking flow settles and the waiting ad task can
    // finish.
    clock->advance(std::chrono::milliseconds(500));
    runTask(std::move(resume));
    EXPECT_FALSE(ads.resumeAdHold());
    EXPECT_FALSE(gate.visible());
    ads.setConfig(std::nullopt);
}

TEST_F(ShellFixture, SplashGateTimersAndResume)
{
    LogCapture log;
    {
        // The animation is never reported here, so only the 2500 ms fallback can dismiss the
        // splash. Dismissed is not yet gone: it stays present until the fade has finished.
        SplashGate gate;
        gate.start();
        clock->advance(std::chrono::milliseconds(2499));
        EXPECT_TRUE(gate.visible());
        clock->advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(gate.visible());
        EXPECT_EQ(log.lines(), QStringList{"[SplashGate] animation never reported done — treating as done"});
        clock->advance(std::chrono::seconds(30));
        EXPECT_EQ(log.lines().size(), 1) << "the ceiling was cancelled with the dismissal";
        EXPECT_TRUE(gate.present());
        gate.fadeFinished();
        EXPECT_FALSE(gate.present());
    }
    {
        // While the onboarding state is still loading the splash may go, but the resume stack is
        // kept until the row arrives and says onboarding is done.
        OnboardingStatus::instance().setLoading();
        SplashGate gate;
        gate.setResumeStack({"/novel/abc", "/novel/abc/reader/3"});
        gate.start();
        gate.animationComplete();
        EXPECT_FALSE(gate.visible());
        OnboardingStatus::instance().setRow(true);
        QTest::qWait(0);
        settleUntil([&] { return AppRouter::instance().location() == "/novel/abc/reader/3"; });
        EXPECT_EQ(AppRouter::instance().location(), "/novel/abc/reader/3");
        EXPECT_TRUE(log.lines().contains("[App] resuming into [/novel/abc, /novel/abc/reader/3]"));
        // A second report of the same state must not resume again; a repeat would leave more than
        // the two resumed locations on the root stack.
        OnboardingStatus::instance().setRow(true);
        QTest::qWait(0);
        EXPECT_EQ(AppRouter::instance().stack(AppRouter::kRootStack).size(), 2) << "pushed exactly once";
        clock->advance(std::chrono::seconds(31));
    }
    {
        // Held while the application underneath is being built: neither the animation nor the fallback lifts
        // it, and the resume is pushed into the built navigator, not past it.
        AppRouter::instance().go("/");
        OnboardingStatus::instance().setRow(true);
        SplashGate gate;
        gate.setResumeStack({"/novel/abc"});
        // Set before start(), so the hold is in place when the animation reports and when the
        // fallback time is reached.
        gate.holdForContent();
        gate.start();
        gate.animationComplete();
        clock->advance(std::chrono::milliseconds(2500));
        QTest::qWait(0);
        EXPECT_TRUE(gate.visible());
        EXPECT_EQ(AppRouter::instance().location(), "/");
        gate.contentBuilt();
        EXPECT_FALSE(gate.visible());
        settleUntil([&] { return AppRouter::instance().location() == "/novel/abc"; });
        EXPECT_EQ(AppRouter::instance().location(), "/novel/abc");
        clock->advance(std::chrono::seconds(31));
    }
    {
        // Clears the page resumed by the block before, which would otherwise spoil the location
        // check below.
        AppRouter::instance().go("/");
        OnboardingStatus::instance().setRow(false);
        SplashGate gate;
        gate.setResumeStack({"/book/b1"});
        gate.start();
        // Onboarding was known to be incomplete at the start, unlike the loading state above, so
        // completing it later does not bring the resume back.
        OnboardingStatus::instance().setRow(true);
        QTest::qWait(0);
        EXPECT_EQ(AppRouter::instance().location(), "/") << "dropped when onboarding was not complete";
        clock->advance(std::chrono::seconds(31));
    }
}
