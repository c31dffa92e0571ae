import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community

// Asks before blocking an author on this device; blocks and says so when confirmed.
Popup {
    id: dialog
    objectName: "blockAuthorDialog"
    property string nickname
    property string userId
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 24
    width: Math.min(400, (parent ? parent.width : 448) - 48)
    // The palette it draws with (a palette with AppColors' names; its controls follow its light or dark).
    property var colors: AppColors
    Material.theme: colors.dark ? Material.Dark : Material.Light
    Material.accent: colors.accent
    Material.foreground: colors.text

    function confirm() {
        close()
        if (userId === "")
            return
        BlockedUsers.block(userId, nickname)
        AppNotices.showText(AppLocalizations.of.tr("communityBlockedToast", nickname))
    }

    background: Rectangle { radius: 16; color: dialog.colors.surface; border.color: dialog.colors.hairline }
    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("communityBlockTitle", dialog.nickname)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: dialog.colors.text
        }
        Text {
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("communityBlockBody")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: dialog.colors.textSecondary
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8
            Button {
                objectName: "cancelBlock"
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                font.capitalization: Font.MixedCase
                onClicked: dialog.close()
            }
            AccentButton {
                objectName: "confirmBlock"
                fill: AppColors.error
                ink: "white"
                text: AppLocalizations.of.tr("communityBlockAction", dialog.nickname)
                onClicked: dialog.confirm()
            }
        }
    }
}
