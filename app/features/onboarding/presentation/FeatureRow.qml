import QtQuick
import Velmora.Theme
import Velmora.Components

// One row of a slide's list: an icon in a soft accent tile, a title and/or a line of text.
Row {
    id: root
    property string icon
    property string title
    property string body
    spacing: 14
    Rectangle {
        width: 40
        height: 40
        radius: 12
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35)
        AppIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 20
            color: AppColors.accent
        }
    }
    Column {
        width: root.width - 54
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            visible: root.title.length > 0
            text: root.title
            color: AppColors.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            visible: root.body.length > 0
            text: root.body
            color: root.title.length > 0 ? AppColors.textSecondary : AppColors.text
            font.pixelSize: root.title.length > 0 ? 13 : 14
            lineHeight: 1.35
            wrapMode: Text.WordWrap
        }
    }
}
