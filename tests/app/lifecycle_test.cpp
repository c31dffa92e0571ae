// Pause, resume, detach, the system's look and the interface language as the conductor hands them on.
#include "app/lifecycle_conductor.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/router/app_locale.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/byo/domain/client_fetch.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(Lifecycle, PauseResumeAndDetachRunTheirStepsAndTrackTheForeground)
{
    TempDataDir dir;
    ScopedAppScope scope;
    LifecycleConductor &conductor = LifecycleConductor::instance();
    QStringList log;
    conductor.onPause([&] { log << "pause"; });
    conductor.onResume([&] { log << "resume"; });
    conductor.onDetach([&] { log << "detach"; });
    conductor.onBrightnessChange([&] { log << "brightness"; });
    QList<LifecycleConductor::State> states;
    conductor.onStateChange([&](LifecycleConductor::State state) { states << state; });
    QSignalSpy foreground(&conductor, &LifecycleConductor::foregroundChanged);

    // Minimising reports hidden, then paused: the same steps run for both.
    conductor.changeState(LifecycleConductor::State::inactive);
    conductor.changeState(LifecycleConductor::State::hidden);
    EXPECT_FALSE(conductor.foreground());
    conductor.changeState(LifecycleConductor::State::paused);
    conductor.changeState(LifecycleConductor::State::paused);
    conductor.platformBrightnessChanged();
    EXPECT_EQ(log, QStringList({"pause", "pause"})) << "a repeated state is no change; brightness waits for resume";
    conductor.changeState(LifecycleConductor::State::resumed);
    EXPECT_TRUE(conductor.foreground());
    EXPECT_EQ(foreground.count(), 2);
    conductor.platformBrightnessChanged();
    conductor.changeState(LifecycleConductor::State::detached);
    conductor.changeState(LifecycleConductor::State::resumed);
    EXPECT_EQ(log, QStringList({"pause", "pause", "resume", "brightness", "detach"})) << "nothing after detach";
    using S = LifecycleConductor::State;
    EXPECT_EQ(states, (QList<S>{S::inactive, S::hidden, S::paused, S::resumed, S::detached}))
        << "every new state, inactive included, once";
}

namespace {
// Counts the hidden browser's shutdowns.
class CountingFetcher : public HtmlFetcher
{
public:
    void shutdown() override { ++shutdowns; }
    int shutdowns = 0;
};
} // namespace

// Quitting (the detached state) ends the hidden browser's fetches; pausing does not.
TEST(Lifecycle, DetachShutsTheHiddenBrowserDown)
{
    TempDataDir dir;
    ScopedAppScope scope;
    scope.scope().set<HtmlFetcher>(std::make_unique<CountingFetcher>());
    const auto &fetcher = static_cast<const CountingFetcher &>(*AppScope::instance().find<HtmlFetcher>());
    LifecycleConductor::instance().attach(nullptr);
    LifecycleConductor::instance().changeState(LifecycleConductor::State::paused);
    EXPECT_EQ(fetcher.shutdowns, 0);
    LifecycleConductor::instance().changeState(LifecycleConductor::State::detached);
    EXPECT_EQ(fetcher.shutdowns, 1);
}

TEST(Lifecycle, LanguageStepsRunForARealOverrideChangeAndForTheSystemsLanguages)
{
    TempDataDir dir;
    ScopedAppScope scope;
    LifecycleConductor &conductor = LifecycleConductor::instance();
    int changes = 0;
    conductor.onLocaleChange([&] { ++changes; });
    auto german = AppLocaleNotifier::instance().setLocale(QStringLiteral("de"));
    runTask(german);
    auto again = AppLocaleNotifier::instance().setLocale(QStringLiteral("de"));
    runTask(again);
    EXPECT_EQ(changes, 1) << "the same override again is no change";
    auto system = AppLocaleNotifier::instance().setLocale(std::nullopt);
    runTask(system);
    EXPECT_EQ(changes, 2);
    conductor.platformLocalesChanged();
    EXPECT_EQ(changes, 3);
}

// X11 rarely reports a suspended or hidden application; the conductor's pause (a minimised or hidden window)
// still carries out the removals waiting in their undo window.
TEST(Lifecycle, PauseCarriesOutTheRemovalsInTheirUndoWindow)
{
    TempDataDir dir;
    ScopedAppScope scope;
    scope.scope().set<Clock>(std::make_unique<FakeClock>()); // the undo window never ends by itself here
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    LifecycleConductor &conductor = LifecycleConductor::instance();
    PendingNovelRemovals &removals = PendingNovelRemovals::instance();
    removals.schedule({QStringLiteral("k")});
    QTest::qWait(20);
    settleUntil([&] { return removals.state().contains(QStringLiteral("k")); });
    EXPECT_TRUE(removals.state().contains(QStringLiteral("k")));
    conductor.changeState(LifecycleConductor::State::hidden);
    EXPECT_TRUE(waitUntil([&] { return removals.state().isEmpty(); }));
}

