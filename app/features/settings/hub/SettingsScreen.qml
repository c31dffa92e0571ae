import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.AppInfo
import Velmora.Settings
import Velmora.Settings.Admin

// "/settings": every preference screen, the account, the data tools, help and sharing, in one scrolling list of
// rows under section labels. The hub keeps nothing between visits; each row follows the service it shows.
Rectangle {
    id: screen
    property var args: ({})
    color: AppColors.background

    SettingsHub { id: hub }

    component Gap: Item { width: 1; height: 20 }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.height + 140
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        SettingsDesktopColumn {
            width: flick.width
            height: column.height
            Column {
                id: column
                width: parent.width
                topPadding: 28
                // Walked by a screen reader, each row (gaps aside) is one stop read as one, scrolled into view.
                Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children)

                Text {
                    textFormat: Text.PlainText
                    objectName: "settingsHeading"
                    leftPadding: 20
                    bottomPadding: 16
                    text: AppLocalizations.of.tr("settingsTitle")
                    font: AppTheme.font(AppTheme.serifFamily, 30, 500)
                    color: AppColors.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                SettingsPageTile {
                    objectName: "accountRow"
                    page: hub.page("/settings/account")
                    accent: true
                    title: hub.accountTitle
                    subtitle: hub.accountSubtitle
                }
                SettingsHubTile {
                    objectName: "coinsRow"
                    title: AppLocalizations.of.tr("settingsCoinsRewardsTitle")
                    subtitle: hub.coinsSubtitle
                    // The wallet's own coin, loaded by address; the coin-shaped icon where the wallet's view is
                    // not there to load.
                    leading: Component {
                        Item {
                            width: 22
                            height: 22
                            Loader {
                                id: coin
                                objectName: "coinGlyph"
                                anchors.fill: parent
                                source: "qrc:/qt/qml/Velmora/Wallet/CoinIcon.qml"
                                onLoaded: item.size = 22
                            }
                            AppIcon {
                                visible: coin.status !== Loader.Ready
                                anchors.centerIn: parent
                                name: "monetization_on"
                                size: 22
                                color: AppColors.accent
                            }
                        }
                    }
                    onTapped: Navigation.push("/wallet")
                }

                Gap {}
                SettingsHubSection { label: AppLocalizations.of.tr("readerSettingsTabReading") }
                SettingsPageTile {
                    objectName: "readerPrefsRow"
                    page: hub.page("/settings/reader-prefs")
                }
                SettingsPageTile {
                    page: hub.page("/settings/tts-prefs")
                }
                SettingsPageTile {
                    page: hub.page("/settings/ambience")
                }
                SettingsPageTile {
                    page: hub.page("/settings/ai")
                }
                SettingsPageTile {
                    page: hub.page("/settings/vocabulary")
                }

                Gap { visible: hub.progressShown }
                SettingsHubSection {
                    visible: hub.progressShown
                    label: AppLocalizations.of.tr("settingsSectionYourReading")
                }
                SettingsHubTile {
                    objectName: "progressRow"
                    visible: hub.progressShown
                    icon: "auto_awesome"
                    title: AppLocalizations.of.tr("progressSettingsTile")
                    subtitle: hub.progressSubtitle
                    onTapped: hub.openProgress()
                }

                Gap {}
                SettingsHubSection { label: AppLocalizations.of.tr("settingsSectionData") }
                SettingsPageTile {
                    page: hub.page("/settings/download-prefs")
                }
                SettingsHubTile {
                    objectName: "downloadsRow"
                    visible: hub.downloadsShown
                    icon: "cloud_download"
                    title: AppLocalizations.of.tr("notifChannelDownloadsName")
                    onTapped: hub.openDownloads()
                }
                SettingsPageTile {
                    page: hub.page("/settings/update-status")
                }
                SettingsPageTile {
                    page: hub.page("/settings/storage")
                }
                SettingsPageTile {
                    page: hub.page("/settings/backup")
                }

                Gap {}
                SettingsHubSection { label: AppLocalizations.of.tr("settingsSectionApp") }
                SettingsPageTile {
                    objectName: "appearanceRow"
                    page: hub.page("/settings/appearance")
                    subtitle: hub.appearanceSummary
                }
                SettingsHubTile {
                    objectName: "languageRow"
                    icon: "translate"
                    title: AppLocalizations.of.tr("settingsLanguageTitle")
                    subtitle: AppLanguage.currentLabel
                    onTapped: hub.openLanguageSheet()
                }
                SettingsPageTile {
                    page: hub.page("/settings/shortcuts")
                }
                SettingsHubTile {
                    objectName: "updateRow"
                    visible: hub.updateShown
                    icon: "system_update"
                    accent: hub.updateAvailable
                    title: AppLocalizations.of.tr("desktopUpdateCheck")
                    subtitle: hub.updateSubtitle
                    tappable: hub.updateEnabled
                    onTapped: hub.checkForUpdate()
                }
                SettingsPageTile {
                    page: hub.page("/settings/notifications")
                }
                SettingsToggleTile {
                    objectName: "resumeRow"
                    topHairline: false
                    icon: "restore"
                    title: AppLocalizations.of.tr("settingsResumeLastReadTitle")
                    subtitle: AppLocalizations.of.tr("settingsResumeLastReadSubtitle")
                    value: hub.resumeLastRead
                    onToggled: (value) => hub.setResumeLastRead(value)
                }

                Gap {}
                SettingsHubSection { label: AppLocalizations.of.tr("settingsCommunityTitle") }
                SettingsHubTile {
                    icon: "tag"
                    title: AppLocalizations.of.tr("settingsCommunityTitle")
                    subtitle: AppLocalizations.of.tr("settingsCommunitySubtitle")
                    onTapped: Navigation.push("/channels")
                }
                SettingsHubTile {
                    objectName: "blockedRow"
                    visible: hub.blockedShown
                    icon: "block"
                    title: AppLocalizations.of.tr("communityBlockedReadersTitle")
                    subtitle: hub.blockedSubtitle
                    onTapped: hub.openBlockedReaders()
                }
                SettingsHubTile {
                    id: shareRow
                    objectName: "shareRow"
                    icon: "share"
                    title: AppLocalizations.of.tr("settingsShareAppTitle")
                    subtitle: AppLocalizations.of.tr("settingsShareAppSubtitle")
                    onTapped: {
                        const origin = shareRow.mapToGlobal(0, 0)
                        hub.shareApp(origin.x, origin.y, shareRow.width, shareRow.height)
                    }
                }

                Gap {}
                SettingsHubSection { label: AppLocalizations.of.tr("settingsSectionSupport") }
                SettingsPageTile {
                    page: hub.page("/settings/faq")
                }
                SettingsPageTile {
                    page: hub.page("/settings/feedback")
                }
                SettingsHubTile {
                    icon: "auto_awesome"
                    title: AppLocalizations.of.tr("settingsWhatsNewTitle")
                    subtitle: AppLocalizations.of.tr("settingsWhatsNewSubtitle")
                    onTapped: hub.showWhatsNew()
                }

                Gap { visible: hub.adPrivacyShown }
                SettingsHubSection {
                    visible: hub.adPrivacyShown
                    label: AppLocalizations.of.tr("settingsSectionPrivacy")
                }
                SettingsHubTile {
                    objectName: "adPrivacyRow"
                    visible: hub.adPrivacyShown
                    icon: "privacy_tip"
                    title: AppLocalizations.of.tr("settingsAdPrivacyTitle")
                    subtitle: AppLocalizations.of.tr("settingsAdPrivacySubtitle")
                    tappable: !hub.adPrivacyBusy
                    onTapped: hub.showAdPrivacy()
                }

                // Fixed English: the administrator's pages are not translated.
                Gap { visible: hub.isAdmin }
                SettingsHubSection { visible: hub.isAdmin; label: "Admin" }
                SettingsHubTile {
                    objectName: "adminRow"
                    visible: hub.isAdmin
                    icon: "dns"
                    accent: true
                    title: "API endpoint"
                    subtitle: "Override the backend base URL"
                    onTapped: Navigation.push("/settings/admin/api-endpoint")
                }

                Item { width: 1; height: 36 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Velmora"
                    font: AppTheme.font(AppTheme.serifFamily, 14, 400)
                    color: AppColors.textMuted
                }
                Item { width: 1; height: 4 }
                Text {
                    textFormat: Text.PlainText
                    id: versionLabel
                    objectName: "versionLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: hub.versionLabel
                    font: AppTheme.font(AppTheme.monoFamily, 11, 400)
                    color: AppColors.textMuted
                    // Five seconds of pressing opens the server switcher; nothing shows that it can.
                    TapHandler {
                        longPressThreshold: 5
                        onLongPressed: serverSheet.open()
                    }
                }
            }
        }
    }

    TopEdgeFade { z: 2 }

    ApiServerSwitcherSheet {
        id: serverSheet
        objectName: "serverSwitcherSheet"
        parent: Overlay.overlay
    }
}
