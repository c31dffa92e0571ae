/*
 * Connects the settings hub page to application-wide services. The getters work out their text or
 * flag from those services on each read, and the constructor forwards the services' change signals
 * to the hub's own, which makes QML read again. Work that has to be awaited (the app version, the
 * desktop updater, the release notes) runs in detached coroutines that check an OwnerGuard after
 * waiting, since the hub may be destroyed meanwhile. The wording and the row rules come from free
 * functions, which keeps this class to wiring.
 */
#include "features/settings/hub/settings_hub.h"

#include "shared/app_info/app_version.h"
#include "shared/app_info/language_sheet.h"
#include "shared/app_info/whats_new.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/ads/ads_consent.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/router/app_router.h"
#include "core/router/nav_prefs.h"
#include "core/router/resume_last_read_notifier.h"
#include "core/router/settings_pages.h"
#include "core/state/owner_guard.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/theme_mode.h"
#include "features/auth/domain/account_state.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/settings/hub/settings_rules.h"
#include "features/settings/hub/share_app_service.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/gen/keys/community.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

SettingsHub::SettingsHub(QObject *parent) : QObject(parent)
{
    // Signals are connected straight to signals; no slot has to copy anything, because the getters
    // read the source afresh.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &SettingsHub::accountChanged);
    SettingsNeighbours &neighbours = SettingsNeighbours::instance();
    connect(&neighbours, &SettingsNeighbours::changed, this, &SettingsHub::neighboursChanged);
    // The profile's nickname is part of the account row.
    connect(&neighbours, &SettingsNeighbours::changed, this, &SettingsHub::accountChanged);
    connect(&NavTabsNotifier::instance(), &NavTabsNotifier::stateChanged, this, &SettingsHub::tabsChanged);
    connect(&AppThemeModeNotifier::instance(), &AppThemeModeNotifier::modeChanged, this, &SettingsHub::appearanceChanged);
    connect(&AppAccentNotifier::instance(), &AppAccentNotifier::choiceChanged, this, &SettingsHub::appearanceChanged);
    connect(&AppAmoledModeNotifier::instance(), &AppAmoledModeNotifier::enabledChanged, this, &SettingsHub::appearanceChanged);
    connect(&AppEinkModeNotifier::instance(), &AppEinkModeNotifier::enabledChanged, this, &SettingsHub::appearanceChanged);
    connect(&ResumeLastReadNotifier::instance(), &ResumeLastReadNotifier::stateChanged, this, &SettingsHub::resumeChanged);
    // A switch of API origin, or pinning one, changes only the version label.
    connect(&ApiServerPool::instance(), &ApiServerPool::currentChanged, this, &SettingsHub::versionChanged);
    connect(&ApiBaseUrlOverrideChanges::instance(), &ApiBaseUrlOverrideChanges::changed, this, &SettingsHub::versionChanged);
    // Texts follow the interface language.
    for (auto signal : {&SettingsHub::accountChanged, &SettingsHub::neighboursChanged, &SettingsHub::appearanceChanged,
                        &SettingsHub::updateChanged, &SettingsHub::versionChanged})
        connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, signal);

    // The hub is passed as an argument because the coroutine frame keeps arguments, whereas a
    // capture would be lost with the temporary lambda once the constructor moves on.
    [](SettingsHub *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto reading = appVersionProvider();
            AppVersionInfo info = co_await reading;
            if (!owner)
                co_return;
            // Two rows use the version: the label shows it, and the update row falls back to it
            // while there is no update news.
            self->m_version = info;
            emit self->versionChanged();
            emit self->updateChanged();
        } catch (...) {
            // No version: the label stays empty and the update row has no line.
        }
    }(this);

    DesktopUpdateCenter &center = DesktopUpdateCenter::instance();
    if (center.supported()) {
        // An updater that already exists is adopted at once, so the row shows its state from the
        // first read; otherwise the row uses a default state until one is delivered.
        if (DesktopUpdater *made = center.currentUpdater()) {
            watchUpdater(made);
        } else {
            [](SettingsHub *self) -> QCoro::Task<> {
                const OwnerGuard owner(self);
                auto making = DesktopUpdateCenter::instance().updater();
                DesktopUpdater *updater = co_await making;
                if (owner)
                    self->watchUpdater(updater);
            }(this);
        }
    }
}

