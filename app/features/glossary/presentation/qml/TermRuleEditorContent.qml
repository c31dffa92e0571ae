import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Glossary

// One term rule's editor: find, replace with (empty removes), an optional note and the active switch. It
// returns the rule; the caller stores it.
ColumnLayout {
    id: content
    property var initial: null
    property string initialPattern
    property bool canDelete
    function close(value) { Sheets.close(content, value) }
    function submit() {
        if (find.text.length === 0)
            return
        content.close({ pattern: find.text, replacement: replace.text, description: note.text.trim(),
                        enabled: active.checked })
    }
    width: parent ? parent.width : 480
    spacing: 6
    Component.onCompleted: {
        const args = TermRuleSheets.pending
        content.initial = args.initial || null
        content.initialPattern = args.initialPattern || ""
        content.canDelete = !!args.canDelete
        find.text = content.initial ? content.initial.pattern : content.initialPattern
        replace.text = content.initial ? content.initial.replacement : ""
        note.text = content.initial ? content.initial.description : ""
        active.checked = content.initial ? content.initial.enabled : true
        Qt.callLater(() => { if (find && replace) (find.text.length === 0 ? find : replace).forceActiveFocus() })
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.topMargin: 8
        color: AppColors.textMuted
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
    }
    component RuleField: TextField {
        background: FilledFieldBackground {}
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        font.family: AppTheme.monoFamily
        color: AppColors.text
        placeholderTextColor: AppColors.textMuted
        // One line: line breaks typed or pasted are dropped, the text on either side joined as it stands.
        onTextChanged: if (/[\r\n]/.test(text)) text = text.replace(/[\r\n]+/g, "")
    }

    Item { implicitHeight: 10 }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr(content.initial ? "readerTermEditRule" : "readerTermNewRule")
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
    }
    FieldLabel { text: AppLocalizations.of.tr("readerTermFindLabel") }
    RuleField { id: find; objectName: "termRuleFind"; placeholderText: AppLocalizations.of.tr("readerTermFindHint") }
    FieldLabel { text: AppLocalizations.of.tr("readerTermReplaceLabel") }
    RuleField {
        id: replace
        objectName: "termRuleReplace"
        placeholderText: AppLocalizations.of.tr("readerTermReplaceHint")
        onAccepted: content.submit()
    }
    FieldLabel { text: AppLocalizations.of.tr("readerRuleNoteLabel") }
    RuleField {
        id: note
        objectName: "termRuleNote"
        placeholderText: AppLocalizations.of.tr("readerRuleNoteHint")
        maximumLength: 120
        onAccepted: content.submit()
    }
    RowLayout {
        Layout.leftMargin: 20; Layout.rightMargin: 12; Layout.fillWidth: true
        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: AppLocalizations.of.tr("readerTermActive"); color: AppColors.text }
        AppSwitch { id: active; checked: true }
    }
    RowLayout {
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        spacing: 10
        Button {
            Layout.fillWidth: true
            flat: true
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: content.close(null)
        }
        AccentButton {
            objectName: "termRuleSubmit"
            Layout.fillWidth: true
            highlighted: true
            font.capitalization: Font.MixedCase
            enabled: find.text.length > 0
            text: AppLocalizations.of.tr(content.initial ? "commonSave" : "commonAdd")
            onClicked: content.submit()
        }
    }
    Button {
        visible: content.initial !== null && content.canDelete
        Layout.alignment: Qt.AlignHCenter
        flat: true
        font.capitalization: Font.MixedCase
        Material.foreground: "#E57373"
        text: AppLocalizations.of.tr("readerTermRemoveRule")
        contentItem: Row {
            spacing: 6
            AppIcon { name: "delete"; size: 18; color: "#E57373"; anchors.verticalCenter: parent.verticalCenter }
            Label {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("readerTermRemoveRule")
                color: "#E57373"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        onClicked: confirm.ask(content.initial)
    }
    Item { implicitHeight: 12 }

    ConfirmDeleteTermRule {
        id: confirm
        objectName: "termRuleEditorConfirm"
        onConfirmed: content.close({ deleted: true })
    }
}
