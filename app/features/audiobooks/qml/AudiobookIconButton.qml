import QtQuick
import QtQuick.Controls
import Velmora.Components

// A round icon button of the player: at least 48 × 48, one button for screen readers, disabled without action.
Item {
    id: root
    property string icon
    property real iconSize: 32
    property color color
    property string label
    property bool enabled: true
    signal tapped()
    implicitWidth: Math.max(48, iconSize + 16)
    implicitHeight: implicitWidth
    AppIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.color
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
    ToolTip.visible: area.containsMouse && root.label.length > 0
    ToolTip.text: ComponentRules.plainForAutoText(root.label)
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: if (root.enabled) root.tapped()
}
