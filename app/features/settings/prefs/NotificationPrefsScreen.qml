import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings
import Velmora.Settings.Prefs

// "/settings/notifications": one switch per kind of system notice and the reading reminder's hour. Every
// switch shows the stored row and writes through the notifier; nothing is saved here.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsNotificationsTitle")
    path: "/settings/notifications"

    NotificationPrefsNotifier { id: prefs }
    // Notices are always allowed at the system level on this desktop build.
    property bool systemEnabled: NotificationPrefsSystem.enabled()
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                screen.systemEnabled = NotificationPrefsSystem.enabled()
        }
    }

    StyledBusyIndicator {
        objectName: "prefsLoading"
        anchors.centerIn: parent
        visible: !prefs.loaded && prefs.error.length === 0
        running: visible
        width: 32
        height: 32
        Material.accent: AppColors.accent
    }
    Text {
        textFormat: Text.PlainText
        objectName: "prefsError"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !prefs.loaded && prefs.error.length > 0
        text: AppLocalizations.of.tr("commonErrorWithDetail", prefs.error)
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
    }

    component NotifSwitch: SettingsToggleTile {
        property string field
        signal fieldToggled(string field, bool value)
        topHairline: false
        onToggled: (value) => fieldToggled(field, value)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: prefs.loaded
        contentHeight: column.height + 48 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            topPadding: 12
            // Walked by a screen reader, each row (the banner, the section label, every switch and the hour row)
            // is one stop read as one, scrolled into view.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children)

            Rectangle {
                objectName: "systemOffBanner"
                visible: !screen.systemEnabled
                x: 16
                width: parent.width - 32
                height: visible ? bannerRow.implicitHeight + 24 : 0
                radius: 12
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10)
                Row {
                    id: bannerRow
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    spacing: 12
                    AppIcon { name: "notifications_off"; size: 22; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        width: parent.width - 22 - 12 - openButton.width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: AppLocalizations.of.tr("settingsNotificationsSystemOffTitle")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: AppLocalizations.of.tr("settingsNotificationsSystemOffSubtitle")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            color: AppColors.textSecondary
                        }
                    }
                    Button {
                        font.capitalization: Font.MixedCase
                        id: openButton
                        flat: true
                        text: AppLocalizations.of.tr("communityOpenAction")
                        onClicked: NotificationPrefsSystem.openSystemSettings()
                    }
                }
            }

            SettingsSectionLabel {
                upperCase: true
                topPadding: 16
                bottomPadding: 6
                label: AppLocalizations.of.tr("settingsNotificationsSectionChannels")
            }
            NotifSwitch {
                objectName: "switch_downloads"
                field: "downloads"
                onFieldToggled: (field, value) => prefs.requestSwitch(field, value)
                icon: "download_done"
                title: AppLocalizations.of.tr("settingsNotificationsDownloadTitle")
                subtitle: AppLocalizations.of.tr("settingsNotificationsDownloadSubtitle")
                value: prefs.downloadsEnabled
            }
            NotifSwitch {
                objectName: "switch_readingReminder"
                field: "readingReminder"
                onFieldToggled: (field, value) => prefs.requestSwitch(field, value)
                icon: "menu_book"
                title: AppLocalizations.of.tr("settingsNotificationsReminderTitle")
                subtitle: AppLocalizations.of.tr("settingsNotificationsReminderSubtitle")
                value: prefs.readingReminderEnabled
            }
            SettingsNavTile {
                id: hourRow
                objectName: "reminderHourRow"
                visible: prefs.readingReminderEnabled
                icon: "schedule"
                title: AppLocalizations.of.tr("settingsNotificationsReminderTime")
                subtitle: ""
                trailing: Component {
                    Row {
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            objectName: "reminderHourText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: prefs.hourText(prefs.readingReminderHour)
                            font: AppTheme.font(AppTheme.monoFamily, 13, 600)
                            color: AppColors.accentText
                        }
                        AppIcon { name: "chevron_right"; size: 18; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                onTapped: hourPicker.openAt(prefs.readingReminderHour)
            }
            NotifSwitch {
                objectName: "switch_newChapter"
                field: "newChapter"
                onFieldToggled: (field, value) => prefs.requestSwitch(field, value)
                icon: "auto_stories"
                title: AppLocalizations.of.tr("settingsNotificationsNewChaptersTitle")
                subtitle: AppLocalizations.of.tr("settingsNotificationsNewChaptersSubtitle")
                value: prefs.newChapterEnabled
            }
            NotifSwitch {
                objectName: "switch_coinAvailable"
                field: "coinAvailable"
                onFieldToggled: (field, value) => prefs.requestSwitch(field, value)
                icon: "toll"
                title: AppLocalizations.of.tr("settingsNotificationsCoinsTitle")
                subtitle: AppLocalizations.of.tr("settingsNotificationsCoinsSubtitle")
                value: prefs.coinAvailableEnabled
            }
            NotifSwitch {
                objectName: "switch_communityReplies"
                field: "communityReplies"
                onFieldToggled: (field, value) => prefs.requestSwitch(field, value)
                icon: "forum"
                title: AppLocalizations.of.tr("settingsNotificationsCommunityTitle")
                subtitle: AppLocalizations.of.tr("settingsNotificationsCommunitySubtitle")
                value: prefs.communityRepliesEnabled
            }
            NotifSwitch {
                objectName: "switch_announcements"
                field: "announcements"
                onFieldToggled: (field, value) => prefs.requestSwitch(field, value)
                icon: "campaign"
                title: AppLocalizations.of.tr("settingsNotificationsAnnouncementsTitle")
                subtitle: AppLocalizations.of.tr("settingsNotificationsAnnouncementsSubtitle")
                value: prefs.announcementsEnabled
            }
        }
    }

    ReminderHourPicker {
        id: hourPicker
        objectName: "reminderHourPicker"
        onPicked: (hour12, pm) => prefs.requestReminderHour(prefs.hourOfDay(hour12, pm))
    }
}
