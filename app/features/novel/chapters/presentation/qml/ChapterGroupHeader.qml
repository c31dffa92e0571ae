import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// The header of a group of 100 chapters: its range and an expand arrow turned while open.
AbstractButton {
    id: group
    property string label
    property bool expanded: false
    signal toggleRequested()
    implicitHeight: 56
    height: 56
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: expanded
    background: Rectangle { color: group.hovered ? AppColors.surfaceRaised : "transparent" }
    contentItem: Item {
        Item {
            width: Math.min(760, group.width - 40)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                textFormat: Text.PlainText
                text: group.label
                font.family: AppTheme.monoFamily
                font.pixelSize: 14
                color: AppColors.text
                anchors.verticalCenter: parent.verticalCenter
            }
            AppIcon {
                name: "expand_more"
                size: 22
                color: group.expanded ? AppColors.accent : AppColors.textSecondary
                rotation: group.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
        }
    }
    onClicked: toggleRequested()
}
