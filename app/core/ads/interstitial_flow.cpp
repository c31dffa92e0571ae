#include "core/ads/interstitial_flow.h"

#include "core/ads/ads_config.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/analytics/analytics_service.h"

#include <memory>

void runInterstitialWithPrePrompt(const QString &source, std::function<void()> onComplete)
{
    auto done = std::make_shared<bool>(false);
    auto finish = [done, onComplete] {
        if (*done)
            return;
        *done = true;
        if (onComplete)
            onComplete();
    };
    if (adsDisabledForUser())
        return finish();
    const AdsConfig config = currentAdsConfig();
    if (!AdsFrequencyGuard::instance().canShowInterstitial(config))
        return finish();
    AdsManager &ads = AdsManager::instance();
    if (!ads.isInterstitialReady()) {
        ads.preloadInterstitial();
        return finish();
    }
    AdsFrequencyGuard::instance().recordInterstitialShown();
    // The heads-up sheet belongs to the reader screen; without it the flow goes on to the ad.
    AnalyticsService::instance().logEvent(QStringLiteral("interstitial_shown"), {{QStringLiteral("source"), source}});
    ads.showInterstitial(finish);
}
