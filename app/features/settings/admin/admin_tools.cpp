/*
 * Backs two pages: one that replaces the API base address, and one with the developer actions. An
 * address change goes through the stored override first, then apply() hands the resulting address
 * to the shared network client, and signals tell the page. The developer actions call the services
 * they exercise and report through message. Those that must wait run as coroutines which outlive
 * the call that started them, so they test an OwnerGuard before using the object again.
 */
#include "features/settings/admin/admin_tools.h"

#include "shared/app_info/whats_new.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/ads/ads_consent.h"
#include "core/app_update/app_update_provider.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/dio_client.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/router/app_router.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "features/notifications/domain/notification_simulator.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "features/settings/seams/reading_habits.h"

#include <QCoro/QCoroTask>
#include <QTimer>

AdminApiEndpoint::AdminApiEndpoint(QObject *parent) : QObject(parent)
{
    // The properties that can change share this one signal, so a sign-in or sign-out makes the
    // page read isAdmin again without being reopened.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &AdminApiEndpoint::changed);
}

bool AdminApiEndpoint::isAdmin() const
{
    const AppAuthState state = AccountStateSource::instance().current();
    // Until the account state has loaded the answer is no, so the gate starts closed and opens
    // later through changed.
    return state.loaded && state.isAdmin;
}

QString AdminApiEndpoint::defaultUrl() const
{
    return AppConfig::defaultApiBaseUrl();
}

QString AdminApiEndpoint::activeUrl() const
{
    return AppConfig::apiBaseUrl();
}

QString AdminApiEndpoint::overrideUrl() const
{
    return ApiBaseUrlOverride::value().value_or(QString());
}

bool AdminApiEndpoint::isAcceptableOverride(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void AdminApiEndpoint::apply()
{
    // Reads the address anew, so it must run after the override is set or cleared; called earlier
    // it would hand over the old address. With no initialised client there is nothing to update,
    // and the override stays stored.
    if (DioClient::instance().isInitialised())
        DioClient::instance().setBaseUrl(AppConfig::apiBaseUrl());
}

void AdminApiEndpoint::save(const QString &text)
{
    // Directly connected slots run inside emit, so a handler of changed could call back into
    // save() or reset(). m_saving turns such a nested call away.
    if (!isAdmin() || m_saving)
        return;
    const QString t = text.trimmed();
    if (!isAcceptableOverride(t)) {
        emit message(QStringLiteral("Enter a full URL like ") + exampleUrl(), 4000);
        return;
    }
    m_saving = true;
    emit changed();
    ApiBaseUrlOverride::set(t);
    apply();
    m_saving = false;
    // Emitted after the flag drops, so that bindings read saving as false along with the new
    // addresses.
    emit changed();
    emit message(t.isEmpty() ? QStringLiteral("Cleared override — using default") : QStringLiteral("Saved"), 4000);
}

void AdminApiEndpoint::reset()
{
    if (!isAdmin() || m_saving)
        return;
    m_saving = true;
    emit changed();
    ApiBaseUrlOverride::clear();
    apply();
    m_saving = false;
    // Empties the input as well, since the text in it may still be the override just removed.
    emit fieldCleared();
    emit changed();
    emit message(QStringLiteral("Reverted to default base URL"), 4000);
}

DeveloperTools::DeveloperTools(QObject *parent) : QObject(parent)
{
    // toggleSimulatedUpdate emits no change signal of its own; the property follows the provider,
    // and so also notices an override changed elsewhere.
    connect(&AppUpdateProviders::instance(), &AppUpdateProviders::effectiveChanged, this,
            &DeveloperTools::simulatedUpdateChanged);
}

bool DeveloperTools::simulatedUpdate() const
{
    return AppUpdateProviders::instance().hasDebugOverride();
}

void DeveloperTools::showRatePrompt()
{
    RateAppService::instance().debugShowPrompt();
}

void DeveloperTools::resetInlineRateCard()
{
    // The object is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda at the first suspension. The other
    // coroutines here follow the same pattern.
    [](DeveloperTools *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        auto reset = RateAppService::instance().debugForceShowInlineCard();
        co_await reset;
        if (owner)
            emit self->message(QStringLiteral("Inline rate card reset — see the top of Settings"), 4000);
    }(this);
}

void DeveloperTools::showAllWhatsNew()
{
    [](DeveloperTools *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        QList<WhatsNewRelease> releases;
        try {
            auto reading = whatsNewReleasesProvider();
            releases = co_await reading;
        } catch (...) {
            // A failed read ends the action quietly, with the same outcome as an empty list.
            co_return;
        }
        if (releases.isEmpty() || !owner)
            co_return;
        auto showing = WhatsNewSheet::instance().show(releases);
        co_await showing;
    }(this);
}

void DeveloperTools::toggleSimulatedUpdate()
{
    // The update area's developer override: the library banner and the optional-update sheet follow it.
    AppUpdateProviders &updates = AppUpdateProviders::instance();
    // The override itself is the switch and no flag is kept here, so one that was set elsewhere is
    // cleared by this call too.
    if (updates.hasDebugOverride()) {
        updates.clearDebugOverride();
        emit message(QStringLiteral("Simulated update cleared."), 4000);
        return;
    }
    updates.simulateOptionalUpdate(QStringLiteral("both"), QStringLiteral("99.0.0"));
    emit message(QStringLiteral("Update banner enabled — check the Library tab."), 4000);
    // The popup of the same offer opens at once; the page does not wait for it to close.
    updates.showDebugSheet();
}

void DeveloperTools::replayOnboarding()
{
    [](DeveloperTools *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto reset = OnboardingNotifier::instance().reset();
            co_await reset;
        } catch (const std::exception &e) {
            if (owner)
                emit self->message(QStringLiteral("Reset failed: ") + QString::fromUtf8(e.what()), 3000);
            co_return;
        }
        // Reached only once the reset has finished; the failure branch returns before it, so
        // onboarding does not open on a failed reset. Navigation goes through the router and does
        // not touch self.
        AppRouter::instance().go(QStringLiteral("/onboarding"));
    }(this);
}

