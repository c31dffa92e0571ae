import QtQuick
import QtQuick.Controls
import Velmora.Components

// An icon button of the listening screens: a square tap target with the icon centred, announced with its
// label (also its tooltip). Without `enabled` it is drawn faint and does nothing.
Item {
    id: root
    property string icon
    property real iconSize: 24
    // The icon's outlined face, where the icon set has one.
    property bool outlined: false
    property real size: 48
    property color color: "black"
    property string label
    signal tapped(var item)
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    opacity: enabled ? 1 : 0.35
    // A stop of keyboard and screen-reader walking; Space or Return acts as a tap.
    activeFocusOnTab: enabled
    Keys.onSpacePressed: if (root.enabled) root.tapped(root)
    Keys.onReturnPressed: if (root.enabled) root.tapped(root)
    Rectangle {
        anchors.fill: parent
        visible: root.activeFocus
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.5)
    }

    OutlinedGlyph {
        anchors.centerIn: parent
        name: root.icon
        filled: !root.outlined
        size: root.iconSize
        color: root.color
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.enabled) root.tapped(root)
    }
    ToolTip.visible: area.containsMouse && root.label.length > 0
    ToolTip.text: ComponentRules.plainForAutoText(root.label)
    ToolTip.delay: 600
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: if (root.enabled) root.tapped(root)
}
