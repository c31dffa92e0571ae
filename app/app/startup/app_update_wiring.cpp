/*
 * Connects the update services to the places that show an update: the library banner, the launch
 * prompts and the desktop update center. The current decision is turned into a banner offer once
 * during wiring and again on each change signal. The two launch prompts run as coroutines that
 * answer whether something was shown, and a failure in either is logged and counts as not shown.
 */
#include "app/startup/app_update_wiring.h"

#include "shared/app_info/app_version.h"
#include "app/launch_prompts.h"
#include "core/app_update/app_update_provider.h"
#include "core/app_update/app_update_service.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "core/app_update/presentation/optional_update_sheet.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

std::optional<OptionalUpdateOffer> bannerOfferOf(const AppUpdateDecision &decision)
{
    // Any other alternative held by the decision, such as NoUpdate, gives a null pointer here and
    // so no offer.
    const OptionalUpdate *update = std::get_if<OptionalUpdate>(&decision);
    if (!update)
        return std::nullopt;
    OptionalUpdateOffer offer;
    offer.latestVersion = update->latestVersion;
    offer.storeUrl = update->storeUrl;
    offer.bannerLabel = update->bannerLabel;
    offer.updateButtonText = update->ctaUpdate;
    // Every style other than popup and both falls back to "banner".
    offer.style = update->style == OptionalUpdateStyle::popup  ? QStringLiteral("popup")
                  : update->style == OptionalUpdateStyle::both ? QStringLiteral("both")
                                                               : QStringLiteral("banner");
    return offer;
}

namespace {

QCoro::Task<bool> optionalPrompt(const QObject *until)
{
    try {
        auto prompt = optionalUpdateAtLaunch(AppScope::instance().clock(), LaunchPrompts::optionalUpdateDelay, until);
        const bool shown = co_await prompt;
        co_return shown;
    } catch (...) {
        logRaw(QStringLiteral("[AppUpdate] optional update prompt failed: ")
               + describeException(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> desktopPrompt()
{
    try {
        auto prompt = DesktopUpdateCenter::instance().launchPrompt();
        const bool shown = co_await prompt;
        co_return shown;
    } catch (...) {
        logRaw(QStringLiteral("[DesktopUpdater] check failed: ") + describeException(std::current_exception()));
    }
    co_return false;
}

// Unlike the prompts, this catches nothing: a failed version reading reaches whoever awaits the
// task.
QCoro::Task<qint64> installedBuild()
{
    auto reading = appVersionProvider();
    const AppVersionInfo info = co_await reading;
    bool ok = false;
    // The whole text must be a number: "42" gives 42, while "42-beta" or an empty text clears ok.
    const qint64 build = info.buildNumber.toLongLong(&ok);
    // A build number that is not a number counts as 0.
    co_return ok ? build : 0;
}

} // namespace

// The callbacks keep references to providers, banners and prompts, so these must outlive their
// use.
void wireAppUpdate(AppUpdateProviders &providers, LibraryBanners &banners, LaunchPrompts &prompts,
                   DesktopUpdateCenter &desktop)
{
    LibraryBanners::UpdateActions actions;
    actions.recordRemindLater = [] {
        try {
            AppUpdateService::instance().remindLaterNow();
        } catch (...) {
            logRaw(QStringLiteral("[AppUpdate] reminder not stored: ") + describeException(std::current_exception()));
        }
    };
    actions.openStore = [](const QString &address) { AppUpdateService::instance().openStore(address); };
    banners.setUpdateActions(std::move(actions));
    // The signal reports only later changes, so the decision already in effect is passed on here.
    banners.setUpdateOffer(bannerOfferOf(providers.effective()));
    // With banners as the context object, the connection ends when either side is destroyed.
    QObject::connect(&providers, &AppUpdateProviders::effectiveChanged, &banners,
                     [&providers, &banners] { banners.setUpdateOffer(bannerOfferOf(providers.effective())); });

    // Its opening wait ends when the prompts stop (the application shutting down).
    prompts.setOptionalUpdatePrompt([&prompts] { return optionalPrompt(prompts.waitsEndWith()); });
    prompts.setDesktopUpdatePrompt(desktopPrompt);
    desktop.setInstalledBuild(installedBuild);
}
