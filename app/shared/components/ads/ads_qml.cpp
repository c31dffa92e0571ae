#include "ads_qml.h"

#include "core/ads/ads_config.h"

bool AdsSwitches::adsDisabledForUser() const
{
    return ::adsDisabledForUser();
}

bool AdsSwitches::rewardedAdsDisabled() const
{
    return ::rewardedAdsDisabled();
}

bool AdsSwitches::adFreeCtaShown() const
{
    const AdsConfig config = currentAdsConfig();
    return config.adFreeCoinsEnabled && config.adFreeCtaInlineEnabled;
}
