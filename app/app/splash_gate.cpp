#include "app/splash_gate.h"

#include "core/ads/app_open_ads.h"
#include "core/analytics/att_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/router/launch_resume.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "shared/app_info/whats_new_sheet.h"

#include <QTimer>
#include <utility>

SplashGate::SplashGate(QObject *parent) : QObject(parent)
{
    m_afterFrame = [this](std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); };
}

SplashGate::~SplashGate()
{
    disconnect(m_onboarding);
}

void SplashGate::start()
{
    if (m_started)
        return;
    m_started = true;
    scheduleResume();
    // A resume-launch ad holds the splash while it is fetched and shown (the hard ceiling aside); nothing starts
    // one on this platform, so here only the animation and the two timers decide.
    connect(&AppOpenAdManager::instance(), &AppOpenAdManager::resumeAdHoldChanged, this, &SplashGate::maybeDismiss);
    m_timersLive = true;
    fallbackTimer(m_generation);
    ceilingTimer(m_generation);
    settleTracking();
}

QCoro::Task<> SplashGate::settleTracking()
{
    // The advertising layer waits for the tracking-permission flow to be resolved; it is settled here once,
    // whether or not the splash is still up. This platform has no prompt, so both ways resolve it at once.
    const OwnerGuard self(this);
    auto wait = AppScope::instance().clock().delay(kTrackingDelay, this);
    co_await wait;
    if (!self)
        co_return;
    const OnboardingStatus &onboarding = OnboardingStatus::instance();
    if (!onboarding.isLoading() && onboarding.onboarded() && WhatsNewSheet::instance().presenterReady())
        AttFlow::requestWithPrePrompt();
    else
        AttService::instance().markFlowSkipped();
}

QCoro::Task<> SplashGate::fallbackTimer(quint64 generation)
{
    const OwnerGuard self(this);
    auto wait = AppScope::instance().clock().delay(kFallback, this);
    co_await wait;
    if (!self || !m_timersLive || generation != m_generation)
        co_return;
    if (!m_animationDone) {
        logRaw(QStringLiteral("[SplashGate] animation never reported done — treating as done"));
        m_animationDone = true;
        maybeDismiss();
    }
}

QCoro::Task<> SplashGate::ceilingTimer(quint64 generation)
{
    const OwnerGuard self(this);
    auto wait = AppScope::instance().clock().delay(kCeiling, this);
    co_await wait;
    if (!self || !m_timersLive || generation != m_generation)
        co_return;
    logRaw(QStringLiteral("[SplashGate] hard ceiling reached — force-dismissing"));
    dismiss();
}

void SplashGate::animationComplete()
{
    m_animationDone = true;
    maybeDismiss();
}

void SplashGate::holdForContent()
{
    m_contentHeld = true;
}

void SplashGate::contentBuilt()
{
    if (!m_contentHeld)
        return;
    m_contentHeld = false;
    if (auto resume = std::exchange(m_resumeOnceBuilt, nullptr))
        resume();
    maybeDismiss();
}

void SplashGate::maybeDismiss()
{
    if (m_animationDone && !m_contentHeld && !AppOpenAdManager::instance().resumeAdHold())
        dismiss();
}

void SplashGate::dismiss()
{
    // Both timers are cancelled and forgotten.
    m_timersLive = false;
    ++m_generation;
    if (!m_visible)
        return;
    m_visible = false;
    emit visibleChanged();
}

void SplashGate::fadeFinished()
{
    if (m_visible || !m_present)
        return;
    m_present = false;
    emit presentChanged();
}

void SplashGate::scheduleResume()
{
    if (m_resumeStack.isEmpty())
        return;
    m_onboarding = connect(&OnboardingStatus::instance(), &OnboardingStatus::changed, this, &SplashGate::onOnboarding);
    onOnboarding();
}

void SplashGate::onOnboarding()
{
    if (m_resumeDecided)
        return;
    const std::optional<bool> completed = OnboardingStatus::instance().completed();
    if (!completed)
        return; // no row yet: wait for the next value
    m_resumeDecided = true;
    disconnect(m_onboarding);
    if (!*completed)
        return; // the resume is dropped
    const QStringList stack = m_resumeStack;
    auto push = [this, stack] {
        m_afterFrame([stack] {
            logRaw(QStringLiteral("[App] resuming into ") + bracketList(stack));
            for (const QString &location : stack)
                AppRouter::instance().push(location);
        });
    };
    // Pushed into the navigator, not past it while it is still being made.
    if (m_contentHeld)
        m_resumeOnceBuilt = std::move(push);
    else
        push();
}
