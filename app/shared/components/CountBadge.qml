import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The small count bubble: accent fill ringed in the background colour, "99+" from 100 on.
Rectangle {
    id: root
    property int count: 0
    implicitWidth: Math.max(16, label.implicitWidth + 8)
    implicitHeight: 16
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: AppColors.accent
    border.width: 1.5
    border.color: AppColors.background
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: ComponentRules.countBadgeText(root.count)
        font: AppTheme.font(AppTheme.monoFamily, 9, 700)
        color: AppColors.onAccent
    }
}
