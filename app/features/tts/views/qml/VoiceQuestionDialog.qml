import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// A yes-or-no question before a download or a removal; dismissing it counts as no.
AppDialog {
    id: dialog
    objectName: "voiceQuestion"
    property string body
    property string confirmLabel
    property bool filled: false
    property var onYes: null
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 420)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function ask(title, text, confirm, isFilled, yes) {
        dialog.title = title
        dialog.body = text
        dialog.confirmLabel = confirm
        dialog.filled = isFilled
        dialog.onYes = yes
        dialog.open()
    }

    Label {
        textFormat: Text.PlainText
        width: dialog.availableWidth
        wrapMode: Text.WordWrap
        text: dialog.body
    }
    footer: DialogButtonBox {
        Button {
            objectName: "voiceQuestionNo"
            flat: true
            // Both read as the catalogue writes them, not in the control style's capitals.
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("commonCancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "voiceQuestionYes"
            flat: !dialog.filled
            highlighted: dialog.filled
            font.capitalization: Font.MixedCase
            text: dialog.confirmLabel
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: {
        const yes = dialog.onYes
        dialog.onYes = null
        if (yes)
            yes()
    }
    onRejected: dialog.onYes = null
}
