import QtQuick

// Reading progress along a cover's bottom edge, its ends rounded with the cover's bottom corners: the bottom strip
// of a rounded box of the cover's radius (a clip alone is square, and a pill's own round ends would sit inside
// the corners).
Item {
    id: strip
    // The cover frame's corner radius.
    property real radius: 0
    // 0 … 1; values outside are held to the range.
    property real progress: 0
    property color trackColor: Qt.rgba(1, 1, 1, 0.25)
    property color fillColor: "white"
    height: 3
    clip: true
    Rectangle {
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        height: Math.max(strip.height, 2 * strip.radius)
        radius: strip.radius
        color: strip.trackColor
    }
    Item {
        objectName: "coverProgressFill"
        width: parent.width * Math.max(0, Math.min(1, strip.progress))
        height: parent.height
        clip: true
        Rectangle {
            anchors.left: parent.left; anchors.bottom: parent.bottom
            width: strip.width
            height: Math.max(strip.height, 2 * strip.radius)
            radius: strip.radius
            color: strip.fillColor
        }
    }
}
