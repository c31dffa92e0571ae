import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// The card after a chapter in the continuous reader: "Note for this chapter" with an add mark, or "Your note"
// with a chevron and up to three lines of the note. A tap opens the chapter note sheet.
Item {
    id: card
    property string familyKey
    property int chapterIdx: -1
    property string chapterTitle
    // The reader colours (text, accent).
    property var colors
    readonly property color textColor: colors ? colors.text : "#3B2F25"
    readonly property color accentColor: colors ? colors.accent : "#9C6B3B"
    readonly property bool hasNote: source.hasNote
    function tint(a) { return Qt.rgba(textColor.r, textColor.g, textColor.b, a) }

    implicitHeight: 8 + frame.height + 4

    ChapterEndNoteSource {
        id: source
        familyKey: card.familyKey
        chapterIdx: card.chapterIdx
    }

    Rectangle {
        id: frame
        objectName: "chapterEndNoteCard"
        x: 20
        y: 8
        width: card.width - 40
        height: content.implicitHeight + 24
        radius: 10
        color: "transparent"
        border.width: 0.5
        border.color: card.tint(0.12)

        Column {
            id: content
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 6
            Row {
                width: parent.width
                spacing: 8
                AppIcon {
                    name: "sticky_note_2"
                    size: 14
                    color: card.tint(0.5)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    id: label
                    width: parent.width - 14 - 18 - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr(card.hasNote ? "readerChapterNoteYours" : "readerChapterNoteAdd")
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: AppTheme.tracking(0.2, text)
                    color: card.tint(0.8)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppIcon {
                    name: card.hasNote ? "chevron_right" : "add"
                    size: 18
                    color: card.accentColor
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                visible: card.hasNote
                width: parent.width
                text: source.body
                font.pixelSize: 13
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.4)
                color: card.tint(0.85)
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: source.open(card.chapterTitle)
        }
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Accessible.onPressAction: source.open(card.chapterTitle)
    }
}
