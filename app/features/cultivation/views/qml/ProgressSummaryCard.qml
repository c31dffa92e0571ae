import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// The current rank and level, the way to the next step, the streak and a waiting reward; opens progress.
Item {
    id: card
    readonly property var s: ProgressModel.loaded ? ProgressModel.summary() : ({ shown: false })
    readonly property var pal: ProgressModel.palette(ProgressModel.rank)
    // Whether the card has anything to show (a host that loads it reads this, not its visibility).
    readonly property bool shown: !!s.shown
    visible: shown
    implicitHeight: shown ? box.height + 18 : 0

    Rectangle {
        id: box
        objectName: "progressSummaryCard"
        width: parent.width
        height: content.implicitHeight + 32
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: AppColors.eink ? AppColors.border : ProgressModel.alpha(card.pal.base, 0.4)
        clip: true
        Accessible.role: Accessible.Button
        Accessible.name: (card.s.rankName || "") + ", " + (card.s.toNext || "")
        // The rank's tint glows from beyond the top-left corner: a radial wash centred at 7.5 % of the width and
        // 20 % of the height, reaching 1.6 times the shorter side, fading to the surface at 70 % of that.
        RadialWash {
            objectName: "summaryWash"
            z: -1
            anchors.fill: parent
            radius: box.radius
            centreX: 0.075
            centreY: 0.2
            reach: 1.6
            stops: [[0, AppColors.eink ? AppColors.surface : Qt.tint(AppColors.surface, ProgressModel.alpha(card.pal.base, 0.22))], [0.7, AppColors.surface]]
        }
        Column {
            id: content
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            Item {
                width: parent.width
                height: 56
                ThemedRankOrb { width: 56; height: 56; rank: ProgressModel.rank; style: ProgressModel.style }
                Column {
                    x: 68
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 68 - 28
                    Text { textFormat: Text.PlainText; text: card.s.levelLine || ""; font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1.2, text); color: AppColors.textSecondary }
                    Text { textFormat: Text.PlainText; width: parent.width; text: card.s.rankName || ""; elide: Text.ElideRight; font.family: AppTheme.serifFamily; font.pixelSize: 20; color: AppColors.text }
                }
                AppIcon { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: AppColors.textSecondary }
            }
            ThemedGlowBar { width: parent.width; rank: ProgressModel.rank; value: ProgressModel.levelProgress; barHeight: 5 }
            Item {
                width: parent.width
                height: toNext.implicitHeight
                Text { textFormat: Text.PlainText; id: toNext; width: parent.width - streak.implicitWidth - 12; text: card.s.toNext || ""; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
                Text { textFormat: Text.PlainText; id: streak; objectName: "summaryStreak"; anchors.right: parent.right; text: card.s.streak || ""; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
            }
            Row {
                objectName: "rewardReady"
                visible: !!card.s.rewardReady
                spacing: 6
                AppIcon { name: "redeem"; size: 16; color: AppColors.eink ? AppColors.text : AppColors.accent }
                Text { textFormat: Text.PlainText; text: card.s.rewardText || ""; font: AppTheme.font(AppTheme.sansFamily, 12, 500); color: AppColors.eink ? AppColors.text : AppColors.accentInk }
            }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: ProgressModel.openProgress() }
    }
}
