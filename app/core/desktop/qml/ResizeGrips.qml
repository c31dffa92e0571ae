import QtQuick
import Velmora.Desktop

// 6 px grips along the borders and at the corners that start the system's resize.
Item {
    id: grips
    readonly property int size: 6

    component Grip: MouseArea {
        property int edges: 0
        cursorShape: edges === (Qt.LeftEdge | Qt.TopEdge) || edges === (Qt.RightEdge | Qt.BottomEdge) ? Qt.SizeFDiagCursor
                   : edges === (Qt.RightEdge | Qt.TopEdge) || edges === (Qt.LeftEdge | Qt.BottomEdge) ? Qt.SizeBDiagCursor
                   : edges === Qt.LeftEdge || edges === Qt.RightEdge ? Qt.SizeHorCursor : Qt.SizeVerCursor
        onPressed: DesktopWindow.startResize(edges)
    }

    Grip { edges: Qt.LeftEdge; x: 0; y: grips.size; width: grips.size; height: parent.height - 2 * grips.size }
    Grip { edges: Qt.RightEdge; x: parent.width - grips.size; y: grips.size; width: grips.size; height: parent.height - 2 * grips.size }
    Grip { edges: Qt.TopEdge; x: grips.size; y: 0; width: parent.width - 2 * grips.size; height: grips.size }
    Grip { edges: Qt.BottomEdge; x: grips.size; y: parent.height - grips.size; width: parent.width - 2 * grips.size; height: grips.size }
    Grip { edges: Qt.LeftEdge | Qt.TopEdge; x: 0; y: 0; width: grips.size; height: grips.size }
    Grip { edges: Qt.RightEdge | Qt.TopEdge; x: parent.width - grips.size; y: 0; width: grips.size; height: grips.size }
    Grip { edges: Qt.LeftEdge | Qt.BottomEdge; x: 0; y: parent.height - grips.size; width: grips.size; height: grips.size }
    Grip { edges: Qt.RightEdge | Qt.BottomEdge; x: parent.width - grips.size; y: parent.height - grips.size; width: grips.size; height: grips.size }
}
