/*
 * Runs the ad configuration, consent service, frequency guard, fullscreen gate, ad managers, ad
 * loaders and the interstitial pre-prompt flow against a fake clock and fake providers, so delays,
 * expiry and retries pass when a test advances the clock. The services are reached through
 * instance(), and the tests rely on counters, the SDK mark and consent starting fresh each time. A
 * load generally needs a provider, consent and, for the ads manager and the reader loaders, the
 * SDK mark. Fakes that live in a test or fixture are lent to the services by pointer, so the tests
 * detach them before they go. The later fixture builds on the first and adds wallet, purchase,
 * analytics and host fakes for whole runs of the flow.
 */
#include "core/ads/ads_config.h"
#include "core/ads/ads_consent.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct AdsFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the scope and what it owns go before the data
    // directory.
    TempDataDir dataDir;
    ScopedAppScope scope;
    // Borrowed: the scope owns the clock after SetUp(), and this pointer is valid only as long as
    // the scope keeps it.
    FakeClock *clock = nullptr;
    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        // The raw pointer has to be taken before the move, because `fake` is null afterwards.
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
    }
};

// A provider answering loads from a script; shows wait for the test.
class ScriptedProvider : public AdProvider
{
public:
    QStringList failures; // messages of the next failed loads; loads succeed once it is empty
    // Counts failed loads as well, and also supplies the ad ids: a first load that succeeds gives
    // 101, and one that succeeds after five failures gives 106.
    int loads = 0;
    QList<AdId> released;
    // Callbacks of the latest show. The test calls them by hand to play the reward, the dismissal
    // or a failed show; another show replaces them.
    ShowCallbacks showing;
    void load(Format, const QString &, std::function<void(AdId)> loaded,
              std::function<void(const QString &)> failed) override
    {
        // Counted before answering, because the answer is given inside this call and may itself
        // start another load. Being synchronous, it also lets tests check the result right after
        // asking for a load.
        ++loads;
        if (!failures.isEmpty())
            failed(failures.takeFirst());
        else
            loaded(100 + loads);
    }
    void show(AdId, ShowCallbacks callbacks) override { showing = std::move(callbacks); }
    void release(AdId ad) override { released.append(ad); }
};

// Grants consent, but its privacy form ends with an error, so one fake covers both the allowed
// state and the form's error path.
class AllowingConsent : public ConsentFacility
{
public:
    bool canRequestAds() override { return true; }
    ConsentStatus consentStatus() override { return ConsentStatus::Obtained; }
    PrivacyOptionsRequirement privacyOptionsRequirement() override { return PrivacyOptionsRequirement::Required; }
    void showPrivacyOptionsForm(std::function<void(std::optional<FormError>)> done) override
    {
        // Answers before returning, so the service has handled the error by the time the test's
        // own call comes back.
        done(FormError{3, QStringLiteral("boom")});
    }
    void reset() override {}
};

// The consent service answers with AllowingConsent for as long as this lives.
struct ConsentAllowed {
    // The service is given a pointer to this member. The destructor body runs before members are
    // destroyed, so the pointer is withdrawn while the facility still exists.
    AllowingConsent facility;
    ConsentAllowed()
    {
        AdsConsentService::instance().setFacility(&facility);
        AdsConsentService::instance().refreshState();
    }
    ~ConsentAllowed() { AdsConsentService::instance().setFacility(nullptr); }
    // A copy would detach the facility when it was destroyed, while the first object was still
    // meant to keep consent allowed.
    ConsentAllowed(const ConsentAllowed &) = delete;
    ConsentAllowed &operator=(const ConsentAllowed &) = delete;
};
} // namespace

TEST_F(AdsFixture, ConfigFromDefaultsAndUnitsOfThisPlatform)
{
    // The effective configuration differs from a default-built AdsConfig: 4 against 8 items
    // between banners, and 5000 against 1000 characters between inline ads. Tests that pass
    // AdsConfig() therefore work with the struct's own numbers.
    const AdsConfig config = currentAdsConfig();
    EXPECT_TRUE(config.adsEnabled);
    EXPECT_EQ(config.bannerInjectEveryNItems, 4);
    EXPECT_EQ(config.readerInlineEveryNChars, 5000);
    EXPECT_EQ(config.openAppSkipFirstNLaunches, 3);
    // The accessor must choose the iOS entry here. The inequality below gives this check its
    // worth: with equal ids, picking the wrong platform would go unnoticed.
    EXPECT_EQ(config.nativeReaderPageUnitId(),
              RemoteConfigManager::instance().getString(QStringLiteral("admob_native_reader_page_ios")));
    EXPECT_NE(config.nativeReaderPageUnitId(), config.nativeReaderPageAndroidUnitId);
    EXPECT_EQ(AdsConfig().bannerInjectEveryNItems, 8);
    EXPECT_EQ(AdsConfig().readerInlineEveryNChars, 1000);
    // Both user switches read as disabled by default, which is why the scripted host further down
    // overrides adsDisabledForUser() to get ads at all.
    EXPECT_TRUE(adsDisabledForUser());
    EXPECT_TRUE(rewardedAdsDisabled());
    EXPECT_EQ(&ReaderAdBudget::instance(), &ReaderAdBudget::instance());
}

