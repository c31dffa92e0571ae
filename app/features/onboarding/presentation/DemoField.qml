import QtQuick
import Velmora.Theme
import Velmora.Onboarding
import Velmora.Components

// A scene's input field: an accent-edged box with an icon and whatever the scene types into it.
Rectangle {
    id: root
    property string icon
    default property alias content: slot.data
    height: 42
    radius: 12
    color: AppColors.surfaceRaised
    border.width: 1
    border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.45)
    AppIcon {
        id: glyph
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 15
        color: AppColors.accent
    }
    Item {
        id: slot
        x: 12 + 15 + 9
        width: root.width - x - 12
        height: root.height
    }
}
