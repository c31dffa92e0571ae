/*
 * Caches one app-open ad and shows it when the app comes back to the front or is launched on the
 * resume path. Both paths check mayShow(), drop an expired ad and then show the cached one or load
 * first. Each preload or show ends through a settleOnce() closure, which sets a shared flag, runs
 * the callback and emits stepSettled. The coroutines wait on that signal with a time limit, so a
 * provider that does not answer cannot hold them up for good.
 */
#include "core/ads/app_open_ads.h"

#include "core/ads/ads_consent.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/analytics/att_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/platform/within_limit.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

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
    // The time stamp is cleared with the ad, since expiry is judged from the two together.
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
    // The limit is 14400 seconds, and an ad of exactly that age is dropped. The age is only
    // checked just before a show.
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
    // Each of these states stamps the time again, so going from inactive to hidden to suspended
    // counts the 30 seconds from the last change. Active before any stamp, as at first start,
    // shows nothing.
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        m_pausedAt = clockNow();
    } else if (state == Qt::ApplicationActive && m_pausedAt && m_pausedAt->secsTo(clockNow()) >= 30) {
        maybeShow();
    }
}

// Copies of the returned closure share `over`, so the load answer, the failure and the timer can
// each hold one and only the first to run has an effect.
std::function<void()> AppOpenAdManager::settleOnce(std::function<void()> action, std::shared_ptr<bool> over)
{
    return [this, action = std::move(action), over] {
        if (*over)
            return;
        *over = true;
        // Runs before the signal because the action often sets the very flag that settledWithin()
        // checks when stepSettled wakes it.
        if (action)
            action();
        emit stepSettled();
    };
}

void AppOpenAdManager::preload(std::function<void()> done)
{
    // `done` runs once: when the load answers, fails to start, or runs out of its 10 s.
    const auto finished = std::make_shared<bool>(false);
    const auto finish = settleOnce(std::move(done), finished);
    // An ad in the cache or a load in flight also finishes at once, so `done` means that this call
    // has nothing more to wait for, not that an ad is ready.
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
    // Lets a late answer from a timed-out load be told apart from the current one; only the
    // current load may clear m_loading.
    const int generation = ++m_loadGeneration;
    m_provider->load(
        AdProvider::Format::AppOpen, m_config->openAppUnitId(),
        [this, finish, generation](AdProvider::AdId ad) {
            // A late answer, after the time limit, still caches its ad.
            if (m_cachedAd && m_provider)
                m_provider->release(*m_cachedAd);
            // An ad already cached by an overlapping load was released just above, so the newer
            // one replaces it without losing the old id.
            m_cachedAd = ad;
            m_cachedAt = clockNow();
            if (generation == m_loadGeneration)
                m_loading = false;
            logLine(kAppOpenTag, QStringLiteral("Ad loaded"));
            finish();
        },
        [this, finish, generation](const QString &message) {
            if (generation == m_loadGeneration)
                m_loading = false;
            logLine(kAppOpenTag, QStringLiteral("Load failed: %1").arg(message));
            finish();
        });
    // The timer starts only if the provider has not answered within the call. The values are
    // passed as parameters, not captured, because the temporary lambda is gone after its first
    // suspension while parameters live on in the coroutine.
    if (!*finished)
        [](AppOpenAdManager *self, int generation, std::function<void()> finish,
           std::shared_ptr<bool> finished) -> QCoro::Task<> {
            const OwnerGuard owner(self);
            auto wait = AppScope::instance().clock().delay(kLoadLimit, self);
            co_await wait;
            if (!owner || *finished)
                co_return;
            logLine(kAppOpenTag, QStringLiteral("Load timed out"));
            if (generation == self->m_loadGeneration)
                self->m_loading = false;
            // Does nothing more to the load itself; if the provider answers later, its own call to
            // finish is ignored.
            finish();
        }(this, generation, finish, finished);
}

QCoro::Task<bool> AppOpenAdManager::settledWithin(std::shared_ptr<bool> flag, std::chrono::milliseconds limit)
{
    auto waiting = [](AppOpenAdManager *self, std::shared_ptr<bool> flag) -> QCoro::Task<bool> {
        const OwnerGuard owner(self);
        // stepSettled is shared by every preload and show, so a signal may belong to another step.
        // The flag is tested again after each one, and a flag set beforehand returns without
        // waiting.
        while (!*flag) {
            auto next = nextSignal(self, &AppOpenAdManager::stepSettled);
            co_await next;
            if (!owner)
                co_return false;
        }
        co_return true;
    }(this, flag);
    auto raced = withinLimit(&AppScope::instance().clock(), limit, std::move(waiting));
    const std::optional<bool> came = co_await raced;
    co_return came.value_or(false);
}

