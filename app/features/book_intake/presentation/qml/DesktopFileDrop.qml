import QtQuick
import Velmora.Theme
import Velmora.BookIntake

// The drop target around the routed application: files dragged over the window show the drop zone, dropped
// files go to the import queue. After its first frame it imports the book files named on the command line.
Item {
    id: root
    default property alias content: holder.data
    property bool dragging: false

    Item {
        id: holder
        anchors.fill: parent
    }

    DropArea {
        anchors.fill: parent
        onEntered: (drag) => { root.dragging = drag.hasUrls }
        onExited: root.dragging = false
        onDropped: (drop) => {
            root.dragging = false
            if (drop.hasUrls)
                BookIntake.dropUrls(drop.urls)
        }
    }

    DropZone {
        anchors.fill: parent
        visible: root.dragging
    }

    Connections {
        id: firstFrame
        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            BookIntake.importLaunchFiles()
        }
    }
}
