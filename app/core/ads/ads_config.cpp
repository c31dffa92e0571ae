/*
 * Copies the remote configuration into a plain AdsConfig record, one key per field. Each call for
 * the current record reads the keys anew, so a record is a snapshot: one that a caller holds on to
 * does not follow later configuration changes. The readers' spacing counters are separate, mutable
 * state kept in the application scope.
 */
#include "core/ads/ads_config.h"

#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"

AdsConfig AdsConfig::fromRemoteConfig(const RemoteConfigManager &rc)
{
    // The three helpers differ only in the typed getter they call, so the helper chosen for a key
    // must match the type of its field.
    const auto s = [&rc](const char *key) { return rc.getString(QString::fromLatin1(key)); };
    const auto b = [&rc](const char *key) { return rc.getBool(QString::fromLatin1(key)); };
    const auto i = [&rc](const char *key) { return rc.getInt(QString::fromLatin1(key)); };
    // The record starts with the class defaults and every field is then overwritten. A field added
    // to the struct without a line here would silently keep its default, whatever the
    // configuration says.
    AdsConfig c;
    c.rewardedAndroidUnitId = s("admob_rewarded_android");
    c.rewardedIosUnitId = s("admob_rewarded_ios");
    c.interstitialAndroidUnitId = s("admob_interstitial_android");
    c.interstitialIosUnitId = s("admob_interstitial_ios");
    c.nativeAndroidUnitId = s("admob_native_android");
    c.nativeIosUnitId = s("admob_native_ios");
    c.bannerAndroidUnitId = s("admob_banner_android");
    c.bannerIosUnitId = s("admob_banner_ios");
    c.openAppAndroidUnitId = s("admob_open_app_android");
    c.openAppIosUnitId = s("admob_open_app_ios");
    c.adsEnabled = b("ads_enabled");
    c.openAppEnabled = b("ads_open_app_enabled");
    // Units differ between the interval keys: this one is in hours, which AdsFrequencyGuard
    // multiplies by 60 before comparing, while the interstitial interval is already in minutes.
    c.openAppMinIntervalHours = i("ads_open_app_min_interval_hours");
    c.openAppSkipFirstNLaunches = i("ads_open_app_skip_first_n_launches");
    c.bannerEnabled = b("ads_banner_enabled");
    c.bannerInjectEveryNItems = i("ads_banner_inject_every_n_items");
    c.nativeEnabled = b("ads_native_enabled");
    c.nativeChapterListPosition = i("ads_native_chapter_list_position");
    c.interstitialEnabled = b("ads_interstitial_enabled");
    c.interstitialMinIntervalMinutes = i("ads_interstitial_min_interval_minutes");
    c.interstitialAfterNChapters = i("ads_interstitial_after_n_chapters");
    // Given in minutes but compared with a count of seconds, so 5 here means 300 seconds of
    // reading.
    c.interstitialAfterReadingMinutes = i("ads_interstitial_after_reading_minutes");
    c.interstitialPrePromptEnabled = b("ads_interstitial_pre_prompt_enabled");
    c.interstitialPrePromptCountdownSeconds = i("ads_interstitial_pre_prompt_countdown_seconds");
    c.interstitialPrePromptRewardedSkipEnabled = b("ads_interstitial_pre_prompt_rewarded_skip_enabled");
    c.rewardedSkipAdsMinutes = i("ads_rewarded_skip_ads_minutes");
    c.rewardedEnabled = b("ads_rewarded_enabled");
    c.graceAfterRewardedMinutes = i("ads_grace_after_rewarded_minutes");
    c.readerInlineEnabled = b("ads_reader_inline_enabled");
    c.readerInlineEveryNChars = i("ads_reader_inline_every_n_chars");
    c.nativeReaderPageAndroidUnitId = s("admob_native_reader_page_android");
    c.nativeReaderPageIosUnitId = s("admob_native_reader_page_ios");
    c.readerPageNativeEnabled = b("ads_reader_page_native_enabled");
    c.readerPageEveryNChars = i("ads_reader_page_every_n_chars");
    c.adFreeCoinsEnabled = b("ads_ad_free_coins_enabled");
    c.adFreeCtaInlineEnabled = b("ads_ad_free_cta_inline_enabled");
    return c;
}

AdsConfig currentAdsConfig()
{
    return AdsConfig::fromRemoteConfig(RemoteConfigManager::instance());
}

ReaderAdBudget &ReaderAdBudget::instance()
{
    return AppScope::instance().get<ReaderAdBudget>();
}
