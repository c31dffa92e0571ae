import QtQuick
import Velmora.Theme
import Velmora.BookIntake

// The drop target around the routed application: files dragged over the window show the drop zone, dropped
// files go to the import queue. (The book files named on the command line are imported from the window's first
// frame on, before this view exists.)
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

    // Made only while files are dragged over the window: hidden, its dashed frame was still drawn at the
    // window's size and its picture kept.
    Loader {
        anchors.fill: parent
        active: root.dragging
        sourceComponent: DropZone {}
    }
}
