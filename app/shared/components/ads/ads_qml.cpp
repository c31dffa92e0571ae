/*
 * Connects the ad views to the ads manager's provider and the current ads settings. A slot takes
 * its provider once, when it is built, and gives its loader a callback that emits changed(), on
 * which the views read the slot's properties again. The switches and settings are fetched anew at
 * each call.
 */
#include "ads_qml.h"

#include "core/ads/ads_config.h"
#include "core/ads/ads_manager.h"

bool AdsSwitches::adsDisabledForUser() const
{
    // The leading :: picks the free function; the bare name would find this method and call it
    // without end.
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

InlineBannerSlot::InlineBannerSlot(QObject *parent) : QObject(parent), m_loader([this] { emit changed(); })
{
    m_loader.setProvider(AdsManager::instance().provider());
}

void InlineBannerSlot::load(const QString &orientation, double width)
{
    // Only the exact word "landscape" means landscape; other text, an empty string included, loads
    // as portrait.
    const auto which = orientation == QLatin1String("landscape") ? InlineBannerLoader::Orientation::landscape
                                                                 : InlineBannerLoader::Orientation::portrait;
    m_loader.load(which, width, ::adsDisabledForUser(), currentAdsConfig());
    emit changed();
}

QString InlineBannerSlot::loadedOrientation() const
{
    const auto o = m_loader.loadedOrientation();
    if (!o)
        return QString();
    return *o == InlineBannerLoader::Orientation::landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
}

NativeAdSlot::NativeAdSlot(QObject *parent) : QObject(parent), m_loader([this] { emit changed(); })
{
    m_loader.setProvider(AdsManager::instance().provider());
}

void NativeAdSlot::load(const QColor &background)
{
    // The switch goes in as a function the loader can call later, where the banner's load passes
    // the value it has now.
    m_loader.load([] { return ::adsDisabledForUser(); }, currentAdsConfig(), background.rgba());
}
