import QtQuick
import Velmora.Theme
import Velmora.Cultivation

// One reader on the board: the place, the avatar, the name with the rank badge over the title, and the points.
Rectangle {
    id: row
    property var entry: ({})
    implicitHeight: 58
    radius: 12
    // The reader's own row: tinted in the accent, or outlined in black in e-ink.
    color: entry.isMe && !AppColors.eink ? AppColors.accentDim : "transparent"
    border.width: entry.isMe ? 1 : 0
    border.color: AppColors.eink ? AppColors.text : ProgressModel.alpha(AppColors.accent, 0.5)
    Text {
        textFormat: Text.PlainText
        x: 6
        width: 30
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: row.entry.place !== undefined ? String(row.entry.place) : ""
        font.family: AppTheme.serifFamily
        font.pixelSize: 15
        color: AppColors.textSecondary
        Accessible.name: row.entry.placeLabel || ""
    }
    AuthorAvatar {
        id: avatar
        objectName: "boardAvatar"
        x: 42
        anchors.verticalCenter: parent.verticalCenter
        size: 34
        emoji: row.entry.emoji || "🐵"
        rank: row.entry.rank || 0
        frameId: row.entry.frame || ""
        avatarId: row.entry.avatar || ""
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 10
        anchors.right: points.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        Row {
            width: parent.width
            LeaderboardName { id: nameText; width: Math.min(implicitWidth, parent.width - badge.implicitWidth); entry: row.entry; font: AppTheme.font(AppTheme.sansFamily, 14, 500) }
            AuthorRankBadge { id: badge; anchors.verticalCenter: nameText.verticalCenter; rank: row.entry.rank || 0; level: row.entry.level || 1; gap: 6; fontSize: 8.5 }
        }
        AuthorTitle { width: parent.width; rank: row.entry.titleRank || 0; fontSize: 11 }
    }
    Text {
        textFormat: Text.PlainText
        id: points
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.entry.xp || ""
        font: AppTheme.font(AppTheme.monoFamily, 13, 500)
        color: AppColors.text
    }
}
