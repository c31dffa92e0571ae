import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n

// Asks before a thread leaves this device's list; `confirmed()` only for Remove, `declined()` once the dialog
// has closed any other way (outside, Escape or Cancel answer no).
Popup {
    id: dialog
    objectName: "feedbackRemoveDialog"
    signal confirmed()
    signal declined()
    property bool removing: false
    onAboutToShow: removing = false
    onClosed: if (!removing) declined()
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 24
    width: Math.min(400, (parent ? parent.width : 448) - 48)
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    background: Rectangle { radius: 14; color: AppColors.surface; border.color: AppColors.hairline }
    contentItem: ColumnLayout {
        spacing: 12
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("feedbackRemoveConfirmTitle")
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("feedbackRemoveConfirmBody")
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "cancelRemove"
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                font.capitalization: Font.MixedCase
                Material.foreground: AppColors.textSecondary
                onClicked: dialog.close()
            }
            Button {
                objectName: "confirmRemove"
                flat: true
                text: AppLocalizations.of.tr("commonRemove")
                font.capitalization: Font.MixedCase
                font.bold: true
                Material.foreground: "#C97B6B"
                onClicked: { dialog.removing = true; dialog.close(); dialog.confirmed() }
            }
        }
    }
}
