#pragma once

#include "core/app_update/app_update_decision.h"
#include "features/library/presentation/providers/library_banners.h"

#include <optional>

class AppUpdateProviders;
class DesktopUpdateCenter;
class LaunchPrompts;

// What the library banner shows for a decision: an optional update becomes an offer, anything else none.
std::optional<OptionalUpdateOffer> bannerOfferOf(const AppUpdateDecision &decision);

// The update layer joins the rest of the application: the library banner follows the effective decision and
// its tap records a reminder and opens the store; the launch prompts get the optional-update sheet and the
// desktop update check; the desktop updater learns the installed build.
void wireAppUpdate(AppUpdateProviders &providers, LibraryBanners &banners, LaunchPrompts &prompts,
                   DesktopUpdateCenter &desktop);
