#pragma once

#include "core/ads/ad_provider.h"
#include "core/ads/ads_config.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <memory>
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
    // At a cold start: waits up to 8 s for the tracking flow, then preloads. Shows nothing.
    QCoro::Task<> prepareOnColdStart();
    // Holds the launch (resumeAdHold) while it waits up to 2.5 s for the tracking flow and 2.5 s for a load,
    // then shows the ad and waits up to 120 s for it to end.
    QCoro::Task<> showOnResumeLaunch();
    // The checks before any show, in order: not disabled, a configuration, the pacing rule, nothing showing.
    bool mayShow() const;

    static constexpr std::chrono::seconds kLoadLimit{10};
    static constexpr std::chrono::seconds kColdStartTrackingWait{8};
    static constexpr std::chrono::milliseconds kResumeTrackingWait{2500};
    static constexpr std::chrono::milliseconds kResumeLoadBudget{2500};
    static constexpr std::chrono::seconds kResumeShowWait{120};

signals:
    void resumeAdHoldChanged();
    // A preload or a show has ended (answered, failed or run out of time).
    void stepSettled();

private:
    void maybeShow();
    void preload(std::function<void()> done = {});
    void show(std::function<void()> onSettled = {});
    // True when the flag is set by the time `limit` runs out on the app clock.
    QCoro::Task<bool> settledWithin(std::shared_ptr<bool> flag, std::chrono::milliseconds limit);
    QCoro::Task<bool> trackingResolvedWithin(std::chrono::milliseconds limit);
    void setResumeAdHold(bool hold);
    // `action` at its first call only, then stepSettled; `over` records that it ran.
    std::function<void()> settleOnce(std::function<void()> action, std::shared_ptr<bool> over);
    void dropExpired();
    void release();

    AdProvider *m_provider = nullptr;
    std::optional<AdProvider::AdId> m_cachedAd;
    std::optional<QDateTime> m_cachedAt;
    std::optional<QDateTime> m_pausedAt;
    std::optional<AdsConfig> m_config;
    bool m_loading = false;
    int m_loadGeneration = 0;
    bool m_showing = false;
    bool m_adsDisabled = false;
    bool m_resumeAdHold = false;
};
