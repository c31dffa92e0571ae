import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme

// A 40 x 40 icon button of the now-reading pill and the mini players.
Item {
    id: root
    property string icon
    property real iconSize: 26
    property bool subdued: false
    property string tooltip
    signal tapped()
    width: 40
    height: 40
    AppIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.subdued ? AppColors.textMuted : AppColors.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    ToolTip.visible: area.containsMouse && root.tooltip.length > 0
    ToolTip.text: ComponentRules.plainForAutoText(root.tooltip)
    Accessible.role: Accessible.Button
    Accessible.name: root.tooltip
    Accessible.onPressAction: root.tapped()
}
