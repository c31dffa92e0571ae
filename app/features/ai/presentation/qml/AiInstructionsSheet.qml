import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// The reader's own instructions for the AI on one novel, sent with every chapter it translates or polishes.
// The field takes edits once the novel's settings are known; Save is offered once the trimmed text changed.
Item {
    id: root
    objectName: "instructionsSheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    // The controls take the reader sheet's colours, whatever the application's theme.
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }

    AiInstructionsModel {
        id: model
        onSaved: Sheets.close(root, null)
        onChanged: root.takeInitial()
    }
    property bool filled: false
    function takeInitial() {
        if (filled || !model.loaded)
            return
        filled = true
        field.text = model.initial
        if (model.initial === "")
            field.forceActiveFocus()
    }
    Component.onCompleted: {
        model.novelKey = AiSheets.pending.novelKey
        takeInitial()
    }

    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight

    Column {
        id: column
        x: 20
        width: root.width - 40
        topPadding: 10
        bottomPadding: 20
        spacing: 10
        SheetHandleBox {
            anchors.horizontalCenter: parent.horizontalCenter
            handleWidth: 36
            color: root.c.handle
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.tr("aiInstructionsTitle")
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: root.c.text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.tr("aiInstructionsSubtitle")
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            color: root.c.textSecondary
        }
        ScrollView {
            width: parent.width
            height: Math.min(Math.max(field.implicitHeight, 4 * 22 + 24), 8 * 22 + 24)
            TextArea {
                id: field
                objectName: "instructionsField"
                background: FilledFieldBackground { colors: root.c }
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                enabled: model.loaded
                wrapMode: TextArea.Wrap
                textFormat: TextEdit.PlainText
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                color: root.c.text
                Material.accent: root.c.accent
                Text {
                    textFormat: Text.PlainText
                    // The hint wraps to four lines where the field's own placeholder would be cut to one.
                    visible: field.length === 0
                    x: field.leftPadding
                    y: field.topPadding
                    width: field.width - field.leftPadding - field.rightPadding
                    text: root.tr("aiInstructionsHint")
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    font: field.font
                    color: root.c.textTertiary
                }
                // Typing stops at the limit; a longer paste is cut to it.
                onTextChanged: {
                    if (length > model.maxLength) {
                        const at = cursorPosition
                        text = text.substring(0, model.maxLength)
                        cursorPosition = Math.min(at, model.maxLength)
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            text: field.length + " / " + model.maxLength
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            color: root.c.textTertiary
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.tr("aiInstructionsAppliesNext")
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: root.c.textTertiary
        }
        Item {
            width: parent.width
            height: 44
            Button {
                font.capitalization: Font.MixedCase
                objectName: "clearButton"
                visible: field.text !== ""
                flat: true
                anchors.left: parent.left
                text: root.tr("readerSelectionClear")
                onClicked: field.text = ""
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    font.capitalization: Font.MixedCase
                    flat: true
                    text: root.tr("commonCancel")
                    onClicked: Sheets.close(root, null)
                }
                SheetAccentButton {
                    objectName: "saveButton"
                    colors: root.c
                    ink: model.onAccent(root.c.accent)
                    enabled: model.loaded && model.isChanged(field.text)
                    text: root.tr("commonSave")
                    onClicked: model.save(field.text)
                }
            }
        }
    }
}
