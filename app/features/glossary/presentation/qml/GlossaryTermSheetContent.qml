import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Glossary

// One glossary term, or a new one: the original, how to translate it, its kind, a note and whether earlier
// chapters are fixed; it answers what the reader chose (save, ignore or delete) and the glossary sheet stores it.
Flickable {
    id: root
    objectName: "glossaryTermSheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function close(value) { Sheets.close(root, value) }
    function save() {
        const result = t.saveResult()
        if (result.action)
            root.close(result)
    }

    GlossaryTermSheetModel { id: t }
    Component.onCompleted: {
        t.start(GlossarySheets.pending.term || ({}))
        source.text = t.source
        target.text = t.target
        note.text = t.note
        Qt.callLater(() => { if (source && target) (t.source.trim() === "" ? source : target).forceActiveFocus() })
    }

    width: parent ? parent.width : 520
    implicitHeight: Math.min(Sheets.contentRoom(root, Window.window), content.implicitHeight)
    contentHeight: content.implicitHeight
    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    component FieldLabel: Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.topMargin: 8
        color: root.c.textTertiary
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
    }
    component TermField: TextField {
        background: FilledFieldBackground { colors: root.c }
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        color: root.c.text
        placeholderTextColor: root.c.textTertiary
        EnterKey.type: Qt.EnterKeyDone
        // One line: line breaks typed or pasted become blanks.
        onTextChanged: if (/[\r\n]/.test(text)) text = text.replace(/[\r\n]+/g, " ")
    }

    ColumnLayout {
        id: content
        width: root.width
        spacing: 6
        Item { implicitHeight: 6 }
        SheetHandleBox { Layout.alignment: Qt.AlignHCenter }
        Text {
            textFormat: Text.PlainText
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            text: root.tr(t.editMode ? "glossaryEditTitle" : "glossaryNewTitle")
            color: root.c.text
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
        }
        FieldLabel { text: root.tr("glossarySourceLabel") }
        TermField {
            id: source
            objectName: "glossarySourceField"
            placeholderText: root.tr("glossarySourceHint")
            onTextChanged: t.source = text
        }
        FieldLabel { text: root.tr("glossaryTargetLabel") }
        TermField {
            id: target
            objectName: "glossaryTargetField"
            placeholderText: root.tr("glossaryTargetHint")
            onTextChanged: t.target = text
            onAccepted: root.save()
        }
        FieldLabel { text: root.tr("glossaryKindLabel") }
        Flow {
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: t.kinds
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool selected: t.kind === modelData.kind
                    objectName: "glossaryTermKind_" + modelData.kind
                    height: 30
                    width: chipText.implicitWidth + 26
                    radius: 15
                    color: selected ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.14) : root.c.surface
                    border.color: selected ? root.c.accent : root.c.border
                    Accessible.role: Accessible.Button
                    Accessible.name: chipText.text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: root.tr(chip.modelData.key)
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: chip.selected ? Font.DemiBold : Font.Normal
                        color: chip.selected ? root.c.accent : root.c.textSecondary
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: t.kind = chip.modelData.kind }
                }
            }
        }
        FieldLabel { text: root.tr("glossaryNoteLabel") }
        TermField {
            id: note
            objectName: "glossaryNoteField"
            placeholderText: root.tr("glossaryNoteHint")
            onTextChanged: t.note = text
        }
        RowLayout {
            visible: t.kind !== "other"
            Layout.leftMargin: 20; Layout.rightMargin: 12; Layout.topMargin: 6; Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.tr("glossaryFixPrevious")
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    color: root.c.text
                }
                Text {
                    Layout.fillWidth: true
                    text: t.previousNames === "" ? root.tr("glossaryFixPreviousSubtitle")
                                                 : root.tr("glossaryFixPreviousNames", t.previousNames)
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    color: root.c.textSecondary
                }
            }
            AppSwitch {
                colors: root.c
                objectName: "glossaryFixSwitch"
                checked: t.fixPrevious
                onToggled: t.fixPrevious = checked
            }
        }
        RowLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.topMargin: 8; Layout.fillWidth: true
            spacing: 10
            Button {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                flat: true
                font.capitalization: Font.MixedCase
                text: root.tr("commonCancel")
                onClicked: root.close(null)
            }
            AccentButton {
                objectName: "glossaryTermSave"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                fill: root.c.accent
                enabled: t.valid
                text: root.tr(t.editMode ? "commonSave" : "commonAdd")
                onClicked: root.save()
            }
        }
        Row {
            visible: t.editMode
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Button {
                objectName: "glossaryTermIgnore"
                visible: !t.ignored
                flat: true
                font.capitalization: Font.MixedCase
                text: root.tr("glossaryIgnore")
                onClicked: root.close({ action: "ignore" })
            }
            Button {
                objectName: "glossaryTermDelete"
                flat: true
                font.capitalization: Font.MixedCase
                text: root.tr("commonDelete")
                palette.buttonText: root.c.danger
                Material.foreground: root.c.danger
                onClicked: root.close({ action: "delete" })
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: t.editMode
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.tr("glossaryIgnoreHint")
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: root.c.textTertiary
        }
        Item { implicitHeight: 14 }
    }
}
