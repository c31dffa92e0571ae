import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Backup

// The automatic cloud backup: the switch, how often, Wi-Fi only, imported books, "Back up now" with the job's
// status, and the account's cloud copies with restore and delete. Holds no state of its own.
BackupCard {
    id: section
    objectName: "autoBackupSection"
    // A manual export or restore runs on the page.
    property bool busy: false
    readonly property bool locked: busy || CloudBackup.jobState === "uploading" || CloudBackup.jobState === "downloading"
    readonly property color failure: Qt.rgba(201 / 255, 123 / 255, 107 / 255, 1)
    icon: "cloud_upload"
    iconOutlined: true
    title: AppLocalizations.of.tr("autoBackupTitle")
    subtitle: AppLocalizations.of.tr("autoBackupDescriptionDesktop")

    component ToggleRow: RowLayout {
        id: toggle
        property string title
        property string description
        property bool value
        property bool interactive: true
        signal flipped(bool on)
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: toggle.title
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                visible: toggle.description.length > 0
                Layout.fillWidth: true
                text: toggle.description
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        AppSwitch {
            checked: toggle.value
            enabled: toggle.interactive
            Material.accent: AppColors.accent
            onToggled: {
                toggle.flipped(checked)
                // The switch shows what is stored: a click that stores nothing leaves it as it was.
                checked = Qt.binding(() => toggle.value)
            }
        }
    }

    ToggleRow {
        objectName: "autoBackupToggle"
        title: AppLocalizations.of.tr("autoBackupToggle")
        value: CloudBackup.enabled && CloudBackup.signedIn
        interactive: !section.locked
        onFlipped: on => {
            if (on && !CloudBackup.signedIn) {
                // Signed out: the account screen first; the setting stays off.
                Navigation.push("/settings/account")
                return
            }
            CloudBackup.setEnabled(on)
        }
    }

    ColumnLayout {
        objectName: "autoBackupOptions"
        visible: CloudBackup.signedIn && CloudBackup.enabled
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            // The chips stand 6 apart.
            spacing: 6
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("autoBackupFrequency")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Repeater {
                model: [
                    { name: "daily", key: "autoBackupFrequencyDaily" },
                    { name: "weekly", key: "autoBackupFrequencyWeekly" },
                    { name: "monthly", key: "autoBackupFrequencyMonthly" }
                ]
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool selected: CloudBackup.interval === modelData.name
                    objectName: "frequency_" + modelData.name
                    implicitWidth: chipText.implicitWidth + 24
                    implicitHeight: 30
                    radius: 15
                    color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.1) : "transparent"
                    border.width: 1
                    border.color: selected ? AppColors.accent : AppColors.hairline
                    opacity: section.locked ? 0.5 : 1
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr(chip.modelData.key)
                        color: chip.selected ? AppColors.accentInk : AppColors.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: chip.selected ? Font.DemiBold : Font.Normal
                    }
                    TapHandler {
                        enabled: !section.locked
                        onTapped: CloudBackup.setInterval(chip.modelData.name)
                    }
                }
            }
        }
        ToggleRow {
            objectName: "autoBackupWifiOnly"
            title: AppLocalizations.of.tr("autoBackupWifiOnly")
            description: AppLocalizations.of.tr("autoBackupWifiOnlyDescription")
            value: CloudBackup.wifiOnly
            interactive: !section.locked
            onFlipped: on => CloudBackup.setWifiOnly(on)
        }
        ToggleRow {
            objectName: "autoBackupIncludeBooks"
            title: AppLocalizations.of.tr("autoBackupIncludeBooks")
            description: AppLocalizations.of.tr("autoBackupIncludeBooksDescription")
            value: CloudBackup.includeBooks
            interactive: !section.locked
            onFlipped: on => CloudBackup.setIncludeBooks(on)
        }
    }

    // The job's status: the transfer under way, the last failure, or when the last cloud backup was made.
    ColumnLayout {
        objectName: "autoBackupStatus"
        visible: CloudBackup.signedIn
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 6
        readonly property bool moving: CloudBackup.jobState === "uploading" || CloudBackup.jobState === "downloading"
        Text {
            textFormat: Text.PlainText
            visible: parent.moving
            Layout.fillWidth: true
            text: AppLocalizations.of.tr(CloudBackup.jobState === "downloading" ? "autoBackupDownloading" : "autoBackupUploading",
                                         CloudBackup.percentText)
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
        AppProgressBar {
            visible: parent.moving
            Layout.fillWidth: true
            implicitHeight: 4
            value: CloudBackup.fraction
            indeterminate: CloudBackup.fraction <= 0
            Material.accent: AppColors.accent
        }
        Text {
            textFormat: Text.PlainText
            objectName: "autoBackupError"
            visible: CloudBackup.jobState === "failed"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: CloudBackup.errorKey.length > 0 ? AppLocalizations.of.tr(CloudBackup.errorKey) : ""
            color: section.failure
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
        Text {
            textFormat: Text.PlainText
            objectName: "autoBackupLast"
            visible: CloudBackup.jobState === "idle"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: CloudBackup.lastAt.length > 0 ? AppLocalizations.of.tr("autoBackupLastAt", CloudBackup.lastAt)
                                                : AppLocalizations.of.tr("autoBackupNever")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
        RowLayout {
            visible: CloudBackup.jobState === "idle" && CloudBackup.skippedBooks > 0
            Layout.fillWidth: true
            spacing: 6
            AppIcon { name: "info_outline"; size: 16; color: AppColors.textSecondary }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("autoBackupSkippedBooks", CloudBackup.skippedBooks)
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
            }
        }
        BackupButton {
            objectName: "autoBackupNow"
            primary: false
            enabled: !section.locked
            text: AppLocalizations.of.tr("autoBackupNowCta")
            onClicked: CloudBackup.startBackUpNow()
        }
    }

    // The account's cloud copies; restore and delete stay active while the section is locked.
    ColumnLayout {
        objectName: "cloudBackupList"
        visible: CloudBackup.signedIn
        Layout.fillWidth: true
        spacing: 6
        AppProgressBar {
            visible: CloudBackup.listLoading
            Layout.fillWidth: true
            implicitHeight: 2
            indeterminate: true
            Material.accent: AppColors.accent
        }
        Rectangle {
            visible: !CloudBackup.listLoading && CloudBackup.backups.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 6
            implicitHeight: 1
            color: AppColors.hairline
        }
        Text {
            textFormat: Text.PlainText
            visible: !CloudBackup.listLoading && CloudBackup.backups.length > 0
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("cloudBackupsTitle")
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            visible: !CloudBackup.listLoading && CloudBackup.backups.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("cloudBackupsKept", CloudBackup.keepCount)
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
        }
        // The rows hide while the list loads instead of going: emptying the model on every load destroyed them
        // inside this layout, and Qt Quick Layouts could then still lay out a row already deleted (a crash).
        Repeater {
            model: CloudBackup.backups
            delegate: RowLayout {
                id: backupRow
                required property var modelData
                objectName: "cloudBackupRow"
                visible: !CloudBackup.listLoading
                Layout.fillWidth: true
                spacing: 4
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: backupRow.modelData.when
                            color: AppColors.text
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                        }
                        Rectangle {
                            objectName: "milestoneBadge"
                            visible: backupRow.modelData.milestone
                            implicitWidth: badgeText.implicitWidth + 10
                            implicitHeight: badgeText.implicitHeight + 4
                            radius: 4
                            color: AppColors.hairline
                            Text {
                                textFormat: Text.PlainText
                                id: badgeText
                                anchors.centerIn: parent
                                text: AppLocalizations.of.tr("cloudBackupMilestone")
                                color: AppColors.textSecondary
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 11
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: AppLocalizations.of.tr("cloudBackupRowDetails", backupRow.modelData.device, backupRow.modelData.size)
                        color: AppColors.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                    }
                }
                HeaderIconButton {
                    objectName: "cloudBackupRestore"
                    icon: "restore"
                    tooltip: AppLocalizations.of.tr("cloudBackupRestoreCta")
                    onTapped: CloudBackup.restore(backupRow.modelData.id)
                }
                HeaderIconButton {
                    objectName: "cloudBackupDelete"
                    icon: "delete_outline"
                    tooltip: AppLocalizations.of.tr("cloudBackupDelete")
                    onTapped: {
                        deleteDialog.backupId = backupRow.modelData.id
                        deleteDialog.open()
                    }
                }
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "cloudBackupDeleteDialog"
        property string backupId
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(400, (parent ? parent.width : 400) - 48)
        Material.background: AppColors.surfaceRaised
        contentItem: Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("cloudBackupDeleteConfirm")
            wrapMode: Text.Wrap
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
        }
        footer: DialogButtonBox {
            Material.background: "transparent"
            Button {
                objectName: "cloudBackupDeleteCancel"
                flat: true
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("backupCancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "cloudBackupDeleteConfirm"
                flat: true
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("cloudBackupDelete")
                Material.foreground: section.failure
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: CloudBackup.confirmDelete(backupId)
    }
}
