/*
 * Loads one whole-page ad in advance and keeps it until the page takes it. A request runs from
 * preload through the SDK-ready wait to a native load, with a banner as the other choice or the
 * fallback; the loading mark stays set across all these steps, so a second preload can't start
 * beside the first. Answers that arrive after dispose release their ad instead of storing it.
 */
#include "core/ads/reader_page_ads.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/logging/log.h"

// The handles aren't cleared, so call this once for each ad; a second call would release the same
// id again. Without a provider it does nothing.
void LoadedReaderPageAd::dispose(AdProvider *provider) const
{
    if (!provider)
        return;
    if (nativeAd)
        provider->release(*nativeAd);
    else if (bannerAd)
        provider->release(*bannerAd);
}

QVariantMap readerPageAdOptions(const ReaderPageAdColors &colors, bool mediaEnabled)
{
    // An opaque colour exceeds a signed 32-bit int: white is 4294967295. The 64-bit value keeps it
    // positive.
    const auto argb = [](const QColor &c) { return QVariant::fromValue(qint64(c.rgba())); };
    return {{QStringLiteral("bg"), argb(colors.bg)},
            {QStringLiteral("text"), argb(colors.text)},
            {QStringLiteral("textSecondary"), argb(colors.textSecondary)},
            {QStringLiteral("accent"), argb(colors.accent)},
            {QStringLiteral("divider"), argb(colors.divider)},
            {QStringLiteral("mediaEnabled"), mediaEnabled}};
}

// Can be called repeatedly: it does nothing while an ad is loading or held, or after dispose.
void ReaderPageAdLoader::preload(int width, const ReaderPageAdColors &colors, const AdsConfig &config,
                                 bool mediaEnabled, bool allowNative)
{
    if (m_disposed || m_loading || m_loaded)
        return;
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    if (!guard.canShowNative(config) && !guard.canShowBanner(config))
        return;
    // Set before the wait, since the ready mark may come much later and another preload could
    // arrive in between.
    m_loading = true;
    // The views' permission is asked once the SDK-ready mark is given; a loader gone by then asks nothing.
    AdsManager::instance().whenSdkReady([alive = std::weak_ptr<bool>(m_alive), this, width, config, allowNative,
                                         options = readerPageAdOptions(colors, mediaEnabled)] {
        if (!alive.expired())
            startLoad(width, options, config, allowNative);
    });
}

void ReaderPageAdLoader::startLoad(int width, const QVariantMap &options, const AdsConfig &config, bool allowNative)
{
    if (m_disposed)
        return;
    // Clearing the mark lets a later preload try again.
    if (!AdsManager::instance().viewAdsAllowed() || !m_provider) {
        m_loading = false;
        return;
    }
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    if (!allowNative || !guard.canShowNative(config))
        return loadBanner(width, config);
    AdProvider::LoadOptions native;
    native.nativeFactoryId = QStringLiteral("readerPage");
    native.nativeCustomOptions = options;
    native.anyMediaAspectRatio = true;
    native.videoStartsMuted = true;
    m_provider->loadWithOptions(
        AdProvider::Format::Native, config.nativeReaderPageUnitId(), native,
        [this](AdProvider::AdId ad) {
            if (m_disposed) {
                m_provider->release(ad);
                return;
            }
            m_loading = false;
            // Stored before the callback runs, so the callback can take the ad at once.
            m_loaded = LoadedReaderPageAd{ad, std::nullopt, 0, 0};
            if (m_onReady)
                m_onReady();
        },
        [this, width, config](const QString &message) {
            logLine(QStringLiteral("ReaderPageAdLoader"), QStringLiteral("native failed: %1").arg(message));
            // The SDK's failed native ad has no handle here: nothing of it is kept to release.
            if (m_disposed)
                return;
            // The loading mark stays set through the fallback and is cleared only when no banner
            // may follow.
            if (AdsFrequencyGuard::instance().canShowBanner(config))
                loadBanner(width, config);
            else
                m_loading = false;
        });
}

// A banner counts as loaded only once its platform size is known; one without a size is released
// and the loader is free for another try.
void ReaderPageAdLoader::loadBanner(int width, const AdsConfig &config)
{
    AdProvider::LoadOptions banner;
    banner.adaptiveBannerWidth = width;
    m_provider->loadWithOptions(
        AdProvider::Format::Banner, config.bannerUnitId(), banner,
        [this, alive = std::weak_ptr<bool>(m_alive)](AdProvider::AdId ad) {
            if (m_disposed) {
                m_provider->release(ad);
                return;
            }
            // The page shows the banner at exactly the size the platform gives it.
            m_provider->platformSize(ad, [this, alive, ad](std::optional<QSize> size) {
                // Checked before any member is touched, because the size can arrive after the
                // loader is destroyed.
                if (alive.expired())
                    return;
                if (m_disposed || !size) {
                    m_provider->release(ad);
                    if (!m_disposed)
                        m_loading = false;
                    return;
                }
                m_loading = false;
                m_loaded = LoadedReaderPageAd{std::nullopt, ad, size->width(), size->height()};
                if (m_onReady)
                    m_onReady();
            });
        },
        [this](const QString &message) {
            logLine(QStringLiteral("ReaderPageAdLoader"), QStringLiteral("banner failed: %1").arg(message));
            m_loading = false;
        });
}

std::optional<LoadedReaderPageAd> ReaderPageAdLoader::take()
{
    std::optional<LoadedReaderPageAd> out = std::move(m_loaded);
    // Moving from an optional leaves it engaged. Without this reset, preload would go on refusing
    // and dispose would release an ad the caller now owns.
    m_loaded.reset();
    return out;
}

void ReaderPageAdLoader::release(const LoadedReaderPageAd &ad)
{
    ad.dispose(m_provider);
}

// Final, as the flag is never cleared. The destructor calls it too, and a second call finds
// nothing left to release.
void ReaderPageAdLoader::dispose()
{
    m_disposed = true;
    if (m_loaded)
        release(*m_loaded);
    m_loaded.reset();
}
