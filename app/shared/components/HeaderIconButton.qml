import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme

// A plain icon button of the page headers: the icon in the secondary text colour, a tooltip, a click cursor.
Item {
    id: root
    property string icon
    property real iconSize: 20
    // The palette it draws with (a palette with AppColors' names).
    property var colors: AppColors
    property color color: colors.textSecondary
    property string tooltip
    signal tapped()
    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: area.containsMouse ? root.colors.hairline : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.color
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
