import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// A delete confirmation: Cancel answers false, the filled destructive button true; dismissing it answers
// nothing. `ask(title, body, confirmLabel, action)` runs `action` only on confirmation.
Dialog {
    id: dialog
    objectName: "socialConfirm"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    property string body
    property string confirmLabel
    property var action: null
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 380, 420)
    modal: true

    function ask(t, b, label, f) {
        title = t
        body = b
        confirmLabel = label
        action = f
        open()
    }

    background: Rectangle { radius: 14; color: AppColors.surface; border.color: AppColors.hairline }
    header: Text {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 4
        font.family: AppTheme.serifFamily
        font.pixelSize: 19
        font.weight: Font.DemiBold
        color: AppColors.text
    }
    contentItem: Text {
        text: dialog.body
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.textSecondary
        font.pixelSize: 14
    }
    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "confirmCancel"
            flat: true
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: dialog.close()
        }
        Button {
            objectName: "confirmAccept"
            text: dialog.confirmLabel
            highlighted: true
            palette.button: "#C97B6B"
            background: Rectangle { implicitWidth: 88; implicitHeight: 36; radius: 18; color: "#C97B6B" }
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            onClicked: {
                const f = dialog.action
                dialog.action = null
                dialog.close()
                if (f)
                    f()
            }
        }
    }
}
