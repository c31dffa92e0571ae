import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Reader.Screen

// The reader's chapter list: groups of 100 that open and close, read marks and the current chapter, the
// order button, placeholder rows while the list loads, or a book's table of contents. Opening it centres the
// current chapter.
Item {
    id: drawer
    property ReaderScreenController controller
    property bool opened: false
    readonly property var colors: controller.colors
    signal chosen()
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    ChapterDrawerModel {
        id: rows
        familyKey: drawer.controller.familyKey
        currentIndex: drawer.controller.chapterIdx
        chapterCount: drawer.controller.chapterCount
    }
    onOpenedChanged: if (opened) { rows.load(); centre.pending = true }
    Connections {
        target: rows
        function onRowsRebuilt() { if (centre.pending) Qt.callLater(centre.run) }
    }
    QtObject {
        id: centre
        property bool pending: false
        function run() {
            if (!pending || rows.status === "loading" || list.count === 0)
                return
            pending = false
            const max = Math.max(0, list.contentHeight - list.height)
            list.contentY = rows.initialOffset(list.height, max)
            const row = rows.currentRow
            if (row >= 0)
                list.positionViewAtIndex(row, ListView.Center)
        }
    }

    Column {
        anchors.fill: parent
        Row {
            width: parent.width
            height: 56
            leftPadding: 16
            Text {
                width: parent.width - 16 - 48
                anchors.verticalCenter: parent.verticalCenter
                text: rows.bookContents ? AppLocalizations.of.tr("bookContentsTitle") : AppLocalizations.of.tr("readerActionChapters")
                font.pixelSize: 18; font.weight: Font.DemiBold
                color: drawer.colors.text
            }
            Rectangle {
                visible: !rows.bookContents
                width: 40; height: 40; radius: 20
                anchors.verticalCenter: parent.verticalCenter
                color: sortTap.pressed ? drawer.tint(drawer.colors.text, 0.08) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: rows.descending ? AppLocalizations.of.tr("libraryChapterSortNewestFirst")
                                                 : AppLocalizations.of.tr("libraryChapterSortOldestFirst")
                Text {
                    anchors.centerIn: parent
                    text: "\u21C5"
                    font.pixelSize: 18
                    color: drawer.colors.text
                    transform: Scale { origin.y: 10; yScale: rows.descending ? 1 : -1 }
                }
                TapHandler { id: sortTap; onTapped: rows.toggleSort() }
                ToolTip.visible: sortHover.hovered
                ToolTip.text: Accessible.name
                HoverHandler { id: sortHover }
            }
        }
        Rectangle { width: parent.width; height: 1; color: drawer.colors.divider }

        Item {
            width: parent.width
            height: parent.height - 57
            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: rows.status === "fetching" || rows.status === "error"
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: rows.status === "fetching"; visible: running }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: rows.status === "error" ? AppLocalizations.of.tr("readerCouldNotLoadChapterList")
                                                  : AppLocalizations.of.tr("readerFetchingChapterList")
                    color: drawer.tint(drawer.colors.text, 0.5)
                }
                Button {
                    visible: rows.status === "error"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "\u21BB " + AppLocalizations.of.tr("commonRetry")
                    flat: true
                    onClicked: rows.load()
                }
            }
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                model: rows
                visible: rows.status !== "fetching" && rows.status !== "error"
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Loader {
                    required property string kind
                    required property string title
                    required property int chapterIdx
                    required property int group
                    required property bool expanded
                    required property bool read
                    required property bool current
                    required property bool downloaded
                    required property int depth
                    required property int offset
                    width: ListView.view.width
                    sourceComponent: kind === "header" ? header : kind === "placeholder" ? placeholder : row
                    Component {
                        id: header
                        Rectangle {
                            height: 56
                            color: "transparent"
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 16
                                text: title
                                font.pixelSize: 14; font.weight: Font.Medium
                                color: drawer.colors.textSecondary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right; anchors.rightMargin: 16
                                text: expanded ? "\u25B4" : "\u25BE"
                                color: drawer.colors.textSecondary
                            }
                            TapHandler { onTapped: rows.toggleGroup(group) }
                        }
                    }
                    Component {
                        id: placeholder
                        Item {
                            height: 48
                            Rectangle { x: 16; y: 18; width: parent.width - 48; height: 12; radius: 4; color: drawer.tint(drawer.colors.text, 0.08) }
                        }
                    }
                    Component {
                        id: row
                        Rectangle {
                            height: 48
                            color: current ? drawer.tint(drawer.colors.accent, 0.10) : (rowTap.pressed ? drawer.tint(drawer.colors.text, 0.06) : "transparent")
                            Text {
                                x: 12 + (kind === "entry" ? 16 * depth : 0)
                                width: 20
                                anchors.verticalCenter: parent.verticalCenter
                                text: read ? "\u2713" : ""
                                color: drawer.colors.textSecondary
                            }
                            Text {
                                x: 36 + (kind === "entry" ? 16 * depth : 0)
                                width: parent.width - x - 40
                                anchors.verticalCenter: parent.verticalCenter
                                text: title
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                font.weight: current ? Font.Bold : Font.Normal
                                color: current ? drawer.colors.accent : (read || depth > 0 ? drawer.colors.textSecondary : drawer.colors.text)
                            }
                            Rectangle {
                                visible: current
                                width: 8; height: 8; radius: 4
                                anchors.right: parent.right; anchors.rightMargin: 20
                                anchors.verticalCenter: parent.verticalCenter
                                color: drawer.colors.accent
                            }
                            Text {
                                visible: !current && downloaded && kind === "chapter"
                                anchors.right: parent.right; anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\u2913"
                                color: drawer.colors.textSecondary
                            }
                            TapHandler {
                                id: rowTap
                                onTapped: {
                                    drawer.chosen()
                                    if (kind === "entry" && offset > 0)
                                        drawer.controller.jumpInBook(chapterIdx, offset)
                                    else
                                        drawer.controller.goToChapter(chapterIdx)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
