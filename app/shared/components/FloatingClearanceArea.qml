import QtQuick

// Marks its parent's box as one that the floating corner controls keep clear of while `active` and shown. Put it
// in a page's bottom-anchored bar: the soundscape's pill then stands above the bar, not over its buttons.
Item {
    id: area
    anchors.fill: parent
    property bool active: true
    readonly property bool claiming: active && visible && width > 0 && height > 0
    onClaimingChanged: FloatingClearance.moved()
    onWidthChanged: if (claiming) FloatingClearance.moved()
    onHeightChanged: if (claiming) FloatingClearance.moved()
    Connections {
        target: area.parent
        function onXChanged() { if (area.claiming) FloatingClearance.moved() }
        function onYChanged() { if (area.claiming) FloatingClearance.moved() }
    }
    Component.onCompleted: FloatingClearance.claim(area)
    Component.onDestruction: FloatingClearance.release(area)
}
