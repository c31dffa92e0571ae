import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// One row of the admin and developer pages: icon, title, subtitle; a tap runs `tapped`.
ItemDelegate {
    id: row
    property string iconName
    property string title
    property string subtitle
    signal tapped()
    height: 64
    onClicked: row.tapped()
    Accessible.name: row.title
    contentItem: Item {
        AppIcon {
            id: mark
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            size: 22
            color: AppColors.accent
        }
        Column {
            anchors.left: mark.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.title
                elide: Text.ElideRight
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.subtitle
                elide: Text.ElideRight
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
            }
        }
    }
    background: Rectangle {
        color: row.down ? Qt.alpha(AppColors.accent, 0.08) : "transparent"
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: AppColors.hairline
        }
    }
}
