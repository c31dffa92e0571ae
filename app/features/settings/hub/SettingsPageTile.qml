import QtQuick
import Velmora.L10n
import Velmora.Components

// A hub row that opens a settings page: its icon, its name and its second line are the page's own
// (`SettingsHub.page`). A row whose texts follow a service binds `title` or `subtitle` itself.
SettingsHubTile {
    // SettingsHub.page(route)
    required property var page
    icon: page.icon
    title: AppLocalizations.of.tr(page.titleKey)
    subtitle: page.subtitleKey.length > 0 ? AppLocalizations.of.tr(page.subtitleKey) : ""
    onTapped: Navigation.push(page.route)
}
