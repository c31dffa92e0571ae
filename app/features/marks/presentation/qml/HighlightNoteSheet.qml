import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The note of one highlight alone: the passage on a line, the note (saved trimmed, only when that changes it).
Item {
    id: sheet
    objectName: "highlightNoteSheet"
    property var item: ({})
    readonly property bool canSave: field.text.trim() !== (item.note || "").trim() && !edits.busy
    implicitHeight: column.implicitHeight + 40

    Component.onCompleted: {
        item = MarksSheets.pending.item
        field.text = item.note || ""
        field.forceActiveFocus()
    }

    HighlightEdits {
        id: edits
        onNoteSaved: {
            Sheets.close(sheet)
            AppNotices.hideCurrent()
            AppNotices.showText(AppLocalizations.of.tr("readerNoteSaved"), 2000)
        }
    }

    ColumnLayout {
        id: column
        x: 20; y: 20
        width: sheet.width - 40
        spacing: 12
        Text {
            Layout.fillWidth: true
            visible: (sheet.item.snippet || "") !== ""
            text: MarksNav.oneLine(sheet.item.snippet || "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: AppColors.textSecondary
            font: AppTheme.font(AppTheme.serifFamily, 15)
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, 2 * 22 + 24), 8 * 22 + 24)
            TextArea {
                id: field
                objectName: "highlightNoteField"
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: AppLocalizations.of.tr("readerAddNoteHint")
                color: AppColors.text
                font: AppTheme.font(AppTheme.sansFamily, 14)
            }
        }
        AccentButton {
            objectName: "highlightNoteSave"
            text: AppLocalizations.of.tr("readerSaveNote")
            Layout.alignment: Qt.AlignRight
            enabled: sheet.canSave
            onClicked: edits.updateNote(sheet.item.id, field.text.trim())
        }
    }
}
