/*
 * Checks how the app picks between the full and lite effects tiers, first as pure rules and then
 * through the live notifier. The rule tests pass environment, stored drop, version and time
 * straight into functions, so they need no scope. The fixture tests drive PerfTierNotifier with a
 * FakeClock: the probe settles the tier and may start listening, janky frames can lower it, and
 * the outcome goes to preferences that a later scope reads back as a restart would. The preloaded
 * tier outlives a scope, so the fixture resets it before and after each test.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/perf/perf_tier.h"
#include "core/state/app_scope.h"
#include "shared/components/ui_switches.h"
#include "support/fake_clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "support/temp_data_dir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmapCache>
#include <gtest/gtest.h>

namespace {
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

PerfEnvironment autoEnv()
{
    return PerfEnvironment{};
}
} // namespace

TEST(PerfRules, DecisionTakesTheFirstMatchingRule)
{
    // A drop holds for less than seven days, so these two sit on either side of the limit: six
    // days counts, exactly seven does not.
    const StoredPerfDrop recent{kNow.addDays(-6), QStringLiteral("2.0+1")};
    const StoredPerfDrop old{kNow.addDays(-7), QStringLiteral("2.0+1")};
    struct Case {
        const char *name;
        PerfEnvironment env;
        std::optional<StoredPerfDrop> drop;
        PerfTier expected;
    };
    PerfEnvironment reduced;
    reduced.mode = EffectsMode::Reduced;
    PerfEnvironment fullHot;
    fullHot.mode = EffectsMode::Full;
    fullHot.thermallyHot = true;
    PerfEnvironment noAutoLite;
    // Switching auto-lite off disables the automatic reasons as a group. Heat is set here and a
    // recent drop is added in the table to show that.
    noAutoLite.autoLiteEnabled = false;
    noAutoLite.thermallyHot = true;
    PerfEnvironment saver;
    saver.batterySaver = true;
    PerfEnvironment hot;
    hot.thermallyHot = true;
    PerfEnvironment smallRam;
    // The limit is inclusive: 3328 MB is still lite and 3329 MB is full.
    smallRam.totalRamMb = 3328;
    PerfEnvironment bigRam;
    bigRam.totalRamMb = 3329;
    PerfEnvironment zeroRam;
    zeroRam.totalRamMb = 0;
    const Case cases[] = {
        {"reduced", reduced, std::nullopt, PerfTier::Lite},
        {"full despite heat and drop", fullHot, recent, PerfTier::Full},
        {"auto-lite off", noAutoLite, recent, PerfTier::Full},
        {"battery saver", saver, std::nullopt, PerfTier::Lite},
        {"hot", hot, std::nullopt, PerfTier::Lite},
        {"memory at threshold", smallRam, std::nullopt, PerfTier::Lite},
        {"memory above threshold", bigRam, std::nullopt, PerfTier::Full},
        {"memory of 0 is unknown", zeroRam, std::nullopt, PerfTier::Full},
        {"drop under 7 days", autoEnv(), recent, PerfTier::Lite},
        {"drop of 7 days", autoEnv(), old, PerfTier::Full},
        {"drop of another version", autoEnv(), StoredPerfDrop{kNow.addDays(-1), QStringLiteral("1.9+1")}, PerfTier::Full},
        {"nothing", autoEnv(), std::nullopt, PerfTier::Full},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decidePerfTier(c.env, QStringLiteral("2.0+1"), c.drop, kNow), c.expected) << c.name;
}

TEST(PerfRules, NamesLevelsBudgetsAndStoredDrops)
{
    EXPECT_EQ(effectsModeFromName(QStringLiteral("reduced")), EffectsMode::Reduced);
    EXPECT_EQ(effectsModeFromName(QStringLiteral("FULL")), EffectsMode::Auto);
    EXPECT_EQ(effectsModeFromName(std::nullopt), EffectsMode::Auto);
    EXPECT_EQ(thermalLevelFromRaw(2), ThermalLevel::Serious);
    // Numbers past the top level clamp to Critical, while negative numbers and values that are not
    // numbers count as Nominal.
    EXPECT_EQ(thermalLevelFromRaw(9), ThermalLevel::Critical);
    EXPECT_EQ(thermalLevelFromRaw(-1), ThermalLevel::Nominal);
    EXPECT_EQ(thermalLevelFromRaw(QStringLiteral("3")), ThermalLevel::Nominal);
    // The budget is 1.25 refresh intervals in whole microseconds: 1,250,000 / 60 gives 20833 and
    // 1,250,000 / 120 gives 10416, with the fraction cut. A missing or zero rate is treated as 60
    // Hz.
    EXPECT_EQ(jankFrameBudgetUs(std::nullopt), 20833);
    EXPECT_EQ(jankFrameBudgetUs(0.0), 20833);
    EXPECT_EQ(jankFrameBudgetUs(120.0), 10416);
    EXPECT_EQ(effectiveLiteRamThreshold(0), 3328);
    EXPECT_EQ(effectiveLiteRamThreshold(2048), 2048);
    EXPECT_EQ(imageCacheBytes(PerfTier::Lite), 52428800);
    EXPECT_EQ(imageCacheBytes(PerfTier::Full), 104857600);

    const auto parse = [](const char *json) {
        return StoredPerfDrop::fromJson(QJsonDocument::fromJson(json).object());
    };
    const auto drop = parse(R"({"at":"2026-03-01T10:00:00.000Z"})");
    // Only the time is required: a missing version reads as an empty string, but a missing or
    // unreadable time rejects the whole record.
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->v, QString());
    EXPECT_EQ(drop->at, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(parse(R"({"at":"yesterday","v":"1"})"));
    EXPECT_FALSE(parse(R"({"v":"1"})"));
    EXPECT_FALSE(StoredPerfDrop::fromJson(QJsonValue(QStringLiteral("x"))));
    const StoredPerfDrop back = *StoredPerfDrop::fromJson(
        QJsonDocument::fromJson(StoredPerfDrop{kNow, QStringLiteral("2.0+1")}.toJsonText().toUtf8()).object());
    EXPECT_EQ(back.at, kNow);
    EXPECT_EQ(back.v, QStringLiteral("2.0+1"));
}

TEST(PerfRules, JankWindowThresholdsAreExact)
{
    // 60 frames over the last 3 s, after the 5 s settle time; `janky` of them above the budget.
    const auto run = [](int janky, int frames, qint64 startUs) {
        JankWindow window = JankWindow::forPerfTier();
        window.restart(0);
        bool reported = false;
        // The janky frames come last. With 60 frames the spacing is 50 ms, so a run from 5 s ends
        // at 7.95 s and fits in one window. The call to add stands before the || so that every
        // frame is fed in, even after a report.
        for (int i = 0; i < frames; ++i)
            reported = window.add(startUs + qint64(i) * 3'000'000 / frames, i >= frames - janky) || reported;
        return reported;
    };
    // 18 of 60 is exactly 30 % and 19 of 60 is about 31.7 %: the share must exceed the limit, not
    // just reach it.
    EXPECT_FALSE(run(18, 60, 5'000'000)) << "exactly 30 % does not drop";
    EXPECT_TRUE(run(19, 60, 5'000'000)) << "31 % drops";
    EXPECT_FALSE(run(44, 44, 5'000'000)) << "fewer than 45 frames";
    EXPECT_TRUE(run(45, 45, 5'000'000));
    EXPECT_FALSE(run(60, 60, 1'000'000)) << "frames inside the settle time do not count";

    // Old frames leave the window: janky frames 4 s ago do not count with clean recent ones.
    JankWindow window = JankWindow::forPerfTier();
    window.restart(0);
    // Thirty frames are below the minimum of 45, so no report comes yet. Had they stayed in the
    // window, they would be 30 of 90 after the next loop, 33 %, and would report.
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(window.add(5'000'000 + i * 1000, true));
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(window.add(9'000'000 + i * 1000, false));
}

namespace {
// dataDir is declared before scope, so it is created first and destroyed last, and the scope has
// its directory for its whole life.
struct PerfFixture : ::testing::Test {
    TempDataDir dataDir;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>(kNow);
        // The scope takes ownership of the clock. The raw pointer only serves to move time forward
        // and is valid while the scope keeps that clock.
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        PerfTierNotifier::resetPreloaded();
    }
    void TearDown() override { PerfTierNotifier::resetPreloaded(); }
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    // Sustained jank: enough frames well over budget after the settle time.
    void jank(PerfTierNotifier &tier)
    {
        // Six seconds clears the 5 s settle time. Up to 50 frames 16 ms apart then span 0.8 s,
        // enough for the minimum of 45 in one window, and 40,000 µs is well over the 20,833 µs
        // budget at 60 Hz. The loop ends early once a drop stops the listening.
        clock->advance(std::chrono::seconds(6));
        for (int i = 0; i < 50 && tier.isListening(); ++i) {
            clock->advance(std::chrono::milliseconds(16));
            tier.onFrameTiming(0, 40'000, 60.0);
        }
    }
};
} // namespace

TEST_F(PerfFixture, SustainedJankDropsToLiteForSevenDaysOfTheSameVersion)
{
    auto &tier = PerfTierNotifier::instance();
    tier.setAppVersion(QStringLiteral("2.0+"));
    EXPECT_FALSE(tier.isListening()) << "no listening before the probe";
    tier.runProbe();
    EXPECT_EQ(tier.tier(), PerfTier::Full);
    EXPECT_EQ(prefs().getString(QStringLiteral("perf_tier_last")), QStringLiteral("full"));
    ASSERT_TRUE(tier.isListening());

    LogCapture log;
    jank(tier);
    EXPECT_EQ(tier.tier(), PerfTier::Lite);
    EXPECT_FALSE(tier.isListening());
    EXPECT_TRUE(log.contains(QStringLiteral("[PerfTier] sustained raster jank — effects reduced")));
    EXPECT_EQ(prefs().getString(QStringLiteral("perf_tier_last")), QStringLiteral("lite"));
    EXPECT_TRUE(UiSwitches::instance().liteTier());
    // QPixmapCache counts in kilobytes, so 52428800 bytes becomes a limit of 51200.
    EXPECT_EQ(QPixmapCache::cacheLimit(), 52428800 / 1024);
    const auto stored = StoredPerfDrop::fromJson(
        QJsonDocument::fromJson(prefs().getString(QStringLiteral("perf_tier_drop"))->toUtf8()).object());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->v, QStringLiteral("2.0+"));

    // A restart six days later: lite from the remembered tier before the probe, and through the drop after.
    clock->advance(std::chrono::hours(24 * 6));
    // This has to read the outer preferences before the nested scope takes over, since prefs()
    // asks AppScope::instance().
    PerfTierNotifier::setInitialPerfPrefs(prefs());
    {
        ScopedAppScope restarted;
        restarted.scope().set<Clock>(std::make_unique<FakeClock>(clock->nowUtc()));
        auto &again = PerfTierNotifier::instance();
        again.setAppVersion(QStringLiteral("2.0+"));
        EXPECT_EQ(again.tier(), PerfTier::Lite);
        again.runProbe();
        EXPECT_EQ(again.tier(), PerfTier::Lite);
        EXPECT_FALSE(again.isListening());
    }
    // A new version ends the drop.
    {
        ScopedAppScope updated;
        updated.scope().set<Clock>(std::make_unique<FakeClock>(clock->nowUtc()));
        auto &again = PerfTierNotifier::instance();
        again.setAppVersion(QStringLiteral("2.1+"));
        again.runProbe();
        EXPECT_EQ(again.tier(), PerfTier::Full);
        EXPECT_TRUE(again.isListening());
    }
    // And so does the seventh day.
    clock->advance(std::chrono::hours(24));
    {
        // Six days plus 24 hours is exactly seven days since the drop, the first moment at which
        // it no longer counts.
        ScopedAppScope later;
        later.scope().set<Clock>(std::make_unique<FakeClock>(clock->nowUtc()));
        auto &again = PerfTierNotifier::instance();
        again.setAppVersion(QStringLiteral("2.0+"));
        again.runProbe();
        EXPECT_EQ(again.tier(), PerfTier::Full);
    }
}

TEST_F(PerfFixture, ModesHeatAndAutoLiteSwitch)
{
    auto &tier = PerfTierNotifier::instance();
    tier.runProbe();
    tier.setEffectsMode(EffectsMode::Reduced);
    EXPECT_EQ(tier.tier(), PerfTier::Lite);
    EXPECT_FALSE(tier.isListening());
    EXPECT_EQ(prefs().getString(QStringLiteral("perf_tier_last")), QStringLiteral("full")) << "reduced is not remembered";
    EXPECT_EQ(prefs().getString(QStringLiteral("effects_mode")), QStringLiteral("reduced"));

    tier.setEffectsMode(EffectsMode::Auto);
    // Level 2 is Serious and forces lite. Level 1 further down lifts it again at once and
    // listening resumes, because heat leaves no stored drop.
    ThermalMonitor::instance().setLevel(thermalLevelFromRaw(2));
    EXPECT_EQ(tier.tier(), PerfTier::Lite);
    EXPECT_EQ(prefs().getString(QStringLiteral("perf_tier_last")), QStringLiteral("full")) << "heat is not remembered";
    ThermalMonitor::instance().setLevel(thermalLevelFromRaw(1));
    EXPECT_EQ(tier.tier(), PerfTier::Full);
    EXPECT_TRUE(tier.isListening());
}

TEST_F(PerfFixture, AutoLiteOffIsFullAndRemembered)
{
    // The override is in place before the remembered tier is read, so the stored lite must not
    // show even before the probe.
    RemoteConfigManager::instance().setLocalBoolOverride(QStringLiteral("perf_auto_lite_enabled"), false);
    prefs().setString(QStringLiteral("perf_tier_last"), QStringLiteral("lite"));
    PerfTierNotifier::setInitialPerfPrefs(prefs());
    auto &tier = PerfTierNotifier::instance();
    EXPECT_EQ(tier.tier(), PerfTier::Full) << "the remembered lite needs auto-lite";
    tier.runProbe();
    EXPECT_EQ(tier.tier(), PerfTier::Full);
    EXPECT_FALSE(tier.isListening());
    EXPECT_EQ(prefs().getString(QStringLiteral("perf_tier_last")), QStringLiteral("full"));
}
