#include "core/ads/reader_page_ads.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/logging/log.h"

void ReaderPageAdLoader::preload(int width, const AdsConfig &config, bool mediaEnabled, bool allowNative)
{
    Q_UNUSED(mediaEnabled);
    if (m_disposed || m_loading || m_loaded)
        return;
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    if (!guard.canShowNative(config) && !guard.canShowBanner(config))
        return;
    m_loading = true;
    // The views' permission is asked once the SDK-ready mark is given; a loader gone by then asks nothing.
    AdsManager::instance().whenSdkReady([alive = std::weak_ptr<bool>(m_alive), this, width, config, allowNative] {
        if (!alive.expired())
            startLoad(width, config, allowNative);
    });
}

void ReaderPageAdLoader::startLoad(int width, const AdsConfig &config, bool allowNative)
{
    if (m_disposed)
        return;
    if (!AdsManager::instance().viewAdsAllowed() || !m_provider) {
        m_loading = false;
        return;
    }
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    if (!allowNative || !guard.canShowNative(config))
        return loadBanner(width, config);
    m_provider->load(
        AdProvider::Format::Native, config.nativeReaderPageUnitId(),
        [this](AdProvider::AdId ad) {
            if (m_disposed) {
                m_provider->release(ad);
                return;
            }
            m_loading = false;
            m_loaded = LoadedReaderPageAd{ad, std::nullopt, 0, 0};
            if (m_onReady)
                m_onReady();
        },
        [this, width, config](const QString &message) {
            logLine(QStringLiteral("ReaderPageAdLoader"), QStringLiteral("native failed: %1").arg(message));
            if (m_disposed)
                return;
            if (AdsFrequencyGuard::instance().canShowBanner(config))
                loadBanner(width, config);
            else
                m_loading = false;
        });
}

void ReaderPageAdLoader::loadBanner(int width, const AdsConfig &config)
{
    m_provider->load(
        AdProvider::Format::Banner, config.bannerUnitId(),
        [this, width](AdProvider::AdId ad) {
            if (m_disposed) {
                m_provider->release(ad);
                return;
            }
            m_loading = false;
            // The inline adaptive banner at the page width; its height is the platform's.
            m_loaded = LoadedReaderPageAd{std::nullopt, ad, width, 0};
            if (m_onReady)
                m_onReady();
        },
        [this](const QString &message) {
            logLine(QStringLiteral("ReaderPageAdLoader"), QStringLiteral("banner failed: %1").arg(message));
            m_loading = false;
        });
}

std::optional<LoadedReaderPageAd> ReaderPageAdLoader::take()
{
    std::optional<LoadedReaderPageAd> out = std::move(m_loaded);
    m_loaded.reset();
    return out;
}

void ReaderPageAdLoader::release(const LoadedReaderPageAd &ad)
{
    if (!m_provider)
        return;
    if (ad.nativeAd)
        m_provider->release(*ad.nativeAd);
    else if (ad.bannerAd)
        m_provider->release(*ad.bannerAd);
}

void ReaderPageAdLoader::dispose()
{
    m_disposed = true;
    if (m_loaded)
        release(*m_loaded);
    m_loaded.reset();
}
