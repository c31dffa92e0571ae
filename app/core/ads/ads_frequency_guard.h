#pragma once

#include "core/ads/ads_config.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <optional>

// Pacing of ads: counters and time stamps in memory for the life of the process, read against an AdsConfig.
class AdsFrequencyGuard
{
public:
    static AdsFrequencyGuard &instance();

    void recordChapterRead() { ++m_chaptersSinceInterstitial; }
    void recordReadingSeconds(qint64 seconds);
    void recordInterstitialShown();
    void recordRewardedShown();
    void recordOpenApp();
    // Suspends interstitials and app-open ads for `length`; the end is also written to
    // "ads_ad_free_until_ms" (never read back, so a restart ends the window).
    void grantFullscreenAdFreeWindow(std::chrono::milliseconds length);
    bool isFullscreenAdFree() const;

    bool canShowInterstitial(const AdsConfig &config) const;
    bool canShowBanner(const AdsConfig &config) const;
    bool canShowNative(const AdsConfig &config) const;
    bool canShowOpenApp(const AdsConfig &config) const;

    qint64 chaptersSinceInterstitial() const { return m_chaptersSinceInterstitial; }
    qint64 readingSecondsSinceInterstitial() const { return m_readingSeconds; }
    std::optional<QDateTime> lastInterstitialAt() const { return m_lastInterstitialAt; }
    std::optional<QDateTime> lastRewardedAt() const { return m_lastRewardedAt; }
    std::optional<QDateTime> lastOpenAppAt() const { return m_lastOpenAppAt; }

private:
    bool inGracePeriod(const AdsConfig &config) const;
    static bool atLeastMinutesSince(const QDateTime &then, qint64 minutes);

    std::optional<QDateTime> m_lastInterstitialAt;
    std::optional<QDateTime> m_lastOpenAppAt;
    std::optional<QDateTime> m_lastRewardedAt;
    std::optional<QDateTime> m_fullscreenAdFreeUntil;
    qint64 m_chaptersSinceInterstitial = 0;
    qint64 m_readingSeconds = 0;
    qint64 m_launchCount = 0;
};

// Counts full-screen ads on screen, so pop-ups and resume work stay out of their way and the 4 seconds after.
class FullscreenAdGate
{
public:
    static FullscreenAdGate &instance();

    void markShowing();
    void markDismissed();
    bool isActiveOrRecentlyDismissed() const;
    int activeCount() const { return m_activeCount; }

    std::function<void()> onFirstShown;
    std::function<void()> onLastDismissed;

private:
    int m_activeCount = 0;
    std::optional<QDateTime> m_lastDismissedAt;
};
