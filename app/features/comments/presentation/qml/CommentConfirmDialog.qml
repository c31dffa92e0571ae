import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// Asks before a comment or reply is deleted; `confirmed()` only when the red button is pressed (a click
// outside or Cancel answers no).
Popup {
    id: dialog
    objectName: "commentConfirmDialog"
    property string title
    property string body
    property string confirmLabel
    signal confirmed()
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 24
    width: Math.min(400, (parent ? parent.width : 448) - 48)
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.foreground: AppColors.text

    background: Rectangle { radius: 16; color: AppColors.surface; border.color: AppColors.hairline }
    contentItem: ColumnLayout {
        spacing: 12
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: dialog.body
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8
            Button {
                objectName: "cancelDelete"
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                font.capitalization: Font.MixedCase
                onClicked: dialog.close()
            }
            AccentButton {
                objectName: "confirmDelete"
                fill: "#C97B6B"
                ink: "white"
                text: dialog.confirmLabel
                onClicked: { dialog.close(); dialog.confirmed() }
            }
        }
    }
}
