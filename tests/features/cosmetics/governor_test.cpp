/*
 * Checks how the two motion governors choose the name-effect level and the cosmetics frame rate,
 * and how those choices reach the clocks and cache budgets. A governor starts from the reported
 * memory and any stored drop, listens for late frames while its clock plays, and steps down and
 * stores the drop when they pile up. The fixture supplies a fake clock, a memory figure and a
 * version, then feeds in late frames by hand. Listening and storing are scheduled, so tests run
 * the event loop before looking at either. The last test covers what leaving the foreground does
 * to clocks and caches.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/perf/perf_tier.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/caches/recency_image_cache.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Stored drops are aged against this fixed moment.
const QDateTime kGovNow(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
// Has the shape that versionWithBuild gives a version without a build: the text and a bare
// separator.
const QString kGovVersion = QStringLiteral("4.2+");

struct GovernorFixture : ::testing::Test {
    TempDataDir dataDir;
    ScopedAppScope scope;
    // Not owned: the scope takes the clock over in SetUp, and the pointer holds only as long as
    // the scope keeps it.
    FakeClock *clock = nullptr;
    // Only its address is used, as the identity of a holder.
    int holder = 0;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>(kGovNow);
        // The pointer has to be taken before the move below empties the unique_ptr.
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        PerfTierNotifier::resetPreloaded();
    }
    // Looks up the current scope on each call instead of using the fixture's own member.
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    // The clocks with a probe that reports `ramMb` and the test's version.
    CosmeticsClocks &clocks(std::optional<qint64> ramMb = std::nullopt)
    {
        CosmeticsClocks &made = CosmeticsClocks::instance();
        // The casts give both pointers one type, which the braced list needs to be iterated.
        // Memory source and version are set before probe, so that it works from the test's values.
        // An empty ramMb stands for unreported memory.
        for (MotionGovernorBase *governor :
             {static_cast<MotionGovernorBase *>(&made.nameEffectLevel()), static_cast<MotionGovernorBase *>(&made.cosmeticsFrameRate())}) {
            governor->setRamSource([ramMb] { return ramMb; });
            governor->setAppVersion(kGovVersion);
            governor->probe();
        }
        return made;
    }
    // Late frames, one every 16 ms after the settle second, until the governor stops listening.
    void stutter(MotionGovernorBase &governor)
    {
        // Frames in the first second do not count, so 1100 ms are passed before the first late
        // one.
        clock->advance(std::chrono::milliseconds(1100));
        FrameTiming late;
        late.rasterEndUs = 40'000;
        // The bound of 40 frames, 640 ms of fake time, ends the loop even if the governor never
        // reacts; the caller's own checks then fail.
        for (int i = 0; i < 40 && governor.listening(); ++i) {
            clock->advance(std::chrono::milliseconds(16));
            governor.onFrame(late);
        }
    }
    // Runs the scheduled follow-ups (the listening check, the background write).
    void settle() { QTest::qWait(5); }
};
} // namespace

// Left to itself a governor takes the memory as unreported, however much or little the machine has, so the
// name effects keep their full ceiling.
TEST_F(GovernorFixture, TheMachinesMemoryIsNotReportedToTheDecorations)
{
    // Bypasses clocks(), which would replace the default memory source under test.
    CosmeticsClocks &made = CosmeticsClocks::instance();
    for (MotionGovernorBase *governor :
         {static_cast<MotionGovernorBase *>(&made.nameEffectLevel()), static_cast<MotionGovernorBase *>(&made.cosmeticsFrameRate())}) {
        governor->probe();
        EXPECT_FALSE(governor->ramMb().has_value());
    }
}

// A drop is stamped with the version and the build, which the package's version text already joins: nothing is
// added to a text that has its build, and a text without one gets the separator alone.
TEST_F(GovernorFixture, DropsAreStampedWithThePackagesVersionAndBuild)
{
    EXPECT_EQ(versionWithBuild(QStringLiteral("1.2.15+212")), QStringLiteral("1.2.15+212"));
    EXPECT_EQ(versionWithBuild(QStringLiteral("1.2.15")), QStringLiteral("1.2.15+"));
    // The application version is shared by the whole process, so it is kept here and put back at
    // the end. The checks in between are EXPECTs, which let a failing test still reach that last
    // line.
    const QString installed = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.15+212"));
    CosmeticsClocks &made = CosmeticsClocks::instance();
    EXPECT_EQ(made.nameEffectLevel().appVersion(), QStringLiteral("1.2.15+212"));
    EXPECT_EQ(made.cosmeticsFrameRate().appVersion(), QStringLiteral("1.2.15+212"));
    QCoreApplication::setApplicationVersion(installed);
}

TEST_F(GovernorFixture, UnreportedMemoryGivesFullNamesAndTwentyFramesWithTheirBudgets)
{
    CosmeticsClocks &c = clocks();
    EXPECT_EQ(c.nameEffectLevel().level(), NameEffectLevel::full);
    EXPECT_EQ(c.cosmeticsFrameRate().ceiling(), 20);
    // With no drop stored, the rate equals the ceiling.
    EXPECT_EQ(c.cosmeticsFrameRate().rate(), 20);
    EXPECT_EQ(c.cosmeticsClock().fps(), 20);
    EXPECT_EQ(FrameSpriteCache::instance().budgetBytes(), 15 * 1024 * 1024);
    EXPECT_EQ(AvatarArtCache::instance().budgetBytes(), 18 * 1024 * 1024);
    EXPECT_EQ(NameEffectImageCache::instance().budgetBytes(), 6 * 1024 * 1024);
    EXPECT_EQ(c.nameEffectClock().cycleMs(), 6500);
    EXPECT_EQ(c.cosmeticsClock().cycleMs(), 3200);
}

TEST_F(GovernorFixture, StutterWhilePlayingDropsALevelAndRemembersIt)
{
    CosmeticsClocks &c = clocks();
    NameEffectGovernor &levels = c.nameEffectLevel();
    // A governor listens only while its clock plays, and the clock plays only with a holder.
    c.nameEffectClock().acquire(&holder);
    settle();
    // A held clock does not play during the rest part of its cycle, so the test waits for playing
    // instead of assuming it.
    settleUntil([&] { return c.nameEffectClock().playing(); });
    ASSERT_TRUE(c.nameEffectClock().playing());
    ASSERT_TRUE(levels.listening());

    // Has to exist before the drop, or the message would go by unrecorded.
    LogCapture log;
    stutter(levels);
    EXPECT_EQ(levels.level(), NameEffectLevel::lite);
    EXPECT_FALSE(levels.listening()) << "monitoring stops at the moment of the drop";
    EXPECT_TRUE(log.contains(QStringLiteral("[NameEffects] stutter — level full → lite")));
    // The drop is written in the background. Without this turn of the event loop the preference
    // could still be empty when it is dereferenced below.
    settle();
    const auto stored = StoredNameEffectLevel::fromJson(
        QJsonDocument::fromJson(prefs().getString(QStringLiteral("name_effects_level_drop"))->toUtf8()).object());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->level, NameEffectLevel::lite);
    EXPECT_EQ(stored->v, kGovVersion);

    // A rebuild (a mode change and back) never rises above this run's drop.
    levels.setMode(NameEffectsMode::still);
    EXPECT_EQ(levels.level(), NameEffectLevel::still);
    // Still names get half the image budget: 3 MiB instead of 6.
    EXPECT_EQ(NameEffectImageCache::instance().budgetBytes(), 3 * 1024 * 1024);
    levels.setMode(NameEffectsMode::automatic);
    // Unreported memory would allow full again, but the drop remembered from this run caps the
    // automatic choice at lite.
    EXPECT_EQ(levels.level(), NameEffectLevel::lite);
    levels.setMode(NameEffectsMode::off);
    // Off is the absence of a level, which is different from the still level.
    EXPECT_EQ(levels.level(), std::nullopt);
}

TEST_F(GovernorFixture, CosmeticsStepDownOneRungAndStopWhenNamesLeaveFull)
{
    CosmeticsClocks &c = clocks();
    CosmeticsFrameRate &rate = c.cosmeticsFrameRate();
    c.cosmeticsClock().acquire(&holder, QStringLiteral("cosmetics"), 6);
    settle();
    settleUntil([&] { return rate.listening(); });
    ASSERT_TRUE(rate.listening());
    LogCapture log;
    stutter(rate);
    EXPECT_EQ(rate.rate(), 15);
    // The lower rate reaches the clock at once, with no event loop turn in between.
    EXPECT_EQ(c.cosmeticsClock().fps(), 15);
    EXPECT_TRUE(log.contains(QStringLiteral("[Cosmetics] stutter — 20 fps → 15")));
    settle();
    // Unlike the name-effect level, the frame rate has further to fall, so listening is taken up
    // again through a scheduled check.
    settleUntil([&] { return rate.listening(); });
    EXPECT_TRUE(rate.listening()) << "monitoring goes on at the lower rate";
    EXPECT_TRUE(prefs().getString(QStringLiteral("cosmetics_fps_drop")).has_value());

    // The name-effect level dropping below full stops it at once.
    c.nameEffectLevel().setMode(NameEffectsMode::still);
    // Checked without settling first: the stop must happen inside setMode.
    EXPECT_FALSE(rate.listening());
}

TEST_F(GovernorFixture, StoredDropsOfAnyShapeReadBackWithoutFailing)
{
    // Both texts go into the preferences as they stand, and the wanted values are what the
    // governors must settle on after reading them.
    struct Case {
        const char *name;
        QString level;
        QString fps;
        std::optional<NameEffectLevel> wantLevel;
        int wantRate;
    };
    // Six days is still within a drop's lifetime and eight is beyond it, with the version equal in
    // both cases so that only age decides.
    const QString sixDays = kGovNow.addDays(-6).toString(Qt::ISODate);
    const QString eightDays = kGovNow.addDays(-8).toString(Qt::ISODate);
    const Case cases[] = {
        {"six days, same version", QStringLiteral(R"({"level":"lite","at":"%1","v":"%2"})").arg(sixDays, kGovVersion),
         QStringLiteral(R"({"fps":15,"at":"%1","v":"%2"})").arg(sixDays, kGovVersion), NameEffectLevel::lite, 15},
        {"eight days", QStringLiteral(R"({"level":"lite","at":"%1","v":"%2"})").arg(eightDays, kGovVersion),
         QStringLiteral(R"({"fps":15,"at":"%1","v":"%2"})").arg(eightDays, kGovVersion), NameEffectLevel::full, 20},
        {"not JSON", QStringLiteral("{oops"), QStringLiteral("]"), NameEffectLevel::full, 20},
        {"wrong member types", QStringLiteral(R"({"level":1,"at":true})"), QStringLiteral(R"({"fps":20,"at":7})"),
         NameEffectLevel::full, 20},
        {"an array", QStringLiteral("[1]"), QStringLiteral("[]"), NameEffectLevel::full, 20},
    };
    for (const Case &c : cases) {
        // A scope per case gives fresh preferences and governors, so no case sees a drop left by
        // the one before. It needs its own fake clock at the same moment, because the ages are
        // counted from there.
        ScopedAppScope inner;
        auto fake = std::make_unique<FakeClock>(kGovNow);
        inner.scope().set<Clock>(std::move(fake));
        AppScope::instance().prefs().setString(QStringLiteral("name_effects_level_drop"), c.level);
        AppScope::instance().prefs().setString(QStringLiteral("cosmetics_fps_drop"), c.fps);
        LogCapture log(true);
        // Comes after both preferences are set, because the stored drops are taken up while the
        // governors are made and probed.
        CosmeticsClocks &made = clocks();
        // Only the first case lowers anything; an expired or unreadable drop falls back to full
        // and 20 without an error.
        EXPECT_EQ(made.nameEffectLevel().level(), c.wantLevel) << c.name;
        EXPECT_EQ(made.cosmeticsFrameRate().rate(), c.wantRate) << c.name;
    }
}

TEST_F(GovernorFixture, HiddenOrPausedEmptiesTheCachesWhileInactiveOnlyPauses)
{
    CosmeticsClocks &c = clocks();
    c.nameEffectClock().acquire(&holder);
    c.cosmeticsClock().acquire(&holder, QStringLiteral("cosmetics"), 6);
    const auto draw = [](QPainter &p) { p.fillRect(0, 0, 4, 4, Qt::red); };
    // A failed ASSERT leaves only this lambda, not the test, and the lambda must return void for
    // it to compile.
    const auto fill = [&] {
        ASSERT_TRUE(FrameSpriteCache::instance().sprite(QStringLiteral("f|0|8|3"), 0, 3, 8, draw));
        ASSERT_TRUE(NameEffectImageCache::instance().image(QStringLiteral("n"), 8, 8, draw));
    };
    fill();
    // Inactive stops the motion but keeps the images, so they need not be drawn again on return.
    c.applyLifecycle(DecorationLifecycle::inactive);
    EXPECT_TRUE(c.nameEffectClock().paused());
    EXPECT_TRUE(c.cosmeticsClock().paused());
    EXPECT_EQ(FrameSpriteCache::instance().itemCount(), 1);
    EXPECT_EQ(NameEffectImageCache::instance().itemCount(), 1);
    EXPECT_FALSE(AvatarArtCache::instance().released());

    for (DecorationLifecycle away : {DecorationLifecycle::hidden, DecorationLifecycle::paused}) {
        // Each pass resumes and fills again, since the previous one left the caches empty and the
        // avatar art released.
        c.applyLifecycle(DecorationLifecycle::resumed);
        fill();
        const int generation = AvatarArtCache::instance().generation();
        c.applyLifecycle(away);
        EXPECT_EQ(FrameSpriteCache::instance().itemCount(), 0);
        EXPECT_EQ(NameEffectImageCache::instance().itemCount(), 0);
        EXPECT_TRUE(AvatarArtCache::instance().released());
        // One release moves the generation on by exactly one, so art from before it can be told
        // apart.
        EXPECT_EQ(AvatarArtCache::instance().generation(), generation + 1);
        EXPECT_FALSE(c.nameEffectClock().playing());
    }
    c.applyLifecycle(DecorationLifecycle::resumed);
    EXPECT_FALSE(c.cosmeticsClock().paused());
    EXPECT_FALSE(AvatarArtCache::instance().released());
    // The holder acquired at the start is still registered, so playing resumes without a new
    // acquire. The cosmetics clock has no rest part, which makes this independent of the moment in
    // the cycle.
    EXPECT_TRUE(c.cosmeticsClock().playing());
}
