/*
 * Keeps the start-up decision and the debug override, and signals QML when either changes. Both
 * setters compare before they store, so setting an equal value stays silent. The forced texts come
 * from the decision alone, while a simulated update goes into the override and leaves the decision
 * untouched.
 */
#include "core/app_update/app_update_provider.h"

#include "core/app_update/app_update_config.h"
#include "core/app_update/app_update_service.h"
#include "core/app_update/presentation/optional_update_sheet.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

AppUpdateProviders &AppUpdateProviders::instance()
{
    return AppScope::instance().get<AppUpdateProviders>();
}

AppUpdateProviders *AppUpdateProviders::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<AppUpdateProviders> AppUpdateProviders::create(AppScope &)
{
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<AppUpdateProviders>(new AppUpdateProviders());
}

void AppUpdateProviders::setDecision(AppUpdateDecision decision)
{
    if (decision == m_decision)
        return;
    // Stored before the signals, so a slot reads the new value.
    m_decision = std::move(decision);
    emit decisionChanged();
    // While an override is set, effective() returns it whatever the decision is, so nothing
    // changed for its readers.
    if (!m_override)
        emit effectiveChanged();
}

void AppUpdateProviders::setDebugOverride(std::optional<AppUpdateDecision> decision)
{
    if (decision == m_override)
        return;
    m_override = std::move(decision);
    emit effectiveChanged();
}

QString AppUpdateProviders::forcedTitle() const
{
    return forcedUpdate() ? forcedUpdate()->title : QString();
}

QString AppUpdateProviders::forcedMessage() const
{
    return forcedUpdate() ? forcedUpdate()->message : QString();
}

QString AppUpdateProviders::forcedLatestVersion() const
{
    return forcedUpdate() ? forcedUpdate()->latestVersion : QString();
}

QString AppUpdateProviders::forcedCtaUpdate() const
{
    return forcedUpdate() ? forcedUpdate()->ctaUpdate : QString();
}

void AppUpdateProviders::openForcedStore()
{
    if (const ForcedUpdate *forced = forcedUpdate())
        AppUpdateService::instance().openStore(forced->storeUrl);
}

void AppUpdateProviders::simulateOptionalUpdate(const QString &style, const QString &latestVersion)
{
    // The texts are copied now; a later configuration change does not alter an override already
    // set. The version is taken as given, with no comparison to the running one and no look at the
    // enabled flag.
    const AppUpdateConfig config = AppUpdateConfig::fromRemoteConfig();
    OptionalUpdate update = config.optionalUpdate(latestVersion);
    update.style = parseOptionalUpdateStyle(style);
    // This platform has no store key of its own, so the simulated offer links the Play store page: the update
    // button then opens a real address instead of nothing.
    update.storeUrl = RemoteConfigManager::instance().getString(QStringLiteral("app_update_store_url_android"));
    setDebugOverride(AppUpdateDecision(update));
}

void AppUpdateProviders::showDebugSheet()
{
    if (!m_override)
        return;
    // An override holding NoUpdate or ForcedUpdate opens nothing.
    if (const OptionalUpdate *update = std::get_if<OptionalUpdate>(&*m_override))
        OptionalUpdateSheet::instance().open(*update);
}
