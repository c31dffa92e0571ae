#pragma once

#include "core/app_update/app_update_decision.h"

#include <QString>
#include <QUrl>
#include <optional>

// What the global redirect knows besides the location.
struct RedirectContext {
    AppUpdateDecision decision = NoUpdate{};
    bool onboardingLoading = true;
    bool onboarded = false;
};

struct RedirectResult {
    // A foreign link (a scheme other than http and https) to hand to the link handling.
    bool handOff = false;
    // The location to go to instead; none lets the navigation proceed.
    std::optional<QString> location;
    bool operator==(const RedirectResult &) const = default;
};

// Runs before every navigation and on every refresh: a forced update pins the app to "/force-update"; while
// onboarding is loading nothing moves; foreign links go to the link handling and the app shows "/"; "/auth/"
// locations open regardless of onboarding; otherwise an unfinished onboarding leads to "/onboarding" and a
// finished one away from it.
RedirectResult globalRedirect(const RedirectContext &context, const QString &location);
