#pragma once

#include <QString>

class RemoteConfigManager;

// Every advertising setting, one field per configuration key. Immutable once built. The default-constructed
// record carries the class defaults (placeholder unit identifiers); fromRemoteConfig reads the configuration.
struct AdsConfig {
    QString rewardedAndroidUnitId = QStringLiteral("test-rewarded");
    QString rewardedIosUnitId = QStringLiteral("test-rewarded");
    QString interstitialAndroidUnitId = QStringLiteral("test-interstitial");
    QString interstitialIosUnitId = QStringLiteral("test-interstitial");
    QString nativeAndroidUnitId = QStringLiteral("test-native");
    QString nativeIosUnitId = QStringLiteral("test-native");
    QString bannerAndroidUnitId = QStringLiteral("test-banner");
    QString bannerIosUnitId = QStringLiteral("test-banner");
    QString openAppAndroidUnitId = QStringLiteral("test-app-open");
    QString openAppIosUnitId = QStringLiteral("test-app-open");
    bool adsEnabled = true;
    bool openAppEnabled = true;
    qint64 openAppMinIntervalHours = 4;
    qint64 openAppSkipFirstNLaunches = 3;
    bool bannerEnabled = true;
    qint64 bannerInjectEveryNItems = 8;
    bool nativeEnabled = true;
    qint64 nativeChapterListPosition = 10;
    bool interstitialEnabled = true;
    qint64 interstitialMinIntervalMinutes = 5;
    qint64 interstitialAfterNChapters = 3;
    qint64 interstitialAfterReadingMinutes = 5;
    bool interstitialPrePromptEnabled = true;
    qint64 interstitialPrePromptCountdownSeconds = 6;
    bool interstitialPrePromptRewardedSkipEnabled = true;
    qint64 rewardedSkipAdsMinutes = 30;
    bool rewardedEnabled = true;
    qint64 graceAfterRewardedMinutes = 10;
    bool readerInlineEnabled = true;
    qint64 readerInlineEveryNChars = 1000;
    QString nativeReaderPageAndroidUnitId = QStringLiteral("test-native");
    QString nativeReaderPageIosUnitId = QStringLiteral("test-native");
    bool readerPageNativeEnabled = true;
    qint64 readerPageEveryNChars = 7000;
    bool adFreeCoinsEnabled = true;
    bool adFreeCtaInlineEnabled = true;

    // Reads every key as the getters answer it: nothing is validated, clamped or defaulted here.
    static AdsConfig fromRemoteConfig(const RemoteConfigManager &config);

    // The unit of the running platform: on the desktop always the field read from the "_ios" key.
    QString rewardedUnitId() const { return rewardedIosUnitId; }
    QString interstitialUnitId() const { return interstitialIosUnitId; }
    QString nativeUnitId() const { return nativeIosUnitId; }
    QString bannerUnitId() const { return bannerIosUnitId; }
    QString openAppUnitId() const { return openAppIosUnitId; }
    QString nativeReaderPageUnitId() const { return nativeReaderPageIosUnitId; }
};

// The current record, rebuilt from the configuration manager of the scope.
AdsConfig currentAdsConfig();

// Ads are off for every user of this build, and so are rewarded ads.
constexpr bool adsDisabledForUser()
{
    return true;
}
constexpr bool rewardedAdsDisabled()
{
    return true;
}

// The readers' ad-spacing carry, one per process.
struct ReaderAdBudget {
    qint64 inlineCarryChars = 0;
    qint64 rsvpCarryChars = 0;
    static ReaderAdBudget &instance();
};