// A reader theme that follows the system's look: the conductor brings it up to date when the window comes back
// and when the look changes while it is in front.
TEST(Lifecycle, ReturningAndALookChangeBringTheFollowedReaderThemeUpToDate)
{
    TempDataDir dir;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    bool systemDark = false;
    ReaderPrefsNotifier::systemDarkProbe() = [&] { return systemDark; };
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.whenLoaded());
    runTask(prefs.setThemeFollowSystem(true));
    ASSERT_EQ(prefs.state().theme, QStringLiteral("sepia"));

    LifecycleConductor &conductor = LifecycleConductor::instance();
    conductor.changeState(LifecycleConductor::State::paused);
    systemDark = true; // the desktop turned dark while the window was away
    conductor.changeState(LifecycleConductor::State::resumed);
    EXPECT_TRUE(waitUntil([&] { return prefs.state().theme == QLatin1String("dark"); })) << prefs.state().theme.toStdString();

    systemDark = false;
    conductor.platformBrightnessChanged();
    EXPECT_TRUE(waitUntil([&] { return prefs.state().theme == QLatin1String("sepia"); })) << prefs.state().theme.toStdString();
    ReaderPrefsNotifier::systemDarkProbe() = &ReaderPrefsNotifier::platformDark;
}

// While a full-screen ad shows the soundscape rests under the reason "ad", and speech pauses only when it was
// playing; the last dismissal resumes both (speech only when it was paused for the ad). Cleared, the gate runs
// nothing.
TEST(Lifecycle, AFullScreenAdQuietsTheSoundscapeAndPlayingSpeech)
{
    TempDataDir dir;
    ScopedAppScope scope;
    LifecycleConductor &conductor = LifecycleConductor::instance();
    QStringList log;
    bool playing = true;
    conductor.quietWhileAdsShow({
        [&](const QString &reason) { log << "ambience pause " + reason; },
        [&](const QString &reason) { log << "ambience resume " + reason; },
        [&] { return playing; },
        [&] { log << "speech pause"; },
        [&] { log << "speech resume"; },
    });
    FullscreenAdGate &gate = FullscreenAdGate::instance();
    gate.markShowing();
    gate.markShowing();
    gate.markDismissed();
    EXPECT_EQ(log, (QStringList{"ambience pause ad", "speech pause"}));
    gate.markDismissed();
    EXPECT_EQ(log, (QStringList{"ambience pause ad", "speech pause", "ambience resume ad", "speech resume"}));

    log.clear();
    playing = false;
    gate.markShowing();
    gate.markDismissed();
    EXPECT_EQ(log, (QStringList{"ambience pause ad", "ambience resume ad"})) << "speech that was not playing stays";

    log.clear();
    conductor.stopQuietingAds();
    gate.markShowing();
    gate.markDismissed();
    EXPECT_TRUE(log.isEmpty());
}

// A return to the foreground while a full-screen ad shows, or less than 4 seconds after it closed, skips the
// resume work kept out of the ad's way; the other resume steps run as ever.
TEST(Lifecycle, ResumeWorkWaitsOutAFullScreenAd)
{
    TempDataDir dir;
    ScopedAppScope scope;
    auto *clock = new FakeClock;
    scope.scope().set<Clock>(std::unique_ptr<Clock>(clock));
    LifecycleConductor &conductor = LifecycleConductor::instance();
    int always = 0;
    int outsideAds = 0;
    conductor.onResume([&] { ++always; });
    conductor.onResumeOutsideAds([&] { ++outsideAds; });
    const auto returnToForeground = [&] {
        conductor.changeState(LifecycleConductor::State::paused);
        conductor.changeState(LifecycleConductor::State::resumed);
    };
    FullscreenAdGate &gate = FullscreenAdGate::instance();
    gate.markShowing();
    returnToForeground();
    EXPECT_EQ(always, 1);
    EXPECT_EQ(outsideAds, 0) << "while the ad shows";
    gate.markDismissed();
    clock->advance(std::chrono::milliseconds(3900));
    returnToForeground();
    EXPECT_EQ(outsideAds, 0) << "just after it closed";
    clock->advance(std::chrono::milliseconds(200));
    returnToForeground();
    EXPECT_EQ(always, 3);
    EXPECT_EQ(outsideAds, 1);
}
