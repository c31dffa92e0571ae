import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components

// One card of the backup screen: the icon and title, the subtitle, then the card's own rows.
Rectangle {
    id: card
    property string icon
    // The icon's outlined face instead of the icon font's filled one.
    property bool iconOutlined: false
    property string title
    property string subtitle
    default property alias rows: body.data
    implicitHeight: layout.implicitHeight + 32
    radius: 14
    color: AppColors.surfaceRaised
    border.width: 1
    border.color: AppColors.hairline

    ColumnLayout {
        id: layout
        x: 16; y: 16
        width: card.width - 32
        spacing: 6
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(24, titleText.implicitHeight)
            OutlinedGlyph {
                id: cardIcon
                objectName: "backupCardIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: card.icon
                filled: !card.iconOutlined
                size: 20
                color: AppColors.accent
            }
            Text {
                textFormat: Text.PlainText
                id: titleText
                anchors.left: cardIcon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: card.subtitle
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
        }
    }
}
