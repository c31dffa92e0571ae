import QtQuick
import QtQuick.Controls

// Two columns for a wide window: at most 1080 wide and centred, inset 40 at the sides, the row centred in
// the height (16 free above and below) and scrolling when taller than the window.
Item {
    id: root
    property Component start
    property Component end
    property int startFlex: 1
    property int endFlex: 1
    readonly property real boxWidth: Math.min(width, 1080)
    readonly property real inner: boxWidth - 80 - 48

    Flickable {
        id: flick
        width: root.boxWidth
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
        contentWidth: width
        contentHeight: Math.max(root.height, row.height + 32)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Row {
            id: row
            x: 40
            y: (flick.contentHeight - height) / 2
            spacing: 48
            Loader {
                width: root.inner * root.startFlex / (root.startFlex + root.endFlex)
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.start
                onLoaded: item.width = Qt.binding(() => width)
            }
            Loader {
                width: root.inner * root.endFlex / (root.startFlex + root.endFlex)
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.end
                onLoaded: item.width = Qt.binding(() => width)
            }
        }
    }
}
