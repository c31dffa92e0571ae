import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme

// A round 44 x 44 icon button on glass; an optional badge sits on its top-right corner.
Item {
    id: root
    property string icon
    property string tooltip
    property Component badge: null
    property Item backdrop: null
    signal tapped()

    implicitWidth: 44
    implicitHeight: 44

    GlassSurface {
        anchors.fill: parent
        radius: 22
        fillOpacity: 0.74
        backdrop: root.backdrop
        AppIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 19
            color: AppColors.textSecondary
        }
    }
    Loader {
        sourceComponent: root.badge
        x: root.width - (item ? item.width : 0) + 2
        y: -2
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
