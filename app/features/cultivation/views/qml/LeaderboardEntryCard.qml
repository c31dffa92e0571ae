import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cultivation

// The user's place on this week's board, opening the leaderboard; nothing while the leaderboard is off.
Item {
    id: card
    property real topPadding: 12
    property real leftPadding: 0
    property real rightPadding: 0
    readonly property bool shown: ProgressModel.leaderboardEnabled
    visible: shown
    implicitHeight: shown ? box.height + topPadding : 0
    LeaderboardModel { id: board; board: "week"; active: card.shown }

    Rectangle {
        id: box
        objectName: "leaderboardCard"
        x: card.leftPadding
        y: card.topPadding
        width: card.width - card.leftPadding - card.rightPadding
        height: Math.max(68, texts.implicitHeight + 28)
        radius: 16
        border.width: 1
        border.color: AppColors.eink ? AppColors.border : ProgressModel.alpha(AppColors.accent, 0.32)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(AppColors.accent, 0.16) }
            GradientStop { position: 1; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(AppColors.accent, 0.03) }
        }
        Accessible.role: Accessible.Button
        Accessible.name: titleText.text + ", " + subtitleText.text

        Rectangle {
            id: badge
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 38
            radius: 19
            color: AppColors.eink ? AppColors.background : AppColors.accentDim
            border.width: AppColors.eink ? 1 : 0
            border.color: AppColors.text
            AppIcon { anchors.centerIn: parent; name: "emoji_events"; size: 20; color: AppColors.eink ? AppColors.text : AppColors.accent }
        }
        Column {
            id: texts
            anchors.left: badge.right
            anchors.leftMargin: 12
            anchors.right: faces.visible ? faces.left : chevron.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { textFormat: Text.PlainText; id: titleText; width: parent.width; text: AppLocalizations.of.tr("progressBoardTitle"); elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 15, 600); color: AppColors.text }
            Text {
                textFormat: Text.PlainText
                id: subtitleText
                objectName: "leaderboardSubtitle"
                width: parent.width
                text: board.cardSubtitle
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                color: AppColors.textSecondary
            }
        }
        // The first three readers, the first on top.
        Item {
            id: faces
            objectName: "leaderboardFaces"
            visible: board.faces.length > 0 && box.width >= 300
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: (board.faces.length - 1) * 19 + 28
            height: 28
            Accessible.ignored: true
            Repeater {
                model: board.faces
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    x: index * 19
                    z: 3 - index
                    width: 28
                    height: 28
                    radius: 14
                    color: AppColors.background
                    AuthorAvatar {
                        objectName: "boardFace"
                        anchors.fill: parent
                        emoji: modelData.emoji
                        rank: modelData.rank
                        frameId: modelData.frame || ""
                        avatarId: modelData.avatar || ""
                        size: 28
                    }
                }
            }
        }
        AppIcon {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            size: 20
            color: AppColors.textSecondary
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: ProgressModel.openLeaderboard() }
    }
}
