import QtQuick
import Velmora.Reader.Sheets

// A vertically scrolling page of rows whose top and bottom 7 % fade while content lies beyond that edge.
Flickable {
    id: page
    property color fadeColor: "transparent"
    default property alias content: column.data
    property alias spacing: column.spacing

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    readonly property real maxExtent: originY + Math.max(0, contentHeight - height)
    readonly property bool fadeTop: SheetLayout.fadeTop(contentY, originY, maxExtent)
    readonly property bool fadeBottom: SheetLayout.fadeBottom(contentY, originY, maxExtent)

    Column {
        id: column
        width: page.width
    }
    Rectangle {
        parent: page
        anchors.top: parent.top
        width: page.width
        height: page.height * 0.07
        visible: page.fadeTop
        gradient: Gradient {
            GradientStop { position: 0; color: page.fadeColor }
            GradientStop { position: 1; color: Qt.rgba(page.fadeColor.r, page.fadeColor.g, page.fadeColor.b, 0) }
        }
    }
    Rectangle {
        parent: page
        anchors.bottom: parent.bottom
        width: page.width
        height: page.height * 0.07
        visible: page.fadeBottom
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(page.fadeColor.r, page.fadeColor.g, page.fadeColor.b, 0) }
            GradientStop { position: 1; color: page.fadeColor }
        }
    }
}