// An interstitial needs chapters, reading time and elapsed time together. Each part tops up one
// condition while the others are already met, so a refusal can be traced to the missing one.
TEST_F(AdsFixture, InterstitialNeedsChaptersAndReadingTimeAndTheInterval)
{
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    const AdsConfig config;
    for (int i = 0; i < 3; ++i)
        guard.recordChapterRead();
    guard.recordReadingSeconds(240);
    // Zero and negative amounts must leave the sum alone: 240 + 0 - 5 still reads as 240, not 235.
    guard.recordReadingSeconds(0);
    guard.recordReadingSeconds(-5);
    EXPECT_EQ(guard.readingSecondsSinceInterstitial(), 240);
    EXPECT_FALSE(guard.canShowInterstitial(config)) << "three chapters in four minutes";
    // 240 + 60 = 300 seconds is enough, with the three chapters already counted. No interstitial
    // has been shown yet, so no interval applies.
    guard.recordReadingSeconds(60);
    EXPECT_TRUE(guard.canShowInterstitial(config));

    // Showing an interstitial uses up the chapter count and starts the minimum interval, so the
    // counters are refilled below to leave the interval as the only obstacle.
    guard.recordInterstitialShown();
    EXPECT_EQ(guard.chaptersSinceInterstitial(), 0);
    for (int i = 0; i < 3; ++i)
        guard.recordChapterRead();
    guard.recordReadingSeconds(300);
    clock->advance(4min + 59s);
    EXPECT_FALSE(guard.canShowInterstitial(config)) << "minimum interval";
    // 4:59 plus one second is exactly five minutes, so the interval's end is inclusive.
    clock->advance(1s);
    EXPECT_TRUE(guard.canShowInterstitial(config));

    // The guard's counters have just satisfied the interstitial check, so the refusals here come
    // from the master switch alone.
    AdsConfig off;
    off.adsEnabled = false;
    EXPECT_FALSE(guard.canShowInterstitial(off));
    EXPECT_FALSE(guard.canShowBanner(off));
    EXPECT_FALSE(guard.canShowNative(off));
}

TEST_F(AdsFixture, GracePeriodAndAdFreeWindow)
{
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    AdsConfig config;
    // No launch is counted in this test, so a skip count above zero would refuse app-open ads and
    // hide what is being checked.
    config.openAppSkipFirstNLaunches = 0;
    for (int i = 0; i < 3; ++i)
        guard.recordChapterRead();
    guard.recordReadingSeconds(300);
    // A rewarded ad starts a grace period without interstitials, banners or native ads. It still
    // holds after 9 minutes and is over for banners at exactly 10.
    guard.recordRewardedShown();
    clock->advance(9min);
    EXPECT_FALSE(guard.canShowInterstitial(config));
    EXPECT_FALSE(guard.canShowBanner(config));
    EXPECT_FALSE(guard.canShowNative(config));
    EXPECT_TRUE(guard.canShowOpenApp(config)) << "app-open ads ignore the grace period";
    clock->advance(1min);
    EXPECT_TRUE(guard.canShowBanner(config));

    // The window covers full-screen formats only. The grace period is already over, so the
    // interstitial's refusal below comes from the window.
    guard.grantFullscreenAdFreeWindow(30min);
    EXPECT_TRUE(guard.isFullscreenAdFree());
    EXPECT_FALSE(guard.canShowInterstitial(config));
    EXPECT_FALSE(guard.canShowOpenApp(config));
    EXPECT_TRUE(guard.canShowBanner(config)) << "banners keep showing in the ad-free window";
    // The end of the window is written to the preferences as well as being held by the guard.
    EXPECT_TRUE(AppScope::instance().prefs().getInt(QStringLiteral("ads_ad_free_until_ms")).has_value());

    EXPECT_FALSE(guard.canShowOpenApp(AdsConfig())) << "no launch is ever counted";
}

// The gate keeps a count rather than a flag, so a second ad overlapping the first neither runs the
// first-shown callback again nor ends the active state when just one of them closes.
TEST_F(AdsFixture, FullscreenGateCountsOverlappingAds)
{
    FullscreenAdGate &gate = FullscreenAdGate::instance();
    int first = 0, last = 0;
    gate.onFirstShown = [&] { ++first; };
    gate.onLastDismissed = [&] { ++last; };
    gate.markShowing();
    gate.markShowing();
    EXPECT_EQ(first, 1);
    // The count goes from 2 to 1, so one ad is still showing and the last-dismissed callback has
    // to wait.
    gate.markDismissed();
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(gate.isActiveOrRecentlyDismissed());
    gate.markDismissed();
    EXPECT_EQ(last, 1);
    // After the last dismissal the gate stays "recent" for 4 seconds: still true at 3999 ms, false
    // at 4000 ms.
    clock->advance(3999ms);
    EXPECT_TRUE(gate.isActiveOrRecentlyDismissed());
    clock->advance(1ms);
    EXPECT_FALSE(gate.isActiveOrRecentlyDismissed());
    // The count is held at zero instead of becoming -1, so the next ad shown would still count as
    // the first.
    gate.markDismissed();
    EXPECT_EQ(gate.activeCount(), 0);
    EXPECT_EQ(last, 2) << "an unmatched dismissal still runs the callback";
}

