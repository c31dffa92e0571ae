import QtQuick
import Velmora.Components

// A 44 px round panel button with an icon, announced by its label.
Rectangle {
    id: button
    property var look: ({})
    property string label
    property string icon
    signal tapped()
    readonly property bool eink: look.eink === true
    width: 44
    height: 44
    radius: 22
    color: eink ? look.bg : look.surface
    Behavior on color { ColorAnimation { duration: 200 } }
    border.width: 1
    border.color: eink ? look.text : look.divider
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.tapped()
    AppIcon {
        anchors.centerIn: parent
        name: button.icon
        size: 22
        color: button.look.text
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
