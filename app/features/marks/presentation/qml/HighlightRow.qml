import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// A highlight in a marks list: its colour bar, the passage on one line or "Highlighted text not available",
// the chapter, and the note.
ItemDelegate {
    id: row
    property var item: ({})
    signal menuRequested()
    readonly property string quote: (item.snippet || "") !== "" ? MarksNav.oneLine(item.snippet) : passage.oneLine
    onPressAndHold: menuRequested()
    HighlightPassage {
        id: passage
        active: (row.item.snippet || "") === ""
        ownerKey: row.item.novelKey || ""
        chapterIdx: row.item.chapterIdx !== undefined ? row.item.chapterIdx : -1
        startOffset: row.item.startOffset || 0
        endOffset: row.item.endOffset || 0
    }
    TapHandler { acceptedButtons: Qt.RightButton; onTapped: row.menuRequested() }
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
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryChapterNumber", row.item.chapterIdx + 1)
                      + (row.item.chapterTitle ? " \u00B7 " + row.item.chapterTitle : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.monoFamily, 10)
            }
            Text {
                Layout.fillWidth: true
                visible: (row.item.note || "").trim() !== ""
                text: (row.item.note || "").trim()
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: AppColors.textSecondary
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
        }
    }
}