void SettingsHub::watchUpdater(DesktopUpdater *updater)
{
    // Returning for the same updater avoids a second connection, which would emit updateChanged
    // twice for one state change. The constructor and checkForUpdate() can both arrive here with
    // it.
    if (!updater || m_updater == updater)
        return;
    // The QPointer becomes null when the updater is destroyed, and the getters then fall back to a
    // default state.
    m_updater = updater;
    connect(updater, &DesktopUpdater::stateChanged, this, &SettingsHub::updateChanged);
    emit updateChanged();
}

QString SettingsHub::accountTitle() const
{
    const AppAuthState auth = AccountStateSource::instance().current();
    // The nickname is requested only for a signed-in reader, so a guest's title does not depend on
    // the profile.
    return settingsAccountTitle(auth, auth.signedIn() ? SettingsNeighbours::instance().profileNickname() : QString());
}

QString SettingsHub::accountSubtitle() const
{
    return settingsAccountSubtitle(AccountStateSource::instance().current());
}

bool SettingsHub::isAdmin() const
{
    const AppAuthState auth = AccountStateSource::instance().current();
    // The admin flag counts only once the account state has loaded; until then the answer is
    // false.
    return auth.loaded && auth.isAdmin;
}

QString SettingsHub::coinsSubtitle() const
{
    return L10n::settingsCoinsAvailable(SettingsNeighbours::instance().coinBalance());
}

bool SettingsHub::progressShown() const
{
    return SettingsNeighbours::instance().progressionEnabled();
}

QString SettingsHub::progressSubtitle() const
{
    return SettingsNeighbours::instance().progressSubtitle();
}

bool SettingsHub::blockedShown() const
{
    return SettingsNeighbours::instance().blockedReadersCount() > 0;
}

QString SettingsHub::blockedSubtitle() const
{
    return L10n::communityBlockedReadersCount(SettingsNeighbours::instance().blockedReadersCount());
}

bool SettingsHub::downloadsShown() const
{
    // The row is hidden when downloads already open as a tab, which is why it follows tabsChanged.
    return !downloadsOpensAsTab(NavTabsNotifier::instance().state());
}

QString SettingsHub::appearanceSummary() const
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no arguments.
    return ::appearanceSummary(AppThemeModeNotifier::instance().mode(), AppAccentNotifier::instance().choice(),
                               AppAmoledModeNotifier::instance().enabled(), AppEinkModeNotifier::instance().enabled());
}

bool SettingsHub::updateShown() const
{
    return DesktopUpdateCenter::instance().supported();
}

QString SettingsHub::updateSubtitle() const
{
    return desktopUpdateSubtitle(m_updater ? m_updater->state() : DesktopUpdateState(), m_version);
}

bool SettingsHub::updateEnabled() const
{
    return desktopUpdateRowEnabled(m_updater ? m_updater->state() : DesktopUpdateState());
}

bool SettingsHub::updateAvailable() const
{
    // True whenever a manifest is known, whatever the phase, so also during a download or after a
    // failure that kept the manifest.
    return m_updater && m_updater->state().manifest.has_value();
}

bool SettingsHub::resumeLastRead() const
{
    return ResumeLastReadNotifier::instance().state();
}

bool SettingsHub::adPrivacyShown() const
{
    return AdsConsentService::instance().privacyOptionsRequirement() == PrivacyOptionsRequirement::Required;
}

QString SettingsHub::versionLabel() const
{
    // The tag is worked out again on each read from the override, the pool and the configured
    // address, so a change of origin needs no more than versionChanged.
    return appVersionLabel(m_version, apiServerTag(ApiBaseUrlOverride::value(), ApiServerPool::instance().servers(),
                                                   AppConfig::apiBaseUrl()));
}

void SettingsHub::setResumeLastRead(bool enabled)
{
    ResumeLastReadNotifier::instance().requestEnabled(enabled);
}

