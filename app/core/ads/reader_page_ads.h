#pragma once

#include "core/ads/ad_provider.h"
#include "core/ads/ads_config.h"

#include <QColor>
#include <functional>
#include <memory>
#include <optional>

// A loaded page ad: a native ad, or a banner with its platform size. Whoever holds it owns it and releases
// it with dispose.
struct LoadedReaderPageAd {
    std::optional<AdProvider::AdId> nativeAd;
    std::optional<AdProvider::AdId> bannerAd;
    int bannerWidth = 0;
    int bannerHeight = 0;
    void dispose(AdProvider *provider) const;
};

// The reader's colours a native page ad is drawn with.
struct ReaderPageAdColors {
    QColor bg;
    QColor text;
    QColor textSecondary;
    QColor accent;
    QColor divider;
};

// The options handed to the "readerPage" native view factory: the colours as 32-bit ARGB and whether the ad may
// show its media.
QVariantMap readerPageAdOptions(const ReaderPageAdColors &colors, bool mediaEnabled);

// Fetches the paginated reader's whole-page ad ahead of time, one at a time: native when allowed, else a
// banner, with a failed native ad falling back to a banner. Waits for the SDK-ready mark and needs consent,
// which this platform never gives, so preloads end without a request.
class ReaderPageAdLoader
{
public:
    explicit ReaderPageAdLoader(std::function<void()> onReady) : m_onReady(std::move(onReady)) {}
    ~ReaderPageAdLoader() { dispose(); }

    void setProvider(AdProvider *provider) { m_provider = provider; }
    void preload(int width, const ReaderPageAdColors &colors, const AdsConfig &config, bool mediaEnabled,
                 bool allowNative);
    std::optional<LoadedReaderPageAd> take();
    void dispose();
    bool isLoading() const { return m_loading; }

private:
    void startLoad(int width, const QVariantMap &options, const AdsConfig &config, bool allowNative);
    void loadBanner(int width, const AdsConfig &config);
    void release(const LoadedReaderPageAd &ad);

    std::function<void()> m_onReady;
    AdProvider *m_provider = nullptr;
    std::optional<LoadedReaderPageAd> m_loaded;
    bool m_loading = false;
    bool m_disposed = false;
    // Expires with the loader, so a start still waiting for the SDK-ready mark finds it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
