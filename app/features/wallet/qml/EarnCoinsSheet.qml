import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// The ways to earn coins in one place: the daily reward, today's reading milestones and a rewarded ad.
AdaptiveSheet {
    id: sheet
    objectName: "earnCoinsSheet"
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.background
    Component.onCompleted: WalletView.earnSheetOpened()
    Component.onDestruction: WalletView.earnSheetClosed()

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            leftPadding: 20
            rightPadding: 20
            topPadding: 16
            bottomPadding: 24
            spacing: 10
            readonly property real inner: width - 40
            // Nothing in the desktop's dialog, which no one drags; the column then skips it.
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; bottomMargin: 10; color: AppColors.hairline }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("coinsEarnSheetTitle")
                font: AppTheme.font(AppTheme.serifFamily, 24, 600)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.inner
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("coinsEarnSheetSubtitle")
                font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                color: AppColors.textSecondary
            }
            Rectangle {
                width: parent.inner
                height: daily.implicitHeight
                radius: 14
                color: AppColors.surface
                border.width: WalletInk.eink ? 1 : 0.5
                border.color: AppColors.hairline
                DailyRewardCard { id: daily; width: parent.width }
            }
            ReadingMilestoneTile {
                width: parent.inner
                visible: WalletView.milestones.title !== undefined
                milestones: WalletView.milestones
            }
            AbstractButtonCard {
                id: adTile
                objectName: "watchAdTile"
                width: parent.inner
                height: 64
                readonly property var tile: WalletView.adTile
                enabled: tile.enabled === true
                opacity: enabled ? 1 : 0.5
                Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 150 } }
                onClicked: WalletView.watchAd()
                Accessible.name: (tile.title || "") + ", " + (tile.subtitle || "")
                Rectangle { anchors.fill: parent; radius: 12; color: AppColors.surfaceRaised; border.width: WalletInk.eink ? 1 : 0.5; border.color: AppColors.hairline }
                Row {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Rectangle {
                        width: 40; height: 40; radius: 10; color: WalletInk.dim
                        anchors.verticalCenter: parent.verticalCenter
                        AppIcon { anchors.centerIn: parent; name: "play_circle"; size: 18; color: WalletInk.accent }
                    }
                    Column {
                        width: parent.width - 54 - badge.width - 14
                        anchors.verticalCenter: parent.verticalCenter
                        Text { textFormat: Text.PlainText; text: adTile.tile.title || ""; font: AppTheme.font(AppTheme.sansFamily, 13, 600); color: AppColors.text }
                        Text { textFormat: Text.PlainText; objectName: "watchAdSubtitle"; text: adTile.tile.subtitle || ""; font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textSecondary }
                    }
                    Item {
                        id: badge
                        width: WalletView.adBusy ? 20 : badgeBox.width
                        height: 24
                        anchors.verticalCenter: parent.verticalCenter
                        StyledBusyIndicator { anchors.centerIn: parent; visible: WalletView.adBusy; running: visible; width: 20; height: 20 }
                        Rectangle {
                            id: badgeBox
                            visible: !WalletView.adBusy
                            width: badgeRow.implicitWidth + 16
                            height: 24
                            radius: 20
                            color: WalletInk.dim
                            border.width: 1
                            border.color: WalletInk.line(0.3)
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 3
                                CoinIcon { size: 11; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; objectName: "watchAdBadgeText"; text: adTile.tile.badge || ""; font: AppTheme.font(AppTheme.sansFamily, 12, 700); color: WalletInk.eink ? AppColors.text : AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.inner
                // 20 clear of the ad tile: the column's 10 and these 10.
                topPadding: 10
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("coinsEarnSheetDisclaimer")
                font: AppTheme.font(AppTheme.sansFamily, 10, 400)
                color: AppColors.textMuted
            }
        }
    }
}
