#pragma once

#include "core/ads/ad_provider.h"
#include "core/ads/ads_config.h"

#include <QSize>
#include <functional>
#include <memory>
#include <optional>

// The self-loading ad views' loads: a banner between paragraphs (sized to the screen width, loaded again for a
// new orientation) and a native card in a chapter list. Each checks the user switch, its format's pacing rule
// and the view permission (SDK ready and consent) in that order; with the user switch on here, none loads.
class InlineBannerLoader
{
public:
    enum class Orientation { portrait, landscape };
    explicit InlineBannerLoader(std::function<void()> onChanged) : m_onChanged(std::move(onChanged)) {}
    ~InlineBannerLoader();
    InlineBannerLoader(const InlineBannerLoader &) = delete;
    InlineBannerLoader &operator=(const InlineBannerLoader &) = delete;

    void setProvider(AdProvider *provider) { m_provider = provider; }
    // `adsDisabledForUser` is the user switch; `width` the screen width in logical pixels.
    void load(Orientation orientation, double width, bool adsDisabledForUser, const AdsConfig &config);
    // The switch turned on: the banner held goes.
    void clear();
    bool isLoaded() const { return m_banner && m_size; }
    bool isLoading() const { return m_loading; }
    std::optional<Orientation> loadedOrientation() const { return m_orientation; }
    std::optional<QSize> adSize() const { return m_size; }

private:
    void release();
    std::function<void()> m_onChanged;
    AdProvider *m_provider = nullptr;
    std::optional<AdProvider::AdId> m_banner;
    std::optional<QSize> m_size;
    std::optional<Orientation> m_orientation;
    bool m_loading = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class NativeCardLoader
{
public:
    explicit NativeCardLoader(std::function<void()> onChanged) : m_onChanged(std::move(onChanged)) {}
    ~NativeCardLoader();
    NativeCardLoader(const NativeCardLoader &) = delete;
    NativeCardLoader &operator=(const NativeCardLoader &) = delete;

    void setProvider(AdProvider *provider) { m_provider = provider; }
    // `adsDisabledForUser` reads the user switch, before the load and again once views may load; `background` is
    // the template's main background colour (ARGB): the theme's highest surface container.
    void load(std::function<bool()> adsDisabledForUser, const AdsConfig &config, quint32 background);
    void clear();
    bool isLoaded() const { return m_loaded; }

private:
    std::function<void()> m_onChanged;
    AdProvider *m_provider = nullptr;
    std::optional<AdProvider::AdId> m_ad;
    bool m_loaded = false;
    bool m_started = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
