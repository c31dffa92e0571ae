#pragma once

#include "core/ads/ad_provider.h"
#include "core/ads/ads_config.h"

#include <QDateTime>
#include <QObject>
#include <optional>

// App-open ads: a full-screen ad on a launch straight into the reader or a return after at least 30 s away,
// paced by the frequency guard. Nothing gives this manager a configuration here, and the application switches it
// off, so every operation ends at its first checks.
class AppOpenAdManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool resumeAdHold READ resumeAdHold NOTIFY resumeAdHoldChanged)
public:
    static AppOpenAdManager &instance();

    void setAdsDisabled(bool value);
    void setConfig(std::optional<AdsConfig> config) { m_config = std::move(config); }
    void setProvider(AdProvider *provider) { m_provider = provider; }
    bool resumeAdHold() const { return m_resumeAdHold; }
    bool hasCachedAd() const { return m_cachedAd.has_value(); }

    // Paused stamps the time; resumed after 30 s or more may show an ad.
    void applicationStateChanged(Qt::ApplicationState state);
    void prepareOnColdStart();
    void showOnResumeLaunch();
    // The checks before any show, in order: not disabled, a configuration, the pacing rule, nothing showing.
    bool mayShow() const;

signals:
    void resumeAdHoldChanged();

private:
    void maybeShow();
    void preload(std::function<void()> done = {});
    void show(std::function<void()> settled = {});
    void dropExpired();
    void release();

    AdProvider *m_provider = nullptr;
    std::optional<AdProvider::AdId> m_cachedAd;
    std::optional<QDateTime> m_cachedAt;
    std::optional<QDateTime> m_pausedAt;
    std::optional<AdsConfig> m_config;
    bool m_loading = false;
    bool m_showing = false;
    bool m_adsDisabled = false;
    bool m_resumeAdHold = false;
};
