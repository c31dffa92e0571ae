import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Audiobooks

// Why the book did not open: an unreadable file (nothing to repair), or audio that is not on this device,
// which the user can import again (the place is kept).
Item {
    id: root
    objectName: "audiobookFailureView"
    property AudiobookPlayerModel player
    readonly property var colors: player.colors

    // "Download again" asks here before a whole download over a metered network.
    Connections {
        target: root.player
        function onWholeDownloadQuestion(id, title, text) {
            question.questionId = id
            question.title = title
            question.text = text
            question.open()
        }
    }
    AppDialog {
        id: question
        objectName: "audiobookRedownloadQuestion"
        property int questionId: 0
        property string text
        property bool answered: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, (parent ? parent.width : root.width) - 48)
        onOpened: answered = false
        onClosed: if (!answered) root.player.answerWholeDownload(questionId, false)
        contentItem: Text {
            textFormat: Text.PlainText
            text: question.text
            wrapMode: Text.Wrap
            font: AppTheme.font(AppTheme.sansFamily, 14)
            color: AppColors.text
        }
        footer: DialogButtonBox {
            Button {
                text: AppLocalizations.of.tr("commonCancel")
                font.capitalization: Font.MixedCase
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "audiobookRedownloadContinue"
                text: AppLocalizations.of.tr("readerAdContinue")
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            onAccepted: {
                question.answered = true
                root.player.answerWholeDownload(question.questionId, true)
                question.close()
            }
            onRejected: question.close()
        }
    }
    AudiobookIconButton {
        x: 8
        y: 8
        icon: "keyboard_arrow_down"
        iconSize: 30
        color: root.colors.text
        label: AppLocalizations.of.tr("commonClose")
        onTapped: root.player.closeScreen()
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 520)
        spacing: 0
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.player.missingFile ? "file_download_off" : "headset_off"
            size: 44
            color: root.colors.textSecondary
        }
        Item { width: 1; height: 16 }
        Text {
            textFormat: Text.PlainText
            objectName: "audiobookFailureTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr(root.player.missingFile ? "audiobookMissingFileTitle" : "audiobookUnreadable")
            font: AppTheme.font(AppTheme.serifFamily, 22, 600)
            color: root.colors.text
        }
        Column {
            visible: root.player.missingFile
            width: parent.width
            Item { width: 1; height: 8 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr(root.player.canDownloadAgain ? "audiobookMissingDownloadBody" : "audiobookMissingFileBody")
                font: AppTheme.font(AppTheme.sansFamily, 15)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.4)
                color: root.colors.textSecondary
            }
            Item { width: 1; height: 24 }
            Item {
                width: parent.width
                height: 48
                StyledBusyIndicator {
                    anchors.centerIn: parent
                    visible: root.player.busy
                    running: visible
                    Material.accent: root.colors.accent
                }
                Rectangle {
                    objectName: "audiobookImportAgain"
                    visible: !root.player.busy
                    anchors.centerIn: parent
                    width: buttonRow.implicitWidth + 40
                    height: 48
                    radius: 24
                    color: root.colors.accent
                    Row {
                        id: buttonRow
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.player.canDownloadAgain ? "download" : "folder_open"
                            size: 18
                            color: root.colors.bg
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr(root.player.canDownloadAgain ? "audiobookDownloadAgain" : "audiobookImportAgain")
                            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                            color: root.colors.bg
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.player.canDownloadAgain ? root.player.downloadAgain() : root.player.importAgain()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr(root.player.canDownloadAgain ? "audiobookDownloadAgain" : "audiobookImportAgain")
                    Accessible.onPressAction: root.player.canDownloadAgain ? root.player.downloadAgain() : root.player.importAgain()
                }
            }
        }
    }
}
