import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The editor of one chapter's note: save while changed, delete with a question, leave with a question while
// changed, and go to the chapter when the opener offers it.
Item {
    id: sheet
    objectName: "chapterNoteSheet"
    property int chapterIdx: -1
    property string chapterTitle
    property string novelKey
    property var onGoToChapter: null
    readonly property bool exists: editor.initialBody !== ""
    readonly property bool dirty: editor.loaded && editor.isDirty(field.text)
    readonly property color danger: "#C97B6B"
    implicitHeight: column.implicitHeight + 32

    function tr(key, a) { return a === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, a) }

    ChapterNoteEditorModel {
        id: editor
        novelKey: sheet.novelKey
        chapterIdx: sheet.chapterIdx
        onLoadedChanged: {
            field.text = initialBody
            if (initialBody === "")
                field.forceActiveFocus()
        }
        onSaved: deleted => {
            Sheets.close(sheet)
            AppNotices.hideCurrent()
            AppNotices.showText(sheet.tr(deleted ? "readerChapterNoteDeleted" : "readerNoteSaved"), 2000)
        }
    }

    Component.onCompleted: {
        const a = MarksSheets.pending
        chapterIdx = a.chapterIdx
        chapterTitle = a.chapterTitle || ""
        novelKey = a.novelKey
        onGoToChapter = a.onGoToChapter || null
        if (!editor.loaded)
            editor.load()
    }

    // Closing while changed asks first.
    function leave(then) {
        if (!dirty) { Sheets.close(sheet); if (then) then(); return }
        leaveDialog.then = then || null
        leaveDialog.open()
    }
    Shortcut { sequence: "Escape"; onActivated: sheet.leave(null) }
    // A press beside the sheet closes it like the back key; not one made while it asks a question (that press
    // dismisses the question). Left until the press has been delivered, so that a question asked now is not
    // dismissed by the very press that raised it.
    function outsidePressed() {
        if (!leaveDialog.visible && !deleteDialog.visible)
            Qt.callLater(sheet.leave, null)
    }

    ColumnLayout {
        id: column
        x: 20; y: 16
        width: sheet.width - 40
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: sheet.tr("readerChapterLabelShort", sheet.chapterIdx + 1).toUpperCase()
                    color: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
                    font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(1.0, text))
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    visible: sheet.chapterTitle.trim() !== ""
                    text: sheet.chapterTitle.trim()
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTheme.font(AppTheme.serifFamily, 17)
                    textFormat: Text.PlainText
                }
            }
            ToolButton { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); onClicked: sheet.leave(null) }
            AccentButton {
                objectName: "noteSaveButton"
                text: sheet.tr("commonSave")
                enabled: sheet.dirty && !editor.busy
                onClicked: editor.save(field.text)
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, 5 * 22 + 24), 12 * 22 + 24)
            TextArea {
                id: field
                objectName: "noteField"
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: sheet.tr("readerChapterNoteHint")
                color: AppColors.text
                font: AppTheme.font(AppTheme.serifFamily, 16)
                // The field keeps 5,000 characters (a character of two code units counts once); the save cuts
                // to 5,000 code units.
                readonly property int characters: ComponentRules.characterCount(text)
                onTextChanged: {
                    const cut = ComponentRules.overLimitCut(text, 5000, true)
                    if (cut >= 0)
                        remove(cut, length)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: sheet.tr("readerChapterNoteLocalOnly")
                color: AppColors.textMuted
                wrapMode: Text.Wrap
                font: AppTheme.font(AppTheme.sansFamily, 12)
            }
            Text {
                textFormat: Text.PlainText
                text: field.characters + " / 5000"
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.monoFamily, 11)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: sheet.exists || sheet.onGoToChapter !== null
            Item { Layout.fillWidth: true; visible: !sheet.exists }
            ToolButton {
                objectName: "chapterNoteDelete"
                visible: sheet.exists
                text: AppLocalizations.of.tr("commonDelete")
                contentItem: IconLabelRow { glyph: "delete_outline"; label: parent.text; ink: sheet.danger }
                onClicked: deleteDialog.open()
            }
            Item { Layout.fillWidth: true; visible: sheet.exists }
            ToolButton {
                objectName: "chapterNoteGoTo"
                visible: sheet.onGoToChapter !== null
                text: sheet.tr("readerChapterNoteGoToChapter")
                contentItem: IconLabelRow { glyph: "arrow_forward"; label: parent.text; ink: AppColors.text; iconAfter: true }
                onClicked: {
                    const go = sheet.onGoToChapter
                    sheet.leave(function () { go() })
                }
            }
        }
    }

    AppDialog {
        id: leaveDialog
        property var then: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: sheet.tr("readerChapterNoteDiscardTitle")
        Label { textFormat: Text.PlainText; text: sheet.tr("readerChapterNoteDiscardBody"); wrapMode: Text.Wrap; width: 280 }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: sheet.tr("readerChapterNoteKeepEditing"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                font.capitalization: Font.MixedCase
                text: sheet.tr("readerChapterNoteDiscard")
                flat: true
                Material.foreground: sheet.danger
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            const then = leaveDialog.then
            Sheets.close(sheet)
            if (then) then()
        }
    }
    AppDialog {
        id: deleteDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: sheet.tr("readerChapterNoteDeleteTitle")
        Label { textFormat: Text.PlainText; text: sheet.tr("readerChapterNoteDeleteBody"); wrapMode: Text.Wrap; width: 280 }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                font.capitalization: Font.MixedCase
                objectName: "chapterNoteConfirmDelete"
                text: AppLocalizations.of.tr("commonDelete")
                flat: true
                Material.foreground: sheet.danger
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: editor.remove()
    }

    // An action of the row: its icon and its words as the catalogue writes them.
    component IconLabelRow: RowLayout {
        property string glyph
        property string label
        property color ink
        property bool iconAfter: false
        spacing: 6
        layoutDirection: iconAfter ? Qt.RightToLeft : Qt.LeftToRight
        AppIcon { objectName: "actionIcon"; name: parent.glyph; size: 18; color: parent.ink }
        Text {
            textFormat: Text.PlainText
            text: parent.label
            color: parent.ink
            font: AppTheme.font(AppTheme.sansFamily, 14, 500)
        }
    }
}
