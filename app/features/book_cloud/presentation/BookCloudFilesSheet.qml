import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookCloud

// Every copy the book cloud holds for the account, with its size or upload state, and removal from the cloud
// (after a confirmation; this device then stops uploading the book).
AdaptiveSheet {
    id: sheet
    objectName: "bookCloudFilesSheet"
    hasBackgroundColor: true
    backgroundColor: AppColors.background
    isScrollControlled: true

    function openSheet() {
        BookCloudState.openFiles()
        open()
    }

    sheetContent: Component {
        ColumnLayout {
            width: parent ? parent.width : 0
            spacing: 10
            Item { Layout.preferredHeight: 10 }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: AppLocalizations.of.tr("bookCloudListTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 24
                font.letterSpacing: AppTheme.tracking(-0.3, text)
                color: AppColors.text
                Accessible.role: Accessible.Heading
            }
            Text {
                textFormat: Text.PlainText
                visible: BookCloudState.showUsage
                Layout.leftMargin: 20
                text: BookCloudState.usageText
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "bookCloudFilesMessage"
                visible: BookCloudState.listState === "failed" || BookCloudState.listState === "empty"
                Layout.fillWidth: true
                Layout.margins: 20
                wrapMode: Text.Wrap
                text: BookCloudState.listState === "failed" ? AppLocalizations.of.tr("bookCloudLoadFailed") : AppLocalizations.of.tr("bookCloudListEmpty")
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            StyledBusyIndicator {
                visible: BookCloudState.listState === "loading"
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 20
            }
            Repeater {
                model: BookCloudState.listState === "files" ? BookCloudState.files : []
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle { visible: index > 0; Layout.fillWidth: true; height: 1; color: AppColors.hairline }
                    RowLayout {
                        objectName: "bookCloudFileRow"
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        Layout.rightMargin: 12
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 10
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: modelData.title
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: AppColors.text
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.detail
                                font.family: AppTheme.monoFamily
                                font.pixelSize: 11
                                color: AppColors.textMuted
                            }
                        }
                        AccentSpinner {
                            objectName: "cloudFileRemoving"
                            visible: modelData.removing
                            implicitWidth: 18
                            implicitHeight: 18
                            strokeWidth: 2
                        }
                        ToolButton {
                            objectName: "bookCloudRemoveButton"
                            visible: !modelData.removing
                            icon.source: ""
                            contentItem: AppIcon { name: "delete"; size: 20; color: AppColors.textSecondary }
                            ToolTip.visible: hovered
                            ToolTip.text: AppLocalizations.of.tr("bookCloudRemove")
                            onClicked: confirmDialog.createObject(sheet, { bookKey: modelData.key, bookTitle: modelData.title })
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }

    // Made when asked for and let go when closed.
    Component {
        id: confirmDialog
        AppDialog {
            id: confirm
            objectName: "bookCloudRemoveDialog"
            property string bookKey
            property string bookTitle
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: Math.min(420, (parent ? parent.width : 420) - 48)
            Material.theme: AppTheme.materialTheme
            Material.accent: AppColors.accent
            title: AppLocalizations.of.tr("bookCloudRemoveTitle")
            contentItem: Label {
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("bookCloudRemoveBody", confirm.bookTitle)
                color: AppColors.textSecondary
            }
            footer: DialogButtonBox {
                Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                Button { font.capitalization: Font.MixedCase; objectName: "bookCloudRemoveConfirm"; flat: true; text: AppLocalizations.of.tr("commonRemove"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            }
            onAccepted: if (sheet.opened) BookCloudState.removeCopy(confirm.bookKey)
            onClosed: destroy()
            Component.onCompleted: open()
        }
    }
}
