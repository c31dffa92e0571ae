/*
 * Decides from counters and timestamps whether an ad of a given format may show now, and
 * separately tracks which full-screen ads are on display. The record methods feed the state that
 * the canShow methods weigh against the AdsConfig passed in. All times come from the application
 * scope's clock.
 */
#include "core/ads/ads_frequency_guard.h"

#include "core/config/preference_store.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

namespace {
QDateTime now()
{
    return AppScope::instance().clock().now();
}
constexpr qint64 kUsPerMinute = 60'000'000;

qint64 usBetween(const QDateTime &from, const QDateTime &to)
{
    return from.msecsTo(to) * 1000;
}
} // namespace

AdsFrequencyGuard &AdsFrequencyGuard::instance()
{
    return AppScope::instance().get<AdsFrequencyGuard>();
}

void AdsFrequencyGuard::recordReadingSeconds(qint64 seconds)
{
    if (seconds > 0)
        m_readingSeconds += seconds;
}

void AdsFrequencyGuard::recordInterstitialShown()
{
    // Time, chapters and reading restart together, so the next interstitial has to earn all three
    // again.
    m_lastInterstitialAt = now();
    m_chaptersSinceInterstitial = 0;
    m_readingSeconds = 0;
}

void AdsFrequencyGuard::recordRewardedShown()
{
    m_lastRewardedAt = now();
}

void AdsFrequencyGuard::recordOpenApp()
{
    m_lastOpenAppAt = now();
}

void AdsFrequencyGuard::grantFullscreenAdFreeWindow(std::chrono::milliseconds length)
{
    // The end is counted from now and replaces the earlier one: 30 minutes granted at 12:00 and
    // again at 12:20 end at 12:50, not 13:00.
    m_fullscreenAdFreeUntil = now().addMSecs(length.count());
    try {
        AppScope::instance().prefs().setInt(QStringLiteral("ads_ad_free_until_ms"),
                                            m_fullscreenAdFreeUntil->toMSecsSinceEpoch());
    } catch (...) {
        // The window holds for this run either way.
    }
}

bool AdsFrequencyGuard::isFullscreenAdFree() const
{
    return m_fullscreenAdFreeUntil && now() < *m_fullscreenAdFreeUntil;
}

bool AdsFrequencyGuard::atLeastMinutesSince(const QDateTime &then, qint64 minutes)
{
    // The bound is inclusive: exactly 5 minutes passes for 5. A clock set back gives a negative
    // span, which fails for zero or more minutes.
    return usBetween(then, now()) >= minutes * kUsPerMinute;
}

bool AdsFrequencyGuard::inGracePeriod(const AdsConfig &config) const
{
    return m_lastRewardedAt && !atLeastMinutesSince(*m_lastRewardedAt, config.graceAfterRewardedMinutes);
}

bool AdsFrequencyGuard::canShowInterstitial(const AdsConfig &config) const
{
    if (isFullscreenAdFree())
        return false;
    if (!config.adsEnabled || !config.interstitialEnabled)
        return false;
    if (inGracePeriod(config))
        return false;
    // With the defaults, 3 chapters and 300 seconds of reading must both be reached; the interval
    // applies only once an interstitial has been shown.
    if (m_chaptersSinceInterstitial < config.interstitialAfterNChapters)
        return false;
    if (m_readingSeconds < config.interstitialAfterReadingMinutes * 60)
        return false;
    return !m_lastInterstitialAt || atLeastMinutesSince(*m_lastInterstitialAt, config.interstitialMinIntervalMinutes);
}

bool AdsFrequencyGuard::canShowBanner(const AdsConfig &config) const
{
    // The granted ad-free window is not consulted, as it covers full-screen formats only.
    return config.adsEnabled && config.bannerEnabled && !inGracePeriod(config);
}

bool AdsFrequencyGuard::canShowNative(const AdsConfig &config) const
{
    return config.adsEnabled && config.nativeEnabled && !inGracePeriod(config);
}

bool AdsFrequencyGuard::canShowOpenApp(const AdsConfig &config) const
{
    if (isFullscreenAdFree())
        return false;
    if (!config.adsEnabled || !config.openAppEnabled)
        return false;
    // With a value of 3, launch counts 0 to 2 are refused and 3 passes.
    if (m_launchCount < config.openAppSkipFirstNLaunches)
        return false;
    return !m_lastOpenAppAt || atLeastMinutesSince(*m_lastOpenAppAt, config.openAppMinIntervalHours * 60);
}

FullscreenAdGate &FullscreenAdGate::instance()
{
    return AppScope::instance().get<FullscreenAdGate>();
}

void FullscreenAdGate::markShowing()
{
    // Overlapping ads are counted, so onFirstShown runs only on the step from 0 to 1.
    const bool first = m_activeCount == 0;
    ++m_activeCount;
    m_lastDismissedAt.reset();
    if (first && onFirstShown)
        onFirstShown();
}

void FullscreenAdGate::markDismissed()
{
    if (m_activeCount > 0)
        --m_activeCount;
    m_lastDismissedAt = now();
    if (m_activeCount == 0 && onLastDismissed)
        onLastDismissed();
}

bool FullscreenAdGate::isActiveOrRecentlyDismissed() const
{
    if (m_activeCount > 0)
        return true;
    // The gate stays closed for 4 seconds after the latest dismissal: 3999 ms still counts, 4000
    // ms does not.
    return m_lastDismissedAt && m_lastDismissedAt->msecsTo(now()) < 4000;
}