void DeveloperTools::forceCrash()
{
    // A zero timer runs after control returns to the event loop. The lambda captures nothing, so
    // it does not depend on this object still existing.
    QTimer::singleShot(0, [] {
        logLine(QStringLiteral("main"), QStringLiteral("uncaught error: Manual crash from settings (debug only)"));
    });
}

void DeveloperTools::resetAdConsent()
{
    AdsConsentService::instance().reset();
    emit message(QStringLiteral("Consent cleared — restart to see the form"), 4000);
}

void DeveloperTools::showAdConsentForm()
{
    AdsConsentService::instance().showPrivacyOptionsForm();
}

void DeveloperTools::armWhatsNew()
{
    [](DeveloperTools *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        auto arming = WhatsNewService::instance().debugArmAutoShow();
        co_await arming;
        if (owner)
            emit self->message(QStringLiteral("Armed — relaunch the app to see the auto-show"), 4000);
    }(this);
}

QString DeveloperTools::simulationMessage(int bumped)
{
    if (bumped == 0)
        return QStringLiteral("Library is empty — add a novel first to simulate new chapters.");
    // The second argument is just the plural ending: 1 gives "on 1 novel.", 3 gives "on 3
    // novels.".
    return QStringLiteral("Simulated new chapters on %1 novel%2.").arg(bumped).arg(bumped == 1 ? "" : "s");
}

void DeveloperTools::simulateNewChapters()
{
    [](DeveloperTools *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        QString text;
        try {
            // The simulator lives in the coroutine frame, so it remains valid while the run is
            // awaited. Success and failure both fill text, which leaves one guarded emit at the
            // end.
            NotificationSimulator simulator(DatabaseService::instance().db());
            auto run = simulator.simulateNewChapters();
            const int bumped = co_await run;
            text = simulationMessage(bumped);
        } catch (const std::exception &e) {
            text = QStringLiteral("Simulation failed: ") + QString::fromUtf8(e.what());
        }
        if (owner)
            emit self->message(text, 3000);
    }(this);
}

// Qt's QML module build generates this function and forms its name from the module URI, with
// underscores for dots. Renaming the module means changing the name here as well.
void qml_register_types_Velmora_Settings_Admin();

void registerAdminQml()
{
    qml_register_types_Velmora_Settings_Admin();
}

QList<QPair<QString, QUrl>> adminScreens()
{
    // Names and paths are plain strings, so a mismatch with the route table or the module's
    // resource path shows up at run time, not when building.
    return {{QStringLiteral("AdminApiEndpointScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Admin/AdminApiEndpointScreen.qml"))},
            {QStringLiteral("DeveloperToolsScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Admin/DeveloperToolsScreen.qml"))},
            {QStringLiteral("RecipeDebugScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Admin/RecipeDebugScreen.qml"))}};
}
