import QtQuick
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Audiobooks

// Every chapter of the book, 52 high, the current one tinted with an equaliser; a tap jumps to a chapter. The
// list keeps its place while the current row is in view and otherwise shows it as the third row. Each row is a
// stop of its own for screen readers and the keyboard (Tab walks the rows and scrolls the list to the focused
// one; Return or Space jumps there).
ListView {
    id: list
    objectName: "audiobookChapterList"
    property AudiobookPlayerModel player
    readonly property var colors: player.colors
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: list.player.chapters
    readonly property int current: list.player.chapterIdx

    function showCurrent() {
        const top = current * 52
        if (top >= contentY && top + 52 <= contentY + height)
            return
        contentY = Math.max(0, Math.min(list.player.chapterScroll(current), contentHeight - height))
    }
    onCurrentChanged: if (visible) showCurrent()
    Component.onCompleted: Qt.callLater(function() {
        list.contentY = Math.max(0, Math.min(list.player.chapterScroll(list.current), list.contentHeight - list.height))
    })

    // Rows just past the view exist, so walking onto them has something to focus.
    cacheBuffer: 52 * 4

    delegate: ScreenReaderAutoScroll {
        id: row
        objectName: "audiobookChapterRow_" + index
        required property int index
        required property var modelData
        readonly property bool isCurrent: index === list.current
        width: list.width
        height: 52
        label: modelData.title
        Keys.onReturnPressed: if (!row.isCurrent) list.player.jumpToChapter(row.index)
        Keys.onSpacePressed: if (!row.isCurrent) list.player.jumpToChapter(row.index)
        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            radius: 12
            color: row.isCurrent ? Qt.rgba(list.colors.accent.r, list.colors.accent.g, list.colors.accent.b, 0.14)
                                 : "transparent"
            Row {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    width: 36
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.index + 1
                    font: AppTheme.font(AppTheme.sansFamily, 14)
                    color: row.isCurrent ? list.colors.accent : list.colors.sheetTextTertiary
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 36 - 8 - trailing.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.title
                    font: AppTheme.font(AppTheme.sansFamily, 16, row.isCurrent ? 600 : 400)
                    color: row.isCurrent ? list.colors.accent : list.colors.text
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Item { width: 8; height: 1 }
                Item {
                    id: trailing
                    width: row.isCurrent ? 20 : length.implicitWidth
                    height: parent.height
                    AppIcon {
                        anchors.centerIn: parent
                        visible: row.isCurrent
                        name: "equalizer"
                        size: 20
                        color: list.colors.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: length
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !row.isCurrent
                        text: row.modelData.length
                        font: AppTheme.font(AppTheme.sansFamily, 13)
                        color: list.colors.textSecondary
                    }
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !row.isCurrent
            cursorShape: Qt.PointingHandCursor
            onClicked: list.player.jumpToChapter(row.index)
        }
        Item {
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.title
            Accessible.selected: row.isCurrent
            Accessible.onPressAction: if (!row.isCurrent) list.player.jumpToChapter(row.index)
        }
        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            radius: 12
            visible: row.activeFocus
            color: "transparent"
            border.width: 2
            border.color: list.colors.accent
        }
    }
}
