#pragma once

#include "core/ads/ad_provider.h"
#include "core/ads/ads_config.h"

#include <QDateTime>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <vector>

// Loader, cache and presenter of interstitial and rewarded ads. Loads wait for the SDK-ready mark, need
// consent and a provider; failures retry after 5, 10, 20 and 40 seconds, then give up until the next preload.
// A loaded ad older than 50 minutes is discarded. Here both formats are switched off by the application, so
// preloads end at once, showInterstitial only runs its callback and showRewarded answers false.
class AdsManager : public QObject
{
    Q_OBJECT
public:
    static AdsManager &instance();
    AdsManager();
    ~AdsManager() override;

    void markSdkReady();
    bool isSdkReady() const { return m_sdkReady; }
    // Runs `action` once the SDK-ready mark is given: at once when it is, else when markSdkReady comes.
    void whenSdkReady(std::function<void()> action);
    // Whether inline ad views may load: the SDK is ready and consent allows requests. Callers ask it once the
    // mark is given (whenSdkReady).
    bool viewAdsAllowed() const;

    void setProvider(AdProvider *provider) { m_provider = provider; }
    AdProvider *provider() const { return m_provider; }
    void setAdsDisabled(bool value);
    void setRewardedDisabled(bool value);

    bool isInterstitialReady();
    bool isRewardedReady();
    void preloadInterstitial();
    void preloadRewarded();
    void refillIfEmpty();
    // `onDone` runs exactly once: when the ad closes, fails to show, or at once when nothing is shown.
    void showInterstitial(std::function<void()> onDone);
    // `done(true)` when the reward was earned; false otherwise (at once when nothing can be shown).
    void showRewarded(std::function<void(bool)> done);
    // True when a rewarded ad is ready, preloading for at most 8 s when none is (the load goes on after).
    QCoro::Task<bool> ensureRewarded();

    bool showingFullscreen() const { return m_showingFullscreen; }

    // min(5 s × 2^(n−1), 120 s) for retry n (1-based).
    static int retryDelayMs(int retry);
    bool retryPending(AdProvider::Format format) const;

signals:
    void showingFullscreenChanged(bool showing);

private:
    struct Slot {
        explicit Slot(AdProvider::Format f) : format(f) {}
        AdProvider::Format format;
        bool disabled = false;
        std::optional<AdProvider::AdId> ad;
        std::optional<QDateTime> loadedAt;
        bool loading = false;
        int loadGeneration = 0;
        int retries = 0;
        // Bumped to cancel a pending retry.
        int retryGeneration = 0;
        bool retryPending = false;
        // A load asked for before the SDK-ready mark, run when it comes.
        bool waitingForSdk = false;
        QString label() const;
    };
    void load(Slot &slot);
    void scheduleRetry(Slot &slot);
    void cancelRetry(Slot &slot);
    QCoro::Task<> retryLater(Slot *slot, int delayMs, int generation);
    QCoro::Task<> timeoutLater(Slot *slot, int generation);
    void dropIfExpired(Slot &slot);
    void releaseLoaded(Slot &slot);
    void setDisabled(Slot &slot, bool value);
    void setShowing(bool showing);

    AdsConfig m_config;
    AdProvider *m_provider = nullptr;
    bool m_sdkReady = false;
    std::vector<std::function<void()>> m_afterSdkReady;
    bool m_showingFullscreen = false;
    Slot m_interstitial{AdProvider::Format::Interstitial};
    Slot m_rewarded{AdProvider::Format::Rewarded};
};
