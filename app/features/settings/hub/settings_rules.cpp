/*
 * Turns account, theme, update and server state into the texts and flags that the settings hub
 * shows. The functions keep no state of their own: they work from their arguments and the
 * localized texts. In several of them the order of the tests is the rule, since the first match
 * wins, so moving a test changes what the reader sees.
 */
#include "features/settings/hub/settings_rules.h"

#include "shared/app_info/app_version.h"
#include "shared/app_info/whats_new.h"
#include "core/theme/accent_notifier.h"
#include "features/auth/domain/account_state.h"
#include "l10n/gen/keys/desktop.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"

QString settingsAccountTitle(const AppAuthState &auth, const QString &nickname)
{
    // Loading or failed counts as a guest.
    if (!auth.signedIn())
        return L10n::settingsSignInRegister();
    // A nickname of spaces alone counts as none and falls through to the email, then to the
    // generic title.
    if (const QString name = nickname.trimmed(); !name.isEmpty())
        return name;
    if (!auth.email.isEmpty())
        return auth.email;
    return L10n::settingsAccountTitle();
}

QString settingsAccountSubtitle(const AppAuthState &auth)
{
    return auth.signedIn() ? L10n::settingsSignedInSubtitle() : L10n::settingsReadingAsGuest();
}

QString appearanceSummary(AppThemeModeValues::Mode mode, const AccentChoice &accent, bool amoled, bool eink)
{
    QStringList parts;
    switch (mode) {
    case AppThemeModeValues::System: parts << L10n::readerSpreadAuto(); break;
    case AppThemeModeValues::Light: parts << L10n::settingsThemeLight(); break;
    case AppThemeModeValues::Dark: parts << L10n::settingsThemeDark(); break;
    }
    // The gold preset and switches that are off add nothing: dark mode with the gold preset and
    // amoled on gives two parts.
    if (accent.isCustom() || accent.preset() != AppAccent::gold)
        parts << accentName(AccentTexts(), accent);
    if (amoled)
        parts << L10n::settingsAmoledTitle();
    if (eink)
        parts << L10n::settingsEinkTitle();
    return parts.join(QStringLiteral(" · "));
}

QString appVersionDisplay(const AppVersionInfo &info)
{
    // Version "2.4.0" with build "57" gives "2.4.0 (57)"; without a build the brackets are left
    // out.
    if (info.buildNumber.isEmpty())
        return info.version;
    return info.version + QStringLiteral(" (") + info.buildNumber + QLatin1Char(')');
}

QString desktopUpdateSubtitle(const DesktopUpdateState &state, const std::optional<AppVersionInfo> &version)
{
    if (state.phase == DesktopUpdatePhase::checking)
        return L10n::desktopUpdateChecking();
    if (state.phase == DesktopUpdatePhase::upToDate)
        return L10n::desktopUpdateUpToDate();
    // A failure is reported only when no release is known; with a manifest the text goes on to
    // name the available version.
    if (state.phase == DesktopUpdatePhase::failed && !state.manifest)
        return L10n::desktopUpdateCheckFailed();
    if (state.manifest)
        return L10n::desktopUpdateAvailable(state.manifest->version);
    if (version)
        return L10n::settingsVersionLabel(appVersionDisplay(*version));
    return {};
}

bool desktopUpdateRowEnabled(const DesktopUpdateState &state)
{
    // A busy phase disables the row only while no release is known; with one, the row can still
    // open the dialog.
    switch (state.phase) {
    case DesktopUpdatePhase::checking:
    case DesktopUpdatePhase::downloading:
    case DesktopUpdatePhase::verifying:
    case DesktopUpdatePhase::installing: return state.manifest.has_value();
    default: return true;
    }
}

std::optional<QString> apiServerTag(const std::optional<QString> &baseUrlOverride, const QList<ApiServer> &servers,
                                    const QString &configuredBaseUrl)
{
    // A non-empty override is tagged as custom even when it equals a pool address, because the
    // pool is not looked at first.
    if (baseUrlOverride && !baseUrlOverride->isEmpty())
        return QStringLiteral("S·custom");
    if (servers.size() <= 1)
        return std::nullopt;
    for (int i = 0; i < servers.size(); ++i) {
        // Addresses are compared as exact text, so a differing trailing slash finds no match. A
        // match on the second server gives "S2".
        if (servers.at(i).url == configuredBaseUrl)
            return QStringLiteral("S") + QString::number(i + 1);
    }
    return std::nullopt;
}

QString appVersionLabel(const std::optional<AppVersionInfo> &version, const std::optional<QString> &tag)
{
    if (!version)
        return {};
    const QString text = L10n::settingsVersionLabel(appVersionDisplay(*version));
    // An empty label stays empty, so the tag never stands alone.
    if (!tag || text.isEmpty())
        return text;
    return text + QStringLiteral("  ·  ") + *tag;
}

std::optional<int> whatsNewStartIndex(const QList<WhatsNewRelease> &releases, const QString &runningVersion)
{
    if (releases.isEmpty())
        return std::nullopt;
    for (int i = 0; i < releases.size(); ++i) {
        if (releases.at(i).version == runningVersion)
            return i;
    }
    // With notes for "3.2" and "3.1", running "3.1" gives 1, while an unlisted "2.9" ends here and
    // gives 0.
    return 0;
}
