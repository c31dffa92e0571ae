import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Library
import Qt5Compat.GraphicalEffects

// The arrange popup's grid of covers. Hold a cover (250 ms) to lift it: while it is dragged the others glide
// out of the way to where it would land, and the grid scrolls by itself near its top or bottom edge. The drop
// reports (from, to) in the committed order; a tap reports the tile. Tiles are placed by slot and only their
// positions animate, so a cover keeps its picture while the order changes. The grid stores nothing.
Flickable {
    id: grid
    // { key, title, author, coverUrl, cdnCoverUrl, coverPath, selected } in the committed order.
    property var tiles: []
    property int columns: 3
    property string selectedKey: ""
    property bool animate: true
    signal moved(int from, int to)
    signal tapped(int index)

    readonly property var layout: LibraryRules.arrangeLayout(width, columns)
    readonly property real tileW: layout.w
    readonly property real tileH: layout.h
    readonly property real x0: layout.x0
    readonly property bool eink: AppColors.eink

    // The drag: its key, where it started, the order while it lasts, where the pointer holds the tile.
    property string dragKey: ""
    property int fromIndex: -1
    property var liveOrder: null
    property point grabOffset: Qt.point(0, 0)
    property point pointer: Qt.point(0, 0)
    property real edgeSpeed: 0
    readonly property var order: {
        if (liveOrder)
            return liveOrder
        const keys = []
        for (const tile of tiles)
            keys.push(tile.key)
        return keys
    }
    readonly property int rows: Math.ceil(order.length / Math.max(1, columns))
    // Tiles glide only once they stand in their first slots: opening the grid places them at once.
    property bool settled: false
    onWidthChanged: if (width > 0 && !settled) Qt.callLater(() => { if (grid) grid.settled = true })

    leftMargin: 0
    topMargin: 2
    bottomMargin: 16
    clip: true
    interactive: dragKey.length === 0
    contentWidth: width
    contentHeight: rows > 0 ? rows * tileH + (rows - 1) * 10 : 0
    boundsBehavior: Flickable.StopAtBounds

    function slotX(i) { return 14 + x0 + (i % columns) * (tileW + 10) }
    function slotY(i) { return Math.floor(i / columns) * (tileH + 10) }
    function indexInTiles(key) {
        for (let i = 0; i < tiles.length; ++i)
            if (tiles[i].key === key)
                return i
        return -1
    }
    // The lifted tile's top-left in content coordinates.
    function liftedX() { return pointer.x - grabOffset.x }
    function liftedY() { return pointer.y - grabOffset.y }

    function start(key, offset, at) {
        dragKey = key
        fromIndex = order.indexOf(key)
        liveOrder = order.slice()
        grabOffset = offset
        pointer = at
    }
    function update(at) {
        pointer = at
        retarget()
        edgeSpeed = LibraryRules.arrangeEdgeSpeed(at.y - contentY, height)
        if (edgeSpeed !== 0 && !edgeTimer.running)
            edgeTimer.start()
        else if (edgeSpeed === 0)
            edgeTimer.stop()
    }
    function retarget() {
        if (!liveOrder)
            return
        const target = LibraryRules.arrangeTarget(liftedX() + tileW / 2 - 14, liftedY() + tileH / 2, liveOrder.length,
                                                  columns, tileW, tileH, x0)
        const at = liveOrder.indexOf(dragKey)
        if (target < 0 || target === at)
            return
        const next = liveOrder.slice()
        next.splice(at, 1)
        next.splice(target, 0, dragKey)
        liveOrder = next
    }
    function end() {
        if (!liveOrder)
            return
        edgeTimer.stop()
        const to = liveOrder.indexOf(dragKey)
        const from = fromIndex
        dragKey = ""
        liveOrder = null
        fromIndex = -1
        if (from >= 0 && to >= 0 && from !== to)
            moved(from, to)
    }
    // Scrolls the grid while a dragged cover is held at its edge: it answers the hand on the pointer at the
    // display's rate, and stops the moment the drag ends or leaves the edge.
    Timer {
        id: edgeTimer
        interval: 16
        repeat: true
        onTriggered: {
            if (!grid.liveOrder) {
                stop()
                return
            }
            const top = Math.max(0, grid.contentHeight - grid.height + grid.bottomMargin)
            const next = Math.max(-grid.topMargin, Math.min(top, grid.contentY + grid.edgeSpeed))
            if (next === grid.contentY)
                return
            // The content passes under a resting pointer: the pointer keeps its place on screen.
            grid.pointer = Qt.point(grid.pointer.x, grid.pointer.y + (next - grid.contentY))
            grid.contentY = next
            grid.retarget()
        }
    }

    // Where the lifted cover would land.
    Rectangle {
        objectName: "arrangeSlot"
        visible: grid.liveOrder !== null
        readonly property int at: grid.liveOrder ? grid.liveOrder.indexOf(grid.dragKey) : 0
        x: grid.slotX(at); y: grid.slotY(at)
        width: grid.tileW; height: grid.tileH
        radius: 6
        color: AppColors.surfaceRaised
        border.width: 1.5
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.6)
        Behavior on x { enabled: grid.animate && grid.settled; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on y { enabled: grid.animate && grid.settled; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }

    Repeater {
        model: grid.tiles
        delegate: ArrangeTileAccess {
            id: tile
            required property var modelData
            required property int index
            objectName: "arrangeTile_" + modelData.key
            readonly property bool dragged: grid.dragKey === modelData.key
            readonly property bool selected: grid.selectedKey === modelData.key
            readonly property bool dimmed: grid.selectedKey.length > 0 && !selected && !grid.eink
            // Its place: the committed order at rest, the live order while a cover is lifted.
            readonly property int slot: grid.liveOrder ? grid.liveOrder.indexOf(modelData.key) : index
            width: grid.tileW
            height: grid.tileH
            z: dragged ? 10 : 0
            x: dragged ? grid.liftedX() : grid.slotX(slot)
            y: dragged ? grid.liftedY() : grid.slotY(slot)
            Behavior on x { enabled: grid.animate && grid.settled && !tile.dragged; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on y { enabled: grid.animate && grid.settled && !tile.dragged; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

            Item {
                id: face
                width: grid.tileW
                height: grid.tileH
                scale: tile.dragged ? 1.06 : tile.selected ? 1.04 : 1
                Behavior on scale { enabled: !grid.eink; NumberAnimation { duration: 140 } }
                // Lifted or picked: a shadow under the cover (none in e-ink mode, none at rest).
                DropShadow {
                    visible: (tile.dragged || tile.selected) && !grid.eink
                    anchors.fill: coverFrame
                    source: coverFrame
                    verticalOffset: tile.dragged ? 10 : 0
                    radius: tile.dragged ? 22 : 18
                    samples: 25
                    color: tile.dragged ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.45)
                }
                Rectangle {
                    id: coverFrame
                    anchors.fill: parent
                    radius: 6
                    color: (tile.dragged || tile.selected) ? AppColors.accent : AppColors.surfaceRaised
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: (tile.dragged || tile.selected) ? 2 : 0
                        radius: (tile.dragged || tile.selected) ? 4 : 6
                        clip: true
                        color: AppColors.surfaceRaised
                        NovelCoverImage {
                            anchors.fill: parent
                            radius: parent.radius
                            coverUrl: tile.modelData.coverUrl || ""
                            cdnCoverUrl: tile.modelData.cdnCoverUrl || ""
                            localPath: tile.modelData.coverPath || ""
                            title: tile.modelData.title || ""
                            author: tile.modelData.author || ""
                            cacheWidth: 300
                        }
                        Rectangle { anchors.fill: parent; visible: tile.dimmed; radius: parent.radius; color: Qt.rgba(0, 0, 0, 0.45) }
                    }
                }
                // The tile's place in the order.
                Rectangle {
                    objectName: "arrangeBadge"
                    x: 5
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 5
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 2
                    radius: 4
                    color: grid.eink ? AppColors.background : Qt.rgba(0, 0, 0, 0.62)
                    Text {
                        id: badgeText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: tile.slot + 1
                        font: AppTheme.font(AppTheme.monoFamily, 9.5)
                        color: grid.eink ? AppColors.text : "white"
                    }
                    Accessible.ignored: true
                }
            }
            // A tap picks or swaps; a hold of 250 ms lifts the cover, which then follows the pointer until let go.
            Item {
                id: hitBox
                anchors.fill: face
                property bool held: false
                MouseArea {
                    objectName: "arrangeHit_" + tile.modelData.key
                    anchors.fill: parent
                    pressAndHoldInterval: 250
                    // Once lifted, the cover keeps the pointer: the grid does not scroll it away.
                    preventStealing: hitBox.held
                    onPressed: hitBox.held = false
                    onPressAndHold: mouse => {
                        hitBox.held = true
                        grid.start(tile.modelData.key, Qt.point(mouse.x, mouse.y), mapToItem(grid.contentItem, mouse.x, mouse.y))
                    }
                    onPositionChanged: mouse => { if (hitBox.held) grid.update(mapToItem(grid.contentItem, mouse.x, mouse.y)) }
                    // Let go before the drop: the drop may rebuild the tiles, this one included.
                    onReleased: { const held = hitBox.held; hitBox.held = false; if (held) grid.end() }
                    onCanceled: { const held = hitBox.held; hitBox.held = false; if (held) grid.end() }
                    onClicked: if (!hitBox.held) grid.tapped(grid.indexInTiles(tile.modelData.key))
                }
            }
            // For screen readers: the title, its place, the press of a tap and the moves to the start, up, down
            // and to the end of the committed order, each reported like a drop.
            Accessible.role: Accessible.Button
            title: modelData.title || ""
            place: (slot + 1) + " / " + grid.order.length
            chosen: selected
            orderIndex: index
            orderCount: grid.tiles.length
            onActivated: grid.tapped(grid.indexInTiles(modelData.key))
            onMoveRequested: (from, to) => grid.moved(from, to)
        }
    }
}
