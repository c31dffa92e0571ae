import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Reader.Data
import Velmora.Settings
import Velmora.Settings.Prefs

// "/settings/download-prefs": the Wi-Fi rule, chapters kept ahead and behind, new chapters, and opening an
// imported book. Each control writes its one field of the reader settings at once.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsDownloadPrefsTitle")
    path: "/settings/download-prefs"
    readonly property var prefs: ReaderPrefsNotifier.prefs

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + 32 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            topPadding: 8
            // Walked by a screen reader, each row is one stop; the two choice rows keep each chip a stop of its own.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children, ["SettingsChoiceTile"])

            SettingsToggleTile {
                objectName: "wifiOnly"
                icon: "wifi"
                title: AppLocalizations.of.tr("settingsWifiOnlyTitle")
                subtitle: AppLocalizations.of.tr("settingsWifiOnlySubtitle")
                value: screen.prefs.downloadWifiOnly === true
                onToggled: (value) => ReaderPrefsNotifier.update({ downloadWifiOnly: value })
            }
            SettingsChoiceTile {
                objectName: "aheadChoices"
                icon: "download_for_offline"
                title: AppLocalizations.of.tr("settingsAutoAheadTitle")
                subtitle: AppLocalizations.of.tr("settingsAutoAheadSubtitle")
                values: [0, 5, 10, 20, 30]
                selected: screen.prefs.autoDownloadAhead !== undefined ? screen.prefs.autoDownloadAhead : 0
                onChosen: (value) => ReaderPrefsNotifier.update({ autoDownloadAhead: value })
            }
            SettingsChoiceTile {
                objectName: "behindChoices"
                icon: "auto_delete"
                title: AppLocalizations.of.tr("settingsAutoDeleteTitle")
                subtitle: AppLocalizations.of.tr("settingsAutoDeleteSubtitle")
                values: [0, 5, 10, 20]
                selected: screen.prefs.autoDeleteKeepBehind !== undefined ? screen.prefs.autoDeleteKeepBehind : 0
                onChosen: (value) => ReaderPrefsNotifier.update({ autoDeleteKeepBehind: value })
            }
            SettingsToggleTile {
                objectName: "autoNew"
                topHairline: false
                verticalPadding: 2
                subtitleColor: AppColors.textSecondary
                icon: "new_releases"
                title: AppLocalizations.of.tr("settingsAutoNewTitle")
                subtitle: AppLocalizations.of.tr("settingsAutoNewSubtitle")
                value: screen.prefs.autoDownloadNew === true
                onToggled: (value) => ReaderPrefsNotifier.update({ autoDownloadNew: value })
            }
            SettingsToggleTile {
                objectName: "openAfterImport"
                icon: "auto_stories"
                title: AppLocalizations.of.tr("settingsOpenAfterImportTitle")
                subtitle: AppLocalizations.of.tr("settingsOpenAfterImportSubtitle")
                value: screen.prefs.openBookAfterImport === true
                onToggled: (value) => ReaderPrefsNotifier.update({ openBookAfterImport: value })
            }
        }
    }
}
