import QtQuick

// The pages of one sheet at their places, with a shadow along the spine for a pair of facing pages.
Item {
    id: sheetView
    property var controller
    property int sheetIndex: -1
    property bool hiRes: false
    // Right-to-left reading: `mirror` places the first page of a pair on the right (the pager); `flip` mirrors
    // each picture back on a stage that is itself mirrored (the curl).
    property bool mirror: false
    property bool flip: false
    readonly property var leaves: sheetIndex >= 0 && width > 0 && height > 0 && controller.layoutRevision >= 0
                                  ? controller.layoutFor(sheetIndex, width, height, mirror) : []
    readonly property bool pair: leaves.length === 2

    // By count, so that another sheet of as many pages keeps its page views (and their pictures until the new
    // ones are in) instead of making new ones.
    Repeater {
        model: sheetView.leaves.length
        delegate: ComicPageImage {
            required property int index
            readonly property var leaf: sheetView.leaves[index] || ({ page: -1, x: 0, y: 0, w: 0, h: 0 })
            controller: sheetView.controller
            page: leaf.page
            hiRes: sheetView.hiRes
            flip: sheetView.flip
            x: leaf.x
            y: leaf.y
            width: leaf.w
            height: leaf.h
        }
    }
    Rectangle {
        objectName: "comicSpineShadow"
        visible: sheetView.pair
        readonly property real spine: sheetView.pair ? Math.max(sheetView.leaves[0].x, sheetView.leaves[1].x) : 0
        x: spine - 16
        y: sheetView.pair ? Math.min(sheetView.leaves[0].y, sheetView.leaves[1].y) : 0
        width: 32
        height: sheetView.pair ? Math.max(sheetView.leaves[0].y + sheetView.leaves[0].h,
                                          sheetView.leaves[1].y + sheetView.leaves[1].h) - y : 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.35; color: "#0A000000" }
            GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.16) }
            GradientStop { position: 0.65; color: "#0A000000" }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