QCoro::Task<bool> AppOpenAdManager::trackingResolvedWithin(std::chrono::milliseconds limit)
{
    AttService &att = AttService::instance();
    // Checked first because the signal may have been emitted already, and waiting for it then
    // would use up the whole limit.
    if (att.isResolved())
        co_return true;
    auto resolved = [](AttService *service) -> QCoro::Task<bool> {
        auto next = nextSignal(service, &AttService::resolved);
        co_await next;
        co_return true;
    }(&att);
    auto raced = withinLimit(&AppScope::instance().clock(), limit, std::move(resolved));
    const std::optional<bool> came = co_await raced;
    // The state is read once more, so a resolution that lands just as the time runs out still
    // counts.
    co_return came.value_or(false) || att.isResolved();
}

void AppOpenAdManager::show(std::function<void()> onSettled)
{
    // Runs once, from whichever answer comes first.
    const auto over = std::make_shared<bool>(false);
    const auto settled = settleOnce(std::move(onSettled), over);
    // With nothing to show the callback still runs, so a waiting coroutine goes on at once.
    if (!m_cachedAd || !m_provider)
        return settled();
    const AdProvider::AdId ad = *m_cachedAd;
    m_showing = true;
    FullscreenAdGate::instance().markShowing();
    auto end = [this, ad, settled, over](std::optional<QString> failure) {
        // `over` is set by settled() at the end, so a second answer from the provider is dropped
        // before it can release the ad or lower the gate again.
        if (*over)
            return;
        m_showing = false;
        FullscreenAdGate::instance().markDismissed();
        m_provider->release(ad);
        // The id stays in the cache during the show, which keeps preload() from loading another.
        // It has to be cleared before the preload below, or that call would return at once.
        m_cachedAd.reset();
        m_cachedAt.reset();
        if (failure)
            logLine(kAppOpenTag, QStringLiteral("Show failed: %1").arg(*failure));
        else
            AdsFrequencyGuard::instance().recordOpenApp();
        preload();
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

QCoro::Task<> AppOpenAdManager::prepareOnColdStart()
{
    if (m_adsDisabled || !m_config || !AdsFrequencyGuard::instance().canShowOpenApp(*m_config))
        co_return;
    const OwnerGuard owner(this);
    // The tracking flow settles first; running out of its wait changes nothing.
    auto tracking = trackingResolvedWithin(kColdStartTrackingWait);
    co_await tracking;
    if (!owner)
        co_return;
    const auto loaded = std::make_shared<bool>(false);
    preload([loaded] { *loaded = true; });
    // One second longer than the load's own limit, 11 against 10, so the load normally ends by its
    // own timeout before this wait does.
    auto loading = settledWithin(loaded, kLoadLimit + std::chrono::seconds(1));
    co_await loading;
}

QCoro::Task<> AppOpenAdManager::showOnResumeLaunch()
{
    if (!mayShow())
        co_return;
    const OwnerGuard owner(this);
    // Every later exit with the manager still alive must lift this hold, including the exception
    // path; after its destruction no member may be touched.
    setResumeAdHold(true);
    try {
        auto tracking = trackingResolvedWithin(kResumeTrackingWait);
        const bool resolved = co_await tracking;
        if (!owner)
            co_return;
        if (!resolved) {
            logLine(kAppOpenTag, QStringLiteral("ATT unresolved — skipping resume ad"));
            setResumeAdHold(false);
            co_return;
        }
        dropExpired();
        if (!m_cachedAd) {
            const auto loaded = std::make_shared<bool>(false);
            preload([loaded] { *loaded = true; });
            // Running out of this budget does not cancel the load, which has its own 10 seconds.
            // An ad that arrives later stays cached for the next show.
            auto loading = settledWithin(loaded, kResumeLoadBudget);
            const bool inTime = co_await loading;
            if (!owner)
                co_return;
            if (!inTime)
                logLine(kAppOpenTag, QStringLiteral("resume-launch load exceeded budget"));
        }
        // Tests the cache rather than inTime, because a load that settled in time may have failed.
        if (m_cachedAd) {
            const auto settled = std::make_shared<bool>(false);
            show([settled] { *settled = true; });
            // If this wait runs out the hold is lifted although the ad may still be up; its end
            // callback does the cleanup whenever it comes. The three waits add up to at most 125
            // seconds.
            auto showing = settledWithin(settled, kResumeShowWait);
            co_await showing;
            if (!owner)
                co_return;
        }
    } catch (const std::exception &e) {
        if (!owner)
            co_return;
        logLine(kAppOpenTag, QStringLiteral("resume-launch show failed: %1").arg(QString::fromUtf8(e.what())));
    }
    setResumeAdHold(false);
}

void AppOpenAdManager::setResumeAdHold(bool hold)
{
    if (m_resumeAdHold == hold)
        return;
    m_resumeAdHold = hold;
    emit resumeAdHoldChanged();
}
