import QtQuick
import Velmora.Desktop

// The outermost view of the window: the application below a 32 px title strip of its own (none in full
// screen), the strip's drag area and caption buttons, and resize grips along the borders, since a frameless
// window on this desktop has no border to grab.
Item {
    id: frame
    default property alias content: body.data
    property bool dark: false
    readonly property int stripHeight: DesktopWindow.titleStripHeight

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: frame.stripHeight
    }

    Item {
        id: strip
        visible: frame.stripHeight > 0
        width: parent.width
        height: frame.stripHeight

        Item {
            id: dragArea
            anchors.left: parent.left
            anchors.right: buttons.left
            height: parent.height
            // Present only once the window controller is ready; before that the strip does nothing.
            MouseArea {
                anchors.fill: parent
                enabled: DesktopWindow.initialized
                acceptedButtons: Qt.LeftButton
                onPressed: DesktopWindow.startMove()
                onDoubleClicked: DesktopWindow.toggleMaximized()
            }
        }
        CaptionButtons {
            id: buttons
            anchors.right: parent.right
            height: parent.height
            dark: frame.dark
        }
    }

    ResizeGrips {
        anchors.fill: parent
        visible: !DesktopWindow.fullScreen && !DesktopWindow.maximized
    }
}
