import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Surfaces

// After the last loaded chapter: "Prev chapter" (outlined) and "Next chapter" (filled) sharing the row, each
// only where there is such a chapter. Drawn in the reader's own colours: the style's defaults follow the
// application's theme, which can be the opposite of the page's.
Item {
    id: nav
    property int chapterIdx: 0
    property int chapterCount: 0
    property color textColor: "black"
    property color accentColor: "black"
    property color paperColor: "white"
    signal previousRequested()
    signal nextRequested()

    readonly property bool hasPrevious: chapterIdx > 0
    readonly property bool hasNext: chapterIdx < chapterCount - 1
    implicitHeight: 48 + 32

    Row {
        x: 24; y: 16; width: nav.width - 48; height: 48
        spacing: 12
        readonly property real share: nav.hasPrevious && nav.hasNext ? (width - 12) / 2 : width
        Button {
            id: previous
            objectName: "prevChapterButton"
            visible: nav.hasPrevious
            width: parent.share
            height: parent.height
            topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
            text: AppLocalizations.of.tr("readerPrevChapter")
            background: Rectangle {
                radius: 10
                color: previous.down ? Qt.rgba(nav.textColor.r, nav.textColor.g, nav.textColor.b, 0.08) : "transparent"
                border.width: 1
                border.color: Qt.rgba(nav.textColor.r, nav.textColor.g, nav.textColor.b, 0.35)
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    ChapterNavGlyph { name: "arrow_back"; color: nav.textColor; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "prevChapterLabel"
                        textFormat: Text.PlainText
                        text: previous.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: nav.textColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            onClicked: nav.previousRequested()
        }
        AutoAdvanceNextButton {
            visible: nav.hasNext
            width: parent.share
            accentColor: nav.accentColor
            labelColor: nav.paperColor
            onActivated: nav.nextRequested()
        }
    }
}
