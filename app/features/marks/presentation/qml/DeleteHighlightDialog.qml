import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Theme

// "Delete highlight?": `answered(true)` only when Delete was chosen; any other way out answers false.
Dialog {
    id: dialog
    objectName: "deleteHighlightDialog"
    signal answered(bool ok)
    property bool chose: false
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: AppLocalizations.of.tr("readerDeleteHighlightTitle")
    Label {
        text: AppLocalizations.of.tr("readerDeleteHighlightBody")
        wrapMode: Text.Wrap
        width: Math.min(300, (dialog.parent ? dialog.parent.width : 340) - 80)
    }
    footer: DialogButtonBox {
        Button { text: AppLocalizations.of.tr("commonCancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        Button {
            objectName: "confirmDeleteHighlight"
            text: AppLocalizations.of.tr("commonDelete")
            Material.background: "#C97B6B"
            Material.foreground: "white"
            onClicked: { dialog.chose = true; dialog.close() }
        }
    }
    onClosed: { answered(chose); chose = false }
}
