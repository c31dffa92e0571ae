import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Downloads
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
    // The current chapter in the theme's accent, darkened or lightened where that would not read on its row.
    readonly property color currentInk: colors ? AppColors.readableOn(colors.accent, Qt.tint(colors.bg, tint(colors.accent, 0.10)))
                                               : "transparent"

    ChapterDrawerModel {
        id: rows
        familyKey: drawer.controller.familyKey
        currentIndex: drawer.controller.chapterIdx
        chapterCount: drawer.controller.chapterCount
    }
    readonly property string downloadKey: rows.downloadKey
    // Asked for before the load: a list at hand is rebuilt within load() itself.
    onOpenedChanged: if (opened) { centre.pending = true; rows.load(); placeholderDelay.restart() } else { centre.centredOnce = false }
    // Placeholder rows wait one turn of the event loop: a list at hand (stored or cached) is shown at once,
    // without building placeholder rows first.
    property bool placeholdersDue: false
    Timer { id: placeholderDelay; interval: 0; onTriggered: drawer.placeholdersDue = true }
    // A row's download or deletion ended: the marks are read again.
    Connections {
        target: ChapterDownloads
        function onFinished(key, idx, ok) {
            if (key === drawer.downloadKey)
                rows.refreshDownloads()
        }
    }
    Connections {
        target: rows
        function onRowsRebuilt() {
            // The current chapter moved, or the order flipped, while the list is open: it is centred again.
            if (drawer.opened && !centre.pending && centre.centredOnce
                    && (rows.currentIndex !== centre.centredIndex || rows.descending !== centre.centredDescending))
                centre.pending = true
            if (centre.pending)
                Qt.callLater(centre.run)
        }
    }
    QtObject {
        id: centre
        property bool pending: false
        property bool centredOnce: false
        property int centredIndex: -1
        property bool centredDescending: false
        function run() {
            if (!pending || rows.status === "loading" || list.count === 0)
                return
            pending = false
            centredOnce = true
            centredIndex = rows.currentIndex
            centredDescending = rows.descending
            centreMotion.stop()
            const max = Math.max(0, list.contentHeight - list.height)
            // A jump close to the current chapter first (none when it is in the first group shown), then a
            // short glide that puts its row in the middle. A book's contents open three rows above their
            // current entry, and stay there.
            const jump = rows.initialOffset(list.height, max)
            if (jump >= 0)
                list.contentY = Math.min(jump, max)
            const row = rows.currentRow
            if (row < 0 || rows.bookContents)
                return
            const from = list.contentY
            list.positionViewAtIndex(row, ListView.Center)
            const to = list.contentY
            list.contentY = from
            centreMotion.from = from
            centreMotion.to = to
            centreMotion.start()
        }
    }
    NumberAnimation { id: centreMotion; target: list; property: "contentY"; duration: 220; easing.type: Easing.OutCubic }

    Column {
        anchors.fill: parent
        Row {
            width: parent.width
            height: 56
            leftPadding: 16
            Text {
                textFormat: Text.PlainText
                width: parent.width - 16 - 48
                anchors.verticalCenter: parent.verticalCenter
                text: rows.bookContents ? AppLocalizations.of.tr("bookContentsTitle") : AppLocalizations.of.tr("readerActionChapters")
                font.family: AppTheme.sansFamily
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
                AppIcon {
                    objectName: "chapterSortIcon"
                    anchors.centerIn: parent
                    name: "sort"
                    size: 20
                    color: drawer.colors.text
                    // Upright for newest first, flipped for oldest first.
                    transform: Scale { origin.y: 10; yScale: rows.descending ? 1 : -1 }
                }
                HoverHandler { id: sortHover }
                ToolTip.visible: sortHover.hovered
                ToolTip.delay: 500
                ToolTip.text: ComponentRules.plainForAutoText(Accessible.name)
                TapHandler { id: sortTap; onTapped: rows.toggleSort() }
            }
        }
        Rectangle { width: parent.width; height: 1; color: drawer.colors.divider }

        Item {
            width: parent.width
            height: parent.height - 57
            // Only while the list is fetched or failed (kept out of the common path).
            Loader {
                anchors.centerIn: parent
                active: rows.status === "fetching" || rows.status === "error"
                sourceComponent: Column {
                    spacing: 12
                    StyledBusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: rows.status === "fetching"; visible: running }
                    AppIcon {
                        visible: rows.status === "error"
                        anchors.horizontalCenter: parent.horizontalCenter
                        objectName: "chapterListErrorIcon"
                        name: "wifi_off"
                        size: 48
                        color: drawer.tint(drawer.colors.text, 0.4)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: rows.status === "error" ? AppLocalizations.of.tr("readerCouldNotLoadChapterList")
                                                      : AppLocalizations.of.tr("readerFetchingChapterList")
                        font.family: AppTheme.sansFamily
                        color: drawer.tint(drawer.colors.text, 0.5)
                    }
                    Button {
                        visible: rows.status === "error"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: AppLocalizations.of.tr("commonRetry")
                        icon.source: ""
                        flat: true
                        contentItem: Row {
                            spacing: 6
                            AppIcon { name: "refresh"; size: 18; color: drawer.colors.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                text: AppLocalizations.of.tr("commonRetry")
                                color: drawer.colors.accent
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 14; font.weight: Font.Medium
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        onClicked: rows.load()
                    }
                }
            }
            ListView {
                id: list
                objectName: "chapterDrawerList"
                anchors.fill: parent
                clip: true
                model: rows.status === "loading" && !drawer.placeholdersDue ? null : rows
                visible: rows.status !== "fetching" && rows.status !== "error"
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                // One light delegate for every kind of row (a header, a chapter or book entry, a placeholder).
                delegate: Rectangle {
                    id: rowItem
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
                    required property bool noted
                    readonly property bool isHeader: kind === "header"
                    readonly property bool isPlaceholder: kind === "placeholder"
                    readonly property real indent: kind === "entry" ? 16 * depth : 0
                    width: ListView.view.width
                    height: isHeader ? 56 : 48
                    color: current ? drawer.tint(drawer.colors.accent, 0.10) : (rowTap.pressed && !isPlaceholder ? drawer.tint(drawer.colors.text, 0.06) : "transparent")
                    // A tap opens the chapter (or a group); a long press or the secondary button opens the
                    // chapter's own actions. One input item per row keeps long lists light.
                    MouseArea {
                        id: rowTap
                        anchors.fill: parent
                        enabled: !rowItem.isPlaceholder
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        readonly property bool hasActions: !rowItem.isHeader && rowItem.kind === "chapter"
                        onPressAndHold: if (hasActions) drawer.controller.sheets.openChapterActions(rowItem.chapterIdx, rowItem.title, rowItem.read)
                        onClicked: mouse => {
                            if (mouse.button === Qt.RightButton) {
                                // A menu at the pointer (window coordinates), as a right click does elsewhere.
                                if (hasActions) {
                                    const p = rowTap.mapToItem(null, mouse.x, mouse.y)
                                    drawer.controller.sheets.openChapterActions(rowItem.chapterIdx, rowItem.title, rowItem.read,
                                                                                Qt.rect(p.x, p.y, 0, 0))
                                }
                                return
                            }
                            if (rowItem.isHeader) {
                                rows.toggleGroup(rowItem.group)
                                return
                            }
                            drawer.chosen()
                            if (rowItem.kind === "entry" && rowItem.offset > 0)
                                drawer.controller.navigation.jumpInBook(rowItem.chapterIdx, rowItem.offset)
                            else
                                drawer.controller.navigation.goToChapter(rowItem.chapterIdx)
                        }
                    }
                    Rectangle {
                        visible: rowItem.isPlaceholder
                        x: 16; y: 18; width: parent.width - 48; height: 12; radius: 4
                        color: drawer.tint(drawer.colors.text, 0.08)
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: rowItem.read
                        x: 12 + rowItem.indent
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2713"
                        color: drawer.colors.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: rowTitle
                        visible: !rowItem.isPlaceholder
                        x: rowItem.isHeader ? 16 : 36 + rowItem.indent
                        width: parent.width - x - 40 - (rowItem.noted ? 20 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowItem.title
                        maximumLineCount: 2
                        wrapMode: rowItem.isHeader ? Text.NoWrap : Text.Wrap
                        elide: Text.ElideRight
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: rowItem.current ? Font.Bold : (rowItem.isHeader ? Font.Medium : Font.Normal)
                        color: rowItem.current ? drawer.currentInk
                             : (rowItem.isHeader || rowItem.read || rowItem.depth > 0 ? drawer.colors.textSecondary : drawer.colors.text)
                    }
                    // The chapter's note mark, after its title (made only for a chapter with notes: most have none).
                    Loader {
                        active: rowItem.noted && !rowItem.isHeader
                        x: rowTitle.x + Math.min(rowTitle.implicitWidth, rowTitle.width) + 6
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: AppIcon {
                            name: "sticky_note_2"
                            size: 14
                            color: drawer.colors.textSecondary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: AppLocalizations.of.tr("readerNotesTab")
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        // The group's arrow, the current chapter's dot or, without a download button (a book's
                        // sections), the downloaded mark.
                        visible: text.length > 0
                        anchors.right: parent.right; anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowItem.isHeader ? (rowItem.expanded ? "\u25B4" : "\u25BE")
                            : rowItem.current ? "\u25CF"
                            : (rowItem.downloaded && rowItem.kind === "chapter" && !rowItem.hasDownloadButton ? "\u2913" : "")
                        color: rowItem.current ? drawer.currentInk : drawer.colors.textSecondary
                        font.pixelSize: rowItem.current ? 10 : 13
                    }
                    // A web novel's chapter: its download button (the marks refresh when an action ends).
                    readonly property bool hasDownloadButton: kind === "chapter" && !current && drawer.downloadKey.length > 0
                    Loader {
                        active: rowItem.hasDownloadButton
                        anchors.right: parent.right; anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: ChapterDownloadButton {
                            novelKey: drawer.downloadKey
                            chapterIndex: rowItem.chapterIdx
                            downloaded: rowItem.downloaded
                            idleColor: drawer.colors.textSecondary
                            doneColor: drawer.colors.textSecondary
                        }
                    }
                }
            }
        }
    }
}