TEST_F(AdsFixture, ManagerWithoutConsentOrWhenDisabledLoadsNothing)
{
    AdsManager &ads = AdsManager::instance();
    ScriptedProvider provider;
    // The manager keeps using this pointer to a local object, so the test must set it back to null
    // before the provider goes out of scope.
    ads.setProvider(&provider);
    EXPECT_FALSE(ads.viewAdsAllowed());
    ads.preloadInterstitial();
    EXPECT_EQ(provider.loads, 0) << "before the SDK-ready mark nothing loads";
    // With the mark set, consent is the next condition in the way, and the skipped load is logged
    // rather than queued as a failure.
    ads.markSdkReady();
    LogCapture log;
    ads.preloadInterstitial();
    EXPECT_EQ(provider.loads, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Consent withheld — load skipped")));
    EXPECT_FALSE(ads.viewAdsAllowed());

    ads.setAdsDisabled(true);
    ads.setRewardedDisabled(true);
    bool done = false;
    // Callers continue their own flow from this callback, so it has to run even when no ad can be
    // shown; otherwise they would wait forever.
    ads.showInterstitial([&] { done = true; });
    EXPECT_TRUE(done);
    // Optional, so that "answered false" can be told apart from "never answered". A disabled
    // rewarded ad must answer false.
    std::optional<bool> earned;
    ads.showRewarded([&](bool e) { earned = e; });
    EXPECT_EQ(earned, false);
    ads.setProvider(nullptr);
}

TEST_F(AdsFixture, ManagerRetriesWithDoublingDelaysThenGivesUp)
{
    // The delay is 5 s doubled for each further retry and capped at 120 s: retry 4 gives 5000 * 8
    // = 40000 ms, while retry 6 would give 160000 ms and is cut to 120000.
    EXPECT_EQ(AdsManager::retryDelayMs(1), 5000);
    EXPECT_EQ(AdsManager::retryDelayMs(4), 40000);
    EXPECT_EQ(AdsManager::retryDelayMs(6), 120000);

    const ConsentAllowed allowed;
    AdsManager &ads = AdsManager::instance();
    ScriptedProvider provider;
    // Five failures use up the first load and its four retries. The script is then empty, so the
    // next load succeeds.
    provider.failures = {"a", "b", "c", "d", "e"};
    ads.setProvider(&provider);
    ads.markSdkReady();
    LogCapture log;
    ads.preloadInterstitial();
    const int delays[] = {5, 10, 20, 40};
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(ads.retryPending(AdProvider::Format::Interstitial));
        EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Interstitial retry #%1 in %2s").arg(n).arg(delays[n - 1])));
        // Stops one second short of the delay to prove that the retry is not early. In round 1
        // loads stays 1 after 4 s and becomes 2 at 5 s.
        clock->advance(std::chrono::seconds(delays[n - 1] - 1));
        EXPECT_EQ(provider.loads, n) << "not before its delay";
        clock->advance(1s);
        EXPECT_EQ(provider.loads, n + 1);
    }
    // Failures are numbered from 0, the first load being attempt 0 and the four retries 1 to 4.
    for (int attempt = 0; attempt <= 4; ++attempt)
        EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Interstitial load failed (attempt %1): ").arg(attempt)));
    EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Interstitial max retries reached, giving up.")));
    EXPECT_FALSE(ads.retryPending(AdProvider::Format::Interstitial));

    // A new preload starts over and this time loads; disabling releases the loaded ad.
    ads.preloadInterstitial();
    EXPECT_TRUE(ads.isInterstitialReady());
    // This switch drops the loaded interstitial but does not touch rewarded ads, which have their
    // own switch; that is why the rewarded part below still works.
    ads.setAdsDisabled(true);
    EXPECT_EQ(provider.released.size(), 1);
    EXPECT_FALSE(ads.isInterstitialReady());

    // A rewarded ad earned and then closed answers true once; the gate and the showing flag follow the ad.
    ads.preloadRewarded();
    ASSERT_TRUE(ads.isRewardedReady());
    std::optional<bool> earned;
    ads.showRewarded([&](bool e) { earned = e; });
    EXPECT_TRUE(ads.showingFullscreen());
    EXPECT_TRUE(FullscreenAdGate::instance().isActiveOrRecentlyDismissed());
    // The caller gets its answer when the reward is earned, before the ad closes. The dismissal
    // that follows must not overwrite it with false.
    provider.showing.rewardEarned();
    EXPECT_EQ(earned, true);
    provider.showing.dismissed();
    EXPECT_EQ(earned, true);
    EXPECT_FALSE(ads.showingFullscreen());
    EXPECT_TRUE(ads.isRewardedReady()) << "a dismissal starts the next preload";

    // Loaded ads expire after 50 minutes: showing finds none, runs its callback at once and preloads.
    clock->advance(50min);
    const int loadsBefore = provider.loads;
    bool done = false;
    // `done` takes the negated answer, so it turns true only if the callback runs and reports that
    // no reward was earned.
    ads.showRewarded([&](bool e) { done = !e; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Rewarded ad expired, discarding")));
    EXPECT_EQ(provider.loads, loadsBefore + 1);
    ads.setProvider(nullptr);
}

TEST_F(AdsFixture, ConsentFormErrorsAreLoggedAndTheStateStillRefreshes)
{
    AdsConsentService &consent = AdsConsentService::instance();
    // Without a facility the service answers with the cautious values: no ad requests, unknown
    // status, not ready.
    EXPECT_FALSE(consent.canRequestAds());
    EXPECT_EQ(consent.consentState(), ConsentStatus::Unknown);
    EXPECT_FALSE(consent.isReady());
    AllowingConsent facility;
    consent.setFacility(&facility);
    LogCapture log;
    int allowed = 0;
    QObject::connect(&consent, &AdsConsentService::adsAllowed, [&] { ++allowed; });
    // The facility reports its error during this call. The service logs code and message, then
    // still takes over the new state, so a failed form does not leave canRequestAds() at its old
    // value.
    consent.showPrivacyOptionsForm();
    EXPECT_TRUE(log.contains(QStringLiteral("[AdsConsent] privacy form failed: 3 boom")));
    EXPECT_TRUE(consent.canRequestAds());
    EXPECT_EQ(consent.privacyOptionsRequirement(), PrivacyOptionsRequirement::Required);
    EXPECT_EQ(allowed, 0) << "no event while the consent step has not run";
    consent.setFacility(nullptr);
}

#include "core/ads/app_open_ads.h"
#include "core/ads/interstitial_flow.h"
#include "core/ads/reader_page_ads.h"
#include "core/ads/inline_ad_loaders.h"
#include "core/analytics/analytics_service.h"
#include "core/analytics/att_service.h"

namespace {
// The app-open manager allowed from the first launch, loading from `provider`.
AppOpenAdManager &configuredAppOpenAds(AdProvider &provider)
{
    // Hands out the shared manager with `provider` lent to it, so the caller must call
    // setProvider(nullptr) before its provider is destroyed. The tests using this never set the
    // SDK mark, because the app-open manager loads without it.
    AppOpenAdManager &open = AppOpenAdManager::instance();
    AdsConfig config;
    config.openAppSkipFirstNLaunches = 0;
    open.setConfig(config);
    open.setProvider(&provider);
    return open;
}
} // namespace

TEST_F(AdsFixture, SwitchedOffFlowsFinishAtOnceAndLoadNothing)
{
    int completed = 0;
    // The plain PrePromptHost shows no ad here, yet the completion callback must run exactly once,
    // because the reader continues from it.
    runTask(runInterstitialWithPrePrompt(std::make_shared<PrePromptHost>(), QStringLiteral("chapter_boundary"),
                                         [&] { ++completed; }));
    EXPECT_EQ(completed, 1);

    AppOpenAdManager &open = AppOpenAdManager::instance();
    EXPECT_FALSE(open.mayShow()) << "no configuration is ever given";
    // The task ends without the clock being advanced, so an unconfigured manager neither waits for
    // tracking nor holds the launch.
    runTask(open.showOnResumeLaunch());
    EXPECT_FALSE(open.resumeAdHold());

    ScriptedProvider provider;
    ReaderPageAdLoader loader([] {});
    loader.setProvider(&provider);
    // The fourth argument switches media on, the fifth allows native ads. The request is parked
    // until the SDK mark and counts as loading meanwhile.
    loader.preload(400, ReaderPageAdColors{}, AdsConfig(), true, true);
    EXPECT_TRUE(loader.isLoading()) << "waits for the SDK mark";
    AdsManager::instance().markSdkReady();
    // The mark releases the parked request, which finds no consent and goes idle instead of
    // staying in the loading state.
    EXPECT_FALSE(loader.isLoading());
    EXPECT_EQ(provider.loads, 0) << "no consent";
}

TEST_F(AdsFixture, LoadsAskedForBeforeTheSdkMarkRunWhenItComes)
{
    const ConsentAllowed allowed;
    ScriptedProvider provider;
    AdsManager &ads = AdsManager::instance();
    ads.setProvider(&provider);
    ads.preloadInterstitial();
    // A second request before the mark must not queue a second load; both are served by one
    // interstitial.
    ads.preloadInterstitial();
    ReaderPageAdLoader loader([] {});
    loader.setProvider(&provider);
    loader.preload(400, ReaderPageAdColors{}, AdsConfig(), true, true);
    {
        // This loader is destroyed while its request is parked. The mark must neither call into it
        // nor load for it, so the total stays at 1 + 1 = 2.
        ReaderPageAdLoader gone([] {});
        gone.setProvider(&provider);
        gone.preload(400, ReaderPageAdColors{}, AdsConfig(), true, true);
    }
    EXPECT_EQ(provider.loads, 0);
    ads.markSdkReady();
    EXPECT_EQ(provider.loads, 2) << "one interstitial and the live loader's page ad";
    EXPECT_TRUE(ads.isInterstitialReady());
    EXPECT_TRUE(loader.take());
    ads.setProvider(nullptr);
}

namespace {
// Answers page-ad loads from a script and remembers how each was asked for; banner sizes come from `size`.
class PageAdProvider : public ScriptedProvider
{
public:
    // Filled by loadWithOptions() only, in step with `options`, so the same index in both lists
    // describes one request.
    QList<Format> formats;
    QList<LoadOptions> options;
    std::optional<QSize> size;
    void loadWithOptions(Format format, const QString &unitId, const LoadOptions &with, std::function<void(AdId)> loaded,
                         std::function<void(const QString &)> failed) override
    {
        formats.append(format);
        options.append(with);
        // Passing on to load() keeps the scripted failures, the load counter and the ids working
        // for these requests too.
        load(format, unitId, std::move(loaded), std::move(failed));
    }
    // An empty size stands for a platform that cannot tell the banner's dimensions.
    void platformSize(AdId, std::function<void(std::optional<QSize>)> done) override { done(size); }
};
} // namespace

TEST_F(AdsFixture, APageAdIsStyledWithTheReaderColoursAndABannerTakesItsPlatformSize)
{
    const ConsentAllowed allowed;
    AdsManager::instance().markSdkReady();
    // fromRgba() is needed for the half-transparent colour: QColor's constructor from a QRgb
    // ignores alpha and would make it opaque.
    const ReaderPageAdColors colors{QColor(0xff102030), QColor(0xfff0f0f0), QColor::fromRgba(0x80a0a0a0), QColor(0xffd08040),
                                    QColor(0xff303030)};

    // A native ad drawn by the "readerPage" factory with the colours as ARGB and the media switch.
    PageAdProvider provider;
    int ready = 0;
    ReaderPageAdLoader loader([&] { ++ready; });
    loader.setProvider(&provider);
    loader.preload(412, colors, AdsConfig(), false, true);
    ASSERT_EQ(provider.options.size(), 1);
    EXPECT_EQ(provider.formats.first(), AdProvider::Format::Native);
    const AdProvider::LoadOptions native = provider.options.first();
    EXPECT_EQ(native.nativeFactoryId, QStringLiteral("readerPage"));
    EXPECT_TRUE(native.anyMediaAspectRatio);
    EXPECT_TRUE(native.videoStartsMuted);
    // The values are 64-bit because opaque ARGB does not fit a signed 32-bit integer: 0xff102030
    // is 4279246896 and would turn negative.
    const QVariantMap expected{{QStringLiteral("bg"), qint64(0xff102030)},
                               {QStringLiteral("text"), qint64(0xfff0f0f0)},
                               {QStringLiteral("textSecondary"), qint64(0x80a0a0a0)},
                               {QStringLiteral("accent"), qint64(0xffd08040)},
                               {QStringLiteral("divider"), qint64(0xff303030)},
                               {QStringLiteral("mediaEnabled"), false}};
    EXPECT_EQ(native.nativeCustomOptions, expected);
    EXPECT_EQ(ready, 1);
    // take() hands the ad over to the caller, who must then give it back through dispose(); the
    // provider sees that as a release of the same id.
    const std::optional<LoadedReaderPageAd> taken = loader.take();
    ASSERT_TRUE(taken && taken->nativeAd);
    taken->dispose(&provider);
    EXPECT_EQ(provider.released, QList<AdProvider::AdId>{*taken->nativeAd});

    // A failed native ad falls back to an inline adaptive banner at the page width, kept at its platform size.
    provider.failures = {QStringLiteral("no fill")};
    provider.size = QSize(412, 64);
    loader.preload(412, colors, AdsConfig(), true, true);
    ASSERT_EQ(provider.formats.size(), 3);
    EXPECT_EQ(provider.formats.last(), AdProvider::Format::Banner);
    EXPECT_EQ(provider.options.last().adaptiveBannerWidth, 412);
    const std::optional<LoadedReaderPageAd> banner = loader.take();
    ASSERT_TRUE(banner && banner->bannerAd);
    EXPECT_EQ(QSize(banner->bannerWidth, banner->bannerHeight), QSize(412, 64));

    // Natives not allowed, and a banner whose size the platform cannot tell: released, nothing waits, idle.
    provider.size.reset();
    provider.released.clear();
    loader.preload(412, colors, AdsConfig(), true, false);
    EXPECT_EQ(provider.formats.last(), AdProvider::Format::Banner);
    EXPECT_EQ(provider.released.size(), 1);
    EXPECT_FALSE(loader.isLoading());
    EXPECT_FALSE(loader.take());
    EXPECT_EQ(ready, 2);
}

TEST_F(AdsFixture, InlineBannersAndNativeCardsLoadOnlyWhenAllowedAndKeepTheirPlatformSize)
{
    // Declared before the loaders so that it outlives them, since a loader releases its ad through
    // the provider when it is destroyed.
    PageAdProvider provider;
    InlineBannerLoader banner([] {});
    banner.setProvider(&provider);
    NativeCardLoader card([] {});
    card.setProvider(&provider);

    // The switch turned on while the views could not yet load (before the SDK mark): the card asks for nothing.
    {
        const ConsentAllowed allowed;
        bool switchOn = false;
        NativeCardLoader late([] {});
        late.setProvider(&provider);
        // The switch is passed as a function, not a value, so it can be read again when the parked
        // load finally runs. It is false here and true by the time of the mark; a value captured
        // now would let the ad through.
        late.load([&] { return switchOn; }, AdsConfig(), 0xff202020);
        switchOn = true;
        AdsManager::instance().markSdkReady();
        EXPECT_TRUE(provider.formats.isEmpty());
        EXPECT_FALSE(late.isLoaded());
    }

    // The user switch on (always so here): nothing is asked for.
    banner.load(InlineBannerLoader::Orientation::portrait, 390.7, true, AdsConfig());
    card.load([] { return true; }, AdsConfig(), 0xff202020);
    EXPECT_TRUE(provider.formats.isEmpty());

    const ConsentAllowed allowed;
    // A banner at the whole screen width, kept at the size the platform gives it.
    provider.size = QSize(390, 61);
    // The fractional width is cut down, not rounded: 390.7 asks for a 390 wide banner, so it never
    // exceeds the screen.
    banner.load(InlineBannerLoader::Orientation::portrait, 390.7, false, AdsConfig());
    ASSERT_EQ(provider.formats, QList<AdProvider::Format>{AdProvider::Format::Banner});
    EXPECT_EQ(provider.options.last().adaptiveBannerWidth, 390);
    EXPECT_TRUE(banner.isLoaded());
    EXPECT_EQ(banner.adSize(), QSize(390, 61));

    // A new orientation: the old banner goes before the new one; one without a platform size is released too.
    LogCapture log;
    provider.size.reset();
    // Two releases follow: the portrait banner, given back because the orientation changed, and
    // the landscape one, given back because the platform has no size for it.
    banner.load(InlineBannerLoader::Orientation::landscape, 844, false, AdsConfig());
    EXPECT_EQ(provider.released.size(), 2);
    EXPECT_FALSE(banner.isLoaded());
    EXPECT_TRUE(log.contains(QStringLiteral("[ReaderInlineBannerWidget] ")));
    provider.failures = {QStringLiteral("no fill")};
    // A failed load must also clear the loading state, or the loader would look busy with nothing
    // outstanding.
    banner.load(InlineBannerLoader::Orientation::landscape, 844, false, AdsConfig());
    EXPECT_TRUE(log.contains(QStringLiteral("[ReaderInlineBannerWidget] Load failed: no fill")));
    EXPECT_FALSE(banner.isLoading());

    // The native card in the medium template on the theme's surface colour; released when it goes.
    {
        NativeCardLoader shown([] {});
        shown.setProvider(&provider);
        shown.load([] { return false; }, AdsConfig(), 0xff202020);
        EXPECT_EQ(provider.formats.last(), AdProvider::Format::Native);
        // Read as a 64-bit number, since 0xff202020 would be negative as a signed 32-bit integer
        // and the comparison would fail.
        EXPECT_EQ(provider.options.last().nativeCustomOptions.value("mainBackgroundColor").toLongLong(), 0xff202020);
        EXPECT_TRUE(shown.isLoaded());
        // Cleared just before the loader goes out of scope, so the single release counted
        // afterwards can only come from its destruction.
        provider.released.clear();
    }
    EXPECT_EQ(provider.released.size(), 1);

}

TEST_F(AdsFixture, AppOpenResumesAfterThirtySecondsAndAFailedShowKeepsTheInterval)
{
    const ConsentAllowed allowed;
    ScriptedProvider provider;
    AppOpenAdManager &open = configuredAppOpenAds(provider);

    // Time in the background is measured from hidden to active: 29 s asks for nothing, exactly 30
    // s loads an ad and shows it straight away.
    open.applicationStateChanged(Qt::ApplicationHidden);
    clock->advance(29s);
    open.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(provider.loads, 0);
    open.applicationStateChanged(Qt::ApplicationHidden);
    clock->advance(30s);
    open.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(provider.loads, 1);
    EXPECT_EQ(FullscreenAdGate::instance().activeCount(), 1);
    // A failed show does not use up the interval between app-open ads, and it starts load number
    // 2, whose ad is the cached one used below.
    provider.showing.failedToShow(QStringLiteral("boom"));
    EXPECT_FALSE(AdsFrequencyGuard::instance().lastOpenAppAt()) << "a failed show starts no interval";
    EXPECT_TRUE(open.hasCachedAd()) << "a new ad is preloaded";

    // A cached ad older than 4 hours is replaced before showing.
    AttService::instance().markFlowSkipped();
    clock->advance(4h);
    // A QCoro task starts running when it is called, so by the next line the stale ad has been
    // replaced by load number 3 and the new one is showing.
    auto resume = open.showOnResumeLaunch();
    EXPECT_EQ(provider.loads, 3);
    EXPECT_TRUE(open.resumeAdHold()) << "held while the ad shows";
    // The dismissal has to come before runTask(), because the task finishes only once the ad is
    // gone. Unlike the failed show, this one records the time.
    provider.showing.dismissed();
    runTask(std::move(resume));
    EXPECT_TRUE(AdsFrequencyGuard::instance().lastOpenAppAt());
    EXPECT_FALSE(open.resumeAdHold());
    open.setProvider(nullptr);
}

namespace {
// Keeps every load waiting until the test answers it.
class SlowProvider : public AdProvider
{
public:
    // Holds success callbacks only; failures are dropped, so a load that is not answered can end
    // only through the caller's own timeout.
    QList<std::function<void(AdId)>> pending;
    void load(Format, const QString &, std::function<void(AdId)> loaded, std::function<void(const QString &)>) override
    {
        pending.append(std::move(loaded));
    }
    void show(AdId, ShowCallbacks) override {}
    void release(AdId) override {}
};
} // namespace

TEST_F(AdsFixture, AResumeLaunchWaitsBrieflyForTheTrackingFlowAndTheLoad)
{
    const ConsentAllowed allowed;
    SlowProvider provider;
    AppOpenAdManager &open = configuredAppOpenAds(provider);
    LogCapture log;

    // The tracking flow still unresolved after 2.5 s: nothing is asked for and the hold ends.
    auto unresolved = open.showOnResumeLaunch();
    // 2499 ms is one step before the limit and 2500 ms is on it, which fixes the length of the
    // wait for the tracking flow exactly.
    clock->advance(2499ms);
    EXPECT_TRUE(open.resumeAdHold());
    clock->advance(1ms);
    runTask(std::move(unresolved));
    EXPECT_FALSE(open.resumeAdHold());
    EXPECT_TRUE(log.contains(QStringLiteral("[AppOpenAdManager] ATT unresolved — skipping resume ad")));
    EXPECT_TRUE(provider.pending.isEmpty());

    // A load slower than the 2.5 s budget: the launch goes on without an ad; the load keeps its own 10 s and an
    // answer after those still caches the ad for the next occasion.
    AttService::instance().markFlowSkipped();
    // Two limits run from the same load: the launch gives up after 2.5 s, and the load itself
    // times out at 2.5 + 7.5 = 10 s.
    auto slow = open.showOnResumeLaunch();
    clock->advance(2500ms);
    runTask(std::move(slow));
    EXPECT_FALSE(open.resumeAdHold());
    EXPECT_TRUE(log.contains(QStringLiteral("[AppOpenAdManager] resume-launch load exceeded budget")));
    clock->advance(7500ms);
    EXPECT_TRUE(log.contains(QStringLiteral("[AppOpenAdManager] Load timed out")));
    // Exactly one request was made: giving up on the launch did not cancel the load or ask for
    // another.
    ASSERT_EQ(provider.pending.size(), 1);
    // Ad id 7 arrives after both limits. It is cached rather than thrown away.
    provider.pending.first()(7);
    EXPECT_TRUE(open.hasCachedAd());
    open.setProvider(nullptr);
}

TEST_F(AdsFixture, SlowLoadsTimeOutAndEnsureRewardedKeepsItsBudget)
{
    const ConsentAllowed allowed;
    AdsManager &ads = AdsManager::instance();
    SlowProvider provider;
    ads.setProvider(&provider);
    ads.markSdkReady();
    LogCapture log;

    std::optional<bool> ready;
    // The manager and the result are parameters, not captures. The lambda object is gone after
    // this statement while its coroutine is still suspended; parameters live in the coroutine
    // frame, captures would dangle.
    auto ensure = [](AdsManager &m, std::optional<bool> &out) -> QCoro::Task<> {
        auto t = m.ensureRewarded();
        out = co_await t;
    }(ads, ready);
    clock->advance(7900ms);
    EXPECT_FALSE(ready);
    // 7.9 s + 0.2 s brackets the caller's budget at about 8 s. The caller then gets false although
    // the load is still running.
    clock->advance(200ms);
    EXPECT_EQ(ready, false);
    EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Rewarded not ready inside caller budget")));

    // At 15.1 s in total the load itself has timed out as well, which schedules a retry just as a
    // reported failure does.
    clock->advance(7s);
    EXPECT_TRUE(log.contains(QStringLiteral("[AdsManager] Rewarded load timed out")));
    EXPECT_TRUE(ads.retryPending(AdProvider::Format::Rewarded));
    // The first request is answered after its timeout, while a retry is pending, and its ad is
    // still accepted.
    provider.pending.first()(7);
    EXPECT_TRUE(ads.isRewardedReady()) << "a late answer still keeps its ad";
    ads.setProvider(nullptr);
}

namespace {
struct FlowEvents : AnalyticsBackend {
    // Both lists belong to the fixture; the backend only appends to them, so recorded events can
    // be read without access to the backend itself.
    QStringList *names;
    QList<AnalyticsParams> *params;
    FlowEvents(QStringList *n, QList<AnalyticsParams> *p) : names(n), params(p) {}
    void logEvent(const QString &name, const AnalyticsParams &p) override
    {
        // Name and parameters are appended together, so the same index in both lists belongs to
        // one event.
        names->append(name);
        params->append(p);
    }
    void setUserId(const std::optional<QString> &) override {}
    void setUserProperty(const QString &, const std::optional<QString> &) override {}
};

// Answers every show at once: the ad is dismissed, a rewarded one after its reward when `earn` is set.
class AnsweringProvider : public ScriptedProvider
{
public:
    bool earn = true;
    int shows = 0;
    void show(AdId, ShowCallbacks callbacks) override
    {
        ++shows;
        // Interstitials may come without a reward callback, and calling an empty std::function
        // would throw.
        if (earn && callbacks.rewardEarned)
            callbacks.rewardEarned();
        callbacks.dismissed();
    }
};

class FakeWallet : public AdCoinWallet
{
public:
    // 10 coins per watched ad and at most 5 paid ads a day, as the coin test below relies on.
    CoinSettings coins{10, 5};
    std::optional<AdWalletState> wallet;
    int earnSheets = 0;
    QList<int> earned;
    CoinSettings settings() const override { return coins; }
    std::optional<AdWalletState> state() const override { return wallet; }
    // Pays the full amount and returns it, but leaves `wallet` unchanged, so balances move only
    // when a test sets them.
    QCoro::Task<int> earn(QString, int amount, CoinSettings) override
    {
        earned << amount;
        co_return amount;
    }
    QCoro::Task<> showEarnCoinsSheet() override
    {
        ++earnSheets;
        co_return;
    }
};

class FakePurchases : public AdFreePurchases
{
public:
    // Returned unchanged for every purchase until a test replaces it; `bought` shows whether and
    // for which option a purchase was tried.
    AdFreePurchase answer;
    QList<AdFreeOption> bought;
    QCoro::Task<AdFreePurchase> buy(AdFreeOption option, AdFreeOptions, QString) override
    {
        bought << option;
        co_return answer;
    }
};

// A reader screen with ads switched on for the test, a scripted heads-up sheet and speech.
class ScriptedHost : public PrePromptHost
{
public:
    AdsConfig config;
    // Answers for successive sheets, taken from the front. With none left the sheet answers
    // "continue", so a flow that reopens the sheet still comes to an end.
    QList<PreAdChoice> choices;
    QList<PreAdSheetOffer> offers;
    QList<QPair<QString, int>> snacks;
    bool speaking = false;
    QStringList speech;
    bool adsDisabledForUser() const override { return false; }
    AdsConfig adsConfig() const override { return config; }
    QCoro::Task<PreAdChoice> showPreAdSheet(PreAdSheetOffer offer) override
    {
        offers << offer;
        co_return choices.isEmpty() ? PreAdChoice::continueAd : choices.takeFirst();
    }
    void snack(const QString &text, int ms) override { snacks.append({text, ms}); }
    bool speechPlaying() const override { return speaking; }
    void pauseSpeech() override { speech << QStringLiteral("pause"); }
    void resumeSpeech() override { speech << QStringLiteral("resume"); }
};

struct PrePromptFixture : AdsFixture {
    AllowingConsent consent;
    AnsweringProvider provider;
    FakeWallet *wallet = nullptr;
    FakePurchases *purchases = nullptr;
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    QStringList events;
    QList<AnalyticsParams> params;
    int completed = 0;

    void SetUp() override
    {
        // The base part comes first because it installs the fake clock that the ad services then
        // run on.
        AdsFixture::SetUp();
        auto w = std::make_unique<FakeWallet>();
        // Kept as a borrowed pointer before the scope takes ownership, so tests can change the
        // wallet during a run.
        wallet = w.get();
        scope.scope().set<AdCoinWallet>(std::move(w));
        auto p = std::make_unique<FakePurchases>();
        purchases = p.get();
        scope.scope().set<AdFreePurchases>(std::move(p));
        // The factory is set before init(), so events land in this fixture's lists.
        AnalyticsService::instance().setBackendFactory(
            [this] { return std::make_unique<FlowEvents>(&events, &params); });
        AnalyticsService::instance().init();
        AdsConsentService::instance().setFacility(&consent);
        AdsConsentService::instance().refreshState();
        AdsManager &ads = AdsManager::instance();
        ads.setProvider(&provider);
        // Provider, consent and mark are all in place before the preloads, so both ads are loaded
        // at once and ready when the test body starts.
        ads.markSdkReady();
        ads.preloadInterstitial();
        ads.preloadRewarded();
        AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
        // Three chapters and 300 seconds satisfy the guard, so the first run() is already allowed
        // an interstitial.
        for (int i = 0; i < 3; ++i)
            guard.recordChapterRead();
        guard.recordReadingSeconds(300);
    }
    void TearDown() override
    {
        // The provider and the consent facility are members of this class and are destroyed before
        // the base's scope, so the services must let go of them first.
        AdsManager::instance().setProvider(nullptr);
        AdsConsentService::instance().setFacility(nullptr);
    }
    void run()
    {
        // Needs no clock advance, because the host, wallet, purchases and provider all answer
        // immediately.
        runTask(runInterstitialWithPrePrompt(host, QStringLiteral("chapter_boundary"), [this] { ++completed; }));
    }
};
} // namespace

TEST_F(PrePromptFixture, WatchedSkipAdSuspendsFullscreenAdsAndResumesSpeech)
{
    host->speaking = true;
    // Watching the rewarded ad replaces the interstitial. Speech is paused and resumed once around
    // it.
    host->choices = {PreAdChoice::watchRewarded};
    run();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(host->speech, (QStringList{"pause", "resume"}));
    EXPECT_EQ(provider.shows, 1) << "the rewarded ad only; no interstitial";
    ASSERT_EQ(host->offers.size(), 1);
    EXPECT_TRUE(host->offers[0].skipOffered);
    EXPECT_EQ(host->offers[0].countdownSeconds, 6);
    EXPECT_EQ(host->offers[0].adFreeOption, (AdFreeOption{QStringLiteral("1h"), 1, 60}));
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    // The interstitial time is set although none was shown: the earned skip counts as one.
    EXPECT_TRUE(guard.lastInterstitialAt().has_value());
    EXPECT_TRUE(guard.lastRewardedAt().has_value());
    EXPECT_TRUE(guard.isFullscreenAdFree());
    ASSERT_EQ(host->snacks.size(), 1);
    EXPECT_EQ(host->snacks[0],
              qMakePair(QStringLiteral("No full-screen ads for 30 min. Banners and in-text ads still show."), 5000));
    EXPECT_EQ(events, (QStringList{"pre_ad_prompt_shown", "pre_ad_rewarded_skip_tapped", "pre_ad_rewarded_skip_earned"}));
    EXPECT_EQ(params.last().size(), 2);
}

TEST_F(PrePromptFixture, EarningCoinsReturnsToTheSheetWithoutCountdown)
{
    // Today's ad claims used up: no coins per ad, so "earn" opens the wallet's sheet.
    wallet->wallet = AdWalletState{40, clock->now().date(), 5};
    // Two answers are needed because earning brings the sheet back. The second sheet has a
    // countdown of 0, so the user does not wait twice.
    host->choices = {PreAdChoice::earnCoins, PreAdChoice::continueAd};
    run();
    ASSERT_EQ(host->offers.size(), 2);
    EXPECT_FALSE(host->offers[0].coinsPerAd.has_value());
    EXPECT_EQ(host->offers[0].balance, 40);
    EXPECT_EQ(wallet->earnSheets, 1);
    EXPECT_EQ(host->offers[1].countdownSeconds, 0);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(events.last(), QStringLiteral("interstitial_shown"));
    EXPECT_EQ(provider.shows, 1) << "the interstitial after continue";

    // The claims were yesterday's: the ad pays again, and watching it credits the coins.
    host->choices = {PreAdChoice::earnCoins, PreAdChoice::continueAd};
    host->offers.clear();
    // The claim count is still 5 but belongs to the day before, so it no longer counts and the
    // offer is back at 10 coins.
    wallet->wallet->lastAdClaimDay = clock->now().date().addDays(-1);
    // The interstitial shown above reset the counters and started the interval, so five minutes,
    // three chapters and 300 seconds are needed before the guard allows another run.
    clock->advance(5min);
    for (int i = 0; i < 3; ++i)
        AdsFrequencyGuard::instance().recordChapterRead();
    AdsFrequencyGuard::instance().recordReadingSeconds(300);
    run();
    ASSERT_EQ(host->offers.size(), 2);
    EXPECT_EQ(host->offers[0].coinsPerAd, 10);
    EXPECT_EQ(wallet->earned, QList<int>{10});
    EXPECT_EQ(host->snacks.last().first, QStringLiteral("+10 coins earned!"));
    EXPECT_EQ(completed, 2);
}

TEST_F(PrePromptFixture, SpendingCoinsBuysTheCheapestOptionOrExplainsTheFailure)
{
    // One hour after the fake now. The snack must show this returned time, not one worked out from
    // the option.
    const QDateTime until = clock->now().addSecs(3600);
    purchases->answer.until = until;
    host->choices = {PreAdChoice::spendCoins};
    run();
    EXPECT_EQ(purchases->bought.value(0).id, QStringLiteral("1h"));
    EXPECT_EQ(host->snacks.value(0).first, QStringLiteral("Ads off until ") + until.toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(provider.shows, 0) << "bought ad-free time skips the interstitial";
    EXPECT_EQ(completed, 1);

    const struct {
        AdFreePurchaseFailure failure;
        const char *message;
    } failures[] = {
        {AdFreePurchaseFailure::insufficientCoins, "Not enough coins."},
        {AdFreePurchaseFailure::network, "No connection. Nothing was charged."},
        {AdFreePurchaseFailure::stackLimit, "You can't stack more than 30 days of ad-free time."},
        {AdFreePurchaseFailure::other, "Something went wrong. Nothing was charged."},
    };
    // Each round renews the guard's conditions first, since the ad of the previous round used them
    // up. The fake purchase only reported an end time, so the hour bought above does not block
    // these rounds.
    for (const auto &c : failures) {
        clock->advance(5min);
        for (int i = 0; i < 3; ++i)
            AdsFrequencyGuard::instance().recordChapterRead();
        AdsFrequencyGuard::instance().recordReadingSeconds(300);
        // No end time plus a reason means failure. The reason picks the message, and the flow then
        // still shows the interstitial.
        purchases->answer = AdFreePurchase{std::nullopt, c.failure};
        host->choices = {PreAdChoice::spendCoins};
        const int shows = provider.shows;
        run();
        EXPECT_EQ(host->snacks.last().first, QString::fromUtf8(c.message));
        EXPECT_EQ(provider.shows, shows + 1) << "a failed purchase goes on to the ad";
    }
    // One successful purchase plus four failed ones, each completing the flow exactly once.
    EXPECT_EQ(completed, 5);

    // Without coin offers nothing is for sale, and a spend answer just goes on to the ad.
    clock->advance(5min);
    for (int i = 0; i < 3; ++i)
        AdsFrequencyGuard::instance().recordChapterRead();
    AdsFrequencyGuard::instance().recordReadingSeconds(300);
    // With coin offers off the sheet carries no option, so a spend answer has nothing to buy:
    // `bought` stays at 5 entries.
    host->config.adFreeCoinsEnabled = false;
    host->choices = {PreAdChoice::spendCoins};
    const int bought = int(purchases->bought.size());
    run();
    EXPECT_FALSE(host->offers.last().adFreeOption.has_value());
    EXPECT_EQ(purchases->bought.size(), bought);
}

TEST_F(PrePromptFixture, WithoutTheSheetOrAnAdTheFlowEndsPlainly)
{
    // Without the sheet the flow goes straight to the interstitial, so no prompt events are logged
    // either.
    host->config.interstitialPrePromptEnabled = false;
    run();
    EXPECT_TRUE(host->offers.isEmpty());
    EXPECT_EQ(events, QStringList{"interstitial_shown"});
    EXPECT_EQ(provider.shows, 1);

    // The guard allows but no interstitial is loaded: done at once, a preload starts, the counters stay.
    clock->advance(5min);
    for (int i = 0; i < 3; ++i)
        AdsFrequencyGuard::instance().recordChapterRead();
    AdsFrequencyGuard::instance().recordReadingSeconds(300);
    provider.failures = {"x"};
    // Switching off releases the loaded interstitial, so after switching on again the guard allows
    // an ad but none is ready.
    AdsManager::instance().setAdsDisabled(true);
    AdsManager::instance().setAdsDisabled(false);
    const int loads = provider.loads;
    run();
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(provider.loads, loads + 1);
    // Only an interstitial that really shows resets the chapter count, so the reader does not have
    // to earn the next chance again.
    EXPECT_EQ(AdsFrequencyGuard::instance().chaptersSinceInterstitial(), 3);

    // The default store: no coins, no purchase.
    const AdFreePurchase none = runTask(AdFreePurchases().buy({}, AdFreeOptions::builtIn(), QString()));
    EXPECT_FALSE(none.until.has_value());
    EXPECT_FALSE(AdCoinWallet().state().has_value());
}
