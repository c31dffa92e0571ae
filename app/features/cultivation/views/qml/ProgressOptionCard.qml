import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// A choice of the style screen: bordered and tinted in its colour while selected, with a round mark.
Rectangle {
    id: card
    property bool selected: false
    property color markColor: AppColors.text
    property bool glow: false
    default property alias content: holder.data
    signal tapped()
    implicitHeight: holder.childrenRect.height + 32
    radius: 16
    color: selected && !AppColors.eink ? Qt.tint(AppColors.surface, ProgressModel.alpha(markColor, 0.12)) : AppColors.surface
    border.width: selected ? 1.5 : 1
    border.color: selected ? markColor : AppColors.border
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.selected: selected
    Behavior on color { enabled: !UiSwitches.animationsDisabled; ColorAnimation { duration: 180 } }
    Behavior on border.color { enabled: !UiSwitches.animationsDisabled; ColorAnimation { duration: 180 } }
    Behavior on border.width { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 180 } }

    // A style option, selected, lies on a soft glow of its colour (30 wide); the off option and e-ink have none.
    RectangularGlow {
        objectName: "optionGlow"
        z: -1
        anchors.fill: parent
        glowRadius: 15
        spread: 0
        cornerRadius: card.radius + glowRadius
        color: ProgressModel.alpha(card.markColor, 0.2)
        opacity: card.glow && card.selected && !AppColors.eink ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 180 } }
    }
    Item {
        id: holder
        x: 16
        y: 16
        width: parent.width - 32
        height: childrenRect.height
    }
    Rectangle {
        objectName: "radioMark"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 18
        width: 24
        height: 24
        radius: 12
        color: card.selected ? card.markColor : "transparent"
        border.width: card.selected ? 0 : 1.6
        border.color: AppColors.textMuted
        AppIcon { anchors.centerIn: parent; visible: card.selected; name: "check"; size: 16; color: AppColors.background }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: card.tapped() }
}
