import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// A highlight of the notebook: its colour bar, the passage on one line or "Highlighted text not available",
// the not-found line of a mark not yet placed in this copy, and the note (or the invitation to add one).
ItemDelegate {
    id: row
    property var item: ({})
    signal menuRequested()
    readonly property string quote: (item.snippet || "") !== "" ? MarksNav.oneLine(item.snippet) : passage.oneLine
    HighlightPassage {
        id: passage
        active: (row.item.snippet || "") === ""
        ownerKey: row.item.novelKey || ""
        chapterIdx: row.item.chapterIdx !== undefined ? row.item.chapterIdx : -1
        startOffset: row.item.startOffset || 0
        endOffset: row.item.endOffset || 0
    }
    // Both buttons are told apart here: a secondary click or a long press asks for the detail sheet and never
    // also counts as the plain click that opens the note sheet.
    MouseArea {
        z: 1
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                row.menuRequested()
            else
                row.clicked()
        }
        onPressAndHold: row.menuRequested()
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 3
            radius: 1.5
            color: MarksNav.highlightColor(row.item.color, AppColors.accent)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                readonly property bool missing: row.quote === ""
                text: missing ? AppLocalizations.of.tr("marksExportTextUnavailable") : row.quote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font: {
                    const face = AppTheme.font(AppTheme.serifFamily, 15)
                    face.italic = missing
                    return face
                }
                color: missing ? AppColors.textMuted : AppColors.text
            }
            Text {
                objectName: "unanchoredLine"
                Layout.fillWidth: true
                visible: row.item.unanchored === true
                text: AppLocalizations.of.tr("bookSyncMarkNotFound")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.sansFamily, 11)
            }
            Text {
                objectName: "noteLine"
                Layout.fillWidth: true
                readonly property string note: (row.item.note || "").trim()
                // Without a note the entry invites one; a tap opens the note sheet.
                text: note !== "" ? note : "+ " + AppLocalizations.of.tr("notebookAddNote")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: note !== "" ? AppColors.textSecondary : AppColors.textMuted
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
        }
    }
}
