import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n

// The question asked before a term rule is deleted, by the list and by the editor. Only Remove answers yes;
// Cancel, Escape or a click beside the dialog keep the rule.
Dialog {
    id: confirm
    property var rule: null
    signal confirmed(var rule)
    function ask(r) { confirm.rule = r; confirm.open() }
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(440, (parent ? parent.width : 480) - 48)
    title: AppLocalizations.of.tr("readerTermRemoveRuleTitle")
    Label {
        textFormat: Text.PlainText
        width: confirm.availableWidth
        text: confirm.rule ? AppLocalizations.of.tr("readerTermRemoveRuleBody", confirm.rule.pattern) : ""
        wrapMode: Text.Wrap
        color: AppColors.text
    }
    footer: DialogButtonBox {
        Button {
            flat: true
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("commonCancel")
            Material.foreground: AppColors.textSecondary
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "termRuleConfirmRemove"
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("commonRemove")
            // A light red that reads as a removal on either theme, with dark text on it.
            Material.background: "#E57373"
            Material.foreground: "black"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: if (confirm.rule) confirm.confirmed(confirm.rule)
}