void SettingsHub::openDownloads()
{
    ::openDownloads(AppRouter::instance(), NavTabsNotifier::instance().state());
}

void SettingsHub::openProgress()
{
    SettingsNeighbours::instance().openProgress();
}

void SettingsHub::openBlockedReaders()
{
    SettingsNeighbours::instance().openBlockedReaders();
}

void SettingsHub::openLanguageSheet()
{
    AppLanguage::instance().openSheet();
}

void SettingsHub::shareApp(double x, double y, double width, double height)
{
    std::optional<QRectF> origin;
    // Only a rectangle with a positive width and height counts as an origin: 10, 20, 0, 40 leaves
    // it unset.
    if (width > 0 && height > 0)
        origin = QRectF(x, y, width, height);
    ShareAppService::shareApp(origin);
}

void SettingsHub::showWhatsNew()
{
    [](SettingsHub *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        QList<WhatsNewRelease> releases;
        AppVersionInfo version;
        try {
            auto reading = whatsNewReleasesProvider();
            releases = co_await reading;
            auto readingVersion = appVersionProvider();
            version = co_await readingVersion;
        } catch (...) {
            co_return;
        }
        // The index is missing only for an empty list, and then no sheet opens; a running version
        // that has no notes starts at entry 0.
        const std::optional<int> start = whatsNewStartIndex(releases, version.version);
        if (!start || !owner)
            co_return;
        auto showing = WhatsNewSheet::instance().show({releases.at(*start)}, releases);
        co_await showing;
    }(this);
}

void SettingsHub::checkForUpdate()
{
    [](SettingsHub *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        DesktopUpdateCenter &center = DesktopUpdateCenter::instance();
        // Awaits the updater from the center instead of using m_updater, which is still unset when
        // the constructor's own request has not finished.
        auto making = center.updater();
        DesktopUpdater *updater = co_await making;
        if (!owner)
            co_return;
        self->watchUpdater(updater);
        // A manifest that is already known skips the check and leads straight to the dialog. This
        // is what makes a tap useful while a download or an installation is running, when
        // desktopUpdateRowEnabled() keeps the row enabled.
        if (!updater->state().manifest) {
            auto checking = updater->check();
            const std::optional<DesktopUpdateManifest> manifest = co_await checking;
            // Without a release no dialog opens; the row's subtitle, which follows the updater's
            // state, is what tells the reader the outcome.
            if (!manifest || !owner)
                co_return;
        }
        auto showing = center.showDialog();
        co_await showing;
    }(this);
}

void SettingsHub::showAdPrivacy()
{
    if (m_adBusy)
        return;
    m_adBusy = true;
    emit adPrivacyChanged();
    // The consent form reports its own failures to the log.
    AdsConsentService::instance().showPrivacyOptionsForm();
    m_adBusy = false;
    emit adPrivacyChanged();
}

QVariantMap SettingsHub::page(const QString &route) const
{
    const SettingsPage *page = SettingsPages::byRoute(route);
    // An unknown route gives an empty map, so a caller has to expect the keys to be absent.
    if (!page)
        return {};
    return {{QStringLiteral("route"), QString::fromLatin1(page->route)},
            {QStringLiteral("icon"), QString::fromLatin1(page->icon)},
            {QStringLiteral("titleKey"), QString::fromLatin1(page->titleKey)},
            {QStringLiteral("subtitleKey"), QString::fromLatin1(page->subtitleKey)}};
}

// The hub's own screen comes first, then the pages in table order. A page whose view is "Example"
// gets the URL ending in "Settings/Example.qml".
QList<QPair<QString, QUrl>> settingsScreens()
{
    const auto view = [](const QString &path) {
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/") + path + QStringLiteral(".qml"));
    };
    QList<QPair<QString, QUrl>> screens{{QStringLiteral("SettingsScreen"), view(QStringLiteral("SettingsScreen"))}};
    // Pages with an empty view string are left out. The test reads the first character, so a view
    // must not be null.
    for (const SettingsPage &page : SettingsPages::all())
        if (*page.view)
            screens << qMakePair(QString::fromLatin1(page.screen), view(QString::fromLatin1(page.view)));
    return screens;
}
