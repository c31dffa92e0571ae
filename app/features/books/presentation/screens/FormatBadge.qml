import QtQuick
import Velmora.Theme
import Velmora.Components

// A book's format in capitals on a dark translucent plate; audiobooks get headphones before it.
Rectangle {
    id: badge
    property string text
    property bool headphones: false
    radius: 3
    color: "#CC0E0E10"
    implicitWidth: row.implicitWidth + 10
    implicitHeight: row.implicitHeight + 5
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2.5
        AppIcon {
            visible: badge.headphones
            name: "headphones"
            size: 8.5
            color: AppColors.accentTint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: badge.text
            font.family: AppTheme.monoFamily
            font.pointSize: 7.5 * 0.75 // 7.5 logical pixels at 96 dpi
            font.weight: Font.DemiBold
            font.letterSpacing: AppTheme.tracking(0.8, text)
            color: AppColors.accentTint
        }
    }
}
