/*
 * Keeps at most one ready ad per full-screen format and refills each slot as its ad is shown,
 * expires or fails to load. The preload calls, retries and refills all pass through load(), whose
 * provider answer either fills the slot or leads to scheduleRetry(). Coroutines that wait on the
 * app clock carry a generation number and give up when the slot has moved on, so an old timer
 * cannot disturb a newer load or retry. The show methods empty the slot first, raise the shared
 * full-screen gate while the ad is up and preload again when it ends.
 */
#include "core/ads/ads_manager.h"

#include "core/ads/ads_consent.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <algorithm>

namespace {
const QString kTag = QStringLiteral("AdsManager");
constexpr qint64 kExpiryMs = 50LL * 60 * 1000;
} // namespace

QString AdsManager::Slot::label() const
{
    return format == AdProvider::Format::Interstitial ? QStringLiteral("Interstitial") : QStringLiteral("Rewarded");
}

AdsManager &AdsManager::instance()
{
    return AppScope::instance().get<AdsManager>();
}

AdsManager::AdsManager() = default;

// Ads still held go back through the raw provider pointer, so a provider that is set must outlive
// this manager.
AdsManager::~AdsManager()
{
    releaseLoaded(m_interstitial);
    releaseLoaded(m_rewarded);
}

void AdsManager::markSdkReady()
{
    if (m_sdkReady)
        return;
    m_sdkReady = true;
    // The queue is moved out before it is run. m_sdkReady is already true, so an action that calls
    // whenSdkReady or load in turn runs directly and does not touch the list being walked.
    const std::vector<std::function<void()>> waiting = std::move(m_afterSdkReady);
    m_afterSdkReady.clear();
    for (const auto &action : waiting)
        action();
}

void AdsManager::whenSdkReady(std::function<void()> action)
{
    if (m_sdkReady)
        action();
    else
        m_afterSdkReady.push_back(std::move(action));
}

// False before the SDK-ready mark as well as when consent is withheld, so a caller that asks too
// early cannot tell the two apart.
bool AdsManager::viewAdsAllowed() const
{
    return m_sdkReady && AdsConsentService::instance().canRequestAds();
}

