#include "core/ads/app_open_ads.h"

#include "core/ads/ads_consent.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

namespace {
const QString kAppOpenTag = QStringLiteral("AppOpenAdManager");
QDateTime clockNow()
{
    return AppScope::instance().clock().now();
}
} // namespace

AppOpenAdManager &AppOpenAdManager::instance()
{
    return AppScope::instance().get<AppOpenAdManager>();
}

void AppOpenAdManager::release()
{
    if (m_cachedAd && m_provider)
        m_provider->release(*m_cachedAd);
    m_cachedAd.reset();
    m_cachedAt.reset();
}

void AppOpenAdManager::setAdsDisabled(bool value)
{
    m_adsDisabled = value;
    if (value)
        release();
}

void AppOpenAdManager::dropExpired()
{
    if (m_cachedAd && m_cachedAt && m_cachedAt->secsTo(clockNow()) >= 4 * 3600) {
        logLine(kAppOpenTag, QStringLiteral("Cached ad expired, discarding"));
        release();
    }
}

bool AppOpenAdManager::mayShow() const
{
    return !m_adsDisabled && m_config && AdsFrequencyGuard::instance().canShowOpenApp(*m_config) && !m_showing;
}

void AppOpenAdManager::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        m_pausedAt = clockNow();
    } else if (state == Qt::ApplicationActive && m_pausedAt && m_pausedAt->secsTo(clockNow()) >= 30) {
        maybeShow();
    }
}

void AppOpenAdManager::preload(std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (m_loading || m_cachedAd || !m_config)
        return finish();
    if (!AdsConsentService::instance().canRequestAds()) {
        logLine(kAppOpenTag, QStringLiteral("Consent withheld — load skipped"));
        return finish();
    }
    if (!m_provider) {
        logLine(kAppOpenTag, QStringLiteral("Load error: no ad provider on this platform"));
        return finish();
    }
    m_loading = true;
    m_provider->load(
        AdProvider::Format::AppOpen, m_config->openAppUnitId(),
        [this, finish](AdProvider::AdId ad) {
            m_cachedAd = ad;
            m_cachedAt = clockNow();
            m_loading = false;
            logLine(kAppOpenTag, QStringLiteral("Ad loaded"));
            finish();
        },
        [this, finish](const QString &message) {
            m_loading = false;
            logLine(kAppOpenTag, QStringLiteral("Load failed: %1").arg(message));
            finish();
        });
}

void AppOpenAdManager::show(std::function<void()> settled)
{
    if (!m_cachedAd || !m_provider) {
        if (settled)
            settled();
        return;
    }
    const AdProvider::AdId ad = *m_cachedAd;
    m_showing = true;
    FullscreenAdGate::instance().markShowing();
    auto end = [this, ad, settled](std::optional<QString> failure) {
        m_showing = false;
        FullscreenAdGate::instance().markDismissed();
        m_provider->release(ad);
        m_cachedAd.reset();
        m_cachedAt.reset();
        if (failure)
            logLine(kAppOpenTag, QStringLiteral("Show failed: %1").arg(*failure));
        else
            AdsFrequencyGuard::instance().recordOpenApp();
        preload();
        if (settled)
            settled();
    };
    m_provider->show(ad, {[end] { end(std::nullopt); }, [end](const QString &m) { end(m); }, {}});
}

void AppOpenAdManager::maybeShow()
{
    if (!mayShow())
        return;
    dropExpired();
    if (m_cachedAd)
        show();
    else
        preload([this] { show(); });
}

void AppOpenAdManager::prepareOnColdStart()
{
    if (m_adsDisabled || !m_config || !AdsFrequencyGuard::instance().canShowOpenApp(*m_config))
        return;
    preload();
}

void AppOpenAdManager::showOnResumeLaunch()
{
    if (!mayShow())
        return;
    m_resumeAdHold = true;
    emit resumeAdHoldChanged();
    dropExpired();
    const auto release = [this] {
        m_resumeAdHold = false;
        emit resumeAdHoldChanged();
    };
    if (m_cachedAd)
        show(release);
    else
        preload([this, release] {
            if (m_cachedAd)
                show(release);
            else
                release();
        });
}
