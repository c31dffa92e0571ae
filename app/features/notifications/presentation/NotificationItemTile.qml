import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// One inbox row: the type icon or the novel's cover, the title, up to two lines of body and the age. Unread
// rows carry an accent tint, a heavier title and a dot. Swiped towards the start (or Delete) it is removed.
SwipeDelegate {
    id: tile
    required property var modelData
    signal opened()
    signal deleted()

    objectName: "notif-" + modelData.id
    height: 76
    padding: 0
    focusPolicy: Qt.StrongFocus
    onClicked: opened()
    Keys.onDeletePressed: deleted()
    swipe.right: Rectangle {
        width: parent.width
        height: parent.height
        color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.15)
        AppIcon {
            name: "delete"
            size: 22
            color: "#C97B6B"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    swipe.onCompleted: deleted()

    background: Rectangle {
        color: tile.modelData.unread ? Qt.alpha(AppColors.accent, 0.08) : "transparent"
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: AppColors.hairline
        }
    }

    contentItem: Item {
        Rectangle {
            id: leading
            x: 16
            width: 36
            height: 36
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            color: AppColors.surfaceRaised
            border.color: AppColors.hairline
            border.width: 1
            clip: true
            // Shown without a cover, and once the cover and its fallback both failed: the open book of a new
            // chapter, never a painted cover.
            AppIcon {
                anchors.centerIn: parent
                visible: !tile.modelData.hasCover || !tile.modelData.cover || !cover.showsPicture
                name: tile.modelData.hasCover ? "menu_book" : tile.modelData.icon
                size: 18
                color: tile.modelData.iconTone === "secondary" ? AppColors.textSecondary
                     : tile.modelData.iconTone === "onAccent" ? AppColors.onAccent : AppColors.accent
            }
            // The shared cover chain: the service's copy first, then the source's cover.
            NovelCoverImage {
                id: cover
                anchors.fill: parent
                radius: leading.radius
                visible: tile.modelData.hasCover && !!tile.modelData.cover && showsPicture
                cdnCoverUrl: tile.modelData.hasCover ? tile.modelData.rawCdnCover : ""
                coverUrl: tile.modelData.hasCover ? tile.modelData.rawCover : ""
                cacheWidth: 108
                iconSize: 18
                errorIconSize: 18
            }
        }
        Column {
            anchors.left: leading.right
            anchors.leftMargin: 12
            anchors.right: dot.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: tile.modelData.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: tile.modelData.unread ? Font.DemiBold : Font.Medium
            }
            Text {
                width: parent.width
                text: tile.modelData.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
            }
            Text {
                textFormat: Text.PlainText
                text: tile.modelData.age
                color: AppColors.textMuted
                font.family: AppTheme.monoFamily
                font.pixelSize: 10
            }
        }
        Rectangle {
            id: dot
            width: 8
            height: 8
            radius: 4
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            color: AppColors.accent
            visible: tile.modelData.unread
        }
    }
}
