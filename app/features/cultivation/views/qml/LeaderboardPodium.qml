import QtQuick
import Velmora.Theme
import Velmora.Cultivation

// The first three readers: the second on the left, the first in the middle and higher, the third on the right.
Rectangle {
    id: podium
    property var entries: []
    property int rank: 1
    readonly property var pal: ProgressModel.palette(rank)
    implicitHeight: spots.implicitHeight + 24
    radius: 18
    border.width: 1
    border.color: AppColors.eink ? AppColors.border : ProgressModel.alpha(pal.base, 0.28)
    gradient: Gradient {
        GradientStop { position: 0; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(podium.pal.base, 0.16) }
        GradientStop { position: 1; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(podium.pal.base, 0.02) }
    }
    Row {
        id: spots
        x: 12
        y: 12
        width: parent.width - 24
        Repeater {
            // Second, first, third.
            model: podium.entries.length === 3 ? [podium.entries[1], podium.entries[0], podium.entries[2]] : []
            delegate: Column {
                required property var modelData
                required property int index
                readonly property bool first: index === 1
                width: parent.width / 3
                topPadding: first ? 0 : 22
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: (modelData.placeLabel || "") + ", " + (modelData.name || "") + ", " + (modelData.xp || "")
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: String(modelData.place); font.family: AppTheme.serifFamily; font.pixelSize: first ? 22 : 17; color: AppColors.text }
                AuthorAvatar {
                    objectName: "boardAvatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: first ? 64 : 50
                    emoji: modelData.emoji
                    rank: modelData.rank
                    frameId: modelData.frame || ""
                    avatarId: modelData.avatar || ""
                }
                LeaderboardName { width: parent.width; entry: modelData; textAlign: Qt.AlignHCenter; font: AppTheme.font(AppTheme.sansFamily, 13, 600) }
                AuthorTitle { width: parent.width; horizontalAlignment: Text.AlignHCenter; rank: modelData.titleRank; fontSize: 11 }
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.xp; font: AppTheme.font(AppTheme.monoFamily, first ? 14 : 13, 500); color: AppColors.textSecondary }
            }
        }
    }
}
