import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Story.Notes

// The reader's note on a person, place or thing: its name, other names, kind and the note. Save stores it and
// answers its key; closing the sheet otherwise stores a changed note too.
Flickable {
    id: root
    objectName: "characterNoteSheet"
    readonly property var args: StoryNoteSheets.pending
    readonly property var c: Sheets.colorsOf(args.colors)
    // True once the note the name names (if any) has been looked up.
    readonly property bool ready: m.ready
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function tint(color, alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }
    function over(color, alpha) { return Qt.tint(c.bg, tint(color, alpha)) }

    CharacterNoteSheetModel {
        id: m
        onCloseWith: result => Sheets.close(root, result)
        onReadyChanged: if (ready) {
            nameField.text = m.name
            aliasField.text = m.aliases
            noteField.text = m.note
            if (m.focusNote)
                Qt.callLater(() => { if (noteField) noteField.forceActiveFocus() })
            else if (m.name === "")
                Qt.callLater(() => { if (nameField) nameField.forceActiveFocus() })
        }
    }
    Component.onCompleted: m.start(args.familyKey, args.name || "", args.chapterIdx, args.existing || ({}))
    Component.onDestruction: m.closing()

    width: parent ? parent.width : 520
    implicitHeight: Math.min(Sheets.contentRoom(root, Window.window), content.implicitHeight)
    contentHeight: content.implicitHeight
    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    Dialog {
        id: confirm
        objectName: "characterNoteDeleteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Material.background: root.c.surface
        Material.foreground: root.c.text
        contentItem: Text {
            text: root.tr("characterNoteDeleteConfirm", m.existingName)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: root.c.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: root.tr("commonCancel")
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "characterNoteDeleteConfirmButton"
                flat: true
                text: root.tr("commonDelete")
                font.capitalization: Font.MixedCase
                Material.foreground: root.c.danger
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: m.remove()
    }

    ColumnLayout {
        id: content
        width: root.width
        spacing: 10
        Item { implicitHeight: 4 }
        SheetHandleBox { Layout.alignment: Qt.AlignHCenter; shown: !Sheets.inStripPanel(root) }
        RowLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            spacing: 14
            Rectangle {
                implicitWidth: 44; implicitHeight: 44; radius: 22
                color: root.over(root.c.accent, 0.16)
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: m.initial
                    color: root.c.accent
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.weight: Font.Medium
                    font.pixelSize: 20
                }
            }
            TextField {
                id: nameField
                objectName: "characterNoteName"
                Layout.fillWidth: true
                maximumLength: 80
                color: root.c.text
                placeholderText: root.tr("characterNoteNameHint")
                placeholderTextColor: root.c.textTertiary
                inputMethodHints: Qt.ImhNoPredictiveText
                font.family: AppTheme.serifFamily
                font.pixelSize: 26
                font.weight: Font.Medium
                background: Item {}
                onTextChanged: {
                    if (/[\r\n]/.test(text)) { text = text.replace(/[\r\n]+/g, " "); return }
                    m.name = text
                }
            }
        }
        TextField {
            id: aliasField
            objectName: "characterNoteAliases"
            Layout.leftMargin: 78; Layout.rightMargin: 20; Layout.fillWidth: true
            maximumLength: 200
            color: root.c.textSecondary
            placeholderText: root.tr("characterNoteAliasesHint")
            placeholderTextColor: root.c.textTertiary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            background: Item {}
            onTextChanged: {
                if (/[\r\n]/.test(text)) { text = text.replace(/[\r\n]+/g, " "); return }
                m.aliases = text
            }
        }
        Flow {
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: m.kinds
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool selected: m.kind === modelData.kind
                    objectName: "characterNoteKind_" + modelData.kind
                    height: 32
                    width: chipText.implicitWidth + 28
                    radius: 16
                    color: selected ? root.over(root.c.accent, 0.16) : "transparent"
                    // Reached by Tab like the fields around it; the focused chip shows a bolder edge.
                    border.width: activeFocus ? 2 : 1
                    border.color: selected ? root.c.accent : activeFocus ? root.c.text : root.c.border
                    activeFocusOnTab: true
                    Keys.onSpacePressed: m.kind = chip.modelData.kind
                    Keys.onReturnPressed: m.kind = chip.modelData.kind
                    Keys.onEnterPressed: m.kind = chip.modelData.kind
                    Accessible.role: Accessible.Button
                    Accessible.name: chipText.text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.focusable: true
                    Accessible.onPressAction: m.kind = chip.modelData.kind
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: root.tr(chip.modelData.key)
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: chip.selected ? 600 : 400
                        color: chip.selected ? root.c.text : root.c.textSecondary
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: m.kind = chip.modelData.kind }
                }
            }
        }
        // Four to ten lines high; a longer note scrolls inside, the caret kept in view.
        ScrollView {
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
            Layout.minimumHeight: 4 * 26 + 24
            Layout.maximumHeight: 10 * 26 + 24
            Layout.preferredHeight: noteField.implicitHeight
            padding: 0
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            TextArea {
                textFormat: TextEdit.PlainText
                id: noteField
                objectName: "characterNoteText"
                wrapMode: TextArea.Wrap
                color: root.c.text
                // The hint wraps to at most three lines; the control's own placeholder keeps to one.
                Accessible.description: root.tr("characterNoteHint")
                inputMethodHints: Qt.ImhNone
                font.family: AppTheme.serifFamily
                font.pixelSize: 17
                padding: 12
                background: Rectangle {
                    radius: 14
                    color: root.c.surface
                    border.width: noteField.activeFocus ? 1 : 0
                    border.color: root.c.accent
                }
                onTextChanged: {
                    if (text.length > 2000) { text = text.slice(0, 2000); return }
                    m.note = text
                }
                TextLineHeight { document: noteField.textDocument; factor: 1.5 }
                Text {
                    objectName: "characterNoteHint"
                    textFormat: Text.PlainText
                    x: noteField.leftPadding
                    y: noteField.topPadding
                    width: noteField.width - noteField.leftPadding - noteField.rightPadding
                    visible: noteField.length === 0 && noteField.preeditText.length === 0
                    text: root.tr("characterNoteHint")
                    color: root.c.textTertiary
                    font: noteField.font
                    // The field's own lines are 1.5 of its font's line spacing; the hint stands on the same lines.
                    lineHeight: 1.5
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "characterNoteNotedIn"
            visible: m.notedIn >= 0
            Layout.leftMargin: 20
            text: root.tr("characterNoteNotedIn", m.notedIn + 1)
            color: root.c.textTertiary
            font.family: AppTheme.monoFamily
            font.pointSize: 11.5 * 0.75 // 11.5 logical pixels at 96 dpi
        }
        Button {
            id: openPeople
            objectName: "characterNoteOpenPeople"
            visible: !!root.args.onOpenPeople && m.hasExisting
            Layout.leftMargin: 12
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: root.c.accent
            text: root.tr("characterNoteOpenPeople") + " \u203a"
            // A plain label: the control's own would take the "&" of "People & places" for a shortcut mark.
            contentItem: Text {
                textFormat: Text.PlainText
                text: openPeople.text
                font: openPeople.font
                color: root.c.accent
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                const open = root.args.onOpenPeople
                const name = m.existingName
                Sheets.close(root, null)
                open(name)
            }
        }
        RowLayout {
            Layout.leftMargin: 12; Layout.rightMargin: 20; Layout.topMargin: 4; Layout.bottomMargin: 16
            Layout.fillWidth: true
            IconTextButton {
                objectName: "characterNoteDelete"
                visible: m.hasExisting
                glyph: "delete"
                Material.foreground: root.c.textSecondary
                text: root.tr("characterNoteDelete")
                onClicked: confirm.open()
            }
            Item { Layout.fillWidth: true }
            AccentButton {
                objectName: "characterNoteSave"
                Layout.minimumWidth: 112
                Layout.minimumHeight: 46
                topInset: 0; bottomInset: 0 // the fill takes the whole height given
                fill: root.c.accent
                enabled: m.canSave
                text: root.tr("commonSave")
                onClicked: m.save()
            }
        }
    }
}
