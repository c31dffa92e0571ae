import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Backup

// "/settings/backup": a backup file of the library (export card) and bringing one back (restore card). The
// cards follow the export and restore states, which outlive the page.
FloatingSubpageScaffold {
    id: screen
    objectName: "backupScreen"
    property var args: ({})
    title: AppLocalizations.of.tr("backupTitle")
    path: "/settings/backup"
    readonly property bool busy: BackupExport.state === "running" || BackupRestore.state === "running"

    // While a job runs the page is not left: going back shows why and stops nothing.
    onBusyChanged: Navigation.holdPage(path, busy)
    Component.onCompleted: {
        BackupExport.checkAudiobooks()
        CloudBackup.refreshList()
        Navigation.holdPage(path, busy)
    }
    Component.onDestruction: Navigation.holdPage(path, false)
    Connections {
        target: Navigation
        function onLeaveRefused(refused) {
            if (refused === screen.path)
                AppNotices.showText(AppLocalizations.of.tr("backupBusyWarning"))
        }
    }
    Connections {
        target: BackupRestore
        function onPreviewReady() { BackupSheets.showRestoreSheet(screen) }
    }

    // Puts the list's entries in screen-reader stops; the section cards keep their controls as stops.
    function walk(entries) {
        ScreenReaderWalk.screenReaderWalkable(entries, ["BackupCard", "AutoBackupSection", "BookCloudSection"])
        column.walked = true
    }

    Flickable {
        id: flick
        objectName: "backupFlick"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32 + screen.contentPadding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        // Walked by a screen reader, each entry is a stop that scrolls into view: the cards keep each of their
        // controls a stop of its own, the reminder switch reads as one.
        Column {
            id: column
            x: 16; y: 16
            width: flick.width - 32
            spacing: 16
            property bool walked: false
            Component.onCompleted: screen.walk([exportCard, restoreCard, autoBackupSection].concat(slot.item ? [slot] : [], [reminderSwitch]))

            BackupCard {
                id: exportCard
                objectName: "exportCard"
                width: parent.width
                icon: "backup"
                title: AppLocalizations.of.tr("backupCreateTitle")
                subtitle: AppLocalizations.of.tr("backupCreateDescription")

                BackupProgressBlock {
                    visible: BackupExport.state === "running"
                    job: BackupExport
                }
                BackupButton {
                    objectName: "exportCancel"
                    visible: BackupExport.state === "running"
                    primary: false
                    text: AppLocalizations.of.tr("backupCancel")
                    onClicked: BackupExport.cancel()
                }
                BackupNoticeLine {
                    visible: BackupExport.state === "succeeded"
                    title: AppLocalizations.of.tr("backupReadyTitle")
                    // Once saved, the line below names the file: only the size is left to say.
                    detail: BackupExport.savedPath.length > 0 ? BackupExport.sizeText
                                                              : AppLocalizations.of.tr("backupReadySize", BackupExport.sizeText)
                }
                SavedFileLine {
                    Layout.fillWidth: true
                    Layout.leftMargin: 30
                    visible: BackupExport.state === "succeeded"
                    path: BackupExport.savedPath
                }
                BackupNoticeLine {
                    objectName: "exportError"
                    visible: BackupExport.state === "failed"
                    error: true
                    title: BackupExport.errorFile.length > 0 ? AppLocalizations.of.tr("exportFileNotSaved", BackupExport.errorFile)
                         : BackupExport.errorKey.length > 0 ? AppLocalizations.of.tr(BackupExport.errorKey) : ""
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "lastBackupLine"
                    visible: BackupExport.state === "idle" || BackupExport.state === "failed"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: BackupExport.lastBackupAt.length > 0 ? AppLocalizations.of.tr("backupLastAt", BackupExport.lastBackupAt)
                                                               : AppLocalizations.of.tr("backupNever")
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                }
                BackupButton {
                    objectName: "exportStart"
                    visible: BackupExport.state !== "running"
                    // Under a finished export's result the button stays enabled.
                    enabled: BackupExport.state === "succeeded" || !screen.busy
                    text: AppLocalizations.of.tr("backupCreateCta")
                    onClicked: BackupExport.exportAll()
                }
                BackupButton {
                    objectName: "exportChoose"
                    visible: BackupExport.state === "idle" || BackupExport.state === "failed"
                    primary: false
                    enabled: !screen.busy
                    text: AppLocalizations.of.tr("backupChooseItems")
                    onClicked: BackupSheets.showSelectionSheet(screen)
                }
                RowLayout {
                    objectName: "audiobookSwitch"
                    visible: BackupExport.hasAudiobooks && (BackupExport.state === "idle" || BackupExport.state === "failed")
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("backupIncludeAudiobooks")
                            color: AppColors.text
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("backupIncludeAudiobooksDescription")
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }
                    AppSwitch {
                        checked: BackupExport.includeAudiobooks
                        Material.accent: AppColors.accent
                        onToggled: BackupExport.includeAudiobooks = checked
                    }
                }
            }

            BackupCard {
                id: restoreCard
                objectName: "restoreCard"
                width: parent.width
                icon: "restore"
                title: AppLocalizations.of.tr("backupRestoreTitle")
                subtitle: AppLocalizations.of.tr("backupRestoreDescription")

                BackupProgressBlock {
                    visible: BackupRestore.state === "running" || BackupRestore.opening
                    job: BackupRestore
                }
                ColumnLayout {
                    objectName: "restoreSummary"
                    visible: BackupRestore.state === "done"
                    Layout.fillWidth: true
                    spacing: 4
                    BackupNoticeLine {
                        title: AppLocalizations.of.tr("backupRestoreDoneTitle")
                        detail: AppLocalizations.of.tr("backupRestoreDoneSummary", BackupRestore.novelsAdded, BackupRestore.chaptersRestored)
                    }
                    Repeater {
                        model: [
                            BackupRestore.booksRestored > 0 ? AppLocalizations.of.tr("backupBooksRestored", BackupRestore.booksRestored) : "",
                            BackupRestore.voicesToReinstall > 0 ? AppLocalizations.of.tr("backupTtsReinstall", BackupRestore.voicesToReinstall) : "",
                            BackupRestore.chaptersNotCopied > 0 ? AppLocalizations.of.tr("backupSkippedFiles", BackupRestore.chaptersNotCopied) : ""
                        ]
                        delegate: Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            visible: modelData.length > 0
                            Layout.leftMargin: 30
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: modelData
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                        }
                    }
                    // Each kind of file the restore left out, and why.
                    Repeater {
                        objectName: "restoreSkippedNotes"
                        model: BackupRestore.skippedNotes
                        delegate: Text {
                            textFormat: Text.PlainText
                            required property var modelData
                            Layout.leftMargin: 30
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: AppLocalizations.of.tr(modelData.key, modelData.count)
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                        }
                    }
                }
                BackupNoticeLine {
                    objectName: "restoreError"
                    visible: BackupRestore.state === "failed"
                    error: true
                    title: BackupRestore.errorKey.length > 0 ? AppLocalizations.of.tr(BackupRestore.errorKey) : ""
                }
                BackupButton {
                    objectName: "restorePick"
                    visible: BackupRestore.state !== "running"
                    primary: BackupRestore.state !== "done"
                    enabled: !BackupRestore.opening && (BackupRestore.state === "done" || !screen.busy)
                    text: AppLocalizations.of.tr("backupRestoreCta")
                    onClicked: BackupRestore.pickFile()
                }
            }

            AutoBackupSection {
                id: autoBackupSection
                objectName: "autoBackupSection"
                width: parent.width
                busy: screen.busy
            }

            // The book cloud's section, when that feature is built in: it fills the slot with its view.
            Loader {
                id: slot
                objectName: "bookCloudSectionSlot"
                width: parent.width
                active: BackupScreenSlots.cloudSection.toString() !== ""
                source: BackupScreenSlots.cloudSection
                visible: item !== null && item.wanted === true
                // A section loaded after the page was made is walked as the cloud's card.
                onLoaded: if (column.walked && slot.parent === column) screen.walk([slot])
            }

            RowLayout {
                id: reminderSwitch
                objectName: "reminderSwitch"
                width: parent.width
                Layout.leftMargin: 16
                Layout.rightMargin: 4
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: AppLocalizations.of.tr("backupReminderToggle")
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: AppLocalizations.of.tr("backupReminderToggleDescription")
                        color: AppColors.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
                AppSwitch {
                    checked: BackupExport.reminderEnabled
                    Material.accent: AppColors.accent
                    onToggled: BackupExport.reminderEnabled = checked
                }
            }
        }
    }
}
