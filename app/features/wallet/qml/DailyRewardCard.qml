import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Wallet

// The daily reward: the streak, the week's calendar and either the claim button or today's claimed line with
// the time to the next reward.
Column {
    id: card
    objectName: "dailyRewardCard"
    // The day's reward and the time to the next one, a countdown that turns each minute, taken only while the
    // card is on screen: under the reader it made the window draw a frame a minute for nobody. The last values
    // stand meanwhile, and the card is current again in its first frame back.
    property var daily: WalletView.daily
    Binding { target: card; property: "daily"; when: card.visible; value: WalletView.daily; restoreMode: Binding.RestoreNone }
    padding: 16
    spacing: 12

    Item {
        width: card.width - 32
        height: Math.max(header.implicitHeight, flame.implicitHeight)
        Row {
            id: header
            spacing: 10
            width: parent.width - flame.width - 8
            AppIcon { name: "local_fire_department"; size: 22; color: WalletInk.accent }
            Column {
                width: parent.width - 32
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: card.daily.title
                    font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.daily.subtitle
                    font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
        StreakFlameBadge {
            id: flame
            anchors.right: parent.right
            anchors.top: parent.top
            streak: card.daily.streak
            text: card.daily.streakBadge
        }
    }

    StreakCalendarRow {
        width: card.width - 32
        stops: card.daily.stops
        lineSlots: card.daily.lineSlots
    }

    Item {
        width: card.width - 32
        height: card.daily.claimed ? claimedContent.implicitHeight : 44
        Column {
            id: claimedContent
            objectName: "dailyClaimed"
            width: parent.width
            spacing: 8
            // Cross-fades with the claim button over 220 ms on the standard ease-out curve when the day is claimed.
            readonly property real shown: card.daily.claimed ? 1 : 0
            Component.onCompleted: opacity = shown
            onShownChanged: {
                claimedFade.to = shown
                claimedFade.restart()
            }
            NumberAnimation {
                id: claimedFade
                objectName: "dailyClaimedFade"
                target: claimedContent
                property: "opacity"
                duration: UiSwitches.animationsDisabled ? 0 : 220
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            visible: opacity > 0
            Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
            Row {
                spacing: 6
                AppIcon { name: "check_circle"; size: 18; color: WalletInk.gain; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: card.daily.claimedText
                    font: AppTheme.font(AppTheme.sansFamily, 13, 600)
                    color: AppColors.text
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                textFormat: Text.PlainText
                text: card.daily.nextText
                font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                color: AppColors.textSecondary
            }
        }
        WalletButton {
            id: claimButton
            objectName: "claimDaily"
            width: parent.width
            height: 44
            readonly property real shown: card.daily.claimed ? 0 : (enabled ? 1 : 0.45)
            Component.onCompleted: opacity = shown
            onShownChanged: {
                claimFade.to = shown
                claimFade.restart()
            }
            NumberAnimation {
                id: claimFade
                objectName: "claimDailyFade"
                target: claimButton
                property: "opacity"
                duration: UiSwitches.animationsDisabled ? 0 : 220
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            visible: opacity > 0
            text: card.daily.buttonText
            glyph: card.daily.weekly ? "redeem" : ""
            coin: !card.daily.weekly
            busy: WalletView.claimBusy
            enabled: !WalletView.claimBusy && !card.daily.claimed
            onClicked: WalletView.claimDaily()
        }
    }
}
