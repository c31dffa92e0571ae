import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// Creates or edits one speech filter rule. It edits a copy: Save or Add closes the sheet with the rule (a map
// of pattern, replacement, enabled, description); any other way out closes it with nothing.
// Open it with Sheets.showAdaptiveSheet and read the rule from the popup's finished(result).
Column {
    id: root
    // The reader's sheet colours unless the opener gives others.
    property var colors: palette.colors
    property var initial: ({})      // the rule to edit; empty for a new rule
    property string initialPattern
    // Speaks a replacement once (the speech controller's snippet); none: the preview does nothing.
    property var speak: null
    readonly property var c: colors
    ReaderSettingsSheetModel { id: palette }
    readonly property alias model: editor
    width: parent ? parent.width : 400
    padding: 20
    spacing: 10

    TtsFilterRuleEditorModel { id: editor }
    Component.onCompleted: {
        editor.start(initial, initialPattern)
        patternField.text = editor.pattern
        replacementField.text = editor.replacement
        noteField.text = editor.note
        if (editor.focusReplacement)
            replacementField.forceActiveFocus()
        else
            patternField.forceActiveFocus()
    }
    function submit() {
        const rule = editor.result()
        if (Object.keys(rule).length === 0)
            return
        Sheets.close(root, rule)
    }

    SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
    Text {
        textFormat: Text.PlainText
        text: editor.editMode ? AppLocalizations.of.tr("readerTtsEditRule") : AppLocalizations.of.tr("readerTtsNewRule")
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
        color: root.c.text
    }
    Text {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr("readerTtsPatternLabel")
        font.family: AppTheme.monoFamily
        font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: root.c.textTertiary
    }
    TextField {
        id: patternField
        objectName: "rulePatternField"
        background: FilledFieldBackground { colors: root.c }
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        width: root.width - 40
        font.family: AppTheme.monoFamily
        placeholderText: AppLocalizations.of.tr("readerTtsPatternHint")
        placeholderTextColor: root.c.textTertiary
        color: root.c.text
        onTextEdited: editor.pattern = text
    }
    Item {
        width: root.width - 40
        height: 26
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("readerTtsReplacementLabel")
            font.family: AppTheme.monoFamily
            font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
            font.letterSpacing: AppTheme.tracking(1.2, text)
            color: root.c.textTertiary
        }
        Rectangle {
            id: previewButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: previewRow.implicitWidth + 16
            height: 24
            radius: 12
            color: editor.previewActive ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.12) : "transparent"
            Row {
                id: previewRow
                anchors.centerIn: parent
                spacing: 4
                AppIcon { name: "play_arrow"; size: 14; color: editor.previewActive ? root.c.accent : root.c.textSecondary }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("readerTtsPreview")
                    font.pixelSize: 11
                    color: editor.previewActive ? root.c.accent : root.c.textSecondary
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: editor.previewActive
                onClicked: if (root.speak) root.speak(editor.replacement.trim())
            }
        }
    }
    TextField {
        id: replacementField
        objectName: "ruleReplacementField"
        background: FilledFieldBackground { colors: root.c }
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        width: root.width - 40
        font.family: AppTheme.monoFamily
        placeholderText: AppLocalizations.of.tr("readerTtsReplacementHint")
        placeholderTextColor: root.c.textTertiary
        color: root.c.text
        onTextEdited: editor.replacement = text
    }
    Text {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr("readerRuleNoteLabel")
        font.family: AppTheme.monoFamily
        font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: root.c.textTertiary
    }
    TextField {
        id: noteField
        objectName: "ruleNoteField"
        background: FilledFieldBackground { colors: root.c }
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        width: root.width - 40
        maximumLength: 120
        placeholderText: AppLocalizations.of.tr("readerRuleNoteHint")
        placeholderTextColor: root.c.textTertiary
        color: root.c.text
        onTextEdited: editor.note = text
        onAccepted: root.submit()
    }
    SwitchRow {
        width: root.width - 40
        c: root.c
        label: AppLocalizations.of.tr("readerTermActive")
        checked: editor.enabled
        onToggled: (on) => editor.enabled = on
        onRowTapped: editor.enabled = !editor.enabled
    }
    Row {
        spacing: 8
        readonly property real half: (root.width - 40 - 8) / 2
        // Cancel is the outlined one beside the filled confirm button, in the sheet's own colours.
        Button {
            id: cancelButton
            objectName: "ruleSheetCancel"
            font.capitalization: Font.MixedCase
            width: parent.half
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            contentItem: Text {
                textFormat: Text.PlainText
                text: cancelButton.text
                font: cancelButton.font
                color: root.c.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                objectName: "ruleSheetCancelOutline"
                implicitWidth: 96
                implicitHeight: 36
                radius: 8
                color: cancelButton.down ? Qt.rgba(root.c.text.r, root.c.text.g, root.c.text.b, 0.06) : "transparent"
                border.width: 1
                border.color: root.c.border
            }
            onClicked: Sheets.close(root)
        }
        AccentButton {
            objectName: "ruleSheetConfirm"
            font.capitalization: Font.MixedCase
            width: parent.half
            highlighted: true
            Material.accent: root.c.accent
            enabled: editor.canConfirm
            text: editor.editMode ? AppLocalizations.of.tr("commonSave") : AppLocalizations.of.tr("commonAdd")
            onClicked: root.submit()
        }
    }
}
