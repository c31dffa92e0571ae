import QtQuick
import VelmoraComponentsImpl

// Centres its content and gives it at most `maxWidth`.
Item {
    id: root
    property real maxWidth: 760
    default property alias content: holder.data
    Item {
        id: holder
        width: Math.min(root.width, root.maxWidth)
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