int AdsManager::retryDelayMs(int retry)
{
    // The clamp keeps the shift between 0 and 20, and the 64-bit operand keeps 5000 << 20 from
    // overflowing before the cap applies. Retry 1 gives 5000 ms and retry 3 gives 20000; retry 6
    // would give 160000 and is cut to 120000.
    return int(std::min<qint64>(5000LL << std::clamp(retry - 1, 0, 20), 120'000));
}

// Empties the slot whether or not a provider is set; without one the id is just forgotten. Loads
// in flight and pending retries are left alone.
void AdsManager::releaseLoaded(Slot &slot)
{
    if (slot.ad && m_provider)
        m_provider->release(*slot.ad);
    slot.ad.reset();
    slot.loadedAt.reset();
}

void AdsManager::dropIfExpired(Slot &slot)
{
    // An ad aged exactly kExpiryMs already counts as expired. Expiry is only checked when a method
    // asks, so an old ad stays in the slot until the next load, readiness check or show.
    if (slot.ad && slot.loadedAt && slot.loadedAt->msecsTo(AppScope::instance().clock().now()) >= kExpiryMs) {
        logLine(kTag, QStringLiteral("%1 ad expired, discarding").arg(slot.label()));
        releaseLoaded(slot);
    }
}

void AdsManager::load(Slot &slot)
{
    // Every load waits for the SDK-ready mark; one asked for earlier runs when the mark comes.
    if (!m_sdkReady) {
        // Several requests before the mark collapse into one queued load. The captured pointer
        // stays valid because the slots are members of the same object as the queue.
        if (!slot.waitingForSdk) {
            slot.waitingForSdk = true;
            m_afterSdkReady.push_back([this, s = &slot] {
                s->waitingForSdk = false;
                load(*s);
            });
        }
        return;
    }
    // Checked after the SDK wait, so a slot switched off while its load was queued asks for
    // nothing.
    if (slot.disabled)
        return;
    // Withheld consent ends the load without a retry; the next preload or refill asks again.
    if (!AdsConsentService::instance().canRequestAds()) {
        logLine(kTag, QStringLiteral("Consent withheld — load skipped"));
        return;
    }
    // Must come before the check below, or a stale ad would count as present and block its own
    // replacement.
    dropIfExpired(slot);
    if (slot.ad || slot.loading)
        return;
    if (!m_provider) {
        logLine(kTag, QStringLiteral("%1 load error: no ad provider on this platform").arg(slot.label()));
        // A missing provider counts as a failed load and uses up retries, so a provider set within
        // the retry period is still picked up.
        scheduleRetry(slot);
        return;
    }
    // Set before the provider is called, because an answer may arrive inside that call and has to
    // find the flag it clears.
    slot.loading = true;
    const int generation = ++slot.loadGeneration;
    Slot *s = &slot;
    const QString unit = slot.format == AdProvider::Format::Interstitial ? m_config.interstitialUnitId()
                                                                         : m_config.rewardedUnitId();
    m_provider->load(
        slot.format, unit,
        [this, s, generation](AdProvider::AdId ad) {
            // A late answer that brings an ad still keeps it.
            if (s->loadGeneration == generation)
                s->loading = false;
            // The slot may have been switched off while the load was in flight; the ad is handed
            // back instead of being stored.
            if (s->disabled) {
                m_provider->release(ad);
                return;
            }
            s->ad = ad;
            s->loadedAt = AppScope::instance().clock().now();
            // A success restores the full retry allowance, so the next failure starts again at 5
            // seconds.
            s->retries = 0;
            logLine(kTag, QStringLiteral("%1 ad loaded").arg(s->label()));
        },
        [this, s, unit, generation](const QString &message) {
            if (s->loadGeneration != generation || !s->loading)
                return; // timed out already; its retry is scheduled
            s->loading = false;
            // The count is read before scheduleRetry raises it, so the first failure is logged as
            // attempt 0 and followed by retry #1.
            QString line = QStringLiteral("%1 load failed (attempt %2): %3").arg(s->label()).arg(s->retries).arg(message);
            if (s->format == AdProvider::Format::Rewarded)
                line += QLatin1Char(' ') + unit;
            logLine(kTag, line);
            scheduleRetry(*s);
        });
    // No timer is needed when the provider has already answered inside the call.
    if (slot.loading && slot.loadGeneration == generation) {
        auto timeout = timeoutLater(&slot, generation);
        Q_UNUSED(timeout);
    }
}

QCoro::Task<> AdsManager::timeoutLater(Slot *slot, int generation)
{
    const OwnerGuard owner(this);
    auto wait = AppScope::instance().clock().delay(std::chrono::seconds(15), this);
    co_await wait;
    // Suppose load 1 fails after 2 s and its retry starts load 2 five seconds later. When load 1's
    // timer ends at 15 s it finds generation 2 and stops, leaving load 2 its own full 15 s.
    if (!owner || !slot->loading || slot->loadGeneration != generation)
        co_return;
    slot->loading = false;
    logLine(kTag, QStringLiteral("%1 load timed out").arg(slot->label()));
    scheduleRetry(*slot);
}

// Polls the loading flag rather than waiting for a callback. A failed load clears the flag and
// ends the wait early, without waiting for the retry; before the SDK-ready mark the load is only
// queued, so the answer is false straight away.
QCoro::Task<bool> AdsManager::ensureRewarded()
{
    if (m_rewarded.disabled)
        co_return false;
    if (isRewardedReady())
        co_return true;
    const OwnerGuard owner(this);
    preloadRewarded();
    Clock &clock = AppScope::instance().clock();
    // Up to 80 steps of 100 ms. The manager may be destroyed during any of them, so the owner is
    // checked before a member is read again.
    for (int waited = 0; waited < 8000 && m_rewarded.loading; waited += 100) {
        auto step = clock.delay(std::chrono::milliseconds(100));
        co_await step;
        if (!owner)
            co_return false;
    }
    if (m_rewarded.loading)
        logLine(kTag, QStringLiteral("Rewarded not ready inside caller budget"));
    co_return isRewardedReady();
}

void AdsManager::scheduleRetry(Slot &slot)
{
    // The count is left at its limit here; only a successful load or a new preload sets it back to
    // 0.
    if (slot.retries >= 4) {
        logLine(kTag, QStringLiteral("%1 max retries reached, giving up.").arg(slot.label()));
        return;
    }
    ++slot.retries;
    const int delay = retryDelayMs(slot.retries);
    logLine(kTag, QStringLiteral("%1 retry #%2 in %3s").arg(slot.label()).arg(slot.retries).arg(delay / 1000));
    // Raises the generation before it is passed on below, so an earlier wait still running becomes
    // stale and at most one retry per slot can fire.
    cancelRetry(slot);
    slot.retryPending = true;
    auto pending = retryLater(&slot, delay, slot.retryGeneration);
    Q_UNUSED(pending);
}

void AdsManager::cancelRetry(Slot &slot)
{
    // The waiting coroutine is not stopped; it wakes on time, sees a different generation and
    // returns without loading.
    ++slot.retryGeneration;
    slot.retryPending = false;
}

bool AdsManager::retryPending(AdProvider::Format format) const
{
    return (format == AdProvider::Format::Interstitial ? m_interstitial : m_rewarded).retryPending;
}

QCoro::Task<> AdsManager::retryLater(Slot *slot, int delayMs, int generation)
{
    const OwnerGuard owner(this);
    auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(delayMs), this);
    co_await wait;
    if (!owner || slot->retryGeneration != generation)
        co_return;
    // Cleared before the load, which may fail at once and schedule the next retry, setting the
    // flag again.
    slot->retryPending = false;
    load(*slot);
}

void AdsManager::preloadInterstitial()
{
    if (m_interstitial.disabled)
        return;
    // An explicit preload replaces the pending retry and starts a new series of attempts. If a
    // load is already in flight, load() returns and that load carries on with the retry count back
    // at 0.
    cancelRetry(m_interstitial);
    m_interstitial.retries = 0;
    load(m_interstitial);
}

void AdsManager::preloadRewarded()
{
    if (m_rewarded.disabled)
        return;
    cancelRetry(m_rewarded);
    m_rewarded.retries = 0;
    load(m_rewarded);
}

// Not const, because asking may discard an expired ad.
bool AdsManager::isInterstitialReady()
{
    dropIfExpired(m_interstitial);
    return m_interstitial.ad.has_value();
}

bool AdsManager::isRewardedReady()
{
    dropIfExpired(m_rewarded);
    return m_rewarded.ad.has_value();
}

void AdsManager::refillIfEmpty()
{
    if (!m_interstitial.disabled && !isInterstitialReady())
        preloadInterstitial();
    if (!m_rewarded.disabled && !isRewardedReady())
        preloadRewarded();
}

// Switching off drops the held ad and the pending retry, while a load in flight is dealt with when
// it answers. Switching back on refills both formats, not just this slot, and only when the slot
// really was off.
void AdsManager::setDisabled(Slot &slot, bool value)
{
    const bool previous = slot.disabled;
    slot.disabled = value;
    if (value) {
        cancelRetry(slot);
        releaseLoaded(slot);
    } else if (previous) {
        refillIfEmpty();
    }
}

void AdsManager::setAdsDisabled(bool value)
{
    setDisabled(m_interstitial, value);
}

void AdsManager::setRewardedDisabled(bool value)
{
    setDisabled(m_rewarded, value);
}

void AdsManager::setShowing(bool showing)
{
    if (m_showingFullscreen == showing)
        return;
    m_showingFullscreen = showing;
    emit showingFullscreenChanged(showing);
}

void AdsManager::showInterstitial(std::function<void()> onDone)
{
    if (!m_interstitial.disabled) {
        dropIfExpired(m_interstitial);
        if (m_interstitial.ad && m_provider) {
            const AdProvider::AdId ad = *m_interstitial.ad;
            // The slot is emptied before the show, so the same ad cannot be shown twice or expire
            // while on screen. From here the id lives only in the closure that releases it.
            m_interstitial.ad.reset();
            m_interstitial.loadedAt.reset();
            setShowing(true);
            FullscreenAdGate::instance().markShowing();
            // Shared by closing and failing. The showing flag and the gate are cleared before
            // onDone runs, so the caller's code already sees no full-screen ad, and the
            // replacement is requested last.
            auto finish = [this, ad, onDone](std::optional<QString> failure) {
                m_provider->release(ad);
                setShowing(false);
                FullscreenAdGate::instance().markDismissed();
                if (onDone)
                    onDone();
                if (failure)
                    logLine(kTag, QStringLiteral("Interstitial show failed: %1").arg(*failure));
                preloadInterstitial();
            };
            m_provider->show(ad, {[finish] { finish(std::nullopt); },
                                  [finish](const QString &message) { finish(message); }, {}});
            return;
        }
        // Nothing was ready, so an ad is requested for next time; the caller does not wait for it
        // and is answered below.
        preloadInterstitial();
    }
    if (onDone)
        onDone();
}

void AdsManager::showRewarded(std::function<void(bool)> done)
{
    if (!m_rewarded.disabled) {
        dropIfExpired(m_rewarded);
        if (m_rewarded.ad && m_provider) {
            const AdProvider::AdId ad = *m_rewarded.ad;
            m_rewarded.ad.reset();
            m_rewarded.loadedAt.reset();
            setShowing(true);
            FullscreenAdGate::instance().markShowing();
            // Held by shared pointer because the callbacks given to the provider are separate
            // copies and must agree on whether the caller was answered.
            auto answered = std::make_shared<bool>(false);
            auto answer = [answered, done](bool earned) {
                if (*answered)
                    return;
                *answered = true;
                if (done)
                    done(earned);
            };
            auto finish = [this, ad, answer](std::optional<QString> failure) {
                m_provider->release(ad);
                setShowing(false);
                FullscreenAdGate::instance().markDismissed();
                // Only counts when no reward came first. If the reward callback runs and the ad
                // then closes, the caller has already had true and this false is ignored.
                answer(false);
                if (failure)
                    logLine(kTag, QStringLiteral("Rewarded show failed: %1").arg(*failure));
                preloadRewarded();
            };
            m_provider->show(ad, {[finish] { finish(std::nullopt); },
                                  [finish](const QString &message) { finish(message); },
                                  [answer] { answer(true); }});
            return;
        }
        preloadRewarded();
    }
    if (done)
        done(false);
}
