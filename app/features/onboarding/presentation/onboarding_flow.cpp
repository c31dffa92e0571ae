/*
 * Turns the taps of the onboarding screen into coroutines and sees them through to the end. The
 * invokables hand a task to startLogged, which logs an exception instead of letting it escape.
 * Both notification paths first record that the step was passed and then join runComplete, which
 * writes the row, navigates and emits left(). After an await the flow is used again only once its
 * guard says it still exists.
 */
#include "features/onboarding/presentation/onboarding_flow.h"

#include "core/analytics/att_service.h"
#include "core/logging/log.h"
#include "core/notifications/notification_service.h"
#include "core/router/app_router.h"
#include "core/state/owner_guard.h"
#include "features/onboarding/domain/onboarding_layout.h"
#include "features/onboarding/presentation/onboarding_notifier.h"

#include <QTimer>

namespace {

// Empty until a test sets it, in which case runEnableNotifications falls back to
// askNotificationService. The reference lets the setter and the reader share one static.
OnboardingFlow::PermissionRequest &permissionRequest()
{
    static OnboardingFlow::PermissionRequest request;
    return request;
}

QCoro::Task<bool> askNotificationService()
{
    co_return NotificationService::instance().requestPermission();
}

void logFailure(const QString &what, std::exception_ptr error)
{
    logLine(QStringLiteral("Onboarding"), what + describeException(error));
}

} // namespace

void OnboardingFlow::setPermissionRequestForTests(PermissionRequest request)
{
    permissionRequest() = std::move(request);
}

OnboardingFlow::OnboardingFlow(QObject *parent) : QObject(parent) {}

void OnboardingFlow::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<> OnboardingFlow::runComplete(bool skipped)
{
    const OwnerGuard owner(this);
    auto complete = OnboardingNotifier::instance().completeOrSkip(skipped);
    co_await complete;
    // The flow may have been destroyed during the write; then neither the navigation nor left()
    // happens. A failed write throws at the await above, so it does not get here either.
    if (!owner)
        co_return;
    AppRouter::instance().go(QStringLiteral("/"));
    emit left();
    // The tracking-consent flow starts after the next turn, once the library is on screen.
    QTimer::singleShot(0, [] { AttFlow::requestWithPrePrompt(); });
}

QCoro::Task<> OnboardingFlow::runEnableNotifications()
{
    if (m_busy)
        co_return;
    setBusy(true);
    const OwnerGuard owner(this);
    try {
        // A copy in the coroutine frame, so the callable survives a replacement of the static
        // while its task is pending.
        const PermissionRequest request = permissionRequest() ? permissionRequest() : PermissionRequest(askNotificationService);
        auto ask = request();
        co_await ask;
    } catch (...) {
        // Not rethrown: after a failed request the step is still recorded and onboarding still
        // completes.
        logFailure(QStringLiteral("notification permission failed: "), std::current_exception());
    }
    try {
        auto mark = OnboardingNotifier::instance().markNotifRequested();
        co_await mark;
    } catch (...) {
        if (owner)
            setBusy(false);
        throw;
    }
    if (!owner)
        co_return;
    auto done = runComplete(false);
    // QCoro tasks start at once, so runComplete has already run to its first suspension and may
    // even have emitted left(), hence the second check of the guard. Busy covers the request and
    // the flag write, not the wait for the completion.
    if (owner)
        setBusy(false);
    co_await done;
}

QCoro::Task<> OnboardingFlow::runDeclineNotifications()
{
    const OwnerGuard owner(this);
    auto mark = OnboardingNotifier::instance().markNotifRequested();
    co_await mark;
    if (!owner)
        co_return;
    auto done = runComplete(false);
    co_await done;
}

void OnboardingFlow::startLogged(QCoro::Task<> task, QString failure)
{
    // The lambda captures nothing: task and text are parameters, which live in the coroutine frame
    // after the lambda itself is gone. Discarding the returned task does not stop it.
    [](QCoro::Task<> running, QString what) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (...) {
            logFailure(what, std::current_exception());
        }
    }(std::move(task), std::move(failure));
}

void OnboardingFlow::skip()
{
    startLogged(runComplete(true));
}

void OnboardingFlow::finish()
{
    startLogged(runComplete(false));
}

void OnboardingFlow::enableNotifications()
{
    startLogged(runEnableNotifications());
}

void OnboardingFlow::declineNotifications()
{
    startLogged(runDeclineNotifications());
}

bool OnboardingRules::isWide(double width, double height)
{
    return OnboardingLayout::isWide(width, height);
}

double OnboardingRules::titleLetterSpacing(double size)
{
    return OnboardingLayout::titleLetterSpacing(size);
}

QString OnboardingRules::titleMarkup(const QString &text, const QString &localeName)
{
    return OnboardingLayout::titleMarkup(text, localeName);
}

// The name is the QML module's URI with underscores for dots, so it changes together with the
// module.
void qml_register_types_Velmora_Onboarding();

void registerOnboardingQml()
{
    qml_register_types_Velmora_Onboarding();
}

QList<QPair<QString, QUrl>> onboardingScreens()
{
    return {{QStringLiteral("OnboardingScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Onboarding/OnboardingScreen.qml"))}};
}
