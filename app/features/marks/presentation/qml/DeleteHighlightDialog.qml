import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Marks

// "Delete highlight?": `answered(true)` only when Delete was chosen; any other way out answers false.
AppDialog {
    id: dialog
    objectName: "deleteHighlightDialog"
    signal answered(bool ok)
    property bool chose: false
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: AppLocalizations.of.tr("readerDeleteHighlightTitle")
    Label {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr("readerDeleteHighlightBody")
        wrapMode: Text.Wrap
        width: Math.min(300, (dialog.parent ? dialog.parent.width : 340) - 80)
    }
    footer: DialogButtonBox {
        Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        AccentButton {
            objectName: "confirmDeleteHighlight"
            text: AppLocalizations.of.tr("commonDelete")
            fill: "#C97B6B"
            ink: "white"
            onClicked: { dialog.chose = true; dialog.close() }
        }
    }
    onClosed: { answered(chose); chose = false }
}
