import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.BookIntake

// "/books/folders": the linked folders with their state, add, sync one or all, relink, subfolders, unlink and
// the files that could not be imported. Every sync ends with one message.
FloatingSubpageScaffold {
    id: screen
    property var args
    title: AppLocalizations.of.tr("booksFolderTitle")
    path: "/books/folders"
    property var folders: LinkedFolders.folders
    property bool loaded: LinkedFolders.loaded
    property bool anySyncing: LinkedFolders.anySyncing

    actions: [
        ToolButton {
            visible: screen.folders.length > 1
            enabled: !screen.anySyncing
            ToolTip.text: AppLocalizations.of.tr("booksFolderSyncAll")
            ToolTip.visible: hovered
            contentItem: AppIcon { name: "sync"; size: 20; color: parent.enabled ? AppColors.text : AppColors.textMuted }
            onClicked: LinkedFolders.syncAll()
        }
    ]

    Flickable {
        anchors.fill: parent
        contentHeight: list.implicitHeight + 32
        clip: true
        Column {
            id: list
            visible: screen.loaded
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Text {
                textFormat: Text.PlainText
                visible: screen.folders.length === 0
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("booksFolderEmpty")
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            Repeater {
                model: screen.folders
                delegate: Rectangle {
                    required property var modelData
                    width: list.width
                    height: row.implicitHeight + 24
                    radius: 14
                    color: AppColors.surfaceRaised
                    border.width: 1
                    border.color: AppColors.hairline
                    Row {
                        id: row
                        x: 14
                        y: 12
                        width: parent.width - 28
                        spacing: 12
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "folder"
                            size: 24
                            color: AppColors.accent
                        }
                        Column {
                            width: row.width - 24 - action.width - menuButton.width - 36
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: modelData.name
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                color: AppColors.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: modelData.status
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: modelData.warn ? "#C97B6B" : AppColors.textSecondary
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: modelData.failedCount > 0 && !modelData.syncing
                                text: modelData.failedText
                                font.pixelSize: 12
                                font.underline: true
                                color: "#C97B6B"
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: failedSheet.showFor(modelData.uuid)
                                }
                            }
                        }
                        Item {
                            id: action
                            width: Math.max(40, relinkButton.visible ? relinkButton.implicitWidth : 40)
                            height: 40
                            anchors.verticalCenter: parent.verticalCenter
                            StyledBusyIndicator {
                                anchors.centerIn: parent
                                visible: modelData.syncing
                                running: visible
                                width: 24
                                height: 24
                            }
                            Button {
                                id: relinkButton
                                font.capitalization: Font.MixedCase
                                anchors.centerIn: parent
                                visible: !modelData.syncing && modelData.needsRelink
                                flat: true
                                text: AppLocalizations.of.tr("booksFolderPickAgain")
                                onClicked: LinkedFolders.relink(modelData.uuid)
                            }
                            ToolButton {
                                anchors.centerIn: parent
                                visible: !modelData.syncing && !modelData.needsRelink
                                ToolTip.text: AppLocalizations.of.tr("booksFolderSync")
                                ToolTip.visible: hovered
                                contentItem: AppIcon { name: "sync"; size: 20; color: AppColors.accent }
                                onClicked: LinkedFolders.syncFolder(modelData.uuid)
                            }
                        }
                        ToolButton {
                            id: menuButton
                            objectName: "folderMenuButton"
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: !modelData.syncing
                            contentItem: AppIcon { name: "more_vert"; size: 20; color: parent.enabled ? AppColors.text : AppColors.textMuted }
                            // The menu opens below the button with its right edge on the button's, so it stays
                            // on the card and in the window, and is as wide as its longest entry.
                            onClicked: menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
                            Menu {
                                id: menu
                                objectName: "folderMenu"
                                width: Math.max(200, subfoldersEntry.implicitWidth, unlinkEntry.implicitWidth)
                                MenuItem {
                                    id: subfoldersEntry
                                    height: 48
                                    checkable: true
                                    checked: modelData.includeSubfolders
                                    text: AppLocalizations.of.tr("booksFolderIncludeSubfolders")
                                    onTriggered: LinkedFolders.toggleSubfolders(modelData.uuid)
                                }
                                MenuItem {
                                    id: unlinkEntry
                                    height: 48
                                    text: AppLocalizations.of.tr("booksFolderUnlink")
                                    onTriggered: unlinkDialog.askFor(modelData.uuid)
                                }
                            }
                        }
                    }
                }
            }
            AbstractButton {
                objectName: "addFolderButton"
                implicitWidth: addRow.implicitWidth + 28
                implicitHeight: 40
                onClicked: LinkedFolders.addFolder()
                background: Rectangle {
                    radius: 10
                    color: parent.hovered ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08) : "transparent"
                    border.width: 1
                    border.color: AppColors.accent
                }
                contentItem: Item {
                    Row {
                        id: addRow
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon { name: "create_new_folder"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("booksFolderAdd")
                            font.pixelSize: 14
                            color: AppColors.accentInk
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: LinkedFolders
        function onMessageRequested(message) { BookIntake.postMessage(message) }
    }

    AppDialog {
        id: unlinkDialog
        objectName: "unlinkFolderDialog"
        property string uuid
        function askFor(folderUuid) { uuid = folderUuid; open() }
        anchors.centerIn: parent
        width: Math.min(screen.width - 48, 400)
        modal: true
        title: AppLocalizations.of.tr("booksFolderUnlink")
        contentItem: Text {
            textFormat: Text.PlainText
            width: unlinkDialog.availableWidth
            text: AppLocalizations.of.tr("booksFolderUnlinkBody")
            wrapMode: Text.Wrap
            color: AppColors.text
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            // The confirming action is the filled one.
            AccentButton { objectName: "unlinkFolderConfirm"; font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("booksFolderUnlink"); highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: LinkedFolders.unlink(uuid)
    }

    Popup {
        id: failedSheet
        property var files: []
        function showFor(folderUuid) { files = LinkedFolders.failedFiles(folderUuid); open() }
        anchors.centerIn: parent
        width: Math.min(screen.width - 32, 520)
        height: Math.min(implicitHeight, screen.height * 0.7)
        modal: true
        background: Rectangle { color: AppColors.surface; radius: 20; border.width: 1; border.color: AppColors.hairline }
        contentItem: Flickable {
            implicitHeight: failedColumn.implicitHeight
            contentHeight: failedColumn.implicitHeight
            clip: true
            Column {
                id: failedColumn
                width: parent.width
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("booksFolderFailedTitle")
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 22
                    color: AppColors.text
                }
                Repeater {
                    model: failedSheet.files
                    delegate: Column {
                        required property var modelData
                        width: failedColumn.width
                        Text { textFormat: Text.PlainText; width: parent.width; text: modelData.path; elide: Text.ElideMiddle; color: AppColors.text; font.pixelSize: 14 }
                        Text { textFormat: Text.PlainText; width: parent.width; text: modelData.message; wrapMode: Text.Wrap; color: AppColors.textSecondary; font.pixelSize: 12 }
                    }
                }
            }
        }
    }
}
