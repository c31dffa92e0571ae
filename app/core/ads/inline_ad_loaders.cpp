/*
 * Loads banner and native card ads for views inside the reading content, one ad per loader. A load
 * passes the user and pacing checks, waits for the ads manager's SDK-ready mark, checks consent
 * and provider, and only then asks the provider. The callbacks hold a weak pointer to the loader's
 * own token and return once it has expired, since they may run after the loader is gone. Owners
 * learn of a new or cleared ad through m_onChanged.
 */
#include "core/ads/inline_ad_loaders.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/logging/log.h"

InlineBannerLoader::~InlineBannerLoader()
{
    *m_alive = false;
    release();
}

// Silent, unlike clear(), so the destructor can use it without calling back into an owner that may
// itself be going away.
void InlineBannerLoader::release()
{
    if (m_banner && m_provider)
        m_provider->release(*m_banner);
    m_banner.reset();
    m_size.reset();
}

void InlineBannerLoader::clear()
{
    // With no banner held there is no change to report, and a load in flight goes on.
    if (!m_banner)
        return;
    release();
    if (m_onChanged)
        m_onChanged();
}

void InlineBannerLoader::load(Orientation orientation, double width, bool adsDisabledForUser, const AdsConfig &config)
{
    if (m_loading || adsDisabledForUser || !AdsFrequencyGuard::instance().canShowBanner(config))
        return;
    // The fraction is cut off, not rounded, so a width of 411.8 asks for 411 and the banner does
    // not exceed the space given.
    const int whole = int(width);
    // Set before the SDK wait, so repeated calls during that wait do not queue further loads.
    m_loading = true;
    m_orientation = orientation;
    AdsManager::instance().whenSdkReady([this, alive = std::weak_ptr<bool>(m_alive), whole, config] {
        if (alive.expired())
            return;
        // These checks come before the held banner is cleared, so a refusal leaves it in place;
        // resetting m_loading lets a later call try again.
        if (!AdsManager::instance().viewAdsAllowed() || !m_provider) {
            m_loading = false;
            return;
        }
        // The banner held goes before the new one is asked for.
        clear();
        AdProvider::LoadOptions options;
        options.adaptiveBannerWidth = whole;
        m_provider->loadWithOptions(
            AdProvider::Format::Banner, config.bannerUnitId(), options,
            [this, alive](AdProvider::AdId ad) {
                if (alive.expired()) {
                    return;
                }
                // The ad is not published until its size is known, so m_banner and m_size are set
                // together. m_loading stays true through this second step as well.
                m_provider->platformSize(ad, [this, alive, ad](std::optional<QSize> size) {
                    if (alive.expired())
                        return;
                    m_loading = false;
                    if (!size) {
                        logLine(QStringLiteral("ReaderInlineBannerWidget"),
                                QStringLiteral("getPlatformAdSize() returned nothing; releasing the banner"));
                        m_provider->release(ad);
                        return;
                    }
                    m_banner = ad;
                    m_size = size;
                    if (m_onChanged)
                        m_onChanged();
                });
            },
            [this, alive](const QString &message) {
                if (alive.expired())
                    return;
                m_loading = false;
                logLine(QStringLiteral("ReaderInlineBannerWidget"), QStringLiteral("Load failed: ") + message);
            });
    });
}

NativeCardLoader::~NativeCardLoader()
{
    *m_alive = false;
    if (m_ad && m_provider)
        m_provider->release(*m_ad);
}

void NativeCardLoader::clear()
{
    // Returning here leaves m_started set while a load is in flight, so clearing early does not
    // let a second one start beside it.
    if (!m_ad)
        return;
    if (m_provider)
        m_provider->release(*m_ad);
    m_ad.reset();
    m_loaded = false;
    // Makes the loader usable again; without this reset load() would return at its first check.
    m_started = false;
    if (m_onChanged)
        m_onChanged();
}

// Runs once per ad: m_started stays true after a success, so repeated calls from the view do
// nothing until clear().
void NativeCardLoader::load(std::function<bool()> adsDisabledForUser, const AdsConfig &config, quint32 background)
{
    if (m_started || adsDisabledForUser() || !AdsFrequencyGuard::instance().canShowNative(config))
        return;
    m_started = true;
    AdsManager::instance().whenSdkReady([this, alive = std::weak_ptr<bool>(m_alive), config, background, adsDisabledForUser] {
        if (alive.expired())
            return;
        // The user's setting is passed as a function and asked again here, because it may have
        // changed during the SDK wait.
        if (!AdsManager::instance().viewAdsAllowed() || !m_provider || adsDisabledForUser()) {
            m_started = false;
            return;
        }
        AdProvider::LoadOptions options;
        options.nativeFactoryId = QStringLiteral("medium");
        // Widened to 64 bits so that a colour with the top bit set stays positive: 0xFFFFFFFF is
        // passed as 4294967295, not -1.
        options.nativeCustomOptions = {{QStringLiteral("mainBackgroundColor"), qint64(background)}};
        m_provider->loadWithOptions(
            AdProvider::Format::Native, config.nativeUnitId(), options,
            [this, alive](AdProvider::AdId ad) {
                if (alive.expired())
                    return;
                m_ad = ad;
                m_loaded = true;
                if (m_onChanged)
                    m_onChanged();
            },
            [alive](const QString &message) {
                if (alive.expired())
                    return;
                logLine(QStringLiteral("NativeAdWidget"), QStringLiteral("Load failed: ") + message);
            });
    });
}
