import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// The automatic daily check-in's dialog: the coins counting up, the streak line, the week and tomorrow's reward.
Popup {
    id: dialog
    objectName: "dailyCheckInDialog"
    property int coins: 0
    property int tomorrow: 0
    property var rewards: []
    property int streakDay: 1
    signal finished(bool result)
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
    readonly property var calendar: WalletView.calendarFor(streakDay, rewards)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(340, (parent ? parent.width : 340) - 48)
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: dialog.still ? 0 : 260; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.94; to: 1; duration: dialog.still ? 0 : 260; easing.type: Easing.OutCubic }
        }
    }
    onClosed: dialog.finished(true)
    property real shown: 0
    onOpened: shown = coins
    Behavior on shown { NumberAnimation { duration: dialog.still ? 0 : 700; easing.type: Easing.OutCubic } }

    background: Rectangle { radius: 20; color: AppColors.surface; border.width: 0.6; border.color: AppColors.hairline }
    contentItem: Column {
        padding: 20
        spacing: 12
        readonly property real inner: dialog.width - 40
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppLocalizations.of.tr("coinsCheckInTitle").toUpperCase()
            font.family: AppTheme.monoFamily
            font.pixelSize: 12
            font.weight: Font.Bold
            font.letterSpacing: AppTheme.tracking(1.4, text)
            color: AppColors.textMuted
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            CoinIcon { size: 26; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                objectName: "checkInAmount"
                text: "+" + Math.round(dialog.shown)
                font: AppTheme.font(AppTheme.serifFamily, 36, 700)
                color: AppColors.accentInk
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "checkInStreak"
            width: parent.inner
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: WalletView.streakLine(dialog.streakDay)
            font: AppTheme.font(AppTheme.sansFamily, 14, 600)
            color: AppColors.text
        }
        StreakCalendarRow {
            width: parent.inner
            stops: dialog.calendar.stops
            lineSlots: dialog.calendar.lineSlots
        }
        Text {
            textFormat: Text.PlainText
            objectName: "checkInNext"
            width: parent.inner
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("coinsCheckInNext", dialog.tomorrow)
            font: AppTheme.font(AppTheme.sansFamily, 12, 400)
            color: AppColors.textSecondary
        }
        WalletButton {
            objectName: "checkInDismiss"
            width: parent.inner
            height: 44
            text: AppLocalizations.of.tr("coinsCheckInDismiss")
            onClicked: dialog.close()
        }
    }
}
