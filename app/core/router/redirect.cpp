#include "core/router/redirect.h"

RedirectResult globalRedirect(const RedirectContext &context, const QString &location)
{
    const QUrl url(location, QUrl::TolerantMode);
    QString loc = url.path();
    if (loc.isEmpty())
        loc = QStringLiteral("/");
    const QString forceUpdate = QStringLiteral("/force-update");

    if (isForcedUpdate(context.decision))
        return loc == forceUpdate && url.scheme().isEmpty() ? RedirectResult{} : RedirectResult{false, forceUpdate};
    if (loc == forceUpdate)
        return {false, QStringLiteral("/")};
    // A link that is not a web address (a file, the app's own scheme) is handed off even while the first-run
    // state is still loading: only the onboarding redirect waits for it.
    const QString scheme = url.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {true, QStringLiteral("/")};
    if (context.onboardingLoading)
        return {};
    if (loc.startsWith(QLatin1String("/auth/")))
        return {};
    const bool atOnboarding = loc.startsWith(QLatin1String("/onboarding"));
    if (!context.onboarded && !atOnboarding)
        return {false, QStringLiteral("/onboarding")};
    if (context.onboarded && atOnboarding)
        return {false, QStringLiteral("/")};
    return {};
}
