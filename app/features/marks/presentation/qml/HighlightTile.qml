import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// One highlight in the lists outside the reader, on its own colour: where it is, its passage (the snippet, else
// the stored chapter text) and its note. A highlight made in another copy of the book is only named, not opened.
Rectangle {
    id: tile
    property var item: ({})
    signal tapped()
    signal menuRequested()
    readonly property bool unanchored: !!item.unanchored
    readonly property string snippetLine: MarksNav.oneLine(item.snippet || "")
    readonly property bool hasSnippet: (item.snippet || "") !== ""
    readonly property string passageLine: hasSnippet ? snippetLine : passage.oneLine
    implicitHeight: column.implicitHeight + 24
    color: MarksNav.tileColor(item.color || "", AppColors.accent)
    Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
    Accessible.role: Accessible.Button
    Accessible.name: passageLine

    HighlightPassage {
        id: passage
        active: !tile.hasSnippet
        ownerKey: tile.item.novelKey || ""
        chapterIdx: tile.item.chapterIdx !== undefined ? tile.item.chapterIdx : -1
        startOffset: tile.item.startOffset || 0
        endOffset: tile.item.endOffset || 0
    }

    ColumnLayout {
        id: column
        x: 16; y: 12
        width: tile.width - 32
        spacing: 0
        Text {
            textFormat: Text.PlainText
            visible: tile.unanchored
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: AppLocalizations.of.tr("bookSyncMarkNotFound")
            color: AppColors.textMuted
            wrapMode: Text.Wrap
            font: AppTheme.font(AppTheme.sansFamily, 11)
        }
        Text {
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("readerChapterLabelShort", (tile.item.chapterIdx || 0) + 1)
                  + (tile.item.chapterTitle ? " \u00B7 " + tile.item.chapterTitle : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
            font: AppTheme.font(AppTheme.monoFamily, 10, 600, AppTheme.tracking(0.6, text))
        }
        Text {
            objectName: "highlightTilePassage"
            Layout.fillWidth: true
            Layout.topMargin: 6
            readonly property bool fallback: tile.passageLine === ""
            text: !fallback ? tile.passageLine
                  : (!tile.hasSnippet && passage.loading) ? "\u2026"
                  : AppLocalizations.of.tr("readerExcerptNotCachedShort")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.35)
            color: fallback ? AppColors.textMuted : AppColors.text
            font: AppTheme.font(AppTheme.serifFamily, 14)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: (tile.item.note || "") !== ""
            spacing: 6
            AppIcon { Layout.alignment: Qt.AlignTop; name: "sticky_note_2"; size: 14; color: AppColors.textSecondary }
            Text {
                Layout.fillWidth: true
                text: tile.item.note || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppColors.textSecondary
                font: {
                    const face = AppTheme.font(AppTheme.sansFamily, 12)
                    face.italic = true
                    return face
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) { tile.menuRequested(); return }
            if (tile.unanchored) {
                AppNotices.hideCurrent()
                AppNotices.showText(AppLocalizations.of.tr("bookSyncMarkNotFound"))
                return
            }
            tile.tapped()
        }
        onPressAndHold: tile.menuRequested()
    }
}
